#include "result_words.h"

#include <cstdlib>
#include <cstring>

namespace {
// The reader results header's first section: the results every function shares.
constexpr const char* kShared = "Shared by every function that talks to the reader";
// The transaction library's section of its own results.
constexpr const char* kRun = "Results of Run: this library's own";

bool ofRun(const ReaderResult& r) { return std::strcmp(r.family, kRun) == 0; }
}  // namespace

std::string readerResultWords(int value) {
    for (std::size_t i = 0; i < kReaderResultCount; ++i)
        if (kReaderResults[i].value == value && std::strcmp(kReaderResults[i].family, kShared) == 0)
            return kReaderResults[i].meaning;
    std::string words;
    for (std::size_t i = 0; i < kReaderResultCount; ++i) {
        if (kReaderResults[i].value != value || ofRun(kReaderResults[i])) continue;
        if (!words.empty()) words += "; ";
        words += std::string(kReaderResults[i].family) + ": " + kReaderResults[i].meaning;
    }
    return words;
}

std::string runResultWords(const std::string& code, int status) {
    // Run's own results say which codes answer them: "8001: ..." or "any: ...".
    for (std::size_t i = 0; i < kReaderResultCount; ++i) {
        const ReaderResult& r = kReaderResults[i];
        if (r.value != status || !ofRun(r)) continue;
        for (const std::string& who : {code, std::string("any")}) {
            const std::string prefix = who + ": ";
            if (std::strncmp(r.meaning, prefix.c_str(), prefix.size()) == 0) return r.meaning + prefix.size();
        }
    }
    // Otherwise a reader result passed on (opening the reader, 7003, 7004).
    return readerResultWords(status);
}

bool isReaderResult(const std::string& text, int& value) {
    if (text.size() < 2 || text.size() > 6 || text[0] != '-') return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    value = std::atoi(text.c_str());
    return true;
}
