// AboutBox of both controls on a virtual display: the modal dialog with its
// title, line and OK button, shown until OK is pressed. The libraries are
// loaded directly, without registration.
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

}  // namespace
