// Texts the library hands to its callers and writes to its log. They are
// GBK, as the callers expect; texts.txt holds them in UTF-8 and the build
// turns them into GBK bytes (gbk_texts.cmake), so no source needs a GBK
// execution character set.
#pragma once

#include <string>

namespace trelda::text {

extern const char kIdentifyLogged[];   // "0000执行成功", logged by code 0

extern const char kCardBlank[];        // "卡片为空卡"
extern const char kPsamBlank[];        // "PSAM卡片为空卡"
extern const char kInsertPsam[];       // "请在SAM1卡槽插入PSAM卡"
extern const char kCardResetFailed[];  // "卡片复位失败!"
extern const char kBadParameters[];    // "传入参数有误"

// Authenticated writes
extern const char kNoSuchEf[];          // "该EF文件不存在"
extern const char kFileNotSupported[];  // "该文件不支持"
extern const char kAuthFailed[];        // "%s认证失败!" with the key's label
extern const char kWriteFailed[];       // "写入%s失败" with the file's name

// PIN pad entry
extern const char kPinCancelled[];        // "操作取消"
extern const char kReaderNotConnected[];  // "读卡器未连接"
extern const char kPinTimeout[];          // "超时错误"
extern const char kPinSendFailed[];       // "发送数据失败"
extern const char kPinFailed[];           // "获取密码失败"
// PIN verification and change
extern const char kPinTriesLeft[];     // "密钥认证错误,剩余%d次"
extern const char kPinLocked[];        // "密码被锁！"
extern const char kChangeTriesLeft[];  // "还剩%d次认证机会!"
extern const char kWrongCardType[];    // "卡类型不对"
// Unblock, reload, reset
extern const char kPlacePsam[];        // "请放置SAM卡于SAM1卡槽"
extern const char kPukAuthFailed[];    // "PUK认证失败!"
extern const char kWrongPsamType[];    // "PSAM卡类型不对!"
extern const char kUnblockFailed[];    // "解锁PIN码出错"
extern const char kReloadSent[];       // "7005下发指令:"
extern const char kReloadFailed[];     // "重装PIN码出错"
extern const char kReloadResult[];     // "7005执行结果:"
extern const char kPsamPowerFailed[];  // "PSAM上电失败"
extern const char kPukAuthError[];     // "认证PUK出错"
extern const char kChallengeFailed[];  // "去随机数失败"
extern const char kMacFailed[];        // "解锁PIN码出错_计算mac失败"
extern const char kResetFailed[];      // "重置PIN码出错"

// PIN-protected reads: 2008's PIN check when it does not pass
extern const char kApplicationLocked[];  // "应用已被永久锁定": the card answered 93 03
extern const char kPinCheckFailed[];     // "密码校验失败": a command failed or an unexpected answer
// Debits, challenges and external authentication
extern const char kTagMissing[];          // "传入的标签有误!"
extern const char kTagValueWrong[];       // "传入的标签值有误!": an amount, date or MAC malformed
extern const char kDebitFailed[];         // "消费失败!"
extern const char kHostChallengeFailed[]; // "取随机数失败" (7003, 7004; 9999 says "去随机数失败")
extern const char kExternalAuthFailed[];  // "外部认证失败"
extern const char kChallengeLogged[];     // "7003:"
extern const char kExternalAuthSent[];    // "7004下发指令:"
extern const char kExternalAuthResult[];  // "7004返回参数:"

// Any transaction
extern const char kResultTooLong[];  // "返回数据过长": the result would not fit the caller's buffer
extern const char kInternalError[];  // "交易内部错误": the transaction could not go on (out of memory)

// Every text above, for the test that pins their bytes.
extern const char* const kAll[];
extern const int kAllCount;

// The texts with their number or name filled in.
std::string pinTriesLeft(int n);
std::string changeTriesLeft(int n);
std::string authFailed(const char* keyLabel);
std::string writeFailed(const std::string& file);

}  // namespace trelda::text
