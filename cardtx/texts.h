// Texts the library hands to its callers and writes to its log. They are
// GBK, as the callers expect: texts.cpp is compiled with a GBK execution
// character set, so its source stays UTF-8.
#pragma once

namespace trelda::text {

extern const char* const kIdentifyLogged;  // "0000执行成功"
extern const char* const kNotAvailable;    // printf format with the code (%d)

}  // namespace trelda::text
