// Texts the library hands to its callers and writes to its log. They are
// GBK, as the callers expect: texts.cpp is compiled with a GBK execution
// character set, so its source stays UTF-8.
#pragma once

#include <string>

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
extern const char* const kBadParameters;   // "传入参数有误"

// PIN pad entry
extern const char* const kPinCancelled;      // "操作取消"
extern const char* const kReaderNotConnected;  // "读卡器未连接"
extern const char* const kPinTimeout;        // "超时错误"
extern const char* const kPinSendFailed;     // "发送数据失败"
extern const char* const kPinFailed;         // "获取密码失败"
// PIN verification and change
extern const char* const kPinLocked;         // "密码被锁！"
extern const char* const kWrongCardType;     // "卡类型不对"
// Unblock, reload, reset
extern const char* const kPlacePsam;         // "请放置SAM卡于SAM1卡槽"
extern const char* const kPukAuthFailed;     // "PUK认证失败!"
extern const char* const kWrongPsamType;     // "PSAM卡类型不对!"
extern const char* const kUnblockFailed;     // "解锁PIN码出错"
extern const char* const kReloadSent;        // "7005下发指令:"
extern const char* const kReloadFailed;      // "重装PIN码出错"
extern const char* const kReloadResult;      // "7005执行结果:"
extern const char* const kPsamPowerFailed;   // "PSAM上电失败"
extern const char* const kPukAuthError;      // "认证PUK出错"
extern const char* const kChallengeFailed;   // "去随机数失败"
extern const char* const kMacFailed;         // "解锁PIN码出错_计算mac失败"
extern const char* const kResetFailed;       // "重置PIN码出错"

// "密钥认证错误,剩余" n "次": wrong PIN, n attempts left.
std::string pinAttemptsLeft(int n);
// "还剩" n "次认证机会!": n attempts left (PIN change).
std::string changeAttemptsLeft(int n);

// "写入" file "失败": writing the file failed.
std::string writeFailed(const std::string& file);

}  // namespace trelda::text
