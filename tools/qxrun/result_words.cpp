#include "result_words.h"

#include <cstdlib>
#include <cstring>

namespace {
// The header's first section: the results every function shares.
constexpr const char* kShared = "Shared by every function that talks to the reader";
}  // namespace

std::string readerResultWords(int value) {
    for (std::size_t i = 0; i < kReaderResultCount; ++i)
        if (kReaderResults[i].value == value && std::strcmp(kReaderResults[i].family, kShared) == 0)
            return kReaderResults[i].meaning;
    std::string words;
    for (std::size_t i = 0; i < kReaderResultCount; ++i) {
        if (kReaderResults[i].value != value) continue;
        if (!words.empty()) words += "; ";
        words += std::string(kReaderResults[i].family) + ": " + kReaderResults[i].meaning;
    }
    return words;
}

bool isReaderResult(const std::string& text, int& value) {
    if (text.size() < 2 || text.size() > 6 || text[0] != '-') return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    value = std::atoi(text.c_str());
    return true;
}
