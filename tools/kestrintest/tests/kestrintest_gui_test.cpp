// KestrinTest as an operator uses it, driven from this separate program:
// combo boxes chosen, fields typed, buttons clicked, message boxes and the
// output read back. Expected outputs are asked of the Kestrin stand-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "outside/kestrin/kestrin.h"
#include "tools/guitest/guidriver.h"
#include "tools/kestrintest/resource.h"

namespace {

using namespace guidriver;

const wchar_t* const kTitle = L"社会保障卡跨地区用卡终端读写器接口功能测试";
const char* const kCardInfo = "410100D15600000510000246BD9AF845|XY4101002|";
const char* const kPayInfo = "0.1|0.2|20151118185001|";

std::wstring fill(std::wstring pattern, int result, const std::wstring& text = {}) {
    for (const wchar_t* token : {L"%d", L"%s"}) {
        const std::size_t at = pattern.find(token);
        if (at != std::wstring::npos) pattern.replace(at, 2, token[1] == L'd' ? std::to_wstring(result) : text);
    }
    return pattern;
}

// What a call of the stand-in writes, as the program shows it.
struct Out {
    int result;
    std::wstring text;
    std::string gbk;
};
template <typename Fn>
Out ask(Fn call) {
    char out[20480] = {};
    const int result = call(out);
    return {result, fromGbk(out), out};
}

class KestrinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.started()) << "KestrinTest.exe beside this program";
        main = app.window(kTitle);
        ASSERT_NE(main, nullptr) << "main window";
    }
    HWND at(int id) const { return item(main, id); }
    // The message box now on screen, read and closed.
    void expectBox(const std::wstring& title, const std::wstring& text, Icon icon) {
        Box box;
        ASSERT_TRUE(takeMessageBox(app, box)) << "no message box";
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, icon);
    }
    void expectNoBox() { EXPECT_EQ(app.messageBox(100), nullptr); }

    App app{L"KestrinTest.exe"};
    HWND main = nullptr;
};

TEST_F(KestrinTest, OpensInItsInitialState) {
    EXPECT_EQ(text(at(IDC_CARD_INFO)), fromGbk(kCardInfo));
    EXPECT_EQ(text(at(IDC_PAY_INFO)), fromGbk(kPayInfo));
    EXPECT_EQ(text(at(IDC_LOOPS)), L"1");
    EXPECT_FALSE(IsWindowEnabled(at(IDC_LOOPS)));
    EXPECT_EQ(text(at(IDC_OUTPUT)), L"");

    HWND types = at(IDC_CARD_TYPE);
    ASSERT_EQ(count(types), 8);
    EXPECT_EQ(selection(types), 1);
    EXPECT_EQ(entry(types, 0), L"0-用于异常测试");
    EXPECT_EQ(entry(types, 3), L"3-自动寻卡,接触卡优先");
    EXPECT_EQ(entry(types, 7), L"7-用于异常测试");
    HWND auth = at(IDC_AUTH_TYPE);
    ASSERT_EQ(count(auth), 6);
    EXPECT_EQ(selection(auth), 1);
    EXPECT_EQ(entry(auth, 2), L"2-RK密钥认证");
    HWND addresses = at(IDC_FILE_ADDR);
    ASSERT_EQ(count(addresses), 7);
    EXPECT_EQ(entry(addresses, 0), L"3F00EF05|01|02|03|04|05|06|07|$");
    EXPECT_EQ(entry(addresses, 6), L"DF07EF05|F0|F1|F2|F3|F4|$");
    EXPECT_EQ(text(at(IDC_HSM_DEBIT)), L"消费交易（加密机）");

    Sleep(300);
    sync(main);
    EXPECT_TRUE(screenshot(main, L"kestrintest-main.bmp"));

    command(main, WM_SYSCOMMAND, IDM_ABOUTBOX);
    HWND about = app.window(L"关于 KestrinTest");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(text(item(about, IDC_ABOUT_TEXT)), L"KestrinTest 1.0 版");
    command(about, WM_COMMAND, IDOK);
    EXPECT_EQ(app.window(L"关于 KestrinTest", 200), nullptr);
}

