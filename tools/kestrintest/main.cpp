// KestrinTest: timed calls of the national interface library, and its
// encryption-machine flows step by step in dialogs of their own, with the
// library standing in for the machine.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "tools/dialogkit/dialogkit.h"
#include "tools/kestrintest/app.h"
#include "tools/kestrintest/resource.h"

namespace kestrintest {

const wchar_t* const kFieldLabels[kFieldCount] = {L"个人卡信息", L"文件地址", L"写卡数据", L"消费金额信息"};

bool checksPass(HWND dialog, const FieldIds& fields, const Check* checks, int count, const wchar_t* title) {
    for (int i = 0; i < count; ++i) {
        if (dialogkit::text(dialog, fields.ids[checks[i].field]).empty()) {
            dialogkit::message(dialog, checks[i].emptyMessage, title, MB_ICONINFORMATION);
            return false;
        }
    }
    return true;
}

bool readInputs(HWND dialog, const FieldIds& fields, InputBuffers& buffers, Inputs& in, const wchar_t* title) {
    const char** targets[kFieldCount] = {&in.cardInfo, &in.fileAddr, &in.writeData, &in.payInfo};
    for (int f = 0; f < kFieldCount; ++f) {
        if (fields.ids[f] == 0) continue;
        if (!dialogkit::readField(dialog, fields.ids[f], buffers.texts[f], kFieldLabels[f], title)) return false;
        *targets[f] = buffers.texts[f].data();
    }
    return true;
}

int selection(HWND dialog, int combo) {
    return static_cast<int>(SendDlgItemMessageW(dialog, combo, CB_GETCURSEL, 0, 0));
}

void fillCombo(HWND dialog, int combo, const wchar_t* const* entries, int count) {
    for (int i = 0; i < count; ++i) {
        SendDlgItemMessageW(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
    }
}

namespace {

constexpr FieldIds kMainFields{{IDC_CARD_INFO, IDC_FILE_ADDR, IDC_WRITE_DATA, IDC_PAY_INFO}};

dialogkit::Buffer* output = nullptr;

void onPlainCall(HWND main, const PlainCall& c) {
    if (!checksPass(main, kMainFields, c.checks, c.checkCount, c.title)) return;
    InputBuffers buffers;
    Inputs in;
    if (!readInputs(main, kMainFields, buffers, in, c.title)) return;
    in.type = selection(main, IDC_CARD_TYPE);
    in.authType = selection(main, IDC_AUTH_TYPE);
    output->clear();
    const long long start = dialogkit::nowMs();
    const int result = c.call(in, output->data());
    const long long elapsed = dialogkit::nowMs() - start;
    dialogkit::setText(main, IDC_ELAPSED, dialogkit::format(L"%d(毫秒)", static_cast<long>(elapsed)));
    const std::wstring text = dialogkit::fromGbk(output->data());
    if (result != 0) {
        const std::wstring failure = dialogkit::format(c.failure, result, text);
        dialogkit::setText(main, IDC_OUTPUT, failure);
        dialogkit::message(main, failure, c.title, MB_ICONERROR);
        return;
    }
    if (c.button == IDC_READ_BASIC) {
        // With fewer than four fields the personal information stays as it was.
        const std::string cardInfo = dialogkit::cardInfoOf(output->data());
        if (!cardInfo.empty()) dialogkit::setText(main, IDC_CARD_INFO, dialogkit::fromGbk(cardInfo.c_str()));
    }
    dialogkit::setText(main, IDC_OUTPUT, text);
    dialogkit::message(main, c.success ? dialogkit::format(c.success, result) : text, c.title, MB_ICONINFORMATION);
}

void initialise(HWND main) {
    dialogkit::addAboutEntry(main, IDM_ABOUTBOX, L"关于 KestrinTest(&A)...");
    dialogkit::setText(main, IDC_CARD_INFO, L"410100D15600000510000246BD9AF845|XY4101002|");
    dialogkit::setText(main, IDC_PAY_INFO, L"0.1|0.2|20151118185001|");
    fillCombo(main, IDC_FILE_ADDR, kFileAddresses, 7);
    SendDlgItemMessageW(main, IDC_FILE_ADDR, CB_SETCURSEL, 0, 0);
    fillCombo(main, IDC_CARD_TYPE, kCardTypes, 8);
    SendDlgItemMessageW(main, IDC_CARD_TYPE, CB_SETCURSEL, 1, 0);
    fillCombo(main, IDC_AUTH_TYPE, kAuthTypes, 6);
    SendDlgItemMessageW(main, IDC_AUTH_TYPE, CB_SETCURSEL, 1, 0);
    dialogkit::setText(main, IDC_LOOPS, L"1");
}

INT_PTR CALLBACK mainProc(HWND main, UINT msg, WPARAM wParam, LPARAM) {
    if (dialogkit::handleFrame(main, msg, wParam, IDM_ABOUTBOX, IDD_ABOUT)) return TRUE;
    switch (msg) {
        case WM_INITDIALOG:
            initialise(main);
            return TRUE;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            if (const PlainCall* c = findPlainCall(LOWORD(wParam))) {
                onPlainCall(main, *c);
                return TRUE;
            }
            if (const StepFlow* f = findStepFlow(LOWORD(wParam))) {
                runStepDialog(main, *f);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace
}  // namespace kestrintest

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    dialogkit::Buffer output(dialogkit::kOutputSize);
    kestrintest::output = &output;
    DialogBoxW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, kestrintest::mainProc);
    return 0;
}
