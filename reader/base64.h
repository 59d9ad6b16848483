// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vomek {

std::string base64(const std::uint8_t* data, std::size_t n);

// The text length of n bytes: 4 * ceil(n / 3).
constexpr std::size_t base64Length(std::size_t n) { return (n + 2) / 3 * 4; }

}  // namespace vomek
