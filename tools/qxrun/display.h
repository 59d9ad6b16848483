// Texts of the libraries are GBK; what qxrun prints is UTF-8 (a Windows
// console gets the same text as wide characters, whatever its code page).
#pragma once

#include <cstdio>
#include <string>

// The GBK text in UTF-8 ('?' for what does not convert), its control bytes
// shown as \xNN (2005's ethnic group is a raw byte, often 0x01): a result
// never moves the cursor or rings the bell.
std::string forTerminal(const std::string& gbk);

// Whether the stream is a terminal (a console), not a file or a pipe.
bool isTerminal(std::FILE* stream);

// Writes UTF-8 text to standard output: to a Windows console with its
// wide-character output, anywhere else (a Linux terminal, a file, a pipe)
// as the UTF-8 bytes.
void writeOut(const std::string& utf8);
