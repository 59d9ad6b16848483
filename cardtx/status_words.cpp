#include "cardtx/status_words.h"

namespace trelda {
namespace {

enum class Byte : std::uint8_t {
    Sw1,    // the byte before the last
    First,  // the answer's first byte: SW1 only when no data came back, which
            // is how this card's commands have always been judged
    None,   // the status words need only be there
};

struct Rule {
    Expect expect;
    Byte at;
    std::uint8_t one, other;  // the values accepted there
};

const Rule kRules[] = {
    {Expect::Done, Byte::Sw1, 0x90, 0x90},
    {Expect::DoneOrMore, Byte::Sw1, 0x90, 0x61},
    {Expect::MoreWaiting, Byte::Sw1, 0x61, 0x61},
    {Expect::Accepted, Byte::First, 0x90, 0x90},
    {Expect::Application, Byte::First, 0x61, 0x61},
    {Expect::Directory, Byte::First, 0x61, 0x90},
    {Expect::Answered, Byte::None, 0, 0},
};

bool hasStatusWords(const Answer& a) { return a.result >= 2; }

// VERIFY and CHANGE PIN count the attempts in the low four bits of the
// answer's second byte when its high four are C.
bool countsAttempts(const Answer& a) { return hasStatusWords(a) && (a.bytes[1] & 0xF0) == 0xC0; }

}  // namespace

bool accepted(const Answer& a, Expect expect) {
    if (!hasStatusWords(a)) return false;
    for (const Rule& r : kRules) {
        if (r.expect != expect) continue;
        if (r.at == Byte::None) return true;
        std::uint8_t b = r.at == Byte::Sw1 ? a.sw1() : a.bytes[0];
        return b == r.one || b == r.other;
    }
    return false;
}

PinVerdict judgeVerify(const Answer& a) {
    // Only a first byte 90 verifies: 63 00 and 69 00 are refusals too.
    if (accepted(a, Expect::Accepted)) return {PinVerdict::Verified, 0};
    if (countsAttempts(a)) return {PinVerdict::TriesLeft, a.bytes[1] & 0x0F};
    return {PinVerdict::Locked, 0};
}

PinCheckVerdict judgePinCheck(const Answer& a) {
    if (!hasStatusWords(a)) return {PinCheckVerdict::Failed, 0};
    const std::uint8_t sw1 = a.sw1(), sw2 = a.bytes[a.result - 1];
    if (sw1 == 0x90) return {PinCheckVerdict::Passed, 0};
    if (sw1 == 0x93 && sw2 == 0x03) return {PinCheckVerdict::ApplicationLocked, 0};
    if (sw1 == 0x69 && sw2 == 0x83) return {PinCheckVerdict::Locked, 0};
    // 63 with no tries counted in SW2's low four bits is a locked PIN too.
    if (sw1 == 0x63) return (sw2 & 0x0F) != 0 ? PinCheckVerdict{PinCheckVerdict::TriesLeft, sw2 & 0x0F}
                                              : PinCheckVerdict{PinCheckVerdict::Locked, 0};
    return {PinCheckVerdict::Failed, 0};
}

ChangeVerdict judgeChangePin(const Answer& a) {
    if (accepted(a, Expect::Accepted)) return {ChangeVerdict::Changed, 0};
    if (!countsAttempts(a)) return {ChangeVerdict::Refused, 0};
    int left = a.bytes[1] & 0x0F;
    if (left == 0) return {ChangeVerdict::NoneLeft, 0};
    if (left <= 6) return {ChangeVerdict::TriesLeft, left};
    return {ChangeVerdict::Refused, 0};
}

}  // namespace trelda
