// What both text converters skip when a character does not convert.
#pragma once

#include <cstddef>

namespace platform {

// Length of the character that starts at p (UTF-8 when utf8, else GBK), or
// 1 when it does not look like one, so that a bad sequence costs one '?'
// and never the ASCII after it.
std::size_t undecodableLength(const unsigned char* p, std::size_t left, bool utf8);

}  // namespace platform
