// The MIFARE value block: a signed 32-bit value kept three times (plain,
// inverted, plain) and the block's address four times (plain, inverted,
// plain, inverted), so that the card and the host can tell a damaged block.
#pragma once

#include <array>
#include <cstdint>

namespace vomek {

using ValueBlock = std::array<std::uint8_t, 16>;

ValueBlock encodeValueBlock(std::int32_t value, std::uint8_t address);

// The value of a well-formed block; false when any copy disagrees.
bool decodeValueBlock(const std::uint8_t* block, std::int32_t& value);

}  // namespace vomek
