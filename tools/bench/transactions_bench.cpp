// Runs transactions on the in-process simulated reader with a device
// timing model, once at the protocol's polling pace and once at a fast pace
// (ICC_Reader_SetPolling), and prints per transaction, side by side: the
// time each pace takes, the device's own time (the floor: report transfers
// and card work, no waiting), the ratios fast / floor and default / fast,
// and per APDU the reports fetched and the CPU time spent; "pauses" are
// the sleeps that no pace changes (the field's pauses, the PIN pad's
// polls), part of the fast time but not of the floor.
//
//   qx-bench [--profile model|reader] [--report-us N] [--char-us N]
//            [--command-us N] [--fast FIRST,POLL] [--iterations N] [CODE...]
//   qx-bench --pcsc [--apdus N]     (tools/bench/pcsc_bench.cpp)
//
// Defaults: the "model" profile (tools/bench/timing_profiles.h), a fast
// pace of 5 ms before the first fetch and 2 ms between busy fetches, 200
// iterations, codes 1000 2001 2004 2005 2008 (with the PIN pad) 5001 (the
// ID card) 7003. The transfers move the virtual clock
// on by their report time, so a run's time is what the clock shows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cardtx/trelda.h"
#include "platform/clock.h"
#include "reader/vomek.h"
#include "sim/sim_backend.h"
#include "tools/bench/timing_profiles.h"
#ifdef QX_BENCH_PCSC
#include "tools/bench/pcsc_bench.h"
#endif

namespace {

// The goal of the fast pace, per transaction and on average.
constexpr double kGoalRatio = 1.2;
constexpr double kGoalFetchesPerApdu = 10;

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Sums over the iterations of one code at one pace.
struct Figures {
    double elapsedUs = 0, floorUs = 0, fetched = 0, apdus = 0, cpuUs = 0;
    double pausesMs = 0;  // sleeps the pace does not set (field pauses, PIN polls)
    int failures = 0;
};

struct Bench {
    platform::VirtualClock& clock;
    sim::ReaderSim& reader;
    int iterations;

    Figures run(const std::string& code, int firstWaitMs, int busyPollMs) {
        ICC_Reader_SetPolling(firstWaitMs, busyPollMs);
        char data[4096] = {}, msg[4096] = {};
        const double reportUs = reader.timing().reportUs;
        Figures f;
        clock.onSleep = [&](std::uint32_t ms) {
            if (ms != static_cast<std::uint32_t>(firstWaitMs) && ms != static_cast<std::uint32_t>(busyPollMs))
                f.pausesMs += ms;
        };
        for (int i = 0; i < iterations; ++i) {
            reader.clearObservations();
            const std::size_t apdu0 = reader.apduCount();
            const std::uint64_t t0 = clock.nowUs();
            data[0] = msg[0] = '\0';
            const double cpu0 = cpuSeconds();
            if (Run(code.c_str(), data, msg) != 0) ++f.failures;
            f.cpuUs += (cpuSeconds() - cpu0) * 1e6;
            f.elapsedUs += static_cast<double>(clock.nowUs() - t0);
            // Fetches answered busy overlap the card's work: not part of the floor.
            f.floorUs += static_cast<double>(reader.deviceTimeUs()) -
                         static_cast<double>(reader.busyAnswers()) * reportUs;
            f.fetched += static_cast<double>(reader.reportsFetched());
            f.apdus += static_cast<double>(reader.apduCount() - apdu0);
        }
        clock.onSleep = nullptr;
        ICC_Reader_SetPolling(100, 200);
        return f;
    }
};

double per(double total, double n) { return n > 0 ? total / n : 0.0; }

// A figure per APDU in a column of `width`; "-" for a transaction without any.
std::string perApdu(double total, double apdus, int width) {
    char text[32];
    if (apdus > 0)
        std::snprintf(text, sizeof text, "%*.1f", width, total / apdus);
    else
        std::snprintf(text, sizeof text, "%*s", width, "-");
    return text;
}

struct Worst {
    double ratio = 0;
    std::string code;
    void take(const std::string& c, double r) {
        if (r <= ratio) return;
        ratio = r;
        code = c;
    }
};

bool parsePace(const char* text, int& first, int& poll) {
    char tail = 0;
    return std::sscanf(text, "%d,%d%c", &first, &poll, &tail) == 2;
}

void usage() {
    std::fputs("usage: qx-bench [--profile model|reader] [--report-us N] [--char-us N] [--command-us N]\n"
               "                [--fast FIRST,POLL] [--iterations N] [CODE...]\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QX_BENCH_PCSC
    if (argc > 1 && std::strcmp(argv[1], "--pcsc") == 0) return runPcscComparison(argc - 1, argv + 1);
#endif
    const bench::Profile* profile = bench::findProfile("model");
    sim::Timing timing = profile->timing;
    long reportUs = -1, charUs = -1, commandUs = -1;
    int iterations = 200, fastFirst = 5, fastPoll = 2;
    std::vector<std::string> codes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](long& out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            out = std::strtol(argv[++i], &end, 10);
            return end && *end == '\0' && out >= 0 && out <= 10000000;
        };
        long v = 0;
        if (a == "--profile" && i + 1 < argc && bench::findProfile(argv[i + 1])) {
            profile = bench::findProfile(argv[++i]);
        } else if (a == "--report-us" && value(reportUs)) {
        } else if (a == "--char-us" && value(charUs)) {
        } else if (a == "--command-us" && value(commandUs)) {
        } else if (a == "--fast" && i + 1 < argc && parsePace(argv[i + 1], fastFirst, fastPoll)) {
            ++i;
        } else if (a == "--iterations" && value(v) && v > 0) {
            iterations = static_cast<int>(v);
        } else if (!a.empty() && a[0] != '-') {
            codes.push_back(a);
        } else {
            usage();
            return 2;
        }
    }
    timing = profile->timing;
    if (reportUs >= 0) timing.reportUs = static_cast<std::uint32_t>(reportUs);
    if (charUs >= 0) timing.charUs = static_cast<std::uint32_t>(charUs);
    if (commandUs >= 0) timing.commandUs = static_cast<std::uint32_t>(commandUs);
    if (codes.empty()) codes = {"1000", "2001", "2004", "2005", "2008", "5001", "7003"};
    // Pauses are told from the pace's waits by their length.
    if (ICC_Reader_SetPolling(fastFirst, fastPoll) != 0 || fastFirst >= 60 || fastPoll >= 60) {
        std::fprintf(stderr, "qx-bench: --fast takes FIRST and POLL from 1 to 59 (ms)\n");
        return 2;
    }
    ICC_Reader_SetPolling(100, 200);

