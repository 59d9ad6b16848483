// bridge-load: clients calling the bridge at once over loopback, on the
// in-process simulated reader. Checks that every answer belongs to its own
// request (its id and the text that request's call gives) and that the
// reader saw one exchange at a time (no two HID operations at once, all from
// the bridge's reader thread); prints calls per second and the latency the
// bridge adds to a direct call (p50, p99). A figure, not a test: nothing
// here is timed against a limit. Exit status 1 when a check failed.
//
// The reader's protocol pauses run on a virtual clock, so the figures are
// the work of the stack and of the bridge, not the reader's own time.
//
//   bridge-load [--clients N] [--calls N]          (default 8 x 500)
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls.h"
#include "gate.h"
#include "log.h"
#include "platform/clock.h"
#include "server.h"
#include "sim/sim_backend.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
namespace http = boost::beast::http;

constexpr const char* kOrigin = "http://load.test";

// The reader's side: counts HID operations that overlap and the threads
// that made them.
class Watched : public platform::HidBackend {
public:
    explicit Watched(platform::HidBackend& inner) : inner_(inner) {}
    std::vector<std::string> enumerate() override { return watch([&] { return inner_.enumerate(); }); }
    platform::HidHandle open(const std::string& p) override { return watch([&] { return inner_.open(p); }); }
    bool identity(platform::HidHandle h, platform::HidIdentity& out) override {
        return watch([&] { return inner_.identity(h, out); });
    }
    bool close(platform::HidHandle h) override { return watch([&] { return inner_.close(h); }); }
    bool setFeature(platform::HidHandle h, const std::uint8_t* r) override {
        return watch([&] { return inner_.setFeature(h, r); });
    }
    bool getFeature(platform::HidHandle h, std::uint8_t* r) override {
        return watch([&] { return inner_.getFeature(h, r); });
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.clear();
        overlaps_ = 0;
        operations_ = 0;
    }
    int overlaps() const { return overlaps_; }
    long operations() const { return operations_; }
    std::size_t threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_.size();
    }

private:
    template <typename F>
    auto watch(F f) -> decltype(f()) {
        if (++inside_ > 1) ++overlaps_;
        ++operations_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        auto result = f();
        --inside_;
        return result;
    }
    platform::HidBackend& inner_;
    std::atomic<int> inside_{0}, overlaps_{0};
    std::atomic<long> operations_{0};
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

// The calls of the mix: each gives its own text, so an answer handed to the
// wrong request shows.
std::vector<json> mix() {
    std::vector<json> calls;
    for (const char* code : {"0", "2001", "2002", "2003", "2004", "2005"})
        calls.push_back({{"object", "Pallum"}, {"member", "Runs"}, {"args", {code, ""}}});
    for (int item = 1; item <= 7; ++item) {
        char address[32];
        std::snprintf(address, sizeof address, "DDF1EF05|%02d|$", item);
        calls.push_back({{"object", "SSCARD"},
                         {"member", "iReadCard"},
                         {"args", {1, 1, "410100D15600000510000246BD9AF845|XY4101002|", address}}});
    }
    calls.push_back({{"object", "SSCARD"}, {"member", "iReadCardBas"}, {"args", {1}}});
    return calls;
}

