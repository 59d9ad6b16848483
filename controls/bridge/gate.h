// Who may talk to the bridge. The bridge listens on 127.0.0.1 only, so every
// request comes from this machine; what is left to judge is which page sent
// it. A request must name the bridge by its loopback name and port in Host
// (a page on a rebound DNS name names its own), and a call must come with
// an Origin the operator has allowed, written exactly as the browser sends
// it. An origin that is not allowed is put on a pending list that only the
// operator's console can approve; nothing a page sends can.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace bridge {

// "scheme://host[:port]" with scheme http or https, host and port as a
// browser writes them in Origin (lower case, no path, no trailing slash).
// "null" and "*" are never origins.
bool isOrigin(const std::string& text);

enum class Verdict {
    Allowed,
    BadHost,       // Host is not 127.0.0.1:PORT or localhost:PORT
    NoOrigin,      // a call without Origin
    OriginRefused  // an Origin the operator has not allowed (now pending)
};

const char* verdictText(Verdict v);

class Gate {
public:
    // port: the one the bridge listens on, for the Host check.
    explicit Gate(unsigned short port);

    void setPort(unsigned short port);
    unsigned short port() const;

    // Host header of any request, static files included.
    bool hostAllowed(const std::string& host) const;

    // A call: Host, then Origin (empty when the request had none). An origin
    // that is refused is remembered as pending for the operator.
    Verdict judgeCall(const std::string& host, const std::string& origin);

    // Whether a CORS preflight for this origin may be answered with it.
    bool originAllowed(const std::string& origin) const;

    // The operator's side (console, allow-list file).
    bool allow(const std::string& origin);  // false: not an origin
    bool revoke(const std::string& origin);
    // Approves a pending origin by its number in pending() (1-based) or by
    // its text; the approved origin, or empty when there is none such.
    std::string approve(const std::string& numberOrOrigin);
    bool deny(const std::string& numberOrOrigin);
    std::vector<std::string> allowed() const;
    std::vector<std::string> pending() const;

    // Pending origins kept at most; older ones are dropped first, so a page
    // that invents origins cannot grow the list.
    static constexpr std::size_t kMaxPending = 16;

    // Called (outside the gate's lock) when an origin becomes pending.
    void onPending(void (*notify)(const std::string& origin, void* context), void* context);

private:
    std::size_t findPending(const std::string& numberOrOrigin) const;

    mutable std::mutex mutex_;
    unsigned short port_;
    std::vector<std::string> allowed_;
    std::vector<std::string> pending_;
    void (*notify_)(const std::string&, void*) = nullptr;
    void* notifyContext_ = nullptr;
};

}  // namespace bridge