    platform::VirtualClock clock;
    sim::SimHidBackend devices;
    sim::ReaderSim& reader = devices.addReader();
    reader.setTiming(timing);
    reader.setWireClock(&clock);
    platform::setClock(&clock);
    platform::setHidBackend(&devices);

    char data[4096] = {}, msg[4096] = {};
    if (Run("1001", data, msg) != 0) {
        std::fprintf(stderr, "qx-bench: the simulated reader did not open\n");
        return 1;
    }
    // Power the card once so every code starts from the same state.
    Run("1000", data, msg);

    std::printf("timing: %s profile, %u us per report, %u us per card character, %u us per APDU; %d iterations\n",
                profile->name, timing.reportUs, timing.charUs, timing.commandUs, iterations);
    std::printf("paces: default %d ms before the first fetch, %d ms between busy fetches; fast %d ms, %d ms\n", 100,
                200, fastFirst, fastPoll);
    std::printf("%-6s %6s %11s %9s %9s %7s %9s %17s %19s %9s\n", "code", "apdus", "default ms", "fast ms", "floor ms",
                "fast/", "default/", "fetches per apdu", "cpu us per apdu", "pauses");
    std::printf("%-6s %6s %11s %9s %9s %7s %9s %8s %8s %9s %9s %9s\n", "", "", "", "", "", "floor", "fast", "default",
                "fast", "default", "fast", "ms");
    Bench bench{clock, reader, iterations};
    int failures = 0;
    Worst raw, paced;
    double allFetches = 0, allApdus = 0;
    for (const std::string& code : codes) {
        const Figures slow = bench.run(code, 100, 200);
        const Figures fast = bench.run(code, fastFirst, fastPoll);
        failures += slow.failures + fast.failures;

        const double n = iterations;
        const double slowMs = slow.elapsedUs / n / 1000, fastMs = fast.elapsedUs / n / 1000;
        const double floorMs = slow.floorUs / n / 1000;
        std::printf("%-6s %6.1f %11.1f %9.1f %9.1f %7.2f %9.2f %s %s %s %s %9.1f\n", code.c_str(), slow.apdus / n,
                    slowMs, fastMs, floorMs, per(fastMs, floorMs), per(slowMs, fastMs),
                    perApdu(slow.fetched, slow.apdus, 8).c_str(), perApdu(fast.fetched, fast.apdus, 8).c_str(),
                    perApdu(slow.cpuUs, slow.apdus, 9).c_str(), perApdu(fast.cpuUs, fast.apdus, 9).c_str(),
                    fast.pausesMs / n);
        raw.take(code, per(fastMs, floorMs));
        paced.take(code, per(fastMs - fast.pausesMs / n, floorMs));
        // The average is over the transactions that exchange APDUs.
        if (fast.apdus > 0) {
            allFetches += fast.fetched;
            allApdus += fast.apdus;
        }
    }
    // The pauses no pace changes (the field's, and the PIN pad's while a
    // person types) are set aside in the second judgement.
    const double fetchesPerApdu = per(allFetches, allApdus);
    const bool fewFetches = fetchesPerApdu < kGoalFetchesPerApdu;
    std::printf("goal: fast within %.1fx of the floor, under %.0f fetches per APDU on average (%.1f): %s\n",
                kGoalRatio, kGoalFetchesPerApdu, fetchesPerApdu,
                raw.ratio <= kGoalRatio && fewFetches ? "met" : "not met");
    std::printf("  fast / floor: worst %.2fx (%s); the pauses set aside: worst %.2fx (%s), %s\n", raw.ratio,
                raw.code.c_str(), paced.ratio, paced.code.c_str(),
                paced.ratio <= kGoalRatio && fewFetches ? "met" : "not met");
    Run("1002", data, msg);
    platform::setHidBackend(nullptr);
    platform::setClock(nullptr);
    if (failures) std::fprintf(stderr, "qx-bench: %d transaction runs failed\n", failures);
    return failures ? 1 : 0;
}
