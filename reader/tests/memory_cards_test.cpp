// Memory cards: the frames of the single-report and long commands, the
// ranges checked before sending, the replies each shape judges, protection
// maps, the closing XOR byte, the 102 and 1604 operations on their fixed
// bytes; then each family against the simulator's cards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "opened_reader.h"
#include "sim/memory_cards.h"

namespace {

class MemoryCards : public OpenedReader {
protected:
    template <typename C = sim::memory::Card>
    C& insert(sim::memory::Family family) {
        reader->insertMemoryCard(sim::memory::makeCard(family));
        return static_cast<C&>(*reader->memoryCard());
    }
    // The body of frame i from its code on, as the simulator counted it.
    const Bytes& body(std::size_t i) const { return reader->frames().at(i).body; }
    std::size_t reportsOf(std::size_t i) const { return reader->frames().at(i).reports; }
    // Address and count fields of a long command's body.
    static Bytes le16(int v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)}; }
    static Bytes cat(std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

const unsigned char kCode3[3] = {0x12, 0x34, 0x56};
const unsigned char kData[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};

TEST_F(MemoryCards, EveryCommandSendsItsFrame) {
    unsigned char out[2048] = {};
    using F = sim::ReplyForm;
    // Closing XOR: the XOR of offsets 2 .. the last parameter, then zeros;
    // the check byte comes out 0.
    auto closed = [](Bytes head, std::size_t zeros) {
        std::uint8_t x = 0;
        for (std::size_t i = 2; i < head.size(); ++i) x ^= head[i];
        head.push_back(x);
        head.insert(head.end(), zeros + 1, 0x00);
        return head;
    };
    expectFrames({
        // 4442: the single-report shape, and the long one for reads and writes.
        {"4442 power on", [&] { return ICC_Reader_4442_PowerOn(handle, out); }, frame({0x50}), F::Short,
         {0xA2, 0x13, 0x10, 0x91}, 4},
        {"4442 power off", [&] { return ICC_Reader_4442_PowerOff(handle); }, frame({0x51}), F::Long, {}, 0},
        {"4442 read: address 255, count 256", [&] { return ICC_Reader_4442_Read(handle, 255, 256, out); },
         frame({0x52, 0xFF, 0x00, 0x01}), F::Long, {}, 0},
        {"4442 write", [&] { return ICC_Reader_4442_Write(handle, 0x20, 3, kData); },
         frame({0x53, 0x20, 0x03, 0x00, 0xA0, 0xA1, 0xA2}), F::Long, {}, 0},
        {"4442 verify", [&] { return ICC_Reader_4442_Verify(handle, kCode3); }, frame({0x54, 0x12, 0x34, 0x56}),
         F::Long, {}, 0},
        {"4442 change", [&] { return ICC_Reader_4442_Change(handle, kCode3); }, frame({0x55, 0x12, 0x34, 0x56}),
         F::Long, {}, 0},
        {"4442 protection read", [&] { return ICC_Reader_4442_ReadProtect(handle, 4, 0, out); }, frame({0x56, 4, 0}),
         F::Long, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"4442 protection write: one-byte count", [&] { return ICC_Reader_4442_WriteProtect(handle, 2, 2, kData); },
         frame({0x57, 0x02, 0x02, 0xA0, 0xA1}), F::Long, {}, 0},
        {"4442 counter", [&] { return ICC_Reader_4442_ReadCount(handle); }, frame({0x58}), F::Short, {0x07}, 7},
        // 4428: two-byte addresses and codes.
        {"4428 power on", [&] { return ICC_Reader_4428_PowerOn(handle, out); }, frame({0x60}), F::Short, {1, 2}, 0},
        {"4428 power off", [&] { return ICC_Reader_4428_PowerOff(handle); }, frame({0x61}), F::Long, {}, 0},
        {"4428 read: address 1024, count 1025", [&] { return ICC_Reader_4428_Read(handle, 1024, 1025, out); },
         frame({0x62, 0x00, 0x04, 0x01, 0x04}), F::Long, {}, 0},
        {"4428 write", [&] { return ICC_Reader_4428_Write(handle, 0x123, 2, kData); },
         frame({0x63, 0x23, 0x01, 0x02, 0x00, 0xA0, 0xA1}), F::Long, {}, 0},
        {"4428 verify", [&] { return ICC_Reader_4428_Verify(handle, kCode3); }, frame({0x64, 0x12, 0x34}), F::Long, {}, 0},
        {"4428 change", [&] { return ICC_Reader_4428_Change(handle, kCode3); }, frame({0x65, 0x12, 0x34}), F::Long, {}, 0},
        {"4428 protection read: low bytes of start and count",
         [&] { return ICC_Reader_4428_ReadProtect(handle, 0x102, 0, out); }, frame({0x66, 0x02, 0x00}), F::Long,
         Bytes(128, 0xFF), 0},
        {"4428 protection write", [&] { return ICC_Reader_4428_WriteProtect(handle, 0x10, 1, kData); },
         frame({0x67, 0x10, 0x00, 0x01, 0x00, 0xA0}), F::Long, {}, 0},
        {"4428 counter", [&] { return ICC_Reader_4428_ReadCount(handle); }, frame({0x68}), F::Short, {0xFF}, 0xFF},
        // 24C: the type byte first.
        {"24C power on", [&] { return ICC_Reader_24c_PowerOn(handle, out, 0x03); }, frame({0xC9, 0x03}), F::Short, {}, 0},
        {"24C power off", [&] { return ICC_Reader_24c_PowerOff(handle, 0x03); }, frame({0xCA, 0x03}), F::Long, {}, 0},
        {"24C read returns the bytes copied", [&] { return ICC_Reader_24c_Read(handle, 0x0100, 4, out, 0x03); },
         frame({0xCB, 0x03, 0x00, 0x01, 0x04, 0x00}), F::Long, {1, 2, 3}, 3},
        {"24C write returns the reply's length", [&] { return ICC_Reader_24c_Write(handle, 0x0100, 2, kData, 0x03); },
         frame({0xCD, 0x03, 0x00, 0x01, 0x02, 0x00, 0xA0, 0xA1}), F::Long, {9}, 1},
        // 102.
        {"102 power on", [&] { return ICC_Reader_102_PowerOn(handle, out); }, frame({0xC0}), F::Short, {1}, 0},
        {"102 power off", [&] { return ICC_Reader_102_PowerOff(handle); }, frame({0xC1}), F::Long, {}, 0},
        {"102 read", [&] { return ICC_Reader_102_Read(handle, 22, 64, out); }, frame({0xC2, 22, 0, 64, 0}), F::Long, {}, 0},
        {"102 write", [&] { return ICC_Reader_102_Write(handle, 22, 1, kData); }, frame({0xC4, 22, 0, 1, 0, 0xA0}),
         F::Long, {}, 0},
        {"102 erase of nothing: a plain frame", [&] { return ICC_Reader_102_BrushCard(handle, 0x10, 0); },
         frame({0xC3, 0x10, 0x00, 0x00, 0x00}), F::Long, {}, 0},
        {"102 erase of 3: length 8, closing XOR, zeros", [&] { return ICC_Reader_102_BrushCard(handle, 0x10, 3); },
         closed({0x00, 0x02, 0x08, 0x00, 0x08, 0x00, 0xC3, 0x10, 0x00, 0x03, 0x00}, 2), F::Long, {}, 0},
        {"102 verify", [&] { return ICC_Reader_102_Verify(handle, kCode3); }, frame({0xC5, 0x12, 0x34}), F::Long, {}, 0},
        {"102 erase key", [&] { return ICC_Reader_102_VerifyBrush(handle, 2, kCode3); },
         frame({0xC6, 0x02, 0x12, 0x34}), F::Long, {}, 0},
        {"102 imitate: length 3", [&] { return ICC_Reader_102_Imitate(handle, 0x05); },
         closed({0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0xC7, 0x05}, 0), F::Long, {}, 0},
        {"102 personalisation: length 2", [&] { return ICC_Reader_102_Personal(handle); },
         closed({0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0xC8}, 0), F::Long, {}, 0},
        // 1604.
        {"1604 power on", [&] { return ICC_Reader_1604_PowerOn(handle, out); }, frame({0xDA}), F::Short, {1}, 0},
        {"1604 power off", [&] { return ICC_Reader_1604_PowerOff(handle); }, frame({0xDB}), F::Long, {}, 0},
        {"1604 read", [&] { return ICC_Reader_1604_Read(handle, 1749, 1, out); }, frame({0xDC, 0xD5, 0x06, 0x01, 0x00}),
         F::Long, {0xFF}, 0},
        {"1604 write", [&] { return ICC_Reader_1604_Write(handle, 1750, 1, kData); },
         frame({0xD4, 0xD6, 0x06, 0x01, 0x00, 0xA0}), F::Long, {}, 0},
        {"1604 erase of 1", [&] { return ICC_Reader_1604_BrushCard(handle, 1750, 1); },
         closed({0x00, 0x02, 0x08, 0x00, 0x06, 0x00, 0xD3, 0xD6, 0x06, 0x01, 0x00}, 0), F::Long, {}, 0},
        {"1604 verify: zone and code", [&] { return ICC_Reader_1604_Verify(handle, 3, kCode3); },
         frame({0xD5, 0x03, 0x12, 0x34}), F::Long, {}, 0},
        {"1604 erase key: the 102's command", [&] { return ICC_Reader_1604_VerifyBrush(handle, 4, kCode3); },
         frame({0xC6, 0x04, 0x12, 0x34}), F::Long, {}, 0},
        {"1604 imitate", [&] { return ICC_Reader_1604_Imitate(handle, 0x01); },
         closed({0x00, 0x02, 0x08, 0x00, 0x03, 0x00, 0xD7, 0x01}, 0), F::Long, {}, 0},
        {"1604 personalisation", [&] { return ICC_Reader_1604_Personal(handle); },
         closed({0x00, 0x02, 0x08, 0x00, 0x02, 0x00, 0xD8}, 0), F::Long, {}, 0},
    });
}

TEST_F(MemoryCards, ShapesWaitAsTheyShould) {
    unsigned char out[16];
    // A single-report command fetches at once; a long one after 100 ms,
    // polling while the reader is busy.
    reader->scriptReply(0x00, {});
    EXPECT_EQ(ICC_Reader_4442_Verify(handle, kCode3), 0);
    EXPECT_EQ(clock.sleptMs(), 0u);
    reader->answerBusy(2);
    reader->scriptReply(0x00, {1, 2});
    EXPECT_EQ(ICC_Reader_4442_Read(handle, 0, 2, out), 0);
    EXPECT_EQ(clock.sleptMs(), 500u);
    // The 4428 protection write is sent split but its reply fetched at once.
    clock.resetCounters();
    reader->scriptReply(0x00, {});
    EXPECT_EQ(ICC_Reader_4428_WriteProtect(handle, 0, 8, kData), 0);
    EXPECT_EQ(clock.sleptMs(), 0u);
}

TEST_F(MemoryCards, RangesAndBuffersAreCheckedBeforeSending) {
    std::vector<unsigned char> big(1100, 0x5A), out(4096);
    unsigned char* o = out.data();
    const unsigned char* d = big.data();
    struct Case {
        const char* label;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"4442 read at 256", [&] { return ICC_Reader_4442_Read(handle, 256, 0, o); }},
        {"4442 read of 257", [&] { return ICC_Reader_4442_Read(handle, 0, 257, o); }},
        {"4442 read at -1", [&] { return ICC_Reader_4442_Read(handle, -1, 1, o); }},
        {"4428 read at 1025", [&] { return ICC_Reader_4428_Read(handle, 1025, 0, o); }},
        {"4428 read of 1026", [&] { return ICC_Reader_4428_Read(handle, 0, 1026, o); }},
        {"102 read of -1", [&] { return ICC_Reader_102_Read(handle, 0, -1, o); }},
        {"24C read of 1025", [&] { return ICC_Reader_24c_Read(handle, 0, VOMEK_24C_READ_MAX + 1, o, 1); }},
        {"24C read at 65536", [&] { return ICC_Reader_24c_Read(handle, 0x10000, 1, o, 1); }},
        {"1604 read at 2048", [&] { return ICC_Reader_1604_Read(handle, VOMEK_1604_SIZE, 0, o); }},
        {"1604 read past its end", [&] { return ICC_Reader_1604_Read(handle, 1000, 1049, o); }},
        {"4442 protection at 256", [&] { return ICC_Reader_4442_ReadProtect(handle, 256, 0, o); }},
        {"4442 protection of 257", [&] { return ICC_Reader_4442_ReadProtect(handle, 0, 257, o); }},
        {"4442 protection beyond its 32 bits", [&] { return ICC_Reader_4442_ReadProtect(handle, 1, 32, o); }},
        {"4428 protection beyond its 1024 bits", [&] { return ICC_Reader_4428_ReadProtect(handle, 1000, 25, o); }},
        {"4442 write beyond its request buffer", [&] { return ICC_Reader_4442_Write(handle, 0, VOMEK_4442_WRITE_MAX + 1, d); }},
        {"4442 write at 256: the address is one byte", [&] { return ICC_Reader_4442_Write(handle, 256, 1, d); }},
        {"4442 protection write beyond its buffer",
         [&] { return ICC_Reader_4442_WriteProtect(handle, 0, VOMEK_4442_PROTECT_WRITE_MAX + 1, d); }},
        {"4428 write beyond its buffer", [&] { return ICC_Reader_4428_Write(handle, 0, VOMEK_MEMORY_WRITE_MAX + 1, d); }},
        {"4428 write at 65536", [&] { return ICC_Reader_4428_Write(handle, 0x10000, 1, d); }},
        {"4428 protection write beyond its buffer",
         [&] { return ICC_Reader_4428_WriteProtect(handle, 0, VOMEK_MEMORY_WRITE_MAX + 1, d); }},
        {"24C write beyond its buffer", [&] { return ICC_Reader_24c_Write(handle, 0, VOMEK_24C_WRITE_MAX + 1, d, 1); }},
        {"102 write of -1", [&] { return ICC_Reader_102_Write(handle, 0, -1, d); }},
        {"102 erase beyond its buffer", [&] { return ICC_Reader_102_BrushCard(handle, 0, VOMEK_MEMORY_WRITE_MAX + 1); }},
        {"1604 erase at -1", [&] { return ICC_Reader_1604_BrushCard(handle, -1, 1); }},
        {"1604 write without data", [&] { return ICC_Reader_1604_Write(handle, 0, 1, nullptr); }},
        {"4442 read without a buffer", [&] { return ICC_Reader_4442_Read(handle, 0, 1, nullptr); }},
        {"4442 verify without a code", [&] { return ICC_Reader_4442_Verify(handle, nullptr); }},
        {"1604 power on without a buffer", [&] { return ICC_Reader_1604_PowerOn(handle, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.call(), -14);
    }
    EXPECT_EQ(frameCount(), 0u);
    EXPECT_EQ(ICC_Reader_4442_Read(handle + 1, 0, 1, o), -12);
    EXPECT_EQ(ICC_Reader_102_PassCount(handle + 1), -12);
    EXPECT_EQ(ICC_Reader_1604_PassCount(0, 2), -12);
    EXPECT_EQ(frameCount(), 0u);

    // The largest writes do go, over as many reports as they take.
    reader->scriptReply(0x00, {});
    EXPECT_EQ(ICC_Reader_4442_Write(handle, 0, VOMEK_4442_WRITE_MAX, d), 0);
    EXPECT_EQ(reader->frames().back().raw.size(), 4u + 4 + VOMEK_4442_WRITE_MAX + 1);
    reader->scriptReply(0x00, {});
    EXPECT_EQ(ICC_Reader_102_BrushCard(handle, 0, VOMEK_MEMORY_WRITE_MAX), 0);
    EXPECT_EQ(reader->frames().back().raw.size() + 2, 1048u) << "the whole request buffer";
}

TEST_F(MemoryCards, RepliesAreJudgedByTheirShape) {
    unsigned char out[64];
    const sim::Report w = report({0x00, 0x02, 0x04});  // the reply marker wrong
    expectResults({
        {"single report: markers wrong", [&] { return ICC_Reader_4442_Verify(handle, kCode3); }, true, w, 0, -100},
        {"single report: status as result", [&] { return ICC_Reader_4428_Change(handle, kCode3); }, false, w, 0x10, 0x10},
        {"power on: status", [&] { return ICC_Reader_102_PowerOn(handle, out); }, false, w, 0x02, 2},
        {"counter: status -1", [&] { return ICC_Reader_4442_ReadCount(handle); }, false, w, 0x03, -1},
        {"counter: markers", [&] { return ICC_Reader_4428_ReadCount(handle); }, true, w, 0, -100},
        {"protection read: status -1", [&] { return ICC_Reader_4442_ReadProtect(handle, 0, 4, out); }, false, w, 0x03, -1},
        {"long read: status -20", [&] { return ICC_Reader_4428_Read(handle, 0, 4, out); }, false, w, 0x12, -20},
        {"long write: status -20", [&] { return ICC_Reader_1604_Write(handle, 0, 1, kData); }, false, w, 0x12, -20},
        {"4428 protection read: status -20", [&] { return ICC_Reader_4428_ReadProtect(handle, 0, 4, out); }, false, w, 0x03, -20},
        {"4428 protection write: status -20", [&] { return ICC_Reader_4428_WriteProtect(handle, 0, 1, kData); }, false, w,
         0x12, -20},
        {"4428 protection write: markers -100", [&] { return ICC_Reader_4428_WriteProtect(handle, 0, 1, kData); }, true, w,
         0, -100},
    });
    // A read answered with more than was asked for copies nothing.
    std::fill(out, out + sizeof out, 0xEE);
    reader->scriptReply(0x00, {1, 2, 3, 4, 5});
    EXPECT_EQ(ICC_Reader_102_Read(handle, 0, 4, out), -100);
    EXPECT_EQ(out[0], 0xEE);
    // A transfer that fails is -15.
    reader->failSets(1);
    EXPECT_EQ(ICC_Reader_4442_Write(handle, 0, 2, kData), -15);
}

TEST_F(MemoryCards, ProtectionMapsBecomeOneByteAnAddress) {
    unsigned char out[1024];
    // 4442: bit j of byte k is address 8k + j.
    reader->scriptReply(0x00, {0xF0, 0x01, 0x80, 0xFF});
    ASSERT_EQ(ICC_Reader_4442_ReadProtect(handle, 2, 8, out), 0);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0, 0, 1, 1, 1, 1, 1, 0}));
    reader->scriptReply(0x00, {0xF0, 0x01, 0x80, 0xFF});
    ASSERT_EQ(ICC_Reader_4442_ReadProtect(handle, 22, 10, out), 0);
    EXPECT_EQ(Bytes(out, out + 10), (Bytes{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // Count 0: one exchange, nothing copied.
    std::fill(out, out + 4, 0xEE);
    reader->clearObservations();
    reader->scriptReply(0x00, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(ICC_Reader_4442_ReadProtect(handle, 0, 0, out), 0);
    EXPECT_EQ(frameCount(), 1u);
    EXPECT_EQ(out[0], 0xEE);
    // A map too short for the range asked is refused, nothing copied.
    reader->scriptReply(0x00, {0xFF, 0xFF});
    EXPECT_EQ(ICC_Reader_4442_ReadProtect(handle, 10, 10, out), -100);
    EXPECT_EQ(out[0], 0xEE);
    // 4428: the whole 1024-bit map comes in the long form.
    Bytes map(128, 0x00);
    map[127] = 0x80;
    map[64] = 0x01;
    reader->scriptReply(0x00, map);
    ASSERT_EQ(ICC_Reader_4428_ReadProtect(handle, 512, 512, out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[511], 1);
}

TEST_F(MemoryCards, ProtectionWriteOf4428SplitsAsLongFrames) {
    std::vector<unsigned char> data(60, 0x33);
    struct Case {
        int count;
        std::size_t reports;
    };
    // 21 bytes fill one report; 22 leave the check byte alone in a second;
    // 53 take three.
    for (const Case c : {Case{21, 1}, Case{22, 2}, Case{53, 3}}) {
        SCOPED_TRACE(c.count);
        reader->clearObservations();
        reader->scriptReply(0x00, {});
        EXPECT_EQ(ICC_Reader_4428_WriteProtect(handle, 0, c.count, data.data()), 0);
        EXPECT_EQ(reportsOf(0), c.reports);
        EXPECT_TRUE(reader->frames()[0].checkOk);
    }
}

TEST_F(MemoryCards, ZoneOperationsReadAndWriteFixedBytes) {
    const unsigned char key[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        const char* label;
        std::function<int()> call;
        Bytes read;      // the bytes the card answers to the read, if one is made
        std::vector<Bytes> expected;  // bodies of the frames sent
        int result;
    };
    auto rd = [](std::uint8_t code, int at, int n) { return cat({{code}, le16(at), le16(n)}); };
    auto wr = [](std::uint8_t code, int at, Bytes data) { return cat({{code}, le16(at), le16(static_cast<int>(data.size())), data}); };
    const Case cases[] = {
        {"102 code at 10", [&] { return ICC_Reader_102_Change(handle, kCode3); }, {}, {wr(0xC4, 10, {0x12, 0x34})}, 0},
        {"102 zone 1 key: six bytes at 86", [&] { return ICC_Reader_102_ChangeBrushKey(handle, 1, 99, key); }, {},
         {wr(0xC4, 86, {1, 2, 3, 4, 5, 6})}, 0},
        {"102 zone 2 key: four bytes at 156", [&] { return ICC_Reader_102_ChangeBrushKey(handle, 2, 0, key); }, {},
         {wr(0xC4, 156, {1, 2, 3, 4})}, 0},
        {"102 key of type 3: nothing", [&] { return ICC_Reader_102_ChangeBrushKey(handle, 3, 0, key); }, {}, {}, 0},
        {"102 clear read: A5 becomes A0", [&] { return ICC_Reader_102_ClearRead(handle, 1); }, {0xA5},
         {rd(0xC2, 22, 1), wr(0xC4, 22, {0xA0})}, 0},
        {"102 clear write: A5 becomes 05", [&] { return ICC_Reader_102_ClearWrite(handle, 2); }, {0xA5},
         {rd(0xC2, 92, 1), wr(0xC4, 92, {0x05})}, 0},
        {"102 clear of type 0: nothing", [&] { return ICC_Reader_102_ClearWrite(handle, 0); }, {}, {}, 0},
        {"102 attempts: 7F is 3", [&] { return ICC_Reader_102_PassCount(handle); }, {0x7F, 0xFF}, {rd(0xC2, 12, 2)}, 3},
        {"102 attempts: 0F is none", [&] { return ICC_Reader_102_PassCount(handle); }, {0x0F, 0xFF}, {rd(0xC2, 12, 2)}, 0},
        {"102 attempts: a stray value is none", [&] { return ICC_Reader_102_PassCount(handle); }, {0x5A, 0xFF},
         {rd(0xC2, 12, 2)}, 0},
        {"102 erase counter: the sum of 16 bytes", [&] { return ICC_Reader_102_BrushPassCount(handle); },
         Bytes(16, 0xFF), {rd(0xC2, 160, 16)}, 4080},
        {"1604 code of type 0 at 10", [&] { return ICC_Reader_1604_Change(handle, 0, kCode3); }, {},
         {wr(0xD4, 10, {0x12, 0x34})}, 0},
        {"1604 code of zone 1 at 21", [&] { return ICC_Reader_1604_Change(handle, 1, kCode3); }, {},
         {wr(0xD4, 21, {0x12, 0x34})}, 0},
        {"1604 code of zone 3 at 1483", [&] { return ICC_Reader_1604_Change(handle, 3, kCode3); }, {},
         {wr(0xD4, 1483, {0x12, 0x34})}, 0},
        {"1604 code of zone 4 at 1744, clear of its flag byte", [&] { return ICC_Reader_1604_Change(handle, 4, kCode3); },
         {}, {wr(0xD4, 1744, {0x12, 0x34})}, 0},
        {"1604 code of type 5: nothing", [&] { return ICC_Reader_1604_Change(handle, 5, kCode3); }, {}, {}, 0},
        {"1604 key of zone 2 at 1224", [&] { return ICC_Reader_1604_ChangeBrushKey(handle, 2, kCode3); }, {},
         {wr(0xD4, 1224, {0x12, 0x34})}, 0},
        {"1604 key of type 0: nothing", [&] { return ICC_Reader_1604_ChangeBrushKey(handle, 0, kCode3); }, {}, {}, 0},
        {"1604 clear read of zone 4 at 1749", [&] { return ICC_Reader_1604_ClearRead(handle, 4); }, {0x3C},
         {rd(0xDC, 1749, 1), wr(0xD4, 1749, {0x30})}, 0},
        {"1604 clear write of zone 3 at 1488", [&] { return ICC_Reader_1604_ClearWrite(handle, 3); }, {0x3C},
         {rd(0xDC, 1488, 1), wr(0xD4, 1488, {0x0C})}, 0},
        {"1604 attempts at the code: 12", [&] { return ICC_Reader_1604_PassCount(handle, 0); }, {0xFF}, {rd(0xDC, 12, 1)}, 8},
        {"1604 attempts at zone 1: 23", [&] { return ICC_Reader_1604_PassCount(handle, 1); }, {0x01}, {rd(0xDC, 23, 1)}, 1},
        {"1604 attempts: 05 is none", [&] { return ICC_Reader_1604_PassCount(handle, 1); }, {0x05}, {rd(0xDC, 23, 1)}, 0},
        {"1604 attempts of selector 2: nothing", [&] { return ICC_Reader_1604_PassCount(handle, 2); }, {}, {}, 0},
        {"1604 erase attempts of zone 2: 1226", [&] { return ICC_Reader_1604_BrushPassCount(handle, 2); }, {0x0F},
         {rd(0xDC, 1226, 1)}, 4},
        {"1604 erase attempts of zone 4: 1748", [&] { return ICC_Reader_1604_BrushPassCount(handle, 4); }, {0x7F},
         {rd(0xDC, 1748, 1)}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        for (const Bytes& b : c.expected) reader->scriptReply(0x00, b[0] == 0xC2 || b[0] == 0xDC ? c.read : Bytes{});
        EXPECT_EQ(c.call(), c.result);
        ASSERT_EQ(frameCount(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(body(i), c.expected[i]);
    }
}

TEST_F(MemoryCards, ZoneOperationsFailWhenAStepFails) {
    // A failing read writes nothing; a failing write is -15 too.
    reader->scriptReply(0x12, {});
    EXPECT_EQ(ICC_Reader_102_ClearRead(handle, 1), -15);
    EXPECT_EQ(frameCount(), 1u);
    reader->scriptReply(0x00, {0xFF});
    reader->scriptReply(0x12, {});
    EXPECT_EQ(ICC_Reader_1604_ClearWrite(handle, 1), -15);
    reader->scriptReply(0x12, {});
    EXPECT_EQ(ICC_Reader_1604_Change(handle, 2, kCode3), -15);
    reader->scriptReply(0x02, {});
    EXPECT_EQ(ICC_Reader_102_BrushPassCount(handle), -15);
    reader->scriptReply(0x02, {});
    EXPECT_EQ(ICC_Reader_1604_PassCount(handle, 0), -15);
    EXPECT_EQ(ICC_Reader_102_Change(handle, nullptr), -14);
}

TEST_F(MemoryCards, ReadsOf1604GoInTransfersOfAThousand) {
    std::vector<unsigned char> out(VOMEK_1604_SIZE);
    struct Case {
        int address, count;
        std::vector<std::pair<int, int>> transfers;
    };
    const Case cases[] = {
        {0, 1500, {{0, 1000}, {1000, 500}}},
        {500, 1500, {{500, 1000}, {1500, 500}}},  // the second goes on from the first
        {0, VOMEK_1604_SIZE, {{0, 1000}, {1000, 1000}, {2000, 48}}},
        {1226, 1, {{1226, 1}}},
        {2047, 0, {{2047, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " " + std::to_string(c.count));
        reader->clearObservations();
        for (const auto& t : c.transfers) reader->scriptReply(0x00, counting(static_cast<std::size_t>(t.second), static_cast<std::uint8_t>(t.first)));
        EXPECT_EQ(ICC_Reader_1604_Read(handle, c.address, c.count, out.data()), 0);
        ASSERT_EQ(frameCount(), c.transfers.size());
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.transfers.size(); ++i) {
            const auto& t = c.transfers[i];
            EXPECT_EQ(body(i), cat({{0xDC}, le16(t.first), le16(t.second)}));
            const Bytes expected = counting(static_cast<std::size_t>(t.second), static_cast<std::uint8_t>(t.first));
            EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at) + t.second),
                      expected);
            at += static_cast<std::size_t>(t.second);
        }
    }
    // The first failing transfer ends the read with its error.
    reader->scriptReply(0x00, Bytes(1000, 0));
    reader->scriptReply(0x12, {});
    EXPECT_EQ(ICC_Reader_1604_Read(handle, 0, 1200, out.data()), -20);
}

// ---- Against the simulator's cards ----------------------------------------------

TEST_F(MemoryCards, Card4442CountsWrongCodesAndLocks) {
    auto& card = insert<sim::memory::Sle4442>(sim::memory::Family::S4442);
    unsigned char out[256];
    const unsigned char transport[3] = {0xFF, 0xFF, 0xFF}, wrong[3] = {1, 2, 3};
    EXPECT_EQ(ICC_Reader_4442_Read(handle, 0, 4, out), -20) << "not powered";
    ASSERT_EQ(ICC_Reader_4442_PowerOn(handle, out), 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xA2, 0x13, 0x10, 0x91}));
    EXPECT_EQ(ICC_Reader_4442_Write(handle, 32, 2, kData), -20) << "no code presented";
    ASSERT_EQ(ICC_Reader_4442_Verify(handle, transport), 0);
    ASSERT_EQ(ICC_Reader_4442_Write(handle, 32, 8, kData), 0);
    ASSERT_EQ(ICC_Reader_4442_Read(handle, 30, 10, out), 0);
    EXPECT_EQ(Bytes(out + 2, out + 10), Bytes(kData, kData + 8));
    // Protection: only with the data the bytes hold, then for good.
    ASSERT_EQ(ICC_Reader_4442_Write(handle, 8, 2, kData), 0);
    EXPECT_EQ(ICC_Reader_4442_WriteProtect(handle, 8, 2, kData + 1), -20);
    EXPECT_EQ(ICC_Reader_4442_WriteProtect(handle, 8, 2, kData), 0);
    EXPECT_EQ(ICC_Reader_4442_Write(handle, 8, 1, kData), -20);
    ASSERT_EQ(ICC_Reader_4442_ReadProtect(handle, 0, 12, out), 0);
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1}));
    // Wrong codes: 07, 03, 01, then the card takes none.
    EXPECT_EQ(ICC_Reader_4442_ReadCount(handle), 0x07);
    EXPECT_GT(ICC_Reader_4442_Verify(handle, wrong), 0);
    EXPECT_EQ(ICC_Reader_4442_ReadCount(handle), 0x03);
    ASSERT_EQ(ICC_Reader_4442_Verify(handle, transport), 0) << "a right code restores the attempts";
    EXPECT_EQ(ICC_Reader_4442_ReadCount(handle), 0x07);
    for (int i = 0; i < 3; ++i) EXPECT_GT(ICC_Reader_4442_Verify(handle, wrong), 0);
    EXPECT_EQ(ICC_Reader_4442_ReadCount(handle), 0x00);
    EXPECT_GT(ICC_Reader_4442_Verify(handle, transport), 0) << "locked";
    EXPECT_EQ(ICC_Reader_4442_Write(handle, 40, 1, kData), -20);
    EXPECT_FALSE(card.presented());
    EXPECT_EQ(ICC_Reader_4442_PowerOff(handle), 0);
    EXPECT_GT(ICC_Reader_4428_PowerOn(handle, out), 0) << "another family finds no card";
}

