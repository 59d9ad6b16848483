// Text between UTF-8 (our sources, card image files) and GBK (what the cards,
// the reader and the exported texts carry).
#pragma once

#include <string>

namespace platform {

// Each converts the whole text. A character that has no counterpart in the
// other encoding, or a byte sequence that is not valid in the source, comes
// out as one '?' and the conversion goes on; the bool forms then return
// false (the output is still complete), so callers that must not lose data
// can refuse the text.
bool utf8ToGbk(const std::string& utf8, std::string& gbk);
bool gbkToUtf8(const std::string& gbk, std::string& utf8);

// The same, for callers that accept '?' in place of what did not convert.
std::string utf8ToGbk(const std::string& utf8);
std::string gbkToUtf8(const std::string& gbk);

}  // namespace platform
