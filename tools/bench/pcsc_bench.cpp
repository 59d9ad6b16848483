// The same APDU (GET CHALLENGE to the holder's card) N times on the
// simulator daemon, first through the reader library in this process (its
// Linux HID layer reaches the daemon), then through pcscd and our driver
// (SCardTransmit). Host CPU per APDU: this process, plus on the second path
// the pcscd thread that serves this client (the driver runs on it); pcscd's
// slot polling runs on threads of its own and is shown apart, per second.
// The daemon serves two readers: pcscd has the first, the library the
// second (port 2's identity), so neither disturbs the other.
//
//   qx-bench --pcsc [--apdus N]        (default 100; pcscd needs root)
#include "tools/bench/pcsc_bench.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "pcsc/pcscd_session.h"
#include "reader/vomek.h"

#include <PCSC/winscard.h>

namespace {

const std::uint8_t kGetChallenge[] = {0x00, 0x84, 0x00, 0x00, 0x08};
const char* const kReaderName = "Vomek Bench Reader";

double ownCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double wallUs() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

struct Figures {
    double wall = 0, client = 0, pcscd = 0;
    int failures = 0;
};

Figures viaLibrary(const ifd::PcscdSession& s, int apdus) {
    Figures f;
    setenv("QX_SIM_ADDR", s.device().substr(std::strlen("sim:")).c_str(), 1);
    int h = ICC_Reader_Open("USB2");
    std::uint8_t atr[VOMEK_ATR_MAX];
    if (h <= 0 || ICC_Reader_pre_PowerOn(h, 1, atr) <= 0) {
        f.failures = apdus;
        return f;
    }
    std::uint8_t answer[VOMEK_APDU_REPLY_MAX];
    const double cpu0 = ownCpuUs(), wall0 = wallUs();
    for (int i = 0; i < apdus; ++i)
        if (ICC_Reader_Application(h, 1, sizeof kGetChallenge, kGetChallenge, answer) != 10) ++f.failures;
    f.wall = wallUs() - wall0;
    f.client = ownCpuUs() - cpu0;
    ICC_Reader_Close(h);
    return f;
}

// What pcscd spends polling the slots while nobody asks anything, per second.
double pollingUsPerSecond(const ifd::PcscdSession& s) {
    auto total = [&] {
        double us = 0;
        for (pid_t t : ifd::threadsOf(s.pcscd())) us += ifd::threadCpuUs(s.pcscd(), t);
        return us;
    };
    const double cpu0 = total(), wall0 = wallUs();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return (total() - cpu0) / (wallUs() - wall0) * 1e6;
}

Figures viaPcscd(const ifd::PcscdSession& s, int apdus) {
    Figures f;
    const std::vector<pid_t> before = ifd::threadsOf(s.pcscd());
    SCARDCONTEXT ctx;
    SCARDHANDLE card;
    DWORD protocol = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) {
        f.failures = apdus;
        return f;
    }
    const std::string reader = std::string(kReaderName) + " 00 00";
    if (SCardConnect(ctx, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card,
                     &protocol) != SCARD_S_SUCCESS) {
        SCardReleaseContext(ctx);
        f.failures = apdus;
        return f;
    }
    // The thread pcscd started for this client's context.
    std::vector<pid_t> serving;
    for (pid_t t : ifd::threadsOf(s.pcscd()))
        if (std::find(before.begin(), before.end(), t) == before.end()) serving.push_back(t);
    auto servingCpu = [&] {
        double us = 0;
        for (pid_t t : serving) us += ifd::threadCpuUs(s.pcscd(), t);
        return us;
    };
    std::uint8_t answer[300];
    const double pcscd0 = servingCpu();
    const double cpu0 = ownCpuUs(), wall0 = wallUs();
    for (int i = 0; i < apdus; ++i) {
        DWORD n = sizeof answer;
        if (SCardTransmit(card, SCARD_PCI_T0, kGetChallenge, sizeof kGetChallenge, nullptr, answer, &n) !=
                SCARD_S_SUCCESS ||
            n != 10)
            ++f.failures;
    }
    f.wall = wallUs() - wall0;
    f.client = ownCpuUs() - cpu0;
    f.pcscd = servingCpu() - pcscd0;
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(ctx);
    return f;
}

}  // namespace

int runPcscComparison(int argc, char** argv) {
    int apdus = 100;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--apdus") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            apdus = std::atoi(argv[++i]);
        } else {
            std::fputs("usage: qx-bench --pcsc [--apdus N]\n", stderr);
            return 2;
        }
    }
    ifd::PcscdSession session(QX_BENCH_SIMD, QX_BENCH_DRIVER, kReaderName,
                              {"--identity", "072F:90D5", "--identity", "072E:90D4"});
    if (!session.error().empty()) {
        std::fprintf(stderr, "qx-bench: %s\n", session.error().c_str());
        return 1;
    }
    Figures lib = viaLibrary(session, apdus);
    const double polling = pollingUsPerSecond(session);
    Figures pcsc = viaPcscd(session, apdus);

    const double n = apdus;
    const double libHost = lib.client / n;
    const double pcscHost = (pcsc.client + pcsc.pcscd) / n;
    std::printf("GET CHALLENGE (5 bytes out, 10 back) x %d on qx-simd over loopback; per APDU:\n", apdus);
    std::printf("%-24s %9s %12s %10s %10s\n", "path", "wall ms", "host cpu us", "client us", "pcscd us");
    std::printf("%-24s %9.1f %12.1f %10.1f %10s\n", "library (Vomek, HID)", lib.wall / n / 1000.0, libHost,
                lib.client / n, "-");
    std::printf("%-24s %9.1f %12.1f %10.1f %10.1f\n", "pcscd + vomek_ifd", pcsc.wall / n / 1000.0, pcscHost,
                pcsc.client / n, pcsc.pcscd / n);
    std::printf("host CPU ratio pcscd/library: %.2f (wall-clock ratio %.3f; the reader's pause before each "
                "reply is in both)\n",
                libHost > 0 ? pcscHost / libHost : 0.0, lib.wall > 0 ? pcsc.wall / lib.wall : 0.0);
    std::printf("pcscd polling the nine slots meanwhile, on threads of its own: %.0f us CPU per second\n", polling);
    if (lib.failures || pcsc.failures)
        std::fprintf(stderr, "qx-bench: %d library and %d pcscd exchanges failed\n", lib.failures, pcsc.failures);
    return lib.failures || pcsc.failures ? 1 : 0;
}
