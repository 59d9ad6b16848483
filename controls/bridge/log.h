// The bridge's log: one time-stamped line per call or refusal, to the
// console and, when asked, to a file. A line names the page's origin, the
// member and the result; never an argument or a result text, so nothing of
// a PIN or a card's data is written.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace bridge {

class Log {
public:
    // path empty: the console only.
    explicit Log(const std::string& path = "");
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void line(const std::string& text);

    // What a request says (an origin, a Host), fit for one line: at most 100
    // characters, anything but printable ASCII as '?'.
    static std::string quoted(const std::string& text);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

}  // namespace bridge