TEST_F(MemoryCards, Card4428ChangesItsCodeAndProtectsWhatItWrites) {
    insert(sim::memory::Family::S4428);
    unsigned char out[1024];
    const unsigned char transport[2] = {0xFF, 0xFF}, mine[2] = {0x42, 0x43};
    ASSERT_EQ(ICC_Reader_4428_PowerOn(handle, out), 0);
    ASSERT_EQ(ICC_Reader_4428_Verify(handle, transport), 0);
    ASSERT_EQ(ICC_Reader_4428_Change(handle, mine), 0);
    ASSERT_EQ(ICC_Reader_4428_WriteProtect(handle, 1000, 8, kData), 0);
    EXPECT_EQ(ICC_Reader_4428_Write(handle, 1007, 1, kData), -20);
    ASSERT_EQ(ICC_Reader_4428_ReadProtect(handle, 998, 12, out), 0);
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    ASSERT_EQ(ICC_Reader_4428_Read(handle, 1000, 8, out), 0);
    EXPECT_EQ(Bytes(out, out + 8), Bytes(kData, kData + 8));
    // A new power-on forgets the code; the old one no longer fits.
    ASSERT_EQ(ICC_Reader_4428_PowerOn(handle, out), 0);
    EXPECT_GT(ICC_Reader_4428_Verify(handle, transport), 0);
    EXPECT_EQ(ICC_Reader_4428_ReadCount(handle), 0x7F);
    EXPECT_EQ(ICC_Reader_4428_Verify(handle, mine), 0);
    EXPECT_EQ(ICC_Reader_4428_ReadCount(handle), 0xFF);
}

