// qx-bridge: the reader for pages in today's browsers, on 127.0.0.1.
//
//   qx-bridge [--port N] [--port-file PATH] [--origins FILE] [--allow ORIGIN|self]...
//             [--web DIR] [--log FILE]
//
// --port N        where to listen (default 17480; 0 picks a free port)
// --port-file     where to write the port once listening
// --origins FILE  the operator's allow-list of page origins, one per line;
//                 approvals on the console are written back to it
// --allow ORIGIN  one more allowed origin for this run; "self" is the
//                 bridge's own pages (http://127.0.0.1:PORT, http://localhost:PORT)
// --web DIR       the script library and demo page (default: bridge-web
//                 beside the program)
// --log FILE      the log lines also go to this file
//
// The console takes the operator's commands (operator_console.h): a page
// from an origin not yet allowed is refused and shown as pending until the
// operator types "approve N". The reader is found as by every program of
// this system: set QX_SIM_ADDR to use the simulator daemon (qx-simd).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "gate.h"
#include "log.h"
#include "operator_console.h"
#include "platform/system.h"
#include "server.h"

namespace {

constexpr unsigned short kDefaultPort = 17480;

void usage() {
    std::fputs(
        "usage: qx-bridge [--port N] [--port-file PATH] [--origins FILE] [--allow ORIGIN|self]...\n"
        "                 [--web DIR] [--log FILE]\n"
        "  Serves the reader to the pages of allowed origins on 127.0.0.1 (default port 17480).\n"
        "  Console commands: pending, approve N|ORIGIN, deny N|ORIGIN, allow ORIGIN, revoke ORIGIN,\n"
        "  allowed, quit.\n",
        stderr);
}

void announcePending(const std::string& origin, void*) {
    std::string line = "bridge: a page of " + bridge::Log::quoted(origin) +
                       " asks for the reader; type 'pending', then 'approve N' to let it in\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

std::string besideProgram(const char* name) {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&besideProgram));
    std::size_t cut = self.find_last_of(platform::kPathSeparator);
    return (cut == std::string::npos ? std::string(".") : self.substr(0, cut)) + platform::kPathSeparator + name;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long port = kDefaultPort;
    std::string portFile, originsFile, webDir = besideProgram("bridge-web"), logFile;
    std::vector<std::string> allow;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            char* end = nullptr;
            port = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || port > 65535) {
                usage();
                return 2;
            }
        } else if (arg == "--port-file" && hasValue) {
            portFile = argv[++i];
        } else if (arg == "--origins" && hasValue) {
            originsFile = argv[++i];
        } else if (arg == "--allow" && hasValue) {
            allow.push_back(argv[++i]);
        } else if (arg == "--web" && hasValue) {
            webDir = argv[++i];
        } else if (arg == "--log" && hasValue) {
            logFile = argv[++i];
        } else {
            usage();
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }

    bridge::Gate gate(static_cast<unsigned short>(port));
    bridge::Log log(logFile);
    bridge::OperatorConsole console(gate, originsFile);
    std::string error;
    if (!console.load(error)) {
        std::fprintf(stderr, "qx-bridge: %s\n", error.c_str());
        return 2;
    }
    bridge::Server server(gate, log, webDir);
    if (!server.listen(static_cast<unsigned short>(port), error)) {
        std::fprintf(stderr, "qx-bridge: cannot listen on 127.0.0.1:%lu: %s\n", port, error.c_str());
        return 1;
    }
    const std::string self = std::to_string(server.port());
    for (const std::string& origin : allow) {
        if (origin == "self") {
            gate.allow("http://127.0.0.1:" + self);
            gate.allow("http://localhost:" + self);
        } else if (!gate.allow(origin)) {
            std::fprintf(stderr, "qx-bridge: not an origin: %s\n", origin.c_str());
            return 2;
        }
    }
    gate.onPending(announcePending, nullptr);
    if (!portFile.empty() && !platform::writeFile(portFile, self.data(), self.size())) {
        std::fprintf(stderr, "qx-bridge: cannot write %s\n", portFile.c_str());
        return 1;
    }
    std::printf("qx-bridge: listening on http://127.0.0.1:%s/ (demo page there)\n", self.c_str());
    std::fflush(stdout);

    // The operator's console; a bridge started without one serves on.
    std::thread([&console, &server] {
        std::string line;
        while (std::getline(std::cin, line)) {
            bool quit = false;
            std::string reply = console.command(line, quit);
            if (!reply.empty()) std::printf("%s\n", reply.c_str());
            std::fflush(stdout);
            if (quit) {
                server.stop();
                return;
            }
        }
    }).detach();

    server.run();
    return 0;
}
