#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "opened_reader.h"
#include "platform/bytes.h"

namespace {

class Management : public OpenedReader {
protected:
    static sim::Report withStatus(std::uint8_t status) { return report({0x00, 0x02, 0x02, status}); }
    static Bytes storageFrame(std::uint8_t code, std::uint16_t offset, std::uint16_t length, const Bytes& data = {}) {
        Bytes body{code, static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(offset >> 8),
                   static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
        platform::appendBytes(body, data.begin(), data.end());
        return frameOf(body);
    }
};

TEST_F(Management, LibraryInformationNeedsNoReader) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ICC_Reader_Libinfo(out), 0);
    const std::size_t n = strnlen(out, sizeof out);
    EXPECT_GT(n, 0u);
    EXPECT_LE(n, 34u) << "callers give 35 bytes";
    EXPECT_EQ(out[n + 1], 'x');
    EXPECT_EQ(reader->reportsSet(), 0u);
}

TEST_F(Management, BodylessCommandFrames) {
    EXPECT_EQ(frame({0xA1}), (Bytes{0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xA1, 0xA8}));
    EXPECT_EQ(frame({0x14}), (Bytes{0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x14, 0x1D}));
    unsigned char buf[300];
    char text[300];
    int mode = 0;
    unsigned short p1 = 0, p2 = 0, p3 = 0;
    struct Case {
        const char* label;
        std::function<int()> call;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"ICC_Reader_EnterDFU", [&] { return ICC_Reader_EnterDFU(handle); }, 0xA1},
        {"ICC_Reader_LeaveDFU", [&] { return ICC_Reader_LeaveDFU(handle); }, 0xA2},
        {"ICC_Machine_Reset", [&] { return ICC_Machine_Reset(handle); }, 0xA2},
        {"ICC_Reader_GetDeviceVersion", [&] { return ICC_Reader_GetDeviceVersion(handle, text); }, 0x10},
        {"ICC_Reader_GetKeybordVersion", [&] { return ICC_Reader_GetKeybordVersion(handle, text); }, 0x15},
        {"ICC_Reader_GetDeviceCSN", [&] { return ICC_Reader_GetDeviceCSN(handle, buf); }, 0x11},
        {"ICC_Reader_GetDeviceSN", [&] { return ICC_Reader_GetDeviceSN(handle, text); }, 0x14},
        {"ICC_Reader_GetMagCardMode", [&] { return ICC_Reader_GetMagCardMode(handle, &mode, &p1, &p2, &p3); }, 0x3E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        clock.resetCounters();
        reader->scriptReply(0x00, {});
        EXPECT_EQ(c.call(), 0);
        ASSERT_EQ(frameCount(), 1u);
        EXPECT_EQ(sent(0), frame({c.code}));
        EXPECT_EQ(reader->reportsFetched(), 1u);
        EXPECT_EQ(clock.sleptMs(), 0u);
    }
}