std::string textOf(const json& answer) {
    return answer.contains("data") ? answer["data"].get<std::string>() : answer.value("pOutInfo", std::string());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 8, calls = 500;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--clients") clients = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--calls") calls = std::max(1, std::atoi(argv[i + 1]));
    }

    sim::SimHidBackend simulated;
    simulated.addReader();
    Watched watched(simulated);
    sim::ScopedHidBackend installed(watched);
    // Only the reader thread sleeps on it (after the direct calls below).
    platform::VirtualClock clock;
    platform::ScopedClock clockInstalled(clock);

    // What each call of the mix gives when made directly, and how long it takes.
    const std::vector<json> kinds = mix();
    bridge::call({{"object", "Pallum"}, {"member", "Runs"}, {"args", {"1001", ""}}});
    bridge::call({{"object", "Pallum"}, {"member", "Runs"}, {"args", {"1000", ""}}});
    std::vector<std::string> expected;
    std::vector<double> direct;
    for (const json& k : kinds) {
        bridge::Answer a = bridge::call(k);
        expected.push_back(textOf(a.body));
        if (a.refused || a.body["result"] != 0) {
            std::fprintf(stderr, "bridge-load: %s fails directly: %s\n", k.dump().c_str(), a.body.dump().c_str());
            return 1;
        }
        std::vector<double> t;
        for (int i = 0; i < 20; ++i) {
            auto s = Clock::now();
            bridge::call(k);
            t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s).count());
        }
        direct.push_back(percentile(t, 0.5));
    }
    watched.reset();

    bridge::Gate gate(0);
    gate.allow(kOrigin);
    bridge::Log log;
    bridge::Server server(gate, log, ".");
    std::string error;
    if (!server.listen(0, error)) {
        std::fprintf(stderr, "bridge-load: %s\n", error.c_str());
        return 1;
    }
    const unsigned short port = server.port();
    std::thread serving([&] { server.run(); });

    std::atomic<int> wrong{0}, failed{0};
    // One phase: n clients at once, each on its own connection; the latency
    // each call adds to the same call made directly.
    auto phase = [&](int n, int perClient, std::vector<double>& added) {
        std::mutex gather;
        std::vector<std::thread> threads;
        for (int c = 0; c < n; ++c) {
            threads.emplace_back([&, c] {
                std::vector<double> mine;
                try {
                    asio::io_context io;
                    asio::ip::tcp::socket s(io);
                    s.connect({asio::ip::make_address_v4("127.0.0.1"), port});
                    boost::beast::flat_buffer buffer;
                    for (int k = 0; k < perClient; ++k) {
                        const std::size_t kind = static_cast<std::size_t>(c * 7 + k) % kinds.size();
                        json body = kinds[kind];
                        const long id = static_cast<long>(c) * 1000000 + k;
                        body["id"] = id;
                        http::request<http::string_body> req{http::verb::post, "/call", 11};
                        req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
                        req.set(http::field::origin, kOrigin);
                        req.set(http::field::content_type, "application/json");
                        req.body() = body.dump();
                        req.prepare_payload();
                        auto t0 = Clock::now();
                        http::write(s, req);
                        http::response<http::string_body> res;
                        http::read(s, buffer, res);
                        double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                        json answer = json::parse(res.body(), nullptr, false);
                        if (res.result_int() != 200 || answer.is_discarded() || answer["id"] != id ||
                            textOf(answer) != expected[kind])
                            ++wrong;
                        mine.push_back(us - direct[kind]);
                    }
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "bridge-load: client %d: %s\n", c, e.what());
                    ++failed;
                }
                std::lock_guard<std::mutex> lock(gather);
                added.insert(added.end(), mine.begin(), mine.end());
            });
        }
        for (std::thread& t : threads) t.join();
    };

    std::vector<double> alone, loaded;
    phase(1, calls, alone);
    auto start = Clock::now();
    phase(clients, calls, loaded);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    server.stop();
    serving.join();

    const std::size_t total = loaded.size();
    std::printf("bridge-load: one client x %d calls, then %d clients x %d calls over loopback\n", calls, clients,
                calls);
    std::printf("  one client:  added latency p50 %.0f us, p99 %.0f us\n", percentile(alone, 0.5),
                percentile(alone, 0.99));
    std::printf("  %d clients:  %zu answered in %.2f s, %.0f calls per second\n", clients, total, seconds,
                static_cast<double>(total) / seconds);
    std::printf("               added latency p50 %.0f us, p99 %.0f us (waiting for the others' calls included)\n",
                percentile(loaded, 0.5), percentile(loaded, 0.99));
    std::printf("  answers not their request's  %d\n", wrong.load());
    std::printf("  HID operations %ld, overlapping %d, from %zu thread(s)\n", watched.operations(),
                watched.overlaps(), watched.threads());
    const bool good = wrong == 0 && failed == 0 && watched.overlaps() == 0 && watched.threads() == 1 &&
                      total == static_cast<std::size_t>(clients) * static_cast<std::size_t>(calls) &&
                      alone.size() == static_cast<std::size_t>(calls);
    std::printf("bridge-load: %s\n", good ? "ok" : "FAILED");
    return good ? 0 : 1;
}
