// What a negative result means, in words: made at build time from the
// comments of reader/vomek_results.h and cardtx/trelda.h (one table each).
#pragma once

#include <cstddef>
#include <string>

struct ReaderResult {
    int value;
    const char* family;   // the header's section: which functions answer it
    const char* meaning;
};

extern const ReaderResult kReaderResults[];
extern const std::size_t kReaderResultCount;

// The meaning of a result every function shares, else each family's
// meaning ("family: meaning; ..."); empty for a number the header lacks.
std::string readerResultWords(int value);

// What Run's status for this code means: the transaction library's own
// result where trelda.h names one for the code, else the reader result it
// passed on; empty for a number neither header names.
std::string runResultWords(const std::string& code, int status);

// "-20" alone (a reader result passed on as the message): its value.
bool isReaderResult(const std::string& text, int& value);
