// Brevan as an operator uses it, driven from this separate program: fields
// typed, buttons clicked, the log and message boxes read back. What the
// stand-in writes is asked of the stand-in itself, so the expected records
// follow its formats.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "outside/kestrin/kestrin.h"
#include "tools/brevan/resource.h"
#include "tools/guitest/guidriver.h"

namespace {

using namespace guidriver;

const char* const kCardInfo = "410100D15600000510000246BD9AF845|XY4101002|";

// The log record of one call, computed by calling the stand-in here.
template <typename Fn>
std::wstring record(Fn call) {
    char out[20480] = {};
    const int result = call(out);
    return L"返回值:" + std::to_wstring(result) + L"\r\n返回信息:" + fromGbk(out) + L"\r\n";
}

class Brevan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.started()) << "Brevan.exe beside this program";
        main = app.window(L"Brevan");
        ASSERT_NE(main, nullptr) << "main window";
    }
    HWND at(int id) const { return item(main, id); }
    HWND page(int index) const { return item(main, IDC_PAGE_FIRST + index); }
    void showPage(int index) {
        DWORD_PTR ignored;
        SendMessageTimeoutW(at(IDC_TABS), TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0, SMTO_BLOCK, 5000, &ignored);
        sync(main);
    }
    void clickStep(int pageIndex, int step) {
        showPage(pageIndex);
        ASSERT_TRUE(IsWindowVisible(page(pageIndex)));
        click(item(page(pageIndex), step));
    }
    std::wstring log() const { return text(at(IDC_LOG)); }
    bool checked(int id) const {
        DWORD_PTR state = 0;
        SendMessageTimeoutW(at(id), BM_GETCHECK, 0, 0, SMTO_BLOCK, 5000, &state);
        return state == BST_CHECKED;
    }

    App app{L"Brevan.exe"};
    HWND main = nullptr;
};

TEST_F(Brevan, OpensInItsInitialState) {
    EXPECT_TRUE(checked(IDC_MODE_CONTACT));
    EXPECT_FALSE(checked(IDC_MODE_CONTACTLESS));
    EXPECT_EQ(text(at(IDC_AUTH_MODE)), L"2");
    EXPECT_EQ(text(at(IDC_ADDRESS)), L"DDF1EF05|01|02|03|04|05|06|07|$");
    EXPECT_EQ(log(), L"");
    struct Caption {
        int id;
        const wchar_t* text;
    };
    for (const Caption& c : {Caption{IDC_MODE_CONTACT, L"接触式操作卡"}, {IDC_MODE_AUTO_CONTACTLESS, L"自动寻卡-非接优先"},
                             {IDC_READ_BASIC, L"读基本信息"}, {IDC_READ_DEBIT_RECORD, L"读消费交易记录"},
                             {IDC_RELOAD_PIN, L"PIN重置"}, {IDC_CLEAR, L"清空"}}) {
        EXPECT_EQ(text(at(c.id)), c.text);
    }
    DWORD_PTR tabs = 0;
    SendMessageTimeoutW(at(IDC_TABS), TCM_GETITEMCOUNT, 0, 0, SMTO_BLOCK, 5000, &tabs);
    EXPECT_EQ(tabs, 6u);
    EXPECT_TRUE(IsWindowVisible(page(0)));
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(IsWindowVisible(page(i))) << i;
    EXPECT_EQ(text(item(page(0), IDC_STEP1)), L"基于加密机的读基本信息（步骤一）");
    EXPECT_EQ(text(item(page(3), IDC_STEP3)), L"基于加密机的PIN重置（步骤三）");
    EXPECT_FALSE(IsWindowVisible(item(page(0), IDC_STEP3))) << "two steps on the first page";

    // The picture a person looks at: the window as it opens.
    Sleep(300);
    sync(main);
    EXPECT_TRUE(screenshot(main, L"brevan-main.bmp"));
}

TEST_F(Brevan, AboutBoxFromTheSystemMenu) {
    command(main, WM_SYSCOMMAND, IDM_ABOUTBOX);
    HWND about = app.window(L"关于 Brevan");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(text(item(about, IDC_ABOUT_TEXT)), L"Brevan 1.0 版");
    EXPECT_EQ(text(item(about, IDOK)), L"确定");
    command(about, WM_COMMAND, IDOK);
    EXPECT_EQ(app.window(L"关于 Brevan", 200), nullptr);
}

TEST_F(Brevan, ReadBasicAppendsAndFillsTheCardInformation) {
    setText(at(IDC_CARD_INFO), L"old");
    click(at(IDC_READ_BASIC));
    click(at(IDC_READ_BASIC));
    const std::wstring one = record([](char* out) { return iReadCardBas(1, out); });
    EXPECT_EQ(log(), one + one);
    EXPECT_EQ(text(at(IDC_CARD_INFO)), fromGbk(kCardInfo)) << "fourth field, then third";

    // A tab-page button leaves only its own record.
    clickStep(0, IDC_STEP1);
    EXPECT_EQ(log(), record([](char* out) { return iReadCardBas_HSM_Step1(1, out); }));

    click(at(IDC_CLEAR));
    EXPECT_EQ(log(), L"");
}

