// Vomek.dll as a Windows program uses it: the reader found through SetupAPI,
// reports moved through hid.dll, here the test-only ones that reach the
// simulator daemon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/vomek.h"
#include "sim/winshim/sim_control.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string ask(const std::string& line) {
    std::string reply;
    EXPECT_EQ(winshim::simControl(line, &reply), 1) << line;
    return reply;
}

std::string hexOf(const Bytes& b) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

class VomekOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        handle = ICC_Reader_Open("USB1");
        ASSERT_GT(handle, 0);
        ask("clear");
    }
    void TearDown() override { ICC_Reader_Close(handle); }
    int handle = 0;
};

TEST_F(VomekOnWindows, LongFramesAndRepliesSpanReports) {
    Bytes data(60);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(0xA0 + i);
    // 60 data bytes make a 72-byte frame: three reports.
    ASSERT_EQ(ICC_Reader_WriteEEPROM(handle, 100, 60, data.data()), 0);
    std::string stored = ask("eeprom? 100 60");
    EXPECT_EQ(stored, hexOf(data));
    ask("clear");
    Bytes out(60, 0);
    ASSERT_EQ(ICC_Reader_ReadEEPROM(handle, 100, 60, out.data()), 60);
    EXPECT_EQ(out, data);
    // One report out; 27 + 31 + 2 bytes back in three.
    EXPECT_EQ(ask("reports?"), "1 3");
}

TEST_F(VomekOnWindows, BusyReaderIsPolledUntilItAnswers) {
    ask("busy 2");
    Bytes out(8);
    ASSERT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 8, out.data()), 8);
    EXPECT_EQ(ask("reports?"), "1 3") << "fetched twice busy, then the answer";
}

TEST_F(VomekOnWindows, AFastPaceTakesTheSameReplies) {
    EXPECT_EQ(ICC_Reader_SetPolling(0, 2), -14);
    ASSERT_EQ(ICC_Reader_SetPolling(5, 2), 0);
    ask("busy 2");
    Bytes out(8);
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 8, out.data()), 8);
    EXPECT_EQ(ask("reports?"), "1 3");
    EXPECT_EQ(ICC_Reader_SetPolling(100, 200), 0);
}

TEST_F(VomekOnWindows, HostileRepliesAreRefusedWithoutCopying) {
    // One report claiming 200 data bytes, a spanning reply of 256 bytes for
    // 16 asked, an unknown report marker.
    ask("raw 000202" "00C8" + std::string(56, '0'));
    Bytes out(16, 0xEE);
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 16, out.data()), -100);
    EXPECT_EQ(out, Bytes(16, 0xEE));
    ask("raw 008202" "000001" + std::string(54, '0'));
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 16, out.data()), -100);
    EXPECT_EQ(out, Bytes(16, 0xEE));
    ask("raw 005502" "0004" + std::string(56, '0'));
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 16, out.data()), -100);
}

TEST_F(VomekOnWindows, CardAnswersTravelAsApdus) {
    unsigned char atr[64] = {};
    ASSERT_EQ(ICC_Reader_pre_PowerOn(handle, 1, atr), 13);
    EXPECT_EQ(atr[0], 0x3B);
    char answer[600] = {};
    // The application select answers 61 xx; GET RESPONSE fetches the rest.
    int n = ICC_Reader_ApplicationHEX(handle, 1, "00A404000F7378312E73682EC9E7BBE1B1A3D5CF", answer);
    ASSERT_GT(n, 4);
    EXPECT_EQ(std::string(answer).substr(static_cast<std::size_t>(n) - 4), "9000");
    EXPECT_EQ(ICC_Reader_PowerOff(handle, 1), 0);
}

}  // namespace

// ---- Contactless and memory cards: one exchange per family ---------------------

class CardFamiliesOnWindows : public VomekOnWindows {
protected:
    void TearDown() override {
        ask("picc none");
        ask("insert-card");
        VomekOnWindows::TearDown();
    }
};

