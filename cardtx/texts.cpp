// Compiled with -fexec-charset=GBK: every string literal here is GBK.
#include "cardtx/texts.h"

namespace trelda::text {

const char* const kIdentifyLogged = "0000执行成功";
const char* const kNotAvailable = "交易%d暂不可用";

const char kDdf1Name[kDdf1NameLength + 1] = "sx1.sh.社会保障";

const char* const kCardBlank = "卡片为空卡";
const char* const kPsamBlank = "PSAM卡片为空卡";
const char* const kInsertPsam = "请在SAM1卡槽插入PSAM卡";
const char* const kCardResetFailed = "卡片复位失败!";
const char* const kBadParameters = "传入参数有误";

const char* const kPinCancelled = "操作取消";
const char* const kReaderNotConnected = "读卡器未连接";
const char* const kPinTimeout = "超时错误";
const char* const kPinSendFailed = "发送数据失败";
const char* const kPinFailed = "获取密码失败";
const char* const kPinLocked = "密码被锁！";
const char* const kWrongCardType = "卡类型不对";
const char* const kPlacePsam = "请放置SAM卡于SAM1卡槽";
const char* const kPukAuthFailed = "PUK认证失败!";
const char* const kWrongPsamType = "PSAM卡类型不对!";
const char* const kUnblockFailed = "解锁PIN码出错";
const char* const kReloadSent = "7005下发指令:";
const char* const kReloadFailed = "重装PIN码出错";
const char* const kReloadResult = "7005执行结果:";
const char* const kPsamPowerFailed = "PSAM上电失败";
const char* const kPukAuthError = "认证PUK出错";
const char* const kChallengeFailed = "去随机数失败";
const char* const kMacFailed = "解锁PIN码出错_计算mac失败";
const char* const kResetFailed = "重置PIN码出错";

std::string pinAttemptsLeft(int n) { return "密钥认证错误,剩余" + std::to_string(n) + "次"; }
std::string changeAttemptsLeft(int n) { return "还剩" + std::to_string(n) + "次认证机会!"; }

std::string writeFailed(const std::string& file) { return "写入" + file + "失败"; }

}  // namespace trelda::text
