// How the card's and the PSAM's answers are judged: one rule per kind of
// answer, in one table, and the outcomes of the PIN commands. An answer
// without its two status bytes is never accepted.
#pragma once

#include <cstdint>

#include "cardtx/apdu.h"

namespace trelda {

enum class Expect : std::uint8_t {
    Done,         // SW1 90: reads, updates, challenges, PSAM key steps
    DoneOrMore,   // SW1 90 or 61: PSAM directory select
    MoreWaiting,  // SW1 61: the PSAM keeps its cryptogram or MAC for GET RESPONSE
    Accepted,     // first byte 90: file selects, authentication, PIN commands
    Application,  // first byte 61: the application select that finds the card's type
    Directory,    // first byte 61 or 90: a directory select
    Answered,     // any status words: the application select of SelectFile
};

bool accepted(const Answer& a, Expect expect);

// What VERIFY's answer says.
struct PinVerdict {
    enum Kind : std::uint8_t { Verified, TriesLeft, Locked } kind;
    int triesLeft;  // TriesLeft: 0..15
};
PinVerdict judgeVerify(const Answer& a);

// What VERIFY's answer says to the PIN check of code 2008, which judges SW1
// and tells a locked application (93 03) from a locked PIN.
struct PinCheckVerdict {
    enum Kind : std::uint8_t { Passed, TriesLeft, Locked, ApplicationLocked, Failed } kind;
    int triesLeft;  // TriesLeft: 1..15
};
PinCheckVerdict judgePinCheck(const Answer& a);

// What CHANGE PIN's answer says.
struct ChangeVerdict {
    enum Kind : std::uint8_t { Changed, TriesLeft, NoneLeft, Refused } kind;
    int triesLeft;  // TriesLeft: 1..6
};
ChangeVerdict judgeChangePin(const Answer& a);

}  // namespace trelda
