// Trelda.dll and Vomek.dll as a counter application under Windows uses
// them, against the simulator daemon and its sample card.
#include <gtest/gtest.h>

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

}  // namespace