TEST_F(Management, FirmwareUpdateModeResetAndReadMode) {
    EXPECT_EQ(ICC_Reader_EnterDFU(handle), 0);
    EXPECT_TRUE(reader->inDfu());
    EXPECT_EQ(ICC_Reader_LeaveDFU(handle), 0);
    EXPECT_FALSE(reader->inDfu());
    EXPECT_EQ(reader->resetCount(), 0);
    EXPECT_EQ(ICC_Machine_Reset(handle), 0);
    EXPECT_EQ(reader->resetCount(), 1);

    reader->clearObservations();
    EXPECT_EQ(ICC_Reader_SetDeviceReadMode(handle, 0x02), 0);
    EXPECT_EQ(sent(0), frame({0x7C, 0x02}));

    struct Case {
        const char* label;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"ICC_Reader_EnterDFU", [&] { return ICC_Reader_EnterDFU(handle); }},
        {"ICC_Reader_LeaveDFU", [&] { return ICC_Reader_LeaveDFU(handle); }},
        {"ICC_Machine_Reset", [&] { return ICC_Machine_Reset(handle); }},
        {"ICC_Reader_SetDeviceReadMode", [&] { return ICC_Reader_SetDeviceReadMode(handle, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The status byte is the result; the header is not judged.
        for (sim::Report reply : {withStatus(0x03), report({0x00, 0x00, 0x00, 0x00}), report({0x00, 0x13, 0x07, 0x05})}) {
            reader->scriptRawReports({reply});
            EXPECT_EQ(c.call(), reply[3]);
        }
    }
}

TEST_F(Management, VersionTextsMaySpanReports) {
    using Fn = int(VOMEK_CALL*)(int, char*);
    for (Fn fn : {ICC_Reader_GetDeviceVersion, ICC_Reader_GetKeybordVersion}) {
        struct Case {
            const char* label;
            std::string text;
        };
        const Case good[] = {
            {"short", "V2.1"},
            {"over two reports", "VOMEK-HID-READER FW 3.04.17 2026-01-15 K"},
            {"255 bytes", std::string(255, 'v')},
        };
        for (const Case& c : good) {
            SCOPED_TRACE(c.label);
            reader->scriptReply(0x00, Bytes(c.text.begin(), c.text.end()));
            std::string out(300, 'x');
            EXPECT_EQ(fn(handle, &out[0]), static_cast<int>(c.text.size()));
            EXPECT_EQ(out.substr(0, c.text.size()), c.text);
            EXPECT_EQ(out[c.text.size()], '\0');
            EXPECT_EQ(out[c.text.size() + 1], 'x');
        }
        struct Bad {
            const char* label;
            std::vector<sim::Report> raw;
        };
        const Bad bad[] = {
            {"reader status", {report({0x00, 0x02, 0x02, 0x01, 0x02, 0x00, 'V', '1'})}},
            {"reply marker wrong", {report({0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 'V', '1'})}},
            {"256 bytes", {report({0x00, 0x82, 0x02, 0x00, 0x00, 0x01})}},
        };
        for (const Bad& c : bad) {
            SCOPED_TRACE(c.label);
            reader->scriptRawReports(c.raw);
            std::string out(300, 'x');
            EXPECT_EQ(fn(handle, &out[0]), -100);
            EXPECT_EQ(out, std::string(300, 'x'));
        }
    }
}

TEST_F(Management, SerialNumbersComeInOneReport) {
    const Bytes serial = {'Q', 'X', '2', '0', '2', '6', '0', '0', '0', '0', '1', '2', '3', '4', '5', '6'};
    struct Case {
        const char* label;
        sim::Report reply;
        int result;
        std::size_t copied;
    };
    auto laid = [](const Bytes& data) {
        sim::Report r = report({0x00, 0x02, 0x02, 0x00, static_cast<std::uint8_t>(data.size()), 0x00});
        std::copy(data.begin(), data.end(), r.begin() + 6);
        return r;
    };
    sim::Report failed = laid(serial);
    failed[3] = 0x05;
    sim::Report wrongMarker = laid(serial);
    wrongMarker[2] = 0x00;
    sim::Report spanning = laid(serial);
    spanning[1] = 0x82;
    sim::Report claims28 = laid(counting(27, 0x41));
    claims28[4] = 28;
    const Case cases[] = {
        {"sixteen bytes", laid(serial), 16, 16},
        {"27 bytes fill the report", laid(counting(27, 0x41)), 27, 27},
        {"reader status is returned", failed, 5, 0},
        {"reply marker wrong", wrongMarker, -100, 0},
        {"spanning marker", spanning, -100, 0},
        {"28 bytes claimed", claims28, -100, 0},
    };
    using Fn = std::function<int(unsigned char*)>;
    const std::pair<const char*, Fn> exports[] = {
        {"ICC_Reader_GetDeviceCSN", [&](unsigned char* o) { return ICC_Reader_GetDeviceCSN(handle, o); }},
        {"ICC_Reader_GetDeviceSN",
         [&](unsigned char* o) { return ICC_Reader_GetDeviceSN(handle, reinterpret_cast<char*>(o)); }},
    };
    for (const auto& e : exports) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.first) + ": " + c.label);
            reader->scriptRawReports({c.reply});
            Bytes out(40, 0xEE);
            EXPECT_EQ(e.second(out.data()), c.result);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.copied)),
                      Bytes(c.reply.begin() + 6, c.reply.begin() + 6 + static_cast<std::ptrdiff_t>(c.copied)));
            bool text = std::string(e.first) == "ICC_Reader_GetDeviceSN";
            if (c.copied) {
                // The serial number is text; the chip serial's bytes get nothing after them.
                EXPECT_EQ(out[c.copied], text ? 0x00 : 0xEE);
                EXPECT_EQ(out[c.copied + 1], 0xEE);
            } else {
                EXPECT_EQ(out, Bytes(40, 0xEE));
            }
        }
    }
}