TEST_F(KestrinTest, PlainCallsShowTheirResults) {
    setText(at(IDC_WRITE_DATA), L"1|2|");
    select(at(IDC_FILE_ADDR), 3);  // DF01EF15|2A|40|$
    select(at(IDC_CARD_TYPE), 2);
    select(at(IDC_AUTH_TYPE), 2);
    struct Row {
        int button;
        const wchar_t* title;
        Out out;
        const wchar_t* success;  // null: the output text
    };
    const Row rows[] = {
        {IDC_READ_CARD, L"通用读卡", ask([](char* o) { return iReadCard(2, 2, kCardInfo, "DF01EF15|2A|40|$", o); }),
         nullptr},
        {IDC_WRITE_CARD, L"通用写卡",
         ask([](char* o) { return iWriteCard(2, kCardInfo, "DF01EF15|2A|40|$", "1|2|", o); }),
         L"IC卡写卡执行成功！状态码:[ %d ]"},
        {IDC_VERIFY_PIN, L"PIN码校验", ask([](char* o) { return iVerifyPIN(2, o); }),
         L"IC卡个人PIN码验证通过！状态码:[ %d ]\r\n"},
        {IDC_CHANGE_PIN, L"PIN码修改", ask([](char* o) { return iChangePIN(2, o); }),
         L"IC卡个人PIN码修改成功！状态码:[ %d ]\r\n"},
        {IDC_RELOAD_PIN, L"PIN码重置", ask([](char* o) { return iReloadPIN(2, kCardInfo, o); }),
         L"IC卡个人PIN码重置成功！状态码:[ %d ]\r\n"},
        {IDC_UNBLOCK_PIN, L"PIN码解锁", ask([](char* o) { return iUnblockPIN(2, kCardInfo, o); }),
         L"IC卡个人PIN码解锁成功！状态码: [%d ]"},
        {IDC_DEBIT, L"消费交易", ask([](char* o) { return iDoDebit(2, kCardInfo, kPayInfo, o); }), L"医疗消费交易成功！"},
        {IDC_READ_DEBIT_RECORD, L"读消费交易记录", ask([](char* o) { return iReadDebitRecord(2, o); }),
         L"消费记录明细读取成功!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        ASSERT_EQ(r.out.result, 0);
        setText(at(IDC_ELAPSED), L"");
        click(at(r.button));
        expectBox(r.title, r.success ? fill(r.success, 0) : r.out.text, Icon::Information);
        EXPECT_EQ(text(at(IDC_OUTPUT)), r.out.text);
        const std::wstring elapsed = text(at(IDC_ELAPSED));
        EXPECT_GE(elapsed.size(), 5u);
        EXPECT_EQ(elapsed.substr(elapsed.size() - 4), L"(毫秒)");
        EXPECT_TRUE(iswdigit(elapsed[0]));
    }
}

TEST_F(KestrinTest, ReadBasicFillsThePersonalInformationOrShowsItsFailure) {
    setText(at(IDC_CARD_INFO), L"old|");
    click(at(IDC_READ_BASIC));
    const Out basic = ask([](char* o) { return iReadCardBas(1, o); });
    expectBox(L"读基本信息", L"IC卡基本信息读取成功！", Icon::Information);
    EXPECT_EQ(text(at(IDC_OUTPUT)), basic.text);
    EXPECT_EQ(text(at(IDC_CARD_INFO)), fromGbk(kCardInfo)) << "fourth field, then third";

    // Card types 0 and 5 to 7 are passed as they are; the stand-in refuses them.
    for (int type : {0, 5, 6, 7}) {
        SCOPED_TRACE(type);
        setText(at(IDC_CARD_INFO), L"kept|");
        select(at(IDC_CARD_TYPE), type);
        click(at(IDC_READ_BASIC));
        const std::wstring failure = fill(L"IC卡基本信息读取失败！状态码:[ %d ] 错误描述:[%s]", kestrin::kBadCardType,
                                          L"卡类型错误");
        expectBox(L"读基本信息", failure, Icon::Error);
        EXPECT_EQ(text(at(IDC_OUTPUT)), failure);
        EXPECT_EQ(text(at(IDC_CARD_INFO)), L"kept|");
    }
    click(at(IDC_CHANGE_PIN));
    expectBox(L"PIN码修改",
              fill(L"IC卡个人PIN码修改失败！状态码:[ %d ]，错误描述:[ %s ]\r\n", kestrin::kBadCardType, L"卡类型错误"),
              Icon::Error);
}

TEST_F(KestrinTest, EmptyOrOversizedInputsAreRefusedBeforeAnyCall) {
    struct Row {
        const char* label;
        int field;  // emptied, or overfilled
        bool overfill;
        int button;
        const wchar_t* title;
        const wchar_t* message;
        Icon icon;
    };
    const Row rows[] = {
        {"reload without card", IDC_CARD_INFO, false, IDC_RELOAD_PIN, L"PIN码重置", L"请先输入个人信息！",
         Icon::Information},
        {"unblock without card", IDC_CARD_INFO, false, IDC_UNBLOCK_PIN, L"PIN码解锁", L"请先输入个人信息！",
         Icon::Information},
        {"debit without card", IDC_CARD_INFO, false, IDC_DEBIT, L"消费交易", L"请先输入个人信息！", Icon::Information},
        {"debit without amounts", IDC_PAY_INFO, false, IDC_DEBIT, L"消费交易", L"请先输入交易金额等消费信息！",
         Icon::Information},
        {"read without address", IDC_FILE_ADDR, false, IDC_READ_CARD, L"通用读卡", L"请先选择文件地址！",
         Icon::Information},
        {"write without address", IDC_FILE_ADDR, false, IDC_WRITE_CARD, L"通用写卡", L"文件地址为空！",
         Icon::Information},
        {"write without data", IDC_WRITE_DATA, false, IDC_WRITE_CARD, L"通用写卡", L"输入内容为空！",
         Icon::Information},
        {"card information of 1024 bytes", IDC_CARD_INFO, true, IDC_RELOAD_PIN, L"PIN码重置",
         L"个人卡信息内容过长，最多1023字节！", Icon::Warning},
        {"write data of 1024 bytes", IDC_WRITE_DATA, true, IDC_WRITE_CARD, L"通用写卡",
         L"写卡数据内容过长，最多1023字节！", Icon::Warning},
    };
    setText(at(IDC_WRITE_DATA), L"1|");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::wstring before = text(at(r.field));
        setText(at(r.field), r.overfill ? std::wstring(1024, L'9') : L"");
        setText(at(IDC_ELAPSED), L"none");
        click(at(r.button));
        expectBox(r.title, r.message, r.icon);
        EXPECT_EQ(text(at(IDC_ELAPSED)), L"none") << "no call";
        setText(at(r.field), before);
    }
}