TEST_F(MemoryCards, Card24cReadsAndWrites) {
    auto& card = insert<sim::memory::SerialEeprom>(sim::memory::Family::Serial24c);
    unsigned char out[64];
    ASSERT_EQ(ICC_Reader_24c_PowerOn(handle, out, 0x02), 0);
    EXPECT_EQ(card.type(), 0x02);
    EXPECT_EQ(ICC_Reader_24c_Write(handle, 100, 8, kData, 0x02), 0);
    EXPECT_EQ(ICC_Reader_24c_Read(handle, 100, 8, out, 0x02), 8);
    EXPECT_EQ(Bytes(out, out + 8), Bytes(kData, kData + 8));
    EXPECT_EQ(ICC_Reader_24c_Read(handle, 250, 8, out, 0x02), -20) << "past the card's end";
    EXPECT_EQ(ICC_Reader_24c_PowerOff(handle, 0x02), 0);
}

TEST_F(MemoryCards, Card102ZonesCodesAndErase) {
    auto& card = insert<sim::memory::At102>(sim::memory::Family::Zones102);
    unsigned char out[196];
    const unsigned char code[2] = {0xF0, 0xF0}, wrong[2] = {0, 0}, key2[2] = {0xE2, 0xE2};
    ASSERT_EQ(ICC_Reader_102_PowerOn(handle, out), 0);
    // Issuer mode: with the code every byte but the fixed ones.
    EXPECT_EQ(ICC_Reader_102_Write(handle, 30, 2, kData), -20) << "no code presented";
    ASSERT_EQ(ICC_Reader_102_Verify(handle, code), 0);
    ASSERT_EQ(ICC_Reader_102_Write(handle, 30, 2, kData), 0);
    EXPECT_EQ(ICC_Reader_102_Write(handle, 0, 1, kData), -20) << "the fabrication zone";
    ASSERT_EQ(ICC_Reader_102_Personal(handle), 0);
    EXPECT_TRUE(card.personalised());
    // User mode: flags, codes and erase keys by the code; zone data by the flags.
    ASSERT_EQ(ICC_Reader_102_ClearWrite(handle, 1), 0);
    EXPECT_EQ(ICC_Reader_102_Write(handle, 30, 1, kData), -20) << "zone 1 no longer writable";
    ASSERT_EQ(ICC_Reader_102_Write(handle, 100, 1, kData), 0);
    EXPECT_EQ(ICC_Reader_102_BrushCard(handle, 100, 1), -20) << "no erase key";
    ASSERT_EQ(ICC_Reader_102_VerifyBrush(handle, 2, key2), 0);
    ASSERT_EQ(ICC_Reader_102_BrushCard(handle, 100, 1), 0);
    ASSERT_EQ(ICC_Reader_102_Read(handle, 100, 1, out), 0);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(ICC_Reader_102_BrushPassCount(handle), 4080 - 128) << "each presentation takes a bit";
    ASSERT_EQ(ICC_Reader_102_ClearRead(handle, 2), 0);
    // Four wrong codes lock the card.
    EXPECT_EQ(ICC_Reader_102_PassCount(handle), 4);
    for (int left = 3; left >= 0; --left) {
        EXPECT_GT(ICC_Reader_102_Verify(handle, wrong), 0);
        EXPECT_EQ(ICC_Reader_102_PassCount(handle), left);
    }
    EXPECT_GT(ICC_Reader_102_Verify(handle, code), 0) << "locked";
    EXPECT_EQ(ICC_Reader_102_Read(handle, 100, 1, out), -20) << "zone 2 needs the code to be read";
    EXPECT_EQ(ICC_Reader_102_Change(handle, code), -15);
}

