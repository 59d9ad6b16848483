// Brevan: a dialog for exercising the national interface library by hand.
// Each button copies its fields into the window's buffers, calls one
// function and shows the result code and output text in the log.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>

#include "tools/brevan/calls.h"
#include "tools/brevan/resource.h"
#include "tools/dialogkit/dialogkit.h"

namespace brevan {
namespace {

using dialogkit::Buffer;

const wchar_t* const kTitle = L"Brevan";

// What lives as long as the main window. The inputs are copied per call
// into buffers of the sizes each call uses (calls.h).
struct Window {
    Buffer out{dialogkit::kOutputSize};
    HWND pages[kPageCount] = {};
};

Window* window = nullptr;

int cardMode(HWND main) {
    const int ids[] = {IDC_MODE_CONTACT, IDC_MODE_CONTACTLESS, IDC_MODE_AUTO_CONTACT, IDC_MODE_AUTO_CONTACTLESS};
    for (int i = 0; i < 4; ++i) {
        if (IsDlgButtonChecked(main, ids[i]) == BST_CHECKED) return i + 1;
    }
    return 1;
}

// A field that does not start with a number gives 0, never an unset value.
int authMode(HWND main) {
    int mode = 0;
    std::swscanf(dialogkit::text(main, IDC_AUTH_MODE).c_str(), L"%d", &mode);
    return mode;
}

// Copies the fields a call needs into `buffers` (sized by `caps`); false
// when one is too long (refused with a message) and nothing is called.
struct CallBuffers {
    Buffer cardInfo, address, writeData, payInfo, key;
    explicit CallBuffers(const Capacities& caps)
        : cardInfo(caps.cardInfo), address(caps.address), writeData(caps.writeData), payInfo(caps.payInfo),
          key(caps.key) {}
};

bool gather(HWND main, unsigned needs, CallBuffers& b, Inputs& in) {
    struct Field {
        Need need;
        int id;
        Buffer& buffer;
        const char** input;
        const wchar_t* label;
    };
    const Field fields[] = {
        {kCardInfo, IDC_CARD_INFO, b.cardInfo, &in.cardInfo, L"读卡信息"},
        {kAddress, IDC_ADDRESS, b.address, &in.address, L"地址"},
        {kWriteData, IDC_WRITE_DATA, b.writeData, &in.writeData, L"写卡数据"},
        {kPayInfo, IDC_PAY_INFO, b.payInfo, &in.payInfo, L"交易信息"},
        {kKey, IDC_KEY, b.key, &in.key, L"密钥"},
    };
    in.type = cardMode(main);
    if (needs & kAuthMode) in.authType = authMode(main);
    for (const Field& f : fields) {
        if (!(needs & f.need)) continue;
        if (!dialogkit::readField(main, f.id, f.buffer, f.label, kTitle)) return false;
        *f.input = f.buffer.data();
    }
    return true;
}

std::wstring record(int result, const char* out) {
    return dialogkit::format(L"返回值:%ld\r\n返回信息:%s\r\n", result, dialogkit::fromGbk(out));
}

void appendToLog(HWND main, const std::wstring& text) {
    HWND log = GetDlgItem(main, IDC_LOG);
    const LRESULT end = SendMessageW(log, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

void onMainButton(HWND main, const MainButton& button) {
    CallBuffers buffers(kMainCapacities);
    Inputs in;
    if (!gather(main, button.needs, buffers, in)) return;
    window->out.clear();
    const int result = button.call(in, window->out.data());
    appendToLog(main, record(result, window->out.data()));
    if (button.id != IDC_READ_BASIC || result < 0) return;
    // With fewer than four fields the card information stays as it was.
    const std::string cardInfo = dialogkit::cardInfoOf(window->out.data());
    if (!cardInfo.empty()) dialogkit::setText(main, IDC_CARD_INFO, dialogkit::fromGbk(cardInfo.c_str()));
}

INT_PTR CALLBACK pageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        const int index = static_cast<int>(lParam);
        SetWindowLongPtrW(page, GWLP_USERDATA, index);
        for (int id : {IDC_STEP1, IDC_STEP2, IDC_STEP3}) {
            const PageButton* b = findPageButton(index, id);
            if (b) dialogkit::setText(page, id, b->caption);
            ShowWindow(GetDlgItem(page, id), b ? SW_SHOW : SW_HIDE);
        }
        return TRUE;
    }
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    const PageButton* b = findPageButton(static_cast<int>(GetWindowLongPtrW(page, GWLP_USERDATA)), LOWORD(wParam));
    if (b == nullptr) return FALSE;
    HWND main = GetAncestor(page, GA_ROOT);
    if (b->keyRequired && dialogkit::text(main, IDC_KEY).empty()) {
        dialogkit::message(main, L"pKey不能为空", kTitle, MB_ICONINFORMATION);
        return TRUE;
    }
    CallBuffers buffers(b->capacities);
    Inputs in;
    if (!gather(main, b->needs, buffers, in)) return TRUE;
    dialogkit::setText(main, IDC_LOG, L"");
    window->out.clear();
    const int result = b->call(in, window->out.data());
    dialogkit::setText(main, IDC_LOG, record(result, window->out.data()));
    return TRUE;
}

void showPage(int selected) {
    for (int i = 0; i < kPageCount; ++i) ShowWindow(window->pages[i], i == selected ? SW_SHOW : SW_HIDE);
}

void createPages(HWND main) {
    HWND tabs = GetDlgItem(main, IDC_TABS);
    for (int i = 0; i < kPageCount; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(kPageCaptions[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // The pages cover the tab control's display area.
    RECT area;
    GetWindowRect(tabs, &area);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&area), 2);
    for (int i = 0; i < kPageCount; ++i) {
        HWND page = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PAGE), main, pageProc, i);
        SetWindowLongPtrW(page, GWLP_ID, IDC_PAGE_FIRST + i);
        SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top, 0);
        window->pages[i] = page;
    }
    showPage(0);
}

INT_PTR CALLBACK mainProc(HWND main, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (dialogkit::handleFrame(main, msg, wParam, IDM_ABOUTBOX, IDD_ABOUT)) return TRUE;
    switch (msg) {
        case WM_INITDIALOG: {
            dialogkit::addAboutEntry(main, IDM_ABOUTBOX, L"关于 Brevan(&A)...");
            CheckRadioButton(main, IDC_MODE_CONTACT, IDC_MODE_AUTO_CONTACTLESS, IDC_MODE_CONTACT);
            dialogkit::setText(main, IDC_AUTH_MODE, L"2");
            dialogkit::setText(main, IDC_ADDRESS, L"DDF1EF05|01|02|03|04|05|06|07|$");
            createPages(main);
            return TRUE;
        }
        case WM_NOTIFY: {
            const NMHDR* n = reinterpret_cast<const NMHDR*>(lParam);
            if (n->idFrom == IDC_TABS && n->code == TCN_SELCHANGE) {
                showPage(static_cast<int>(SendMessageW(n->hwndFrom, TCM_GETCURSEL, 0, 0)));
                return TRUE;
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (LOWORD(wParam) == IDC_CLEAR) {
                dialogkit::setText(main, IDC_LOG, L"");
                return TRUE;
            }
            if (const MainButton* b = findMainButton(LOWORD(wParam))) {
                onMainButton(main, *b);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace
}  // namespace brevan

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    brevan::Window window;
    brevan::window = &window;
    DialogBoxW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, brevan::mainProc);
    return 0;
}
