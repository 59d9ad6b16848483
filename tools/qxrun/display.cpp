#include "display.h"

#include "platform/text.h"

std::string forTerminal(const std::string& gbk) { return platform::gbkToUtf8(gbk); }
