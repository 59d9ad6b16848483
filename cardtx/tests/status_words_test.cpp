// How answers are judged, one rule per kind of answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cardtx/status_words.h"

namespace {

using namespace trelda;

Answer answer(const std::vector<std::uint8_t>& bytes) {
    Answer a;
    a.result = static_cast<int>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), a.bytes);
    return a;
}

TEST(StatusWords, OneRulePerKindOfAnswer) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
        Expect expect;
        bool accepted;
    };
    const Case cases[] = {
        {"read ends in 90", {0x41, 0x42, 0x90, 0x00}, Expect::Done, true},
        {"read ends in 61", {0x41, 0x61, 0x10}, Expect::Done, false},
        {"read ends in 62 83", {0x90, 0x62, 0x83}, Expect::Done, false},
        {"PSAM select 61", {0x61, 0x12}, Expect::DoneOrMore, true},
        {"PSAM select 90", {0x90, 0x00}, Expect::DoneOrMore, true},
        {"PSAM select 6A 82", {0x6A, 0x82}, Expect::DoneOrMore, false},
        {"cryptogram waiting", {0x61, 0x08}, Expect::MoreWaiting, true},
        {"cryptogram not waiting", {0x90, 0x00}, Expect::MoreWaiting, false},
        // Selects, authentications and PIN commands go by the first byte,
        // which is SW1 only when the answer carries no data.
        {"first byte 90, status words 6A 82", {0x90, 0x12, 0x6A, 0x82}, Expect::Accepted, true},
        {"data first, status words 90 00", {0x6F, 0x10, 0x90, 0x00}, Expect::Accepted, false},
        {"application found", {0x61, 0x1A}, Expect::Application, true},
        {"application answered 90 00", {0x90, 0x00}, Expect::Application, false},
        {"directory 61", {0x61, 0x06}, Expect::Directory, true},
        {"directory 90", {0x90, 0x00}, Expect::Directory, true},
        {"directory 6A 82", {0x6A, 0x82}, Expect::Directory, false},
        {"any status words", {0x6A, 0x82}, Expect::Answered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(accepted(answer(c.bytes), c.expect), c.accepted);
    }
}

TEST(StatusWords, NoStatusWordsNoJudgement) {
    const Expect all[] = {Expect::Done,      Expect::DoneOrMore, Expect::MoreWaiting, Expect::Accepted,
                          Expect::Application, Expect::Directory, Expect::Answered};
    for (Expect e : all) {
        EXPECT_FALSE(accepted(answer({0x90}), e));
        EXPECT_FALSE(accepted(answer({0x61}), e));
        EXPECT_FALSE(accepted(answer({}), e));
        Answer error;
        error.result = -20;
        error.bytes[0] = 0x90;
        EXPECT_FALSE(accepted(error, e));
    }
}

TEST(StatusWords, PinCommandOutcomes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        PinVerdict::Kind verify;
        ChangeVerdict::Kind change;
        int tries;  // of VERIFY
    };
    const Case cases[] = {
        {{0x90, 0x00}, PinVerdict::Verified, ChangeVerdict::Changed, 0},
        {{0x63, 0xC2}, PinVerdict::TriesLeft, ChangeVerdict::TriesLeft, 2},
        {{0x63, 0xC0}, PinVerdict::TriesLeft, ChangeVerdict::NoneLeft, 0},
        {{0x63, 0xC9}, PinVerdict::TriesLeft, ChangeVerdict::Refused, 9},
        // A second byte 00 is no success unless the first is 90.
        {{0x63, 0x00}, PinVerdict::Locked, ChangeVerdict::Refused, 0},
        {{0x69, 0x00}, PinVerdict::Locked, ChangeVerdict::Refused, 0},
        {{0x69, 0x83}, PinVerdict::Locked, ChangeVerdict::Refused, 0},
        {{0x90}, PinVerdict::Locked, ChangeVerdict::Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        PinVerdict v = judgeVerify(answer(c.bytes));
        EXPECT_EQ(v.kind, c.verify);
        if (v.kind == PinVerdict::TriesLeft) {
            EXPECT_EQ(v.triesLeft, c.tries);
        }
        EXPECT_EQ(judgeChangePin(answer(c.bytes)).kind, c.change);
    }
}

TEST(StatusWords, PinCheckOfTheRegionCode) {
    // Code 2008 judges SW1, and tells a locked application from a locked PIN.
    struct Case {
        std::vector<std::uint8_t> bytes;
        PinCheckVerdict::Kind kind;
        int tries;
    };
    const Case cases[] = {
        {{0x90, 0x00}, PinCheckVerdict::Passed, 0},
        {{0x01, 0x90, 0x00}, PinCheckVerdict::Passed, 0},  // SW1, not the first byte
        {{0x90, 0x01, 0x6A, 0x82}, PinCheckVerdict::Failed, 0},
        {{0x63, 0xC2}, PinCheckVerdict::TriesLeft, 2},
        {{0x63, 0x05}, PinCheckVerdict::TriesLeft, 5},
        {{0x63, 0xC0}, PinCheckVerdict::Locked, 0},
        {{0x63, 0x00}, PinCheckVerdict::Locked, 0},
        {{0x69, 0x83}, PinCheckVerdict::Locked, 0},
        {{0x93, 0x03}, PinCheckVerdict::ApplicationLocked, 0},
        {{0x93, 0x02}, PinCheckVerdict::Failed, 0},
        {{0x6A, 0x88}, PinCheckVerdict::Failed, 0},
        {{0x90}, PinCheckVerdict::Failed, 0},
        {{}, PinCheckVerdict::Failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        PinCheckVerdict v = judgePinCheck(answer(c.bytes));
        EXPECT_EQ(v.kind, c.kind);
        if (v.kind == PinCheckVerdict::TriesLeft) {
            EXPECT_EQ(v.triesLeft, c.tries);
        }
    }
}

}  // namespace
