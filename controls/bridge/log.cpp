#include "log.h"

#include "platform/clock.h"

namespace bridge {

Log::Log(const std::string& path) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "ab");
}

Log::~Log() {
    if (file_) std::fclose(file_);
}

void Log::line(const std::string& text) {
    platform::LocalTime t = platform::systemClock().localTime();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year % 10000, t.month % 100, t.day % 100,
                  t.hour % 100, t.minute % 100, t.second % 100);
    std::string out = stamp + text + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    if (file_) {
        std::fwrite(out.data(), 1, out.size(), file_);
        std::fflush(file_);
    }
}

std::string Log::quoted(const std::string& text) {
    std::string out = text.substr(0, 100);
    for (char& c : out)
        if (c < 0x20 || c > 0x7E) c = '?';
    return out;
}

}  // namespace bridge
