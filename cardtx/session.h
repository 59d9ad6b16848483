// State shared by the transactions of one process: the open reader and the
// card that code 1000 powered. Run serialises every transaction, so one
// transaction at a time reads and writes it.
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

// The library's own directory, and the national interface library in it.
const std::string& moduleDir();
const std::string& kestrinPath();
// A second copy of that path; the encryptor call swaps its file part.
const std::string& encryptorBasePath();

}  // namespace trelda
