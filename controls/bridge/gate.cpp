#include "gate.h"

#include <algorithm>
#include <cstdlib>

namespace bridge {

namespace {

bool isLowerHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool isOrigin(const std::string& text) {
    std::string rest;
    if (text.rfind("http://", 0) == 0) rest = text.substr(7);
    else if (text.rfind("https://", 0) == 0) rest = text.substr(8);
    else return false;
    std::string host = rest, port;
    // An IPv6 literal keeps its colons inside brackets.
    std::size_t close = rest.rfind(']');
    std::size_t colon = rest.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!allDigits(port) || std::atoi(port.c_str()) < 1 || std::atoi(port.c_str()) > 65535) return false;
    }
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3) return false;
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':'; });
    }
    return std::all_of(host.begin(), host.end(), isLowerHostChar);
}

const char* verdictText(Verdict v) {
    switch (v) {
        case Verdict::Allowed: return "allowed";
        case Verdict::BadHost: return "the Host header does not name this bridge";
        case Verdict::NoOrigin: return "a call must carry the page's Origin";
        case Verdict::OriginRefused: return "this page's origin is not allowed; the operator may approve it";
    }
    return "refused";
}

Gate::Gate(unsigned short port) : port_(port) {}

void Gate::setPort(unsigned short port) {
    std::lock_guard<std::mutex> lock(mutex_);
    port_ = port;
}

unsigned short Gate::port() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return port_;
}

bool Gate::hostAllowed(const std::string& host) const {
    std::string port = std::to_string(this->port());
    return host == "127.0.0.1:" + port || host == "localhost:" + port;
}

Verdict Gate::judgeCall(const std::string& host, const std::string& origin) {
    if (!hostAllowed(host)) return Verdict::BadHost;
    if (origin.empty()) return Verdict::NoOrigin;
    bool added = false;
    void (*notify)(const std::string&, void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end()) return Verdict::Allowed;
        // Only well-formed origins wait for the operator: "null" (files,
        // sandboxed frames) and junk are refused without asking.
        if (isOrigin(origin) && std::find(pending_.begin(), pending_.end(), origin) == pending_.end()) {
            if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
            pending_.push_back(origin);
            added = true;
            notify = notify_;
            context = notifyContext_;
        }
    }
    if (added && notify) notify(origin, context);
    return Verdict::OriginRefused;
}

bool Gate::originAllowed(const std::string& origin) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

bool Gate::allow(const std::string& origin) {
    if (!isOrigin(origin)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), origin), pending_.end());
    if (std::find(allowed_.begin(), allowed_.end(), origin) == allowed_.end()) allowed_.push_back(origin);
    return true;
}

bool Gate::revoke(const std::string& origin) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = std::find(allowed_.begin(), allowed_.end(), origin);
    if (at == allowed_.end()) return false;
    allowed_.erase(at);
    return true;
}

std::size_t Gate::findPending(const std::string& numberOrOrigin) const {
    if (allDigits(numberOrOrigin)) {
        std::size_t n = static_cast<std::size_t>(std::atoi(numberOrOrigin.c_str()));
        return n >= 1 && n <= pending_.size() ? n - 1 : pending_.size();
    }
    return static_cast<std::size_t>(std::find(pending_.begin(), pending_.end(), numberOrOrigin) - pending_.begin());
}

std::string Gate::approve(const std::string& numberOrOrigin) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t at = findPending(numberOrOrigin);
    if (at >= pending_.size()) return "";
    std::string origin = pending_[at];
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
    if (std::find(allowed_.begin(), allowed_.end(), origin) == allowed_.end()) allowed_.push_back(origin);
    return origin;
}

bool Gate::deny(const std::string& numberOrOrigin) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t at = findPending(numberOrOrigin);
    if (at >= pending_.size()) return false;
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

std::vector<std::string> Gate::allowed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allowed_;
}

std::vector<std::string> Gate::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void Gate::onPending(void (*notify)(const std::string&, void*), void* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    notify_ = notify;
    notifyContext_ = context;
}

}  // namespace bridge
