// State shared by the transactions of one process. Nothing here is
// guarded: a process runs one transaction at a time.
#pragma once

#include <string>

namespace trelda {

struct SessionState {
    int readerHandle = 0;    // what opening the reader returned; -1 after closing
    std::string atrHex;      // the user card's answer to reset, upper-case hex
    unsigned char atrTail[8] = {};  // last 8 bytes of that answer
    std::string cardIdCode;  // 32 hex digits of the card identification code
    unsigned char cardChallenge[8] = {};  // the card's last challenge
};

SessionState& session();

// Texts the running transaction composes its result in.
std::string& resultText();
std::string& scratchText();
std::string& inputText();

// The library's own directory, and the national interface library in it.
const std::string& moduleDir();
const std::string& kestrinPath();
// A second copy of that path; the encryptor call swaps its file part.
const std::string& encryptorBasePath();

// Copies text and its terminator into a caller's buffer.
void putText(char* dst, const std::string& text);

}  // namespace trelda
