#include "sim/control.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace sim {
namespace {

// Bounded so that "busy 99999999999" cannot overflow or stall a test forever.
constexpr long kMaxCount = 1000000;

bool parseCount(const std::string& word, int& out) {
    if (word.empty() || word.size() > 7) return false;
    long n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > kMaxCount) return false;
    out = static_cast<int>(n);
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseHex(const std::string& text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

std::string fail(bool& ok, const std::string& why) {
    ok = false;
    return why;
}

}  // namespace

std::string control(ReaderSim& reader, const std::string& line, bool& ok) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    ok = true;
    if (words.empty()) return fail(ok, "empty line");
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;

    auto count = [&](int& n) { return args == 1 && parseCount(words[1], n); };

    if (verb == "busy" || verb == "fail-set" || verb == "fail-get") {
        int n = 0;
        if (!count(n)) return fail(ok, verb + " wants one count");
        if (verb == "busy")
            reader.answerBusy(n);
        else if (verb == "fail-set")
            reader.failSets(n);
        else
            reader.failGets(n);
        return "ok";
    }
    if (verb == "reply") {
        if (args < 2) return fail(ok, "reply wants a form and a status");
        ReplyForm form;
        if (words[1] == "long")
            form = ReplyForm::Long;
        else if (words[1] == "short")
            form = ReplyForm::Short;
        else if (words[1] == "apdu")
            form = ReplyForm::Apdu;
        else
            return fail(ok, "reply form is long, short or apdu");
        std::vector<std::uint8_t> status;
        if (!parseHex(words[2], status) || status.size() != 1) return fail(ok, "status is one hex byte");
        std::string data;
        for (std::size_t i = 3; i < words.size(); ++i) data += words[i];
        std::vector<std::uint8_t> bytes;
        if (!parseHex(data, bytes) || bytes.size() > 0xFFFF) return fail(ok, "bad hex data");
        reader.scriptReply(status[0], std::move(bytes), form);
        return "ok";
    }
    if (verb == "raw") {
        if (args == 0) return fail(ok, "raw wants reports");
        std::vector<Report> reports;
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::vector<std::uint8_t> bytes;
            if (!parseHex(words[i], bytes) || bytes.size() != std::tuple_size<Report>::value)
                return fail(ok, "a raw report is 66 hex digits");
            Report r{};
            std::copy(bytes.begin(), bytes.end(), r.begin());
            reports.push_back(r);
        }
        reader.scriptRawReports(std::move(reports));
        return "ok";
    }
    if (args != 0) return fail(ok, "unknown line: " + line);
    if (verb == "clear") {
        reader.clearObservations();
        return "ok";
    }
    if (verb == "rf?") return std::to_string(reader.rfMode());
    if (verb == "cancels?")
        return std::to_string(reader.cancelCount()) + " " + std::to_string(reader.lastCancelReason());
    if (verb == "frames?") return std::to_string(reader.frames().size());
    if (verb == "last-frame?") return reader.frames().empty() ? "" : hex(reader.frames().back().raw);
    if (verb == "last-command?") {
        if (reader.frames().empty() || reader.frames().back().command.empty()) return "-";
        return reader.frames().back().command;
    }
    if (verb == "reports?") return std::to_string(reader.reportsSet()) + " " + std::to_string(reader.reportsFetched());
    if (verb == "dfu?") return reader.inDfu() ? "1" : "0";
    if (verb == "resets?") return std::to_string(reader.resetCount());
    return fail(ok, "unknown line: " + line);
}

}  // namespace sim