TEST_F(Brevan, MainButtonsCallWithTheirFields) {
    setText(at(IDC_CARD_INFO), fromGbk(kCardInfo));
    setText(at(IDC_WRITE_DATA), L"1|2|");
    setText(at(IDC_ADDRESS), L"DF01EF15|2A|40|$");
    setText(at(IDC_PAY_INFO), L"0.1|0.2|20151118185001|");
    click(at(IDC_MODE_AUTO_CONTACT));
    EXPECT_TRUE(checked(IDC_MODE_AUTO_CONTACT));
    EXPECT_FALSE(checked(IDC_MODE_CONTACT));
    struct Row {
        int button;
        std::wstring expected;
    };
    const Row rows[] = {
        {IDC_READ_CARD, record([](char* o) { return iReadCard(3, 2, kCardInfo, "DF01EF15|2A|40|$", o); })},
        {IDC_WRITE_CARD, record([](char* o) { return iWriteCard(3, kCardInfo, "DF01EF15|2A|40|$", "1|2|", o); })},
        {IDC_VERIFY_PIN, record([](char* o) { return iVerifyPIN(3, o); })},
        {IDC_CHANGE_PIN, record([](char* o) { return iChangePIN(3, o); })},
        {IDC_RELOAD_PIN, record([](char* o) { return iReloadPIN(3, kCardInfo, o); })},
        {IDC_UNBLOCK_PIN, record([](char* o) { return iUnblockPIN(3, kCardInfo, o); })},
        {IDC_DEBIT, record([](char* o) { return iDoDebit(3, kCardInfo, "0.1|0.2|20151118185001|", o); })},
        {IDC_READ_DEBIT_RECORD, record([](char* o) { return iReadDebitRecord(3, o); })},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(text(at(r.button)));
        click(at(IDC_CLEAR));
        click(at(r.button));
        EXPECT_EQ(log(), r.expected);
        EXPECT_EQ(log().rfind(L"返回值:0\r\n", 0), 0u);
    }

    // An authentication mode that is no number passes 0, which the stand-in refuses.
    setText(at(IDC_AUTH_MODE), L"x");
    click(at(IDC_CLEAR));
    click(at(IDC_READ_CARD));
    EXPECT_EQ(log(), L"返回值:" + std::to_wstring(kestrin::kBadAuthType) + L"\r\n返回信息:认证方式错误\r\n");
}

