// qx-simd: simulated readers behind a loopback socket, for programs that
// cannot host the simulator in-process (the test-only HID stand-in DLLs, the
// native HID layer's daemon devices, pcscd with our driver). Serves the
// protocol of sim/wire.h to several clients at once, one request at a time,
// so that a test can script a reader while a driver is using it.
//
// Its options: kHelp below (qx-simd --help).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/card_image.h"
#include "sim/control.h"
#include "sim/daemon/service.h"
#include "sim/reader_sim.h"
#include "sim/wire.h"

namespace {

volatile sig_atomic_t stopping = 0;

void onSignal(int) { stopping = 1; }

// A client that says nothing for this long is dropped.
constexpr int kIdleMs = 120 * 1000;
// A request once begun must arrive within this, or its client is dropped.
constexpr int kRequestMs = 5000;
// Clients served at once (a driver, a test, a tool).
constexpr std::size_t kMaxClients = 16;
// How often a blocked wait looks at the stop flag.
constexpr int kTickMs = 200;

using sim::daemon::Device;

bool parseIdentity(const char* text, Device& d) {
    unsigned vid = 0, pid = 0;
    char tail = 0;
    if (std::sscanf(text, "%x:%x%c", &vid, &pid, &tail) != 2 || vid > 0xFFFF || pid > 0xFFFF) return false;
    d.vendor = static_cast<std::uint16_t>(vid);
    d.product = static_cast<std::uint16_t>(pid);
    return true;
}

bool parseNumber(const char* text, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 0 || n > max) return false;
    out = n;
    return true;
}

