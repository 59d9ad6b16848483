// Compiled with -fexec-charset=GBK: every string literal here is GBK.
#include "cardtx/texts.h"

namespace trelda::text {

const char* const kIdentifyLogged = "0000执行成功";
const char* const kNotAvailable = "交易%d暂不可用";

}  // namespace trelda::text
