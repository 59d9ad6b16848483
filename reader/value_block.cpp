#include "reader/value_block.h"

namespace vomek {

ValueBlock encodeValueBlock(std::int32_t value, std::uint8_t address) {
    const auto v = static_cast<std::uint32_t>(value);
    ValueBlock b{};
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(v >> (8 * i));
        b[i] = byte;
        b[i + 4] = static_cast<std::uint8_t>(~byte);
        b[i + 8] = byte;
    }
    b[12] = address;
    b[13] = static_cast<std::uint8_t>(~address);
    b[14] = address;
    b[15] = static_cast<std::uint8_t>(~address);
    return b;
}

bool decodeValueBlock(const std::uint8_t* b, std::int32_t& value) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (b[i] != b[i + 8] || b[i] != static_cast<std::uint8_t>(~b[i + 4])) return false;
        v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    }
    const auto notAddress = static_cast<std::uint8_t>(~b[12]);
    if (b[14] != b[12] || b[13] != notAddress || b[15] != notAddress) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace vomek
