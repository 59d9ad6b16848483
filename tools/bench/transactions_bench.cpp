// Runs transactions on the in-process simulated reader with a device
// timing model and prints, per transaction: HID reports sent and fetched,
// the time the library spent in protocol sleeps, the device's own time, an
// estimate of the total, and the CPU time per APDU outside the sleeps.
//
//   qx-bench [--report-us N] [--char-us N] [--iterations N] [CODE...]
//   qx-bench --pcsc [--apdus N]     (tools/bench/pcsc_bench.cpp)
//
// Defaults: 1000 us per report, 1250 us per card character, 200
// iterations, codes 1000 2004 2005.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cardtx/trelda.h"
#include "platform/clock.h"
#include "sim/sim_backend.h"
#ifdef QX_BENCH_PCSC
#include "tools/bench/pcsc_bench.h"
#endif

namespace {

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Figures {
    double reportsSet = 0, reportsFetched = 0, sleptMs = 0, deviceMs = 0, apdus = 0;
    double cpuUs = 0;
};

void usage() {
    std::fputs("usage: qx-bench [--report-us N] [--char-us N] [--iterations N] [CODE...]\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QX_BENCH_PCSC
    if (argc > 1 && std::strcmp(argv[1], "--pcsc") == 0) return runPcscComparison(argc - 1, argv + 1);
#endif
    sim::Timing timing;
    int iterations = 200;
    std::vector<std::string> codes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](long& out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            out = std::strtol(argv[++i], &end, 10);
            return end && *end == '\0' && out >= 0;
        };
        long v = 0;
        if (a == "--report-us" && value(v)) {
            timing.reportUs = static_cast<std::uint32_t>(v);
        } else if (a == "--char-us" && value(v)) {
            timing.charUs = static_cast<std::uint32_t>(v);
        } else if (a == "--iterations" && value(v) && v > 0) {
            iterations = static_cast<int>(v);
        } else if (!a.empty() && a[0] != '-') {
            codes.push_back(a);
        } else {
            usage();
            return 2;
        }
    }
    if (codes.empty()) codes = {"1000", "2004", "2005"};

    platform::VirtualClock clock;
    sim::SimHidBackend devices;
    sim::ReaderSim& reader = devices.addReader();
    reader.setTiming(timing);
    reader.setClock(&clock);
    platform::setClock(&clock);
    platform::setHidBackend(&devices);

    char data[4096] = {}, msg[4096] = {};
    if (Run("1001", data, msg) != 0) {
        std::fprintf(stderr, "qx-bench: the simulated reader did not open\n");
        return 1;
    }
    // Power the card once so every code starts from the same state.
    Run("1000", data, msg);

    std::printf("timing model: %u us per report, %u us per card character; %d iterations\n", timing.reportUs,
                timing.charUs, iterations);
    std::printf("%-6s %9s %9s %7s %11s %11s %11s %13s\n", "code", "reports", "fetched", "apdus", "sleeps ms",
                "device ms", "total ms", "cpu us/apdu");
    int failures = 0;
    for (const std::string& code : codes) {
        Figures f;
        for (int i = 0; i < iterations; ++i) {
            reader.clearObservations();
            clock.resetCounters();
            std::uint64_t device0 = reader.deviceTimeUs();
            std::size_t apdu0 = reader.apduCount();
            data[0] = msg[0] = '\0';
            double cpu0 = cpuSeconds();
            int status = Run(code.c_str(), data, msg);
            double cpu = cpuSeconds() - cpu0;
            if (status != 0) ++failures;
            f.reportsSet += static_cast<double>(reader.reportsSet());
            f.reportsFetched += static_cast<double>(reader.reportsFetched());
            f.sleptMs += static_cast<double>(clock.sleptMs());
            f.deviceMs += static_cast<double>(reader.deviceTimeUs() - device0) / 1000.0;
            f.apdus += static_cast<double>(reader.apduCount() - apdu0);
            f.cpuUs += cpu * 1e6;
        }
        double n = iterations;
        double apdus = f.apdus / n;
        // The library's sleeps cover the card's work (it answers busy until
        // done); the report transfers come on top.
        double totalMs = f.sleptMs / n + (f.reportsSet + f.reportsFetched) / n * timing.reportUs / 1000.0;
        std::printf("%-6s %9.1f %9.1f %7.1f %11.1f %11.1f %11.1f %13.2f\n", code.c_str(), f.reportsSet / n,
                    f.reportsFetched / n, apdus, f.sleptMs / n, f.deviceMs / n, totalMs,
                    apdus > 0 ? f.cpuUs / f.apdus : 0.0);
    }
    Run("1002", data, msg);
    platform::setHidBackend(nullptr);
    platform::setClock(nullptr);
    if (failures) std::fprintf(stderr, "qx-bench: %d transaction runs failed\n", failures);
    return failures ? 1 : 0;
}