TEST_F(Management, StorageReadsCheckTheirRangeBeforeSending) {
    struct Case {
        int offset, length;
    };
    unsigned char out[8];
    for (Case c : {Case{1025, 1}, Case{0, 1026}, Case{-1, 1}, Case{0, -1}, Case{0x10000, 0}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "," + std::to_string(c.length));
        EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, c.offset, c.length, out), -14);
        EXPECT_EQ(ICC_Reader_ReadFlash(handle, c.offset, c.length, out), -14);
    }
    EXPECT_EQ(reader->reportsSet(), 0u);

    // The far ends of the range are accepted.
    Bytes data = counting(1025, 0x20);
    reader->scriptReply(0x00, data);
    Bytes big(1100, 0xEE);
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 1024, 1025, big.data()), 1025);
    EXPECT_EQ(sent(0), (Bytes{0x00, 0x02, 0x08, 0x00, 0x05, 0x00, 0xA3, 0x00, 0x04, 0x01, 0x04,
                              0x08 ^ 0x05 ^ 0xA3 ^ 0x04 ^ 0x01 ^ 0x04}));
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 1025), data);
    EXPECT_EQ(big[1025], 0xEE);
}

TEST_F(Management, StorageReads) {
    {
        SCOPED_TRACE("EEPROM read returns the length");
        Bytes data = counting(16, 0x80);
        reader->scriptReply(0x00, data);
        Bytes out(32, 0xEE);
        EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0x0120, 16, out.data()), 16);
        EXPECT_EQ(sent(0), storageFrame(0xA3, 0x0120, 16));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), data);
        EXPECT_EQ(out[16], 0xEE);
        EXPECT_EQ(clock.sleptMs(), 100u);
    }
    {
        SCOPED_TRACE("flash read returns 0");
        reader->clearObservations();
        Bytes data = counting(40, 0x10);
        reader->scriptReply(0x00, data);
        Bytes out(64, 0xEE);
        EXPECT_EQ(ICC_Reader_ReadFlash(handle, 0x0300, 40, out.data()), 0);
        EXPECT_EQ(sent(0), storageFrame(0x16, 0x0300, 40));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 40), data);
    }
    struct Case {
        const char* label;
        std::uint8_t status;
        std::size_t replyBytes;
        int failGets;
        int result;
    };
    const Case cases[] = {
        {"more than was asked for", 0x00, 5, 0, -100},
        {"reader status", 0x01, 4, 0, -20},
        {"reply not fetched", 0x00, 4, 1, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->scriptReply(c.status, counting(c.replyBytes));
        reader->failGets(c.failGets);
        Bytes out(16, 0xEE);
        EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0, 4, out.data()), c.result);
        EXPECT_EQ(out, Bytes(16, 0xEE));
        reader->scriptReply(c.status, counting(c.replyBytes));
        reader->failGets(c.failGets);
        EXPECT_EQ(ICC_Reader_ReadFlash(handle, 0, 4, out.data()), c.result);
        EXPECT_EQ(out, Bytes(16, 0xEE));
    }
}

TEST_F(Management, StorageWritesSpanReportsFromTwentyTwoBytes) {
    struct Case {
        std::size_t bytes;
        std::size_t reports;
    };
    for (Case c : {Case{0, 1}, Case{21, 1}, Case{22, 2}, Case{52, 2}, Case{53, 3}, Case{1000, 33}}) {
        SCOPED_TRACE(c.bytes);
        reader->clearObservations();
        Bytes data = counting(c.bytes, 0x51);
        EXPECT_EQ(ICC_Reader_WriteEEPROM(handle, 0x0102, static_cast<int>(c.bytes), data.data()), 0);
        ASSERT_EQ(frameCount(), 1u);
        EXPECT_EQ(sent(0), storageFrame(0xA4, 0x0102, static_cast<std::uint16_t>(c.bytes), data));
        EXPECT_EQ(sent(0).size(), c.bytes + 12);
        EXPECT_EQ(reader->frames()[0].reports, c.reports);
        EXPECT_TRUE(reader->frames()[0].checkOk);
        EXPECT_EQ(reader->frames()[0].command, "ICC_Reader_WriteEEPROM");

        reader->clearObservations();
        EXPECT_EQ(ICC_Reader_WriteFlash(handle, 0x0102, static_cast<int>(c.bytes), data.data()), 0);
        EXPECT_EQ(sent(0), storageFrame(0x15, 0x0102, static_cast<std::uint16_t>(c.bytes), data));
        EXPECT_EQ(reader->frames()[0].command, "ICC_Reader_WriteFlash");
    }
}

