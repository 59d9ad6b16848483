// Texts the library hands to its callers and writes to its log. They are
// GBK, as the callers expect: texts.cpp is compiled with a GBK execution
// character set, so its source stays UTF-8.
#pragma once

namespace trelda::text {

extern const char* const kIdentifyLogged;  // "0000执行成功"
extern const char* const kNotAvailable;    // printf format with the code (%d)

// The social security application's name: "sx1.sh.社会保障", 15 bytes.
constexpr int kDdf1NameLength = 15;
extern const char kDdf1Name[kDdf1NameLength + 1];

extern const char* const kCardBlank;       // "卡片为空卡"
extern const char* const kPsamBlank;       // "PSAM卡片为空卡"
extern const char* const kInsertPsam;      // "请在SAM1卡槽插入PSAM卡"
extern const char* const kCardResetFailed; // "卡片复位失败!"

}  // namespace trelda::text