// A step dialog opened from the main window; closed when the test ends.
class StepDialog {
public:
    StepDialog(const App& app, HWND main, int button, const wchar_t* title) : app_(app), title_(title) {
        click(item(main, button));
        dialog_ = app.window(title);
    }
    ~StepDialog() {
        if (dialog_) command(dialog_, WM_COMMAND, IDCANCEL);
    }
    HWND get() const { return dialog_; }
    HWND at(int id) const { return item(dialog_, id); }
    std::wstring field(int row) const { return text(at(IDC_S_FIELD1 + row - 1)); }
    void press(int row) const { click(at(IDC_S_BUTTON1 + row - 1)); }
    // Presses a step and reads the message box it shows.
    void expectStep(int row, const std::wstring& message, Icon icon) const {
        press(row);
        Box box;
        ASSERT_TRUE(takeMessageBox(app_, box)) << "step " << row;
        EXPECT_EQ(box.title, title_);
        EXPECT_EQ(box.text, message);
        EXPECT_EQ(box.icon, icon);
    }

private:
    const App& app_;
    std::wstring title_;
    HWND dialog_ = nullptr;
};

TEST_F(KestrinTest, ReadCardStepsWithTheSimulatedMachine) {
    StepDialog d(app, main, IDC_HSM_READ_CARD, L"通用读卡（加密机）");
    ASSERT_NE(d.get(), nullptr);
    EXPECT_EQ(count(d.at(IDC_S_CARD_TYPE)), 7);
    EXPECT_EQ(selection(d.at(IDC_S_CARD_TYPE)), -1);
    EXPECT_EQ(text(d.at(IDC_S_CARD_INFO)), fromGbk(kCardInfo)) << "from the main window";
    EXPECT_EQ(text(d.at(IDC_S_BUTTON1)), L"步骤一：获取文件鉴权信息源");
    EXPECT_EQ(text(d.at(IDC_S_LABEL1 + 0)), L"文件鉴权信息源:");

    d.expectStep(2, L"鉴权数据源为空，请先执行第一步操作，获取鉴权数据源！", Icon::Information);
    d.expectStep(3, L"请输入（模拟生成）鉴权数据！", Icon::Information);
    d.expectStep(1, L"请先选择卡类型！", Icon::Information);

    setText(d.at(IDC_S_FILE_ADDR), L"DDF1EF06|08|09|$");
    select(d.at(IDC_S_CARD_TYPE), 2);
    d.expectStep(1, L"STEP1：获取文件鉴权信息源成功！", Icon::Information);
    const Out source = ask([](char* o) { return iReadCard_HSM_Step1(2, kCardInfo, "DDF1EF06|08|09|$", o); });
    EXPECT_EQ(d.field(1), source.text);

    // The card type of step one goes into the simulation, whatever is chosen now.
    select(d.at(IDC_S_CARD_TYPE), 3);
    d.expectStep(2, L"模拟加密机生成认证数据成功！", Icon::Information);
    const Out key = ask([&](char* o) { return iReadCard_HSM_Step1To2(2, source.gbk.c_str(), o); });
    EXPECT_EQ(d.field(2), key.text);

    d.expectStep(3, L"STEP2：认证通过，读卡成功！", Icon::Information);
    EXPECT_EQ(d.field(3), L"410101199001011234|张三|");

    // A wrong answer: the failure with the stand-in's text, the field emptied.
    setText(d.at(IDC_S_FIELD1 + 1), L"R2" + std::wstring(8, L'0'));
    d.expectStep(3, fill(L"STEP2：完成认证或读卡失败！\r\n状态码:[ %d ]，错误描述:[ %s ]", kestrin::kBadAuthData,
                         L"鉴权数据错误"),
                 Icon::Error);
    EXPECT_EQ(d.field(3), L"");

    // Step one again with the new card type: the simulation sees a source
    // of type 3 with type 3 kept.
    d.expectStep(1, L"STEP1：获取文件鉴权信息源成功！", Icon::Information);
    d.expectStep(2, L"模拟加密机生成认证数据成功！", Icon::Information);
    setText(d.at(IDC_S_FIELD1), fromGbk(source.gbk.c_str()));  // type 2's source, type 3 kept
    d.expectStep(2, fill(L"模拟加密机生成认证数据失败！\r\n状态码:[ %d ]，错误描述:[ %s ]", kestrin::kTypeChanged,
                         L"卡类型与步骤一不一致"),
                 Icon::Error);
    EXPECT_EQ(d.field(2), L"");
}

