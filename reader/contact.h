// The contact family on a device the caller holds (the PC/SC driver); the
// exports run the same on the handle table's device. The caller serialises
// its calls.
#pragma once

#include <cstdint>

#include "reader/command.h"

namespace vomek {

enum class PowerOn { Cold, ColdKeepField, Warm };

// The reader's code of a caller's slot (1, 2, 17..24); 0 for any other.
std::uint8_t slotCode(int slot);

// atr receives at most VOMEK_ATR_MAX bytes. The answer's length, or the
// power-on's failure result.
int powerOn(const Link& link, int slot, std::uint8_t* atr, PowerOn kind);
int powerOff(const Link& link, int slot);
// cmd is Cmd::Apdu or Cmd::LongApdu; the answer, status words included,
// goes to out. Its length or a failure result.
int exchangeApdu(const Link& link, Cmd cmd, int slot, int n, const std::uint8_t* apdu, Output out);

}  // namespace vomek
