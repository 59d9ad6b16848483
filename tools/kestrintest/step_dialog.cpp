// The step dialogs: one template, laid out by the flow's row; the card type
// of step one stays with the dialog for its simulations.
#include <string>

#include "tools/kestrintest/app.h"
#include "tools/kestrintest/resource.h"

namespace kestrintest {
namespace {

constexpr FieldIds kStepFields{{IDC_S_CARD_INFO, IDC_S_FILE_ADDR, IDC_S_WRITE_DATA, IDC_S_PAY_INFO}};
constexpr int kRows = 5;

struct Context {
    const StepFlow* flow;
    HWND main;
    int keptType;  // of the last step one; 0 before any
    dialogkit::Buffer out{dialogkit::kOutputSize};
};

void show(HWND dialog, int id, bool visible) { ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE); }

void layOut(HWND dialog, const Context& c) {
    const StepFlow& f = *c.flow;
    SetWindowTextW(dialog, f.title);
    fillCombo(dialog, IDC_S_CARD_TYPE, kCardTypes, f.typeEntries);
    const bool shown[kFieldCount] = {f.cardInfo, f.fileAddr, f.writeData, f.payInfo};
    const int labels[kFieldCount] = {IDC_S_CARD_INFO_LABEL, IDC_S_FILE_ADDR_LABEL, IDC_S_WRITE_DATA_LABEL,
                                     IDC_S_PAY_INFO_LABEL};
    const int mainIds[kFieldCount] = {IDC_CARD_INFO, IDC_FILE_ADDR, IDC_WRITE_DATA, IDC_PAY_INFO};
    for (int i = 0; i < kFieldCount; ++i) {
        show(dialog, kStepFields.ids[i], shown[i]);
        show(dialog, labels[i], shown[i]);
        // Starts from what the main window holds.
        if (shown[i]) dialogkit::setText(dialog, kStepFields.ids[i], dialogkit::text(c.main, mainIds[i]));
    }
    if (f.fileAddr) fillCombo(dialog, IDC_S_FILE_ADDR, kFileAddresses, 7);
    bool used[kRows] = {};
    for (int s = 0; s < f.stepCount; ++s) used[f.steps[s].to - 1] = true;
    for (int r = 0; r < kRows; ++r) {
        show(dialog, IDC_S_BUTTON1 + r, r < f.stepCount);
        if (r < f.stepCount) dialogkit::setText(dialog, IDC_S_BUTTON1 + r, f.steps[r].caption);
        show(dialog, IDC_S_LABEL1 + r, used[r]);
        show(dialog, IDC_S_FIELD1 + r, used[r]);
        if (used[r]) dialogkit::setText(dialog, IDC_S_LABEL1 + r, f.labels[r]);
    }
}

// Step one's checks: a card type, then the inputs the flow takes.
bool stepOneChecks(HWND dialog, const StepFlow& f) {
    if (selection(dialog, IDC_S_CARD_TYPE) < 0) {
        dialogkit::message(dialog, L"请先选择卡类型！", f.title, MB_ICONINFORMATION);
        return false;
    }
    Check checks[3];
    int n = 0;
    if (f.cardInfo) checks[n++] = {kCardInfo, L"请先输入个人信息！"};
    if (f.fileAddr) checks[n++] = {kFileAddr, L"请先选择文件地址！"};
    if (f.payInfo) checks[n++] = {kPayInfo, L"请先输入交易金额等消费信息！"};
    return checksPass(dialog, kStepFields, checks, n, f.title);
}

void runStep(HWND dialog, Context& c, const Step& step) {
    const StepFlow& f = *c.flow;
    if (step.from == 0 && !stepOneChecks(dialog, f)) return;
    if (step.from != 0) {
        const Check given{kCardInfo, step.emptyMessage};
        const FieldIds source{{IDC_S_FIELD1 + step.from - 1, 0, 0, 0}};
        if (!checksPass(dialog, source, &given, 1, f.title)) return;
    }
    if (step.needsWriteData) {
        const Check given{kWriteData, L"输输入写卡数据！"};
        if (!checksPass(dialog, kStepFields, &given, 1, f.title)) return;
    }
    InputBuffers buffers;
    Inputs in;
    if (!readInputs(dialog, kStepFields, buffers, in, f.title)) return;
    dialogkit::Buffer input(kInputSize);
    if (step.from != 0 &&
        !dialogkit::readField(dialog, IDC_S_FIELD1 + step.from - 1, input, f.labels[step.from - 1], f.title)) {
        return;
    }
    if (step.from == 0) c.keptType = selection(dialog, IDC_S_CARD_TYPE);
    in.type = c.keptType;
    c.out.clear();
    const int result = step.call(in, input.data(), c.out.data());
    const std::wstring text = dialogkit::fromGbk(c.out.data());
    const int target = IDC_S_FIELD1 + step.to - 1;
    if (result != 0) {
        dialogkit::setText(dialog, target, L"");
        dialogkit::message(dialog, dialogkit::format(step.failure, result, text), f.title, step.failureIcon);
        return;
    }
    dialogkit::setText(dialog, target, text);
    dialogkit::message(dialog, dialogkit::format(step.success, result), f.title, MB_ICONINFORMATION);
}

INT_PTR CALLBACK stepProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        layOut(dialog, *reinterpret_cast<Context*>(lParam));
        return TRUE;
    }
    auto* c = reinterpret_cast<Context*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || c == nullptr) return FALSE;
    const int row = LOWORD(wParam) - IDC_S_BUTTON1;
    if (row < 0 || row >= c->flow->stepCount) return FALSE;
    runStep(dialog, *c, c->flow->steps[row]);
    return TRUE;
}

}  // namespace

INT_PTR runStepDialog(HWND main, const StepFlow& flow) {
    Context context{&flow, main, 0};
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_STEPS), main, stepProc,
                           reinterpret_cast<LPARAM>(&context));
}

}  // namespace kestrintest
