// qxrun: runs transactions of the transaction library and prints status,
// result and message of each.
//
//   qxrun [--sim] CODE[=INPUT] ...
//
// The transactions run in order in one process, so a session opens the
// reader first (1001) and closes it last (1002). With --sim a simulated
// reader stands in for the real one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardtx/trelda.h"
#include "display.h"
#include "sim/sim_backend.h"

namespace {

constexpr std::size_t kBufferSize = 4096;

void usage() {
    std::fputs(
        "usage: qxrun [--sim] CODE[=INPUT] ...\n"
        "  Runs each transaction code in order and prints its status, data and message.\n"
        "  --sim   use the simulated reader instead of the one on USB\n"
        "example: qxrun --sim 0 1001 1002\n",
        stderr);
}

struct Step {
    std::string code;
    std::string input;
};

}  // namespace

int main(int argc, char** argv) {
    bool simulate = false;
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--sim") {
            simulate = true;
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1 && !(arg[1] >= '0' && arg[1] <= '9')) {
            usage();
            return 2;
        } else {
            std::size_t eq = arg.find('=');
            steps.push_back({arg.substr(0, eq), eq == std::string::npos ? "" : arg.substr(eq + 1)});
        }
    }
    if (steps.empty()) {
        usage();
        return 2;
    }

    sim::SimHidBackend simulated;
    if (simulate) {
        simulated.addReader();
        platform::setHidBackend(&simulated);
    }

    int failures = 0;
    for (const Step& step : steps) {
        if (step.input.size() >= kBufferSize) {
            std::printf("Run %s: input longer than %zu bytes, not run\n", step.code.c_str(), kBufferSize - 1);
            ++failures;
            continue;
        }
        std::vector<char> data(kBufferSize, '\0'), msg(kBufferSize, '\0');
        std::memcpy(data.data(), step.input.c_str(), step.input.size() + 1);
        int status = Run(step.code.c_str(), data.data(), msg.data());
        data.back() = msg.back() = '\0';
        std::printf("Run %s  status %d\n", step.code.c_str(), status);
        std::printf("  data: %s\n", forTerminal(data.data()).c_str());
        if (msg[0] != '\0') std::printf("  msg:  %s\n", forTerminal(msg.data()).c_str());
        if (status != 0) ++failures;
    }
    platform::setHidBackend(nullptr);
    return failures == 0 ? 0 : 1;
}
