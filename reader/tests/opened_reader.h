// One simulated reader, opened on USB1, with its observations cleared, and
// helpers to read back what went over the wire.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <vector>

#include "platform/bytes.h"
#include "reader/vomek.h"
#include "reader_fixture.h"

using Bytes = std::vector<std::uint8_t>;

class OpenedReader : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        reader = &devices.addReader();
        handle = ICC_Reader_Open("USB1");
        ASSERT_GT(handle, 0);
        reader->clearObservations();
        clock.resetCounters();
    }

    // Frame i as it went out, from the report id on (report marker 0x82 for
    // frames that took several reports, as the first report carries it).
    Bytes sent(std::size_t i) const {
        const auto& frames = reader->frames();
        if (i >= frames.size()) return {};
        Bytes f{0x00, static_cast<std::uint8_t>(frames[i].reports > 1 ? 0x82 : 0x02)};
        f.insert(f.end(), frames[i].raw.begin(), frames[i].raw.end());
        return f;
    }
    std::uint8_t code(std::size_t i) const { return reader->frames().at(i).code; }
    std::size_t frameCount() const { return reader->frames().size(); }

    // A single-report request: header, body, check byte over all but the
    // first two bytes.
    static Bytes frame(std::uint8_t lengthField, std::initializer_list<std::uint8_t> body) {
        Bytes f{0x00, 0x02, 0x08, 0x00, lengthField, 0x00};
        platform::appendBytes(f, body.begin(), body.end());
        std::uint8_t x = 0;
        for (std::size_t i = 2; i < f.size(); ++i) x ^= f[i];
        f.push_back(x);
        return f;
    }
    static Bytes frame(std::initializer_list<std::uint8_t> body) {
        return frame(static_cast<std::uint8_t>(body.size()), body);
    }
    // A request of any length, as its first report marks it.
    static Bytes frameOf(const Bytes& body) {
        Bytes f{0x00, 0x02, 0x08, 0x00, static_cast<std::uint8_t>(body.size() & 0xFF),
                static_cast<std::uint8_t>(body.size() >> 8)};
        platform::appendBytes(f, body.begin(), body.end());
        std::uint8_t x = 0;
        for (std::size_t i = 2; i < f.size(); ++i) x ^= f[i];
        f.push_back(x);
        if (f.size() > 33) f[1] = 0x82;
        return f;
    }

    static sim::Report report(std::initializer_list<std::uint8_t> head) {
        sim::Report r{};
        std::copy(head.begin(), head.end(), r.begin());
        return r;
    }
    static Bytes counting(std::size_t n, std::uint8_t from = 1) {
        Bytes b(n);
        std::iota(b.begin(), b.end(), from);
        return b;
    }

    // A table of exports: each call, answered with a scripted reply, sends
    // one frame, which the simulator takes as the same export.
    struct FrameCase {
        const char* label;
        std::function<int()> call;
        Bytes frame;
        sim::ReplyForm form;
        Bytes replyData;
        int result = 0;
    };
    void expectFrames(const std::vector<FrameCase>& cases) {
        for (const FrameCase& c : cases) {
            SCOPED_TRACE(c.label);
            reader->clearObservations();
            reader->scriptReply(0x00, c.replyData, c.form);
            EXPECT_EQ(c.call(), c.result);
            ASSERT_EQ(frameCount(), 1u);
            EXPECT_EQ(sent(0), c.frame);
            EXPECT_TRUE(reader->frames()[0].checkOk) << "the simulator takes it as the same export";
        }
    }

    // A table of replies, raw reports or a status with no data, and the
    // result each call makes of its own.
    struct ReplyCase {
        const char* label;
        std::function<int()> call;
        bool raw;
        sim::Report rawReply;
        std::uint8_t status;
        int result;
    };
    void expectResults(const std::vector<ReplyCase>& cases) {
        for (const ReplyCase& c : cases) {
            SCOPED_TRACE(c.label);
            if (c.raw)
                reader->scriptRawReports({c.rawReply});
            else
                reader->scriptReply(c.status, {});
            EXPECT_EQ(c.call(), c.result);
        }
    }

    sim::ReaderSim* reader = nullptr;
    int handle = 0;
};
