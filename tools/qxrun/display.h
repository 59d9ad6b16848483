// Texts of the libraries are GBK; what qxrun prints is UTF-8 (a Windows
// console gets the same text as wide characters, whatever its code page).
#pragma once

#include <string>

// The GBK text in UTF-8 ('?' for what does not convert).
std::string forTerminal(const std::string& gbk);

// Writes UTF-8 text to standard output: to a Windows console with its
// wide-character output, anywhere else (a Linux terminal, a file, a pipe)
// as the UTF-8 bytes.
void writeOut(const std::string& utf8);
