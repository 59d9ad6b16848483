// Trelda.dll and Vomek.dll as a counter application under Windows uses
// them, against the simulator daemon and its sample card.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "cardtx/trelda.h"
#include "sim/winshim/sim_control.h"

namespace {

struct Result {
    int status;
    std::string data, msg;
};

Result run(const char* code, const std::string& input = "") {
    char data[1024] = {}, msg[1024] = {};
    input.copy(data, sizeof data - 1);
    int status = Run(code, data, msg);
    return {status, data, msg};
}

TEST(TreldaOnWindows, CounterSessionOnTheSampleCard) {
    Result r = run("0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data, "<DATA>QX</DATA>");

    r = run("1001");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA>100</DATA>");

    r = run("1000");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA>3B69000080564D535343333031</DATA>");

    r = run("2004");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data,
              "<DATA><C01>61010000D15600000586321045279013</C01><C02>3</C02><C03>3.00</C03>"
              "<C04>610100000000201803000001</C04><C05>20210315</C05><C06>20310314</C06>"
              "<C07>K70315826</C07></DATA>");

    r = run("2005");
    ASSERT_EQ(r.status, 0) << r.msg;
    // The name comes back in GBK.
    EXPECT_EQ(r.data,
              "<DATA><C01>610103197809132471</C01><C02>\xB3\xCC\xD4\xB6\xD6\xDB</C02><C03></C03>"
              "<C04>1</C04><C05>\x01</C05><C06>610103</C06><C07>19780913</C07></DATA>");

    r = run("2003");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA>DAZ1VK3A2405170031</DATA>");

    r = run("1002");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data, "<DATA>00</DATA>");
}

TEST(TreldaOnWindows, MissingCardAndClosedReaderAreReported) {
    ASSERT_EQ(run("1001").status, 0);
    ASSERT_EQ(winshim::simControl("remove-card"), 1);
    Result r = run("1000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.data, "<DATA>99</DATA>");
    EXPECT_EQ(r.msg, "-4");
    ASSERT_EQ(winshim::simControl("insert-card"), 1);
    run("1002");
    r = run("2003");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, "<DATA>99</DATA>") << "the reader is closed";
}

std::string ask(const std::string& line) {
    std::string reply;
    EXPECT_EQ(winshim::simControl(line, &reply), 1) << line;
    return reply;
}

// Writes and PIN checks need the card powered and remembered first.
class TreldaPinAndWrite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ask("load-sample"), "ok");
        ASSERT_EQ(run("1001").status, 0);
        ASSERT_EQ(run("1000").status, 0);
    }
    void TearDown() override { run("1002"); }
};

TEST_F(TreldaPinAndWrite, WritesOneFileUnderPsamAuthentication) {
    Result r = run("3001", "<DF01><EF07><C1>2</C1></EF07></DF01>");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA>00</DATA>");
    EXPECT_EQ(ask("record? DF01 EF07 29"), "290132");
}

TEST_F(TreldaPinAndWrite, VerifiesRightAndWrongPins) {
    Result r = run("4001", "<DATA>111111</DATA>");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.data, "<DATA>99</DATA>");
    // "密钥认证错误,剩余2次": wrong PIN, two attempts left.
    EXPECT_EQ(r.msg, "\xC3\xDC\xD4\xBF\xC8\xCF\xD6\xA4\xB4\xED\xCE\xF3,\xCA\xA3\xD3\xE0" "2\xB4\xCE");
    r = run("4001", "<DATA>123456</DATA>");
    EXPECT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA>00</DATA>");
    EXPECT_EQ(ask("pin?"), "3 1") << "tries back to three, verified";
}

TEST_F(TreldaPinAndWrite, ReadsThePinFromTheKeypad) {
    ASSERT_EQ(ask("pinpad ascii 654321"), "ok");
    Result r = run("4004");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA>654321</DATA>");
    ASSERT_EQ(ask("pinpad digits 123456"), "ok");
    r = run("4004");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA>123456</DATA>");
}

TEST_F(TreldaPinAndWrite, ReadsAnItemOfDf04AfterThePin) {
    ASSERT_EQ(ask("pinpad digits 123456"), "ok");
    Result r = run("2006", "<DF04><EF06><C02></C02>");
    ASSERT_EQ(r.status, 0) << r.msg;
    EXPECT_EQ(r.data, "<DATA><DF04><EF06><C02>00012345</C02></DATA>");
    EXPECT_EQ(ask("pin?"), "3 1") << "verified again in DF04";
}