TEST_F(MemoryCards, Card1604ZonesAllTheWayToZone4) {
    auto& card = insert<sim::memory::At1604>(sim::memory::Family::Zones1604);
    unsigned char out[VOMEK_1604_SIZE];
    const unsigned char code[2] = {0xF0, 0xF0}, zone4[2] = {0x44, 0x44}, mine[2] = {0x4A, 0x4B}, wrong[2] = {};
    ASSERT_EQ(ICC_Reader_1604_PowerOn(handle, out), 0);
    ASSERT_EQ(ICC_Reader_1604_Read(handle, 0, VOMEK_1604_SIZE, out), 0);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x16, 0x04}));
    EXPECT_EQ(Bytes(out + 1744, out + 1746), (Bytes{0xFF, 0xFF})) << "codes read as FF without the code";
    ASSERT_EQ(ICC_Reader_1604_Verify(handle, 0, code), 0);
    ASSERT_EQ(ICC_Reader_1604_Personal(handle), 0);
    // Zone 4's code at 1744: changing it leaves the flag byte at 1749 alone.
    ASSERT_EQ(ICC_Reader_1604_Change(handle, 4, mine), 0);
    EXPECT_EQ(card.memory()[1749], 0xFF);
    EXPECT_GT(ICC_Reader_1604_Verify(handle, 4, zone4), 0);
    ASSERT_EQ(ICC_Reader_1604_Verify(handle, 4, mine), 0);
    ASSERT_EQ(ICC_Reader_1604_Write(handle, 1800, 4, kData), 0);
    // The zone bytes above 1024 are read one at a time.
    ASSERT_EQ(ICC_Reader_1604_ClearRead(handle, 4), 0);
    EXPECT_EQ(card.memory()[1749], 0xF0);
    EXPECT_EQ(ICC_Reader_1604_BrushPassCount(handle, 4), 8);
    EXPECT_GT(ICC_Reader_1604_VerifyBrush(handle, 4, wrong), 0);
    EXPECT_EQ(ICC_Reader_1604_BrushPassCount(handle, 4), 7);
    // Zone 1's code is counted: eight wrong ones lock it.
    for (int left = 7; left >= 0; --left) {
        EXPECT_GT(ICC_Reader_1604_Verify(handle, 1, wrong), 0);
        EXPECT_EQ(ICC_Reader_1604_PassCount(handle, 1), left);
    }
    const unsigned char zone1[2] = {0x11, 0x11};
    EXPECT_GT(ICC_Reader_1604_Verify(handle, 1, zone1), 0);
    EXPECT_EQ(ICC_Reader_1604_PassCount(handle, 0), 8);
    // After a new power-on zone 4 is read only with its code.
    ASSERT_EQ(ICC_Reader_1604_PowerOn(handle, out), 0);
    EXPECT_EQ(ICC_Reader_1604_Read(handle, 1800, 4, out), -20);
    ASSERT_EQ(ICC_Reader_1604_Verify(handle, 4, mine), 0);
    ASSERT_EQ(ICC_Reader_1604_Read(handle, 1800, 4, out), 0);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(kData, kData + 4));
}

}  // namespace
