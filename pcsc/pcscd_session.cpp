#include "pcsc/pcscd_session.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <PCSC/winscard.h>

namespace ifd {
namespace {

using namespace std::chrono_literals;

const char* const kPcscdDirectory = "/run/pcscd";

pid_t start(const std::vector<std::string>& argv, const std::string& log, const std::string& preload) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!preload.empty()) {
            setenv("LD_PRELOAD", preload.c_str(), 1);
            // pcscd's own leaks at exit are not ours to judge.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        }
        FILE* out = std::freopen(log.c_str(), "w", stdout);
        if (out) dup2(fileno(out), 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

}  // namespace

PcscdSession::PcscdSession(const std::string& simd, const std::string& driver, const std::string& readerName,
                           const std::vector<std::string>& simdOptions) {
    char dir[] = "/tmp/qx-pcscd.XXXXXX";
    if (!mkdtemp(dir)) {
        error_ = "no scratch directory";
        return;
    }
    work_ = dir;
    std::vector<std::string> simdArgs{simd, "--port-file", work_ + "/port"};
    simdArgs.insert(simdArgs.end(), simdOptions.begin(), simdOptions.end());
    simd_ = start(simdArgs, work_ + "/simd.log", "");
    std::string port;
    for (int i = 0; i < 200 && port.empty() && alive(simd_); ++i) {
        std::this_thread::sleep_for(50ms);
        std::ifstream in(work_ + "/port");
        std::getline(in, port);
    }
    if (port.empty()) {
        error_ = "qx-simd did not listen: " + slurp(work_ + "/simd.log");
        return;
    }
    device_ = "sim:127.0.0.1:" + port;

    mkdir((work_ + "/reader.conf.d").c_str(), 0755);
    std::ofstream conf(work_ + "/reader.conf.d/vomek");
    conf << "FRIENDLYNAME \"" << readerName << "\"\nDEVICENAME " << device_ << "\nLIBPATH " << driver
         << "\nCHANNELID 0\n";
    conf.close();

    const std::string ipc = work_ + "/ipc";
    mkdir(ipc.c_str(), 0755);
    mkdir(kPcscdDirectory, 0755);
    setenv("PCSCLITE_CSOCK_NAME", (ipc + "/pcscd.comm").c_str(), 1);
    // unshare and sh exec, so the process is pcscd itself.
    pcscd_ = start({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                    "mount --bind \"$0\" " + std::string(kPcscdDirectory) +
                        " && exec pcscd --foreground --debug --config \"$1\"",
                    ipc, work_ + "/reader.conf.d"},
                   work_ + "/pcscd.log", QX_PCSCD_PRELOAD);
    auto until = std::chrono::steady_clock::now() + 20s;
    while (readerNames().empty() && alive(pcscd_) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(200ms);
    if (readerNames().empty()) error_ = "pcscd lists no reader:\n" + pcscdLog();
}

PcscdSession::~PcscdSession() {
    stop(pcscd_);
    stop(simd_);
    if (!work_.empty()) {
        // The namespace went with pcscd; what is left are our files.
        for (const char* f : {"/port", "/simd.log", "/pcscd.log", "/reader.conf.d/vomek", "/ipc/pcscd.comm",
                              "/ipc/pcscd.pid"})
            std::remove((work_ + f).c_str());
        rmdir((work_ + "/reader.conf.d").c_str());
        rmdir((work_ + "/ipc").c_str());
        rmdir(work_.c_str());
    }
}

std::string PcscdSession::pcscdLog() const { return slurp(work_ + "/pcscd.log"); }

void PcscdSession::stopSimulator() { stop(simd_); }

bool PcscdSession::pcscdRunning() const { return alive(pcscd_); }

std::vector<std::string> PcscdSession::readerNames() {
    std::vector<std::string> names;
    SCARDCONTEXT ctx;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) return names;
    char buf[4096];
    DWORD n = sizeof buf;
    if (SCardListReaders(ctx, nullptr, buf, &n) == SCARD_S_SUCCESS)
        for (const char* p = buf; *p; p += std::strlen(p) + 1) names.emplace_back(p);
    SCardReleaseContext(ctx);
    return names;
}

std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') threads.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
        closedir(dir);
    }
    return threads;
}

double threadCpuUs(pid_t pid, pid_t thread) {
    // The scheduler's own count, in nanoseconds: finer than the clock ticks
    // of /proc/PID/stat.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/schedstat");
    double ns = 0;
    return in >> ns ? ns / 1000.0 : 0.0;
}

}  // namespace ifd
