#include <unistd.h>

#include <cstdio>

#include "display.h"

void writeOut(const std::string& utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }
