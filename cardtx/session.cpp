#include "cardtx/session.h"

#include <cstring>

namespace trelda {

SessionState& session() {
    static SessionState s;
    return s;
}

std::string& resultText() {
    static std::string t;
    return t;
}

std::string& scratchText() {
    static std::string t;
    return t;
}

std::string& inputText() {
    static std::string t;
    return t;
}

void putText(char* dst, const std::string& text) { std::memcpy(dst, text.c_str(), text.size() + 1); }

}  // namespace trelda
