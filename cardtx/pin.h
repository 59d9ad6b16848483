// The PIN routines that several transactions share: reading a PIN from the
// PIN pad and verifying it on the card.
#pragma once

#include <string>

#include "cardtx/call.h"

namespace trelda {

// How a PIN pad entry ended.
enum class PadEntry {
    Delivered,
    Cancelled,     // the holder cancelled, or the entry ended empty
    NotConnected,  // the reader is not open
    TimedOut,
    SendFailed,
    Failed,        // anything else the reader reported
};

// Plays the PIN prompt and collects a PIN on the PIN pad; on Delivered,
// pin holds it as digits.
PadEntry ReadPadPin(std::string& pin);
// The message that tells the caller how an entry failed.
const char* padEntryMessage(PadEntry entry);

// The PIN of an input text in one of its two forms: a text without ">" and
// "<" taken whole, or the text between the first ">" and the "<" after it
// (so "<DATA>123456</DATA>" works). False for any other input and for a PIN
// too short to make a byte: such input never reaches the card.
bool pinOfInput(const std::string& input, std::string& pin);

// VERIFY of a PIN in the directory now selected: 0 with "<DATA>00</DATA>",
// or 1 with the reason and "<DATA>99</DATA>".
int VerifyPin(Call& call, const std::string& pin);

// The PIN steps of the PIN-protected reads and the debits, run as sub-steps
// whose own results are dropped: the holder's PIN from the PIN pad, and
// VerifyPin of it in the directory now selected. False with the reason in
// msg; neither writes data.
bool padPinStep(Call& call, std::string& pin);
bool verifyPinStep(Call& call, const std::string& pin);

}  // namespace trelda
