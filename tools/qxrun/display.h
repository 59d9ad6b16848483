// Texts of the libraries are GBK; the terminal may want something else.
#pragma once

#include <string>

// The GBK text as the terminal shows it: UTF-8 on Linux ('?' for what does
// not convert); unchanged on Windows, whose console speaks the ANSI code page.
std::string forTerminal(const std::string& gbk);
