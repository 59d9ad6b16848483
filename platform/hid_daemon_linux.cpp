// The simulator daemon's devices over loopback TCP. One request, one
// answer, in order:
//   request: op (1), device index (1), payload length (2, LE), payload
//   answer:  ok (1: 1 or 0), payload length (2, LE), payload
// ops 'L' list (count, then vendor and product, 2 bytes LE each, per
// device), 'S' set the 33-byte report, 'G' get it, 'C' a control line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/hid_daemon.h"

namespace platform {
namespace {

constexpr char kList = 'L';
constexpr char kSetFeature = 'S';
constexpr char kGetFeature = 'G';
constexpr char kControl = 'C';
constexpr std::size_t kMaxPayload = 4096;
constexpr int kConnectTimeoutMs = 3000;
// The daemon answers at once; a busy reader is a status byte, not a wait.
constexpr int kIoTimeoutMs = 5000;

struct Address {
    sockaddr_in ip{};
    int device = 0;
};

bool parseNumber(const std::string& text, long max, long& out) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return out <= max;
}

// "[HOST:]PORT[#INDEX]", the prefix already taken off.
bool parseAddress(const std::string& text, Address& a) {
    std::string rest = text;
    long index = 0;
    std::size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        if (!parseNumber(rest.substr(hash + 1), 255, index)) return false;
        rest.resize(hash);
    }
    std::string host = "127.0.0.1";
    std::size_t colon = rest.rfind(':');
    if (colon != std::string::npos) {
        host = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    long port = 0;
    if (!parseNumber(rest, 65535, port) || port == 0) return false;
    a.ip.sin_family = AF_INET;
    a.ip.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.ip.sin_addr) != 1) return false;
    a.device = static_cast<int>(index);
    return true;
}

bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r == 1 && (p.revents & events);
    }
}

int connectTo(const Address& a) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.ip), sizeof a.ip);
    if (rc != 0 && errno == EINPROGRESS && waitFor(fd, POLLOUT, kConnectTimeoutMs)) {
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        rc = error == 0 ? 0 : -1;
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Every byte or false; each wait bounded.
bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, kIoTimeoutMs)) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool receiveAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN && waitFor(fd, POLLIN, kIoTimeoutMs)) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

struct Answer {
    bool ok = false;
    std::vector<std::uint8_t> payload;
};

bool transact(int fd, char op, int device, const void* payload, std::size_t size, Answer& answer) {
    if (size > kMaxPayload) return false;
    std::vector<std::uint8_t> request(4 + size);
    request[0] = static_cast<std::uint8_t>(op);
    request[1] = static_cast<std::uint8_t>(device);
    request[2] = static_cast<std::uint8_t>(size & 0xFF);
    request[3] = static_cast<std::uint8_t>(size >> 8);
    if (size) std::memcpy(request.data() + 4, payload, size);
    std::uint8_t head[3];
    if (!sendAll(fd, request.data(), request.size()) || !receiveAll(fd, head, sizeof head) || head[0] > 1) return false;
    std::size_t length = head[1] | (head[2] << 8);
    if (length > kMaxPayload) return false;
    answer.ok = head[0] == 1;
    answer.payload.assign(length, 0);
    return length == 0 || receiveAll(fd, answer.payload.data(), length);
}

// One request on a connection of its own.
bool transactOnce(const Address& a, char op, const void* payload, std::size_t size, Answer& answer) {
    int fd = connectTo(a);
    if (fd < 0) return false;
    bool done = transact(fd, op, a.device, payload, size, answer);
    ::close(fd);
    return done;
}

bool listed(const Answer& list, int device, HidIdentity& id) {
    if (!list.ok || list.payload.empty() || device >= list.payload[0]) return false;
    if (list.payload.size() < 1u + 4u * static_cast<unsigned>(device + 1)) return false;
    const std::uint8_t* p = list.payload.data() + 1 + 4 * device;
    id.vendor = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    id.product = static_cast<std::uint16_t>(p[2] | (p[3] << 8));
    return true;
}

}  // namespace

bool isDaemonPath(const std::string& path) { return path.rfind(kDaemonPrefix, 0) == 0; }

struct DaemonHidBackend::Impl {
    struct Device {
        Address address;
        int fd = -1;
        std::mutex lock;  // one request at a time on the connection
    };
    std::mutex lock;  // the table
    std::map<HidHandle, std::shared_ptr<Device>> open;

