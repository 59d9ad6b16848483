#include "controls/comkit/control_window.h"

#include "controls/comkit/module.h"

namespace comkit {
namespace {

const wchar_t kClass[] = L"QxComkitControl";

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r;
        GetClientRect(window, &r);
        paintPlaceholder(dc, r);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;  // painting covers it all
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

void paintPlaceholder(HDC dc, const RECT& r) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
}

HWND createControlWindow(HWND parent, const RECT& pos) {
    WNDCLASSW c = {};
    if (!GetClassInfoW(moduleInstance(), kClass, &c)) {
        c.lpfnWndProc = windowProc;
        c.hInstance = moduleInstance();
        c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        c.lpszClassName = kClass;
        if (!RegisterClassW(&c)) return nullptr;
    }
    return CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, pos.left, pos.top,
                           pos.right - pos.left, pos.bottom - pos.top, parent, nullptr, moduleInstance(), nullptr);
}

}  // namespace comkit