TEST_F(TreldaPinAndWrite, DebitsThePurseWithThePsam) {
    ASSERT_EQ(ask("pinpad digits 123456"), "ok");
    ASSERT_EQ(ask("purse?"), "123456 3");
    const std::string head = "<AAD032>1<AKA030>1<YKA065>";
    const std::string rest = "<YKA131>00000000<YKA130>00000000<AAE036>20260102030405";
    Result r = run("7002", head + "000004B0" + rest);
    ASSERT_EQ(r.status, 0) << r.msg;
    ASSERT_EQ(r.data.size(), 6u + 8 + 7);
    EXPECT_EQ(r.data.substr(0, 6), "<DATA>");
    EXPECT_EQ(ask("purse?"), "122256 4") << "12.00 taken";

    // More than the purse holds: "消费失败!", nothing taken.
    r = run("7002", head + "FFFFFFFF" + rest);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, "\xCF\xFB\xB7\xD1\xCA\xA7\xB0\xDC!");
    EXPECT_EQ(ask("purse?"), "122256 4");
}

TEST(TreldaOnWindows, IdCardLineWithAndWithoutTheCard) {
    ASSERT_EQ(ask("idcard sample"), "ok");
    ASSERT_EQ(run("1001").status, 0);
    Result r = run("5001");
    ASSERT_EQ(r.status, 0) << r.msg;
    // 程远舟, 男, 汉 ... 西安市公安局碑林分局 in GBK; the tenth field empty.
    EXPECT_EQ(r.data,
              "<DATA>\xB3\xCC\xD4\xB6\xD6\xDB|\xC4\xD0|\xBA\xBA|19780913|"
              "\xC9\xC2\xCE\xF7\xCA\xA1\xCE\xF7\xB0\xB2\xCA\xD0\xB1\xAE\xC1\xD6\xC7\xF8\xC4\xCF\xB4\xF3\xBD\xD6"
              "12\xBA\xC5|610103197809132471|"
              "\xCE\xF7\xB0\xB2\xCA\xD0\xB9\xAB\xB0\xB2\xBE\xD6\xB1\xAE\xC1\xD6\xB7\xD6\xBE\xD6|20180315|20380315|</DATA>");
    ASSERT_EQ(ask("idcard remove"), "ok");
    r = run("5001");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.msg, "<DATA>-2|\xCE\xDE\xBF\xA8</DATA>") << "no card";
    EXPECT_EQ(r.data, "");
    ASSERT_EQ(ask("idcard insert"), "ok");
    run("1002");
}

// The national interface library beside Trelda.dll while the object lives:
// a copy of the stand-in the build puts in bin/, one directory up.
class KestrinBeside {
public:
    KestrinBeside() {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string dir(self);
        dir.resize(dir.find_last_of('\\') + 1);
        at_ = dir + "Kestrin.dll";
        copied_ = CopyFileA((dir + "..\\Kestrin.dll").c_str(), at_.c_str(), FALSE) != 0;
    }
    ~KestrinBeside() { DeleteFileA(at_.c_str()); }
    bool copied() const { return copied_; }

private:
    std::string at_;
    bool copied_ = false;
};

TEST(TreldaOnWindows, ForwardersWithAndWithoutKestrin) {
    const char* cardInfo = "410100D15600000510000246BD9AF845|XY4101002|";
    const char* fileAddr = "DDF1EF05|01|07|$";
    auto untouched = [](const char* out) { return std::string(out) == std::string(299, '#'); };
    char out[300];
    auto reset = [&] {
        std::memset(out, '#', sizeof out);
        out[sizeof out - 1] = '\0';
    };
    reset();
    EXPECT_EQ(iReadCard(1, 1, cardInfo, fileAddr, out), -5) << "no Kestrin.dll beside Trelda.dll";
    EXPECT_TRUE(untouched(out));
    EXPECT_EQ(iGetDeviceInfo(out), -5);
    EXPECT_TRUE(untouched(out));
    {
        KestrinBeside kestrin;
        ASSERT_TRUE(kestrin.copied());
        reset();
        EXPECT_EQ(iGetDeviceInfo(out), 0);
        EXPECT_STREQ(out, "DAZ1KESTRIN-SIM|1.0|KT000001|");
        reset();
        EXPECT_EQ(iReadCard(1, 1, cardInfo, fileAddr, out), 0);
        EXPECT_STREQ(out, "410100D15600000510000246BD9AF845|XY4101002|");
    }
    reset();
    EXPECT_EQ(iReadCard(1, 1, cardInfo, fileAddr, out), -5) << "released after each call, and gone";
    EXPECT_TRUE(untouched(out));
}

}  // namespace
