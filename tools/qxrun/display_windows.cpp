#include "display.h"

std::string forTerminal(const std::string& gbk) { return gbk; }
