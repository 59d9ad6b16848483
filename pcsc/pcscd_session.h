// qx-simd and pcscd with our driver on it, for the tests and the benchmark:
// both on loopback, pcscd on a socket of this session only. Debian's pcscd
// makes its socket in /run/pcscd whatever PCSCLITE_CSOCK_NAME says, so it
// runs in a mount namespace of its own (root only) where that directory is
// the session's; clients reach it through PCSCLITE_CSOCK_NAME, which the
// session sets. Every wait is bounded; the destructor stops both.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ifd {

class PcscdSession {
public:
    // simd and driver are paths of qx-simd and libvomek_ifd.so (a driver
    // of a sanitizer build has pcscd load the sanitizer's runtime first).
    // simdOptions go to qx-simd; pcscd's reader is its first device.
    PcscdSession(const std::string& simd, const std::string& driver, const std::string& readerName,
                 const std::vector<std::string>& simdOptions = {});
    ~PcscdSession();
    PcscdSession(const PcscdSession&) = delete;
    PcscdSession& operator=(const PcscdSession&) = delete;

    // Empty when both run and pcscd lists the reader; else what went wrong.
    const std::string& error() const { return error_; }
    // The daemon's device, for control lines (platform::daemonControl).
    const std::string& device() const { return device_; }
    pid_t pcscd() const { return pcscd_; }
    pid_t simd() const { return simd_; }
    std::string pcscdLog() const;
    // Pulls the reader out from under pcscd: the daemon stops.
    void stopSimulator();
    bool pcscdRunning() const;

    // The readers pcscd lists now.
    static std::vector<std::string> readerNames();

private:
    std::string work_, device_, error_;
    pid_t simd_ = 0, pcscd_ = 0;
};

// The threads of a process, and the CPU time one of them has used so far
// in microseconds (0 when it cannot be read): pcscd serves each client
// context on a thread of its own, apart from its slot polling.
std::vector<pid_t> threadsOf(pid_t pid);
double threadCpuUs(pid_t pid, pid_t thread);

}  // namespace ifd