TEST_F(KestrinTest, WriteStepTwoWritesIntoItsOwnBuffer) {
    StepDialog d(app, main, IDC_HSM_WRITE_CARD, L"通用写卡（加密机）");
    ASSERT_NE(d.get(), nullptr);
    select(d.at(IDC_S_CARD_TYPE), 1);
    setText(d.at(IDC_S_FILE_ADDR), L"DF01EF15|2A|40|$");
    setText(d.at(IDC_S_WRITE_DATA), L"");
    d.expectStep(1, L"STEP1：获取鉴权信息源成功！", Icon::Information);
    d.expectStep(2, L"模拟加密机生成认证数据成功！", Icon::Information);
    d.expectStep(3, L"输输入写卡数据！", Icon::Information);
    // Write data shorter than the output: the output must not land in it.
    setText(d.at(IDC_S_WRITE_DATA), L"1|2|");
    d.expectStep(3, L"STEP2：认证通过，写卡成功！", Icon::Information);
    EXPECT_EQ(d.field(3), L"2|");
    EXPECT_EQ(text(d.at(IDC_S_WRITE_DATA)), L"1|2|");
}

TEST_F(KestrinTest, ReadBasicAndDebitSteps) {
    {
        StepDialog d(app, main, IDC_HSM_READ_BASIC, L"读基本信息（加密机）");
        ASSERT_NE(d.get(), nullptr);
        EXPECT_EQ(count(d.at(IDC_S_CARD_TYPE)), 8);
        EXPECT_FALSE(IsWindowVisible(d.at(IDC_S_CARD_INFO)));
        select(d.at(IDC_S_CARD_TYPE), 4);
        d.expectStep(1, L"STEP1：获取鉴权信息源成功！", Icon::Information);
        d.expectStep(2, L"模拟加密机生成认证数据成功！", Icon::Information);
        d.expectStep(3, L"STEP2：认证通过，读基本信息成功！", Icon::Information);
        EXPECT_EQ(d.field(3), ask([](char* o) { return iReadCardBas(4, o); }).text);
        select(d.at(IDC_S_CARD_TYPE), 7);
        d.expectStep(1,
                     fill(L"STEP1：获取鉴权信息源异常！\r\n状态码:[ %d ]，错误描述:[ %s ]\r\n", kestrin::kBadCardType,
                          L"卡类型错误"),
                     Icon::Information);
        EXPECT_EQ(d.field(1), L"");
    }
    EXPECT_EQ(app.window(L"读基本信息（加密机）", 200), nullptr) << "closed";
    StepDialog d(app, main, IDC_HSM_DEBIT, L"消费交易（加密机）");
    ASSERT_NE(d.get(), nullptr);
    EXPECT_EQ(text(d.at(IDC_S_PAY_INFO)), fromGbk(kPayInfo));
    select(d.at(IDC_S_CARD_TYPE), 1);
    setText(d.at(IDC_S_PAY_INFO), L"");
    d.expectStep(1, L"请先输入交易金额等消费信息！", Icon::Information);
    setText(d.at(IDC_S_PAY_INFO), fromGbk(kPayInfo));
    d.expectStep(1, L"第一步：消费初始化成功！", Icon::Information);
    d.expectStep(2, L"交易MAC1计算成功", Icon::Information);
    d.expectStep(3, L"消费交易成功！状态码:[ 0 ]", Icon::Information);
    EXPECT_EQ(d.field(3), ask([](char* o) { return iDoDebit(1, kCardInfo, kPayInfo, o); }).text);
}

