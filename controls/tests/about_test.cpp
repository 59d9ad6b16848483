// Both controls on a virtual display: AboutBox's modal dialog with its
// title, line and OK button, shown until OK is pressed; the control active
// in place in a container's window. The libraries are loaded directly,
// without registration.
#include <gtest/gtest.h>

#include <windows.h>

#include <ocidl.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "tools/guitest/guidriver.h"

namespace {

const CLSID kPallum = {0xA026E1FC, 0x2BB4, 0x48D5, {0xBA, 0x86, 0x2B, 0xFB, 0xBE, 0x09, 0x1A, 0x6D}};
const CLSID kKestrinCtrl = {0xB8E461CD, 0xD52E, 0x4F45, {0x8F, 0x69, 0x30, 0xBB, 0x7E, 0xAC, 0xD9, 0x86}};

struct Call {
    IDispatch* control;
    HRESULT result = E_PENDING;
};

// The script's thread: AboutBox returns when the dialog is closed.
DWORD WINAPI aboutBox(void* argument) {
    auto* call = static_cast<Call*>(argument);
    CoInitialize(nullptr);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    call->result = call->control->Invoke(DISPID_ABOUTBOX, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    CoUninitialize();
    return 0;
}

BOOL CALLBACK collect(HWND child, LPARAM texts) {
    reinterpret_cast<std::vector<std::wstring>*>(texts)->push_back(guidriver::text(child));
    return TRUE;
}

TEST(AboutBox, ShowsTheControlsNameAndVersionUntilOk) {
    struct Row {
        const char* library;
        const CLSID* clsid;
        const wchar_t* title;
        const wchar_t* line;
        const wchar_t* shot;
    };
    const Row rows[] = {
        {"Pallum.dll", &kPallum, L"About Pallum Control", L"Pallum Control, Version 1.0", L"about-pallum.bmp"},
        {"KestrinOCX.dll", &kKestrinCtrl, L"About KestrinOCX Control", L"KestrinOCX Control, Version 1.0",
         L"about-kestrinocx.bmp"},
    };
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.library);
        HMODULE library = LoadLibraryA(r.library);
        ASSERT_TRUE(library);
        auto getClass = reinterpret_cast<HRESULT(__stdcall*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetClassObject")));
        ASSERT_TRUE(getClass);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClass(*r.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        Call call{};
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&call.control)), S_OK);
        factory->Release();

        HANDLE thread = CreateThread(nullptr, 0, aboutBox, &call, 0, nullptr);
        ASSERT_TRUE(thread);
        HWND dialog = nullptr;
        // Visible once its controls exist.
        for (DWORD waited = 0; !dialog && waited < guidriver::kWaitMs; waited += 50) {
            dialog = FindWindowW(nullptr, r.title);
            if (dialog && !IsWindowVisible(dialog)) dialog = nullptr;
            if (!dialog) Sleep(50);
        }
        ASSERT_TRUE(dialog) << "no dialog titled as expected";
        EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "AboutBox is modal";

        std::vector<std::wstring> texts;
        EnumChildWindows(dialog, collect, reinterpret_cast<LPARAM>(&texts));
        bool line = false;
        std::string seen;
        for (const std::wstring& t : texts) {
            line = line || t == r.line;
            seen += " [" + std::string(t.begin(), t.end()) + "]";
        }
        EXPECT_TRUE(line) << "texts:" << seen;
        HWND ok = guidriver::item(dialog, IDOK);
        ASSERT_TRUE(ok);
        EXPECT_EQ(guidriver::text(ok), L"OK");
        guidriver::sync(dialog);
        guidriver::screenshot(dialog, r.shot);

        guidriver::click(ok);
        EXPECT_EQ(WaitForSingleObject(thread, guidriver::kWaitMs), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(thread);
        EXPECT_EQ(call.result, S_OK);
        call.control->Release();
    }
    CoUninitialize();
}

// A container's site that hosts objects in place in its window.
struct Site : IOleClientSite, IOleInPlaceSite {
    HWND window;
    RECT position;
    int activated = 0, deactivated = 0;
    Site(HWND w, RECT r) : window(w), position(r) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
            *out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
            *out = static_cast<IOleInPlaceSite*>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* w) override { return *w = window, S_OK; }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return ++activated, S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT pos,
                                               LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *document = nullptr;
        *pos = *clip = position;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return ++deactivated, S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }
};

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

TEST(InPlace, TheControlShowsItsEllipseInTheContainersWindow) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    HMODULE library = LoadLibraryA("Pallum.dll");
    ASSERT_TRUE(library);
    auto getClass = reinterpret_cast<HRESULT(__stdcall*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClass(kPallum, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IOleObject* control = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&control)), S_OK);
    factory->Release();

    HWND container = CreateWindowExW(0, L"STATIC", L"Container", WS_POPUP | WS_VISIBLE, 100, 100, 240, 140, nullptr,
                                     nullptr, nullptr, nullptr);
    ASSERT_TRUE(container);
    RECT position = {20, 20, 220, 120};
    Site site(container, position);
    EXPECT_EQ(control->SetClientSite(&site), S_OK);
    EXPECT_EQ(control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, container, &position), S_OK);
    EXPECT_EQ(site.activated, 1);

    IOleInPlaceObject* inPlace = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)), S_OK);
    HWND window = nullptr;
    ASSERT_EQ(inPlace->GetWindow(&window), S_OK);
    EXPECT_EQ(GetParent(window), container);
    EXPECT_TRUE(IsWindowVisible(window));
    RECT r;
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);

    UpdateWindow(window);
    pump();
    HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 1, 1) & 0xFFFFFF, 0xFFFFFFu) << "corner: the white fill";
    EXPECT_EQ(GetPixel(dc, 0, 50) & 0xFFFFFF, 0u) << "the ellipse's left edge";
    ReleaseDC(window, dc);
    guidriver::screenshot(container, L"pallum-in-place.bmp");

    RECT moved = {10, 10, 110, 60};
    EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, 100);

    EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(site.deactivated, 1);
    EXPECT_EQ(inPlace->GetWindow(&window), E_FAIL);
    inPlace->Release();
    control->SetClientSite(nullptr);
    control->Release();
    DestroyWindow(container);
    CoUninitialize();
}

}  // namespace