// Each page's steps, the machine's answer typed into the key field as an
// operator would copy it from the encryption machine.
TEST_F(Brevan, TabPagesRunTheirFlows) {
    setText(at(IDC_CARD_INFO), fromGbk(kCardInfo));
    setText(at(IDC_ADDRESS), L"DDF1EF06|08|09|$");
    setText(at(IDC_WRITE_DATA), L"410101199001011235|李四|");
    setText(at(IDC_PAY_INFO), L"1.5|2|20151118185001|");
    click(at(IDC_MODE_CONTACTLESS));

    // Read and write: step one, then step two with the machine's answer.
    struct Card {
        int page;
        int (KESTRIN_CALL* step1)(int, const char*, const char*, char*);
        int (KESTRIN_CALL* simulate)(int, const char*, char*);
        const wchar_t* last;
    };
    char source[1024], key[1024];
    for (const Card& c : {Card{1, iReadCard_HSM_Step1, iReadCard_HSM_Step1To2, L"410101199001011234|张三|"},
                          Card{2, iWriteCard_HSM_Step1, iWriteCard_HSM_Step1To2, L"2|"}}) {
        SCOPED_TRACE(c.page);
        clickStep(c.page, IDC_STEP1);
        ASSERT_EQ(c.step1(2, kCardInfo, "DDF1EF06|08|09|$", source), 0);
        EXPECT_EQ(log(), L"返回值:0\r\n返回信息:" + fromGbk(source) + L"\r\n");
        ASSERT_EQ(c.simulate(2, source, key), 0);
        setText(at(IDC_KEY), fromGbk(key));
        clickStep(c.page, IDC_STEP2);
        EXPECT_EQ(log(), L"返回值:0\r\n返回信息:" + std::wstring(c.last) + L"\r\n");
    }

    // Reload and unblock: step one, step two with the PUK answer, step
    // three with the secure message.
    struct Pin {
        int page;
        int (KESTRIN_CALL* step1)(int, const char*, char*);
        int (KESTRIN_CALL* simulate1)(int, const char*, char*);
        int (KESTRIN_CALL* step2)(const char*, char*);
        int (KESTRIN_CALL* simulate2)(const char*, char*);
        const wchar_t* done;
    };
    for (const Pin& p : {Pin{3, iReloadPIN_HSM_Step1, iReloadPIN_HSM_Step1To2, iReloadPIN_HSM_Step2,
                             iReloadPIN_HSM_Step2To3, L"PIN重置成功"},
                         Pin{4, iUnblockPIN_HSM_Step1, iUnblockPIN_HSM_Step1To2, iUnblockPIN_HSM_Step2,
                             iUnblockPIN_HSM_Step2To3, L"PIN解锁成功"}}) {
        SCOPED_TRACE(p.page);
        char second[1024], message[1024];
        ASSERT_EQ(p.step1(2, kCardInfo, source), 0);
        ASSERT_EQ(p.simulate1(2, source, key), 0);
        ASSERT_EQ(p.step2(key, second), 0);
        ASSERT_EQ(p.simulate2(second, message), 0);
        clickStep(p.page, IDC_STEP1);
        EXPECT_EQ(log(), L"返回值:0\r\n返回信息:" + fromGbk(source) + L"\r\n");
        setText(at(IDC_KEY), fromGbk(key));
        clickStep(p.page, IDC_STEP2);
        EXPECT_EQ(log(), L"返回值:0\r\n返回信息:" + fromGbk(second) + L"\r\n");
        setText(at(IDC_KEY), fromGbk(message));
        clickStep(p.page, IDC_STEP3);
        EXPECT_EQ(log(), L"返回值:0\r\n返回信息:" + std::wstring(p.done) + L"\r\n");
    }

    clickStep(5, IDC_STEP1);
    ASSERT_EQ(iDoDebit_HSM_Step1(2, kCardInfo, "1.5|2|20151118185001|", source), 0);
    EXPECT_EQ(log(), L"返回值:0\r\n返回信息:" + fromGbk(source) + L"\r\n");
    ASSERT_EQ(iDoDebit_HSM_Step1To2(source, key), 0);
    setText(at(IDC_KEY), fromGbk(key));
    clickStep(5, IDC_STEP2);
    EXPECT_EQ(log(), record([&](char* o) { return iDoDebit(2, kCardInfo, "1.5|2|20151118185001|", o); }));

    // A wrong answer comes back as the stand-in's refusal, shown as it is.
    setText(at(IDC_KEY), L"B2000000");
    clickStep(0, IDC_STEP2);
    EXPECT_EQ(log(), L"返回值:" + std::to_wstring(kestrin::kBadAuthData) + L"\r\n返回信息:鉴权数据错误\r\n");
}

TEST_F(Brevan, RefusesAnEmptyDebitKeyAndInputsLongerThanTheirBuffers) {
    click(at(IDC_READ_BASIC));
    const std::wstring before = log();
    setText(at(IDC_KEY), L"");
    clickStep(5, IDC_STEP2);
    Box box;
    ASSERT_TRUE(takeMessageBox(app, box));
    EXPECT_EQ(box.text, L"pKey不能为空");
    EXPECT_EQ(box.title, L"Brevan");
    EXPECT_EQ(log(), before) << "no call";

    struct TooLong {
        const char* label;
        int field;
        std::wstring text;
        int page;  // -1: a main-window button
        int button;
        const wchar_t* message;
    };
    const TooLong cases[] = {
        {"32-byte key", IDC_KEY, std::wstring(32, L'A'), 1, IDC_STEP2, L"密钥内容过长，最多31字节！"},
        {"128-byte card information", IDC_CARD_INFO, std::wstring(128, L'A'), 3, IDC_STEP1,
         L"读卡信息内容过长，最多127字节！"},
        {"Chinese text counted in GBK bytes", IDC_CARD_INFO, std::wstring(64, L'张'), 4, IDC_STEP1,
         L"读卡信息内容过长，最多127字节！"},
        {"1024-byte card information", IDC_CARD_INFO, std::wstring(1024, L'A'), -1, IDC_RELOAD_PIN,
         L"读卡信息内容过长，最多1023字节！"},
        {"2048-byte address", IDC_ADDRESS, std::wstring(2048, L'A'), -1, IDC_READ_CARD,
         L"地址内容过长，最多2047字节！"},
    };
    for (const TooLong& c : cases) {
        SCOPED_TRACE(c.label);
        setText(at(c.field), c.text);
        if (c.page < 0) {
            click(at(c.button));
        } else {
            clickStep(c.page, c.button);
        }
        ASSERT_TRUE(takeMessageBox(app, box));
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.icon, Icon::Warning);
        EXPECT_EQ(log(), before) << "no call";
        setText(at(c.field), L"");
    }
    // One byte less fits.
    setText(at(IDC_KEY), std::wstring(31, L'A'));
    clickStep(1, IDC_STEP2);
    EXPECT_EQ(app.messageBox(200), nullptr);
    EXPECT_EQ(log().rfind(L"返回值:" + std::to_wstring(kestrin::kBadAuthData), 0), 0u);
}

}  // namespace