TEST_F(KestrinTest, PinStepsReloadAndUnblock) {
    struct Flow {
        int button;
        const wchar_t* title;
        const wchar_t* word;
    };
    for (const Flow& f : {Flow{IDC_HSM_RELOAD_PIN, L"PIN码重置（加密机）", L"重置"},
                          Flow{IDC_HSM_UNBLOCK_PIN, L"PIN码解锁（加密机）", L"解锁"}}) {
        SCOPED_TRACE(f.button);
        StepDialog d(app, main, f.button, f.title);
        ASSERT_NE(d.get(), nullptr);
        EXPECT_EQ(text(d.at(IDC_S_BUTTON1 + 3)), std::wstring(L"（模拟）生成PIN码") + f.word + L"安全报文");
        d.expectStep(3, L"鉴权数据为空！输入加密机(或模拟生成)PUK鉴权数据!", Icon::Information);
        d.expectStep(5, L"安全报文为空！", Icon::Information);
        select(d.at(IDC_S_CARD_TYPE), 3);
        d.expectStep(1, L"第一步：获取认证和鉴权信息成功！", Icon::Information);
        d.expectStep(2, L"模拟加密机生成认证数据成功！", Icon::Information);
        d.expectStep(3, L"第二步：PUK密钥认证（鉴权）成功！", Icon::Information);
        d.expectStep(4, L"模拟加密机生成安全报文成功！", Icon::Information);
        d.expectStep(5, std::wstring(L"第三步：PIN码") + f.word + L"成功！", Icon::Information);
        EXPECT_EQ(d.field(5), std::wstring(L"PIN") + f.word + L"成功");
        // Step two's own key at step three is no secure message.
        setText(d.at(IDC_S_FIELD1 + 3), d.field(2));
        d.expectStep(5,
                     fill(std::wstring(L"第三步：PIN码") + f.word + L"失败！状态码:[ %d ]，错误描述:[ %s ]",
                          kestrin::kBadAuthData, L"鉴权数据错误"),
                     Icon::Error);
    }
}

}  // namespace
