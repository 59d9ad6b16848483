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

}  // namespace trelda::text
