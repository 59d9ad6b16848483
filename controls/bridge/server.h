// The bridge's HTTP side, on 127.0.0.1 only:
//   POST /call      a call (calls.h), from an allowed origin, as JSON
//   OPTIONS /call   the browser's preflight of a call from another origin
//   GET /NAME       the script library and the demo page (files of the web
//                   directory whose names are letters, digits, '-', '_', '.')
// Every request must name the bridge in Host (gate.h). Calls go to the
// reader thread one at a time; the answer goes back on the connection that
// asked.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace bridge {

class Gate;
class Log;

class Server {
public:
    Server(Gate& gate, Log& log, const std::string& webDir);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1:port (0: a free port); false with the reason.
    bool listen(unsigned short port, std::string& error);
    unsigned short port() const;

    // Serves until stop() (from any thread).
    void run();
    void stop();

    // Connections served at once; more are closed at once.
    static constexpr int kMaxConnections = 64;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace bridge