TEST_F(CardFamiliesOnWindows, MifareBlockAndCpuCardApdu) {
    ask("picc mifare");
    unsigned char uid[VOMEK_PICC_UID_MAX] = {}, block[16] = {};
    const unsigned char data[16] = {0x1A, 0xFF, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_EQ(PICC_Reader_Request(handle), 0);
    ASSERT_EQ(PICC_Reader_anticoll(handle, uid), 0);
    EXPECT_EQ(uid[0], 0x1A);
    ASSERT_EQ(PICC_Reader_Select(handle, 'A'), 0);
    ASSERT_EQ(PICC_Reader_Authentication(handle, 0, 1), 0);
    ASSERT_EQ(PICC_Reader_Write(handle, 4, data), 0);
    ASSERT_EQ(PICC_Reader_Read(handle, 4, block), 0);
    EXPECT_EQ(Bytes(block, block + 16), Bytes(data, data + 16));
    ASSERT_EQ(PICC_Reader_Initval(handle, 5, 100), 0);
    ASSERT_EQ(PICC_Reader_Decrement(handle, 5, 1), 0);
    int value = 0;
    ASSERT_EQ(PICC_Reader_Readval(handle, 5, &value), 0);
    EXPECT_EQ(value, 99);

    // A CPU card that asks twice for more time before it answers.
    ask("picc cpu-a");
    ask("picc-wtx 2");
    unsigned char ats[VOMEK_PICC_ATS_MAX], response[VOMEK_PICC_APDU_REPLY_MAX];
    ASSERT_EQ(PICC_Reader_PowerOnTypeA(handle, ats), 5);
    ask("clear");
    const unsigned char challenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    ASSERT_EQ(PICC_Reader_Application(handle, 5, challenge, response), 8);
    EXPECT_EQ(response[8], 0x90);
    EXPECT_EQ(ask("frames?"), "3");
    EXPECT_EQ(ask("last-frame?"), "08000400" "8600F201" "79");
}

TEST_F(CardFamiliesOnWindows, Card4442And4428) {
    unsigned char out[256] = {};
    const unsigned char code3[3] = {0xFF, 0xFF, 0xFF}, code2[2] = {0xFF, 0xFF};
    const unsigned char data[4] = {0xC0, 0xC1, 0xC2, 0xC3};
    ask("memory-card 4442");
    ASSERT_EQ(ICC_Reader_4442_PowerOn(handle, out), 4);
    ASSERT_EQ(ICC_Reader_4442_Verify(handle, code3), 0);
    ASSERT_EQ(ICC_Reader_4442_Write(handle, 64, 4, data), 0);
    ASSERT_EQ(ICC_Reader_4442_Read(handle, 64, 4, out), 0);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(data, data + 4));
    EXPECT_EQ(ICC_Reader_4442_ReadCount(handle), 0x07);

    // The 4428's protection write spans reports; its map comes in five.
    ask("memory-card 4428");
    ASSERT_EQ(ICC_Reader_4428_PowerOn(handle, out), 0);
    ASSERT_EQ(ICC_Reader_4428_Verify(handle, code2), 0);
    std::vector<unsigned char> many(40, 0x77);
    ASSERT_EQ(ICC_Reader_4428_WriteProtect(handle, 100, 40, many.data()), 0);
    ask("clear");
    ASSERT_EQ(ICC_Reader_4428_ReadProtect(handle, 98, 44, out), 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[41], 0);
    EXPECT_EQ(out[42], 1);
    EXPECT_EQ(ask("reports?"), "1 5");
}

TEST_F(CardFamiliesOnWindows, Card24cAnd102And1604) {
    unsigned char out[2048] = {};
    const unsigned char data[4] = {0xD0, 0xD1, 0xD2, 0xD3};
    ask("memory-card 24c");
    ASSERT_EQ(ICC_Reader_24c_PowerOn(handle, out, 2), 0);
    ASSERT_EQ(ICC_Reader_24c_Write(handle, 16, 4, data, 2), 0);
    EXPECT_EQ(ICC_Reader_24c_Read(handle, 16, 4, out, 2), 4);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(data, data + 4));

    // The 102's erase closes its body with an XOR byte.
    ask("memory-card 102");
    const unsigned char code[2] = {0xF0, 0xF0};
    ASSERT_EQ(ICC_Reader_102_PowerOn(handle, out), 0);
    ASSERT_EQ(ICC_Reader_102_Verify(handle, code), 0);
    ASSERT_EQ(ICC_Reader_102_Write(handle, 30, 4, data), 0);
    ask("clear");
    ASSERT_EQ(ICC_Reader_102_BrushCard(handle, 30, 3), 0);
    EXPECT_EQ(ask("last-frame?"), "08000800" "C31E000300" "DE" "0000" "00");
    EXPECT_EQ(ask("memory-bytes? 30 4"), "FFFFFFD3");
    EXPECT_EQ(ICC_Reader_102_PassCount(handle), 4);

    // The 1604 is read in transfers of a thousand; zone 4's code is at 1744.
    ask("memory-card 1604");
    ASSERT_EQ(ICC_Reader_1604_PowerOn(handle, out), 0);
    ASSERT_EQ(ICC_Reader_1604_Verify(handle, 0, code), 0);
    ASSERT_EQ(ICC_Reader_1604_Change(handle, 4, data), 0);
    EXPECT_EQ(ask("memory-bytes? 1744 6"), "D0D1E4E4FFFF");
    ask("clear");
    ASSERT_EQ(ICC_Reader_1604_Read(handle, 0, 2048, out), 0);
    EXPECT_EQ(ask("frames?"), "3");
    EXPECT_EQ(Bytes(out + 1744, out + 1746), (Bytes{0xD0, 0xD1}));
}