// Reads exactly n bytes; false on close, error, a wait of limitMs without
// data, or stop.
bool readAll(int fd, std::uint8_t* p, std::size_t n, int limitMs = kRequestMs) {
    int idle = 0;
    while (n > 0) {
        if (stopping) return false;
        pollfd pfd{fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, kTickMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) {
            idle += kTickMs;
            if (idle >= limitMs) return false;
            continue;
        }
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        idle = 0;
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// One request of a client that has something to say, and its answer; false
// when the client is gone or is not one of ours.
bool serveOne(int fd, sim::daemon::Service& service) {
    std::uint8_t head[sim::wire::kRequestHeader];
    if (!readAll(fd, head, sizeof head)) return false;
    std::size_t length = 0;
    if (!sim::daemon::Service::payloadLength(head, length)) return false;  // not a client of ours
    std::vector<std::uint8_t> payload(length);
    if (length > 0 && !readAll(fd, payload.data(), length)) return false;
    const std::vector<std::uint8_t> out = service.answer(head, payload);
    return writeAll(fd, out.data(), out.size());
}

bool writePortFile(const std::string& path, unsigned port) {
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    const bool written = std::fprintf(f, "%u\n", port) > 0;
    if (std::fclose(f) != 0 || !written) return false;
    // Readers of the file see it whole or not at all.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool parseTiming(const char* text, sim::Timing& t) {
    unsigned long report = 0, character = 0, command = 0;
    char tail = 0;
    const int n = std::sscanf(text, "%lu:%lu:%lu%c", &report, &character, &command, &tail);
    if (n == 2 && std::strchr(text, ':') != std::strrchr(text, ':')) return false;
    if ((n != 2 && n != 3) || report > 1000000 || character > 1000000 || command > 1000000) return false;
    t.reportUs = static_cast<std::uint32_t>(report);
    t.charUs = static_cast<std::uint32_t>(character);
    t.commandUs = static_cast<std::uint32_t>(command);
    return true;
}

const char kHelp[] =
    "usage: qx-simd [--port N] [--port-file PATH] [--devices N] [--identity VID:PID]...\n"
    "               [--other VID:PID]... [--card PATH] [--card-dir DIR]\n"
    "               [--timing REPORT_US:CHAR_US[:APDU_US]] [--control LINE]...\n"
    "Serves simulated readers on 127.0.0.1 (protocol: sim/wire.h) until SIGINT or SIGTERM.\n"
    "  --devices N         N readers (default 1); 0 is a machine without reader\n"
    "  --identity VID:PID  identity of the next reader, in order (hex); readers\n"
    "                      without one are 072F:90D5; more identities than\n"
    "                      --devices add readers\n"
    "  --other VID:PID     a HID device that is not a reader, listed after them\n"
    "  --port N            0 (default) picks a free port\n"
    "  --port-file PATH    where to write the port once listening\n"
    "  --card PATH         card image (sim/card_image.h) for every reader, in\n"
    "                      place of the built-in sample where it says so; a bad\n"
    "                      image stops the daemon with its line and reason\n"
    "  --card-dir DIR      the directory whose images the load-card control line\n"
    "                      may load; without it load-card is refused\n"
    "  --timing R:C[:A]    microseconds per report, per card character and of\n"
    "                      the card's own work per APDU (0 unless given), on the\n"
    "                      real clock: replies the card is still working on\n"
    "                      answer busy until it is done\n"
    "  --control LINE      a control line (sim/control.h) run on every reader at\n"
    "                      start, in order, e.g. \"pinpad digits 654321\"; a line\n"
    "                      not understood stops the daemon\n"
    "  --help              this text\n"
    "Programs reach the daemon through the reader library with QX_SIM_ADDR=[HOST:]PORT,\n"
    "or by the device name sim:[HOST:]PORT[#N].\n";

// Every option takes a value.
const std::string kOptions[] = {"--port",  "--port-file", "--devices", "--identity", "--other",
                                "--card",  "--card-dir",  "--timing",  "--control"};

// A refused command line: what was wrong, then where the options are told.
int usage(const std::string& why) {
    std::fprintf(stderr, "qx-simd: %s\nqx-simd --help lists the options\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    long readers = 1;
    std::string portFile;
    std::vector<Device> identities, others;
    sim::card::ImageSet images;
    bool haveImages = false;
    sim::Timing timing;
    bool timed = false;
    std::vector<std::string> controls;
    sim::ControlOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::find(std::begin(kOptions), std::end(kOptions), arg) == std::end(kOptions))
            return usage("unknown option " + arg);
        if (i + 1 >= argc) return usage(arg + " needs a value");
        const char* value = argv[++i];
        Device d;
        if (arg == "--port") {
            if (!parseNumber(value, 65535, port)) return usage("--port " + std::string(value) + ": not a port");
        } else if (arg == "--port-file") {
            portFile = value;
        } else if (arg == "--devices") {
            if (!parseNumber(value, 64, readers)) return usage("--devices " + std::string(value) + ": 0 to 64");
        } else if (arg == "--identity") {
            if (!parseIdentity(value, d)) return usage(arg + " " + value + ": not VID:PID in hex");
            identities.push_back(std::move(d));
        } else if (arg == "--other") {
            if (!parseIdentity(value, d)) return usage(arg + " " + value + ": not VID:PID in hex");
            others.push_back(std::move(d));
        } else if (arg == "--card") {
            sim::card::LoadError error;
            if (!sim::card::loadImageFile(value, images, error)) {
                std::fprintf(stderr, "qx-simd: %s: %s\n", value, error.message().c_str());
                return 2;
            }
            haveImages = true;
        } else if (arg == "--card-dir") {
            std::error_code ec;
            if (!std::filesystem::is_directory(value, ec)) {
                std::fprintf(stderr, "qx-simd: --card-dir %s: not a directory\n", value);
                return 2;
            }
            options.cardDir = value;
        } else if (arg == "--control") {
            controls.push_back(value);
        } else if (arg == "--timing") {
            if (!parseTiming(value, timing))
                return usage("--timing " + std::string(value) + ": not REPORT_US:CHAR_US[:APDU_US]");
            timed = true;
        }
    }

    std::vector<Device> devices;
    const std::size_t count = std::max<std::size_t>(static_cast<std::size_t>(readers), identities.size());
    for (std::size_t i = 0; i < count; ++i) {
        Device d = i < identities.size() ? std::move(identities[i]) : Device{};
        d.reader = std::make_unique<sim::ReaderSim>();
        if (haveImages) d.reader->insertImages(images);
        if (timed) {
            d.reader->setTiming(timing);
            d.reader->setClock(&platform::systemClock());
        }
        for (const std::string& line : controls) {
            bool ok = false;
            const std::string reply = sim::control(*d.reader, line, ok, options);
            if (!ok) {
                std::fprintf(stderr, "qx-simd: --control %s: %s\n", line.c_str(), reply.c_str());
                return 2;
            }
        }
        devices.push_back(std::move(d));
    }
    for (auto& d : others) devices.push_back(std::move(d));
    sim::daemon::Service service(std::move(devices), options);

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::perror("qx-simd: socket");
        return 1;
    }
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("qx-simd: listen");
        return 1;
    }
    const unsigned chosen = ntohs(addr.sin_port);
    if (!portFile.empty() && !writePortFile(portFile, chosen)) {
        std::perror("qx-simd: port file");
        return 1;
    }
    std::fprintf(stderr, "qx-simd: %zu device(s) on 127.0.0.1:%u\n", service.devices().size(), chosen);

    struct Client {
        int fd;
        std::chrono::steady_clock::time_point last;
    };
    std::vector<Client> clients;
    while (!stopping) {
        std::vector<pollfd> pfds{{listener, POLLIN, 0}};
        for (const Client& c : clients) pfds.push_back({c.fd, POLLIN, 0});
        const int r = ::poll(pfds.data(), pfds.size(), kTickMs);
        if (r < 0) continue;  // a signal
        // Requests first, in the order of the clients, one each per round.
        std::vector<Client> staying;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client c = clients[i];
            bool keep = true;
            const auto now = std::chrono::steady_clock::now();
            if (pfds[i + 1].revents != 0) {
                keep = serveOne(c.fd, service);
                c.last = now;
            } else {
                keep = now - c.last < std::chrono::milliseconds(kIdleMs);
            }
            if (keep) {
                staying.push_back(c);
            } else {
                ::close(c.fd);
            }
        }
        clients = std::move(staying);
        if (pfds[0].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            if (clients.size() >= kMaxClients) {
                ::close(fd);
                continue;
            }
            timeval tv{kRequestMs / 1000, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            clients.push_back({fd, std::chrono::steady_clock::now()});
        }
    }
    for (const Client& c : clients) ::close(c.fd);
    ::close(listener);
    return 0;
}