TEST_F(Management, StorageWriteFailures) {
    const Bytes data = counting(8);
    struct Case {
        const char* label;
        std::uint8_t status;
        int failSets, failGets;
        int result;
    };
    const Case cases[] = {
        {"reader status", 0x01, 0, 0, -20},
        {"report not sent", 0x00, 1, 0, -15},
        {"reply not fetched", 0x00, 0, 1, -15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (auto fn : {ICC_Reader_WriteEEPROM, ICC_Reader_WriteFlash}) {
            reader->clearObservations();
            if (c.failSets == 0) reader->scriptReply(c.status, {});
            reader->failSets(c.failSets);
            reader->failGets(c.failGets);
            EXPECT_EQ(fn(handle, 0, 8, data.data()), c.result);
        }
    }
    // Whatever does not fit the frame's 16-bit fields is refused unsent.
    struct Range {
        int offset, length;
    };
    reader->clearObservations();
    for (Range r : {Range{-1, 8}, Range{0x10000, 8}, Range{0, -1}, Range{0, 0xFFFB}}) {
        SCOPED_TRACE(std::to_string(r.offset) + "," + std::to_string(r.length));
        Bytes big(0x10000);
        EXPECT_EQ(ICC_Reader_WriteEEPROM(handle, r.offset, r.length, big.data()), -14);
        EXPECT_EQ(ICC_Reader_WriteFlash(handle, r.offset, r.length, big.data()), -14);
    }
    EXPECT_EQ(reader->reportsSet(), 0u);
    // The largest write that fits: a 65535-byte body.
    Bytes largest = counting(0xFFFA);
    reader->scriptReply(0x00, {});
    EXPECT_EQ(ICC_Reader_WriteEEPROM(handle, 0xFFFF, 0xFFFA, largest.data()), 0);
    ASSERT_EQ(frameCount(), 1u);
    EXPECT_EQ(reader->frames()[0].lengthField, 0xFFFF);
    EXPECT_TRUE(reader->frames()[0].checkOk);
}

TEST_F(Management, MagneticCardModeIsSentAsA4OrA5) {
    struct Mode {
        int mode;
        std::uint8_t sent;
    };
    for (Mode m : {Mode{1, 0xA4}, Mode{2, 0xA5}}) {
        SCOPED_TRACE(m.mode);
        reader->clearObservations();
        EXPECT_EQ(ICC_Reader_SetMagCardMode(handle, m.mode, 0x11, 0x22, 0x33), 0);
        EXPECT_EQ(sent(0), frame({0x3F, m.sent, 0x11, 0x22, 0x33}));
    }
    reader->clearObservations();
    for (int mode : {0, 3, -1, 0x101, 0xA4}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(ICC_Reader_SetMagCardMode(handle, mode, 1, 2, 3), -14);
    }
    EXPECT_EQ(reader->reportsSet(), 0u);

    struct Case {
        const char* label;
        sim::Report reply;
        int result;
    };
    const Case cases[] = {
        {"reader status", withStatus(0x01), -200},
        {"reply marker wrong", report({0x00, 0x02, 0x00, 0x00}), -100},
        {"spanning marker", report({0x00, 0x82, 0x02, 0x00}), -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->scriptRawReports({c.reply});
        EXPECT_EQ(ICC_Reader_SetMagCardMode(handle, 1, 1, 2, 3), c.result);
    }
}

TEST_F(Management, MagneticCardModeIsReadBack) {
    struct Case {
        const char* label;
        sim::Report reply;
        int result;
        int mode;
        unsigned short p1, p2, p3;
    };
    const unsigned short untouched = 0xBEEF;
    const Case cases[] = {
        {"mode 2", report({0x00, 0x02, 0x02, 0x00, 0x04, 0x00, 0xA5, 0x01, 0x02, 0xFF}), 0, 2, 0x01, 0x02, 0xFF},
        {"mode 1", report({0x00, 0x02, 0x02, 0x00, 0x04, 0x00, 0xA4, 0x0A, 0x0B, 0x0C}), 0, 1, 0x0A, 0x0B, 0x0C},
        {"unknown first byte", report({0x00, 0x02, 0x02, 0x00, 0x04, 0x00, 0x00, 0x0A, 0x0B, 0x0C}), 0, 0, untouched,
         untouched, untouched},
        {"mode byte as sent, not as set", report({0x00, 0x02, 0x02, 0x00, 0x04, 0x00, 0x01, 0x0A, 0x0B, 0x0C}), 0, 0,
         untouched, untouched, untouched},
        {"reader status", report({0x00, 0x02, 0x02, 0x01, 0x04, 0x00, 0xA5, 1, 2, 3}), -200, -7, untouched, untouched,
         untouched},
        {"reply marker wrong", report({0x00, 0x02, 0x00, 0x00, 0x04, 0x00, 0xA5, 1, 2, 3}), -100, -7, untouched,
         untouched, untouched},
        {"more data claimed than a report carries", report({0x00, 0x02, 0x02, 0x00, 28, 0x00, 0xA5, 1, 2, 3}), -100,
         -7, untouched, untouched, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->scriptRawReports({c.reply});
        int mode = -7;
        unsigned short p1 = untouched, p2 = untouched, p3 = untouched;
        EXPECT_EQ(ICC_Reader_GetMagCardMode(handle, &mode, &p1, &p2, &p3), c.result);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(p1, c.p1);
        EXPECT_EQ(p2, c.p2);
        EXPECT_EQ(p3, c.p3);
    }
}

TEST_F(Management, TimedCardRead) {
    unsigned char length = 0x77;
    Bytes out(300, 0xEE);
    {
        SCOPED_TRACE("kind and handle are answered with -5");
        for (int kind : {0, 5, -1, 0x102}) {
            EXPECT_EQ(Rcard(handle, 10, kind, &length, out.data()), -5) << kind;
        }
        EXPECT_EQ(Rcard(0, 10, 1, &length, out.data()), -5);
        EXPECT_EQ(Rcard(handle + 1000, 10, 1, &length, out.data()), -5);
        EXPECT_EQ(reader->reportsSet(), 0u);
        EXPECT_EQ(length, 0x77);
    }
    {
        SCOPED_TRACE("card read in time");
        Bytes data = counting(40, 0x61);
        reader->answerBusy(3);
        reader->scriptReply(0x00, data);
        EXPECT_EQ(Rcard(handle, 10, 2, &length, out.data()), 0);
        EXPECT_EQ(sent(0), frame({0x30, 0x02, 0x0A}));
        EXPECT_EQ(length, 40);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 40), data);
        EXPECT_EQ(out[40], 0xEE);
        EXPECT_EQ(clock.sleptMs(), 100u + 3 * 200u);
        EXPECT_EQ(reader->cancelCount(), 0);
    }
    struct Case {
        const char* label;
        int seconds;
        std::uint8_t sentSeconds;
        std::size_t busyPolls;
    };
    // With a budget of s seconds the reader is polled 5 s + 1 times after
    // the first fetch; then the wait is cancelled with reason 2.
    for (Case c : {Case{"no budget", 0, 0, 1}, Case{"one second", 1, 1, 6}, Case{"only the low byte", 0x102, 2, 11}}) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        clock.resetCounters();
        reader->answerBusy(1000000);
        length = 0x77;
        EXPECT_EQ(Rcard(handle, c.seconds, 4, &length, out.data()), -20);
        EXPECT_EQ(sent(0), frame({0x30, 0x04, c.sentSeconds}));
        EXPECT_EQ(clock.sleptMs(), 100u + 200u * c.busyPolls);
        EXPECT_EQ(reader->cancelCount(), 1);
        EXPECT_EQ(reader->lastCancelReason(), 2);
        EXPECT_EQ(sent(1), frame({0xB3, 0x02}));
        EXPECT_EQ(length, 0x77);
    }
    {
        SCOPED_TRACE("reader status");
        reader->scriptReply(0x01, {});
        EXPECT_EQ(Rcard(handle, 5, 1, &length, out.data()), -20);
    }
}

