// PIN entry on a device the caller holds (the PC/SC driver); ICC_GetInputPass
// runs the same on the handle table's device. The caller serialises its calls.
#pragma once

#include <cstdint>

#include "reader/link.h"

namespace vomek {

// data receives at most VOMEK_PIN_DATA_MAX bytes, their number goes to
// length. Results as ICC_GetInputPass.
int enterPin(const Link& link, std::uint8_t seconds, unsigned char* length, std::uint8_t mode1, std::uint8_t mode2,
             unsigned char* data);

}  // namespace vomek