    std::shared_ptr<Device> find(HidHandle h) {
        std::lock_guard<std::mutex> hold(lock);
        auto it = open.find(h);
        return it == open.end() ? nullptr : it->second;
    }

    // A request on the device's connection; reconnects once when the
    // daemon dropped it (an idle client is dropped after two minutes).
    static bool request(Device& d, char op, const void* payload, std::size_t size, Answer& answer) {
        std::lock_guard<std::mutex> hold(d.lock);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (d.fd < 0) d.fd = connectTo(d.address);
            if (d.fd < 0) return false;
            if (transact(d.fd, op, d.address.device, payload, size, answer)) return true;
            ::close(d.fd);
            d.fd = -1;
        }
        return false;
    }
};

DaemonHidBackend::DaemonHidBackend() : impl_(new Impl) {}
DaemonHidBackend::~DaemonHidBackend() {
    for (auto& entry : impl_->open)
        if (entry.second->fd >= 0) ::close(entry.second->fd);
    delete impl_;
}

std::vector<std::string> DaemonHidBackend::enumerate() {
    std::vector<std::string> paths;
    const char* named = std::getenv(kDaemonAddressVariable);
    Address a;
    if (named == nullptr || !parseAddress(named, a)) return paths;
    Answer list;
    if (!transactOnce(a, kList, nullptr, 0, list) || !list.ok || list.payload.empty()) return paths;
    std::string base = std::string(kDaemonPrefix) + named;
    if (base.find('#') != std::string::npos) base.resize(base.find('#'));
    HidIdentity id;
    for (int i = 0; listed(list, i, id); ++i) paths.push_back(base + "#" + std::to_string(i));
    return paths;
}

HidHandle DaemonHidBackend::open(const std::string& path) {
    Address a;
    if (!isDaemonPath(path) || !parseAddress(path.substr(std::strlen(kDaemonPrefix)), a)) return kNoHidHandle;
    int fd = connectTo(a);
    if (fd < 0) return kNoHidHandle;
    // A device the daemon does not have does not open.
    Answer list;
    HidIdentity id;
    if (!transact(fd, kList, 0, nullptr, 0, list) || !listed(list, a.device, id)) {
        ::close(fd);
        return kNoHidHandle;
    }
    auto d = std::make_shared<Impl::Device>();
    d->address = a;
    d->fd = fd;
    // The handle is the first connection's descriptor: unique in the
    // process while open, and never a hidraw node's.
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->open[fd] = d;
    return fd;
}

bool DaemonHidBackend::identity(HidHandle h, HidIdentity& out) {
    auto d = impl_->find(h);
    Answer list;
    // Asked afresh: a device the daemon no longer lists is gone.
    return d && Impl::request(*d, kList, nullptr, 0, list) && listed(list, d->address.device, out);
}

bool DaemonHidBackend::close(HidHandle h) {
    std::shared_ptr<Impl::Device> d;
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        auto it = impl_->open.find(h);
        if (it == impl_->open.end()) return false;
        d = it->second;
        impl_->open.erase(it);
    }
    std::lock_guard<std::mutex> hold(d->lock);
    if (d->fd >= 0) ::close(d->fd);
    d->fd = -1;
    return true;
}

bool DaemonHidBackend::setFeature(HidHandle h, const std::uint8_t* report) {
    auto d = impl_->find(h);
    Answer answer;
    return d && Impl::request(*d, kSetFeature, report, kReportSize, answer) && answer.ok;
}

bool DaemonHidBackend::getFeature(HidHandle h, std::uint8_t* report) {
    auto d = impl_->find(h);
    Answer answer;
    if (!d || !Impl::request(*d, kGetFeature, nullptr, 0, answer) || !answer.ok) return false;
    std::memset(report, 0, kReportSize);
    std::memcpy(report, answer.payload.data(), std::min(answer.payload.size(), kReportSize));
    return true;
}

bool DaemonHidBackend::owns(HidHandle h) { return impl_->find(h) != nullptr; }

bool daemonControl(const std::string& path, const std::string& line, std::string& reply) {
    reply.clear();
    Address a;
    if (!isDaemonPath(path) || !parseAddress(path.substr(std::strlen(kDaemonPrefix)), a)) {
        reply = "not a daemon device name";
        return false;
    }
    Answer answer;
    if (!transactOnce(a, kControl, line.data(), line.size(), answer)) {
        reply = "no daemon answers there";
        return false;
    }
    reply.assign(answer.payload.begin(), answer.payload.end());
    return answer.ok;
}

}  // namespace platform