// The simulator's own device data, reached through the library.
TEST_F(Management, SimulatedDeviceDataRoundTrips) {
    reader->setFirmwareVersion("VOMEK FW 3.04.17 BUILD 2026-01-15 HID");
    reader->setKeypadVersion("KP 1.2");
    reader->setSerialNumber("QX2026000123");
    char text[300];
    EXPECT_EQ(ICC_Reader_GetDeviceVersion(handle, text), 37);
    EXPECT_STREQ(text, "VOMEK FW 3.04.17 BUILD 2026-01-15 HID");
    EXPECT_EQ(ICC_Reader_GetKeybordVersion(handle, text), 6);
    EXPECT_STREQ(text, "KP 1.2");
    EXPECT_EQ(ICC_Reader_GetDeviceSN(handle, text), 12);
    EXPECT_STREQ(text, "QX2026000123");

    const Bytes data = counting(100, 0x40);
    EXPECT_EQ(ICC_Reader_WriteEEPROM(handle, 0x0200, 100, data.data()), 0);
    EXPECT_EQ(Bytes(reader->eeprom().begin() + 0x200, reader->eeprom().begin() + 0x200 + 100), data);
    Bytes back(100);
    EXPECT_EQ(ICC_Reader_ReadEEPROM(handle, 0x0200, 100, back.data()), 100);
    EXPECT_EQ(back, data);

    EXPECT_EQ(ICC_Reader_SetMagCardMode(handle, 2, 7, 8, 9), 0);
    EXPECT_EQ(reader->magCardMode(), (std::array<std::uint8_t, 4>{0xA5, 7, 8, 9}));
    int mode = 0;
    unsigned short p1 = 0, p2 = 0, p3 = 0;
    EXPECT_EQ(ICC_Reader_GetMagCardMode(handle, &mode, &p1, &p2, &p3), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(p1 + p2 + p3, 7 + 8 + 9);
}

TEST_F(Management, TimedCardReadWaitsForTheSwipe) {
    reader->setClock(&clock);
    const Bytes track = counting(60, 0x30);
    reader->scriptSwipe(track, 1500);
    unsigned char length = 0;
    Bytes out(300, 0xEE);
    EXPECT_EQ(Rcard(handle, 5, 1, &length, out.data()), 0);
    EXPECT_EQ(length, 60);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 60), track);
    EXPECT_GE(clock.sleptMs(), 1500u);
    EXPECT_LT(clock.sleptMs(), 1700u);
    EXPECT_EQ(reader->cancelCount(), 0);

    // No card within the time-out.
    clock.resetCounters();
    EXPECT_EQ(Rcard(handle, 2, 1, &length, out.data()), -20);
    EXPECT_LE(clock.sleptMs(), 100u + 11 * 200u);
    reader->setClock(nullptr);
}

TEST_F(Management, RejectedHandlesSendNothing) {
    unsigned char buf[64];
    char text[300];
    int mode = 0;
    unsigned short p = 0;
    for (int bad : {0, -1, handle + 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ICC_Reader_GetDeviceVersion(bad, text), -12);
        EXPECT_EQ(ICC_Reader_GetKeybordVersion(bad, text), -12);
        EXPECT_EQ(ICC_Reader_GetDeviceCSN(bad, buf), -12);
        EXPECT_EQ(ICC_Reader_GetDeviceSN(bad, text), -12);
        EXPECT_EQ(ICC_Reader_ReadEEPROM(bad, 0, 8, buf), -12);
        EXPECT_EQ(ICC_Reader_WriteEEPROM(bad, 0, 8, buf), -12);
        EXPECT_EQ(ICC_Reader_ReadFlash(bad, 0, 8, buf), -12);
        EXPECT_EQ(ICC_Reader_WriteFlash(bad, 0, 8, buf), -12);
        EXPECT_EQ(ICC_Reader_EnterDFU(bad), -12);
        EXPECT_EQ(ICC_Reader_LeaveDFU(bad), -12);
        EXPECT_EQ(ICC_Machine_Reset(bad), -12);
        EXPECT_EQ(ICC_Reader_SetDeviceReadMode(bad, 1), -12);
        EXPECT_EQ(ICC_Reader_SetMagCardMode(bad, 1, 0, 0, 0), -12);
        EXPECT_EQ(ICC_Reader_SetMagCardMode(bad, 7, 0, 0, 0), -12);  // the handle is tested first
        EXPECT_EQ(ICC_Reader_GetMagCardMode(bad, &mode, &p, &p, &p), -12);
    }
    EXPECT_EQ(reader->reportsSet(), 0u);
}

}  // namespace
