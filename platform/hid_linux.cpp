// hidraw backend: the reader is a HID device without numbered reports, so
// report id 0 goes in byte 0 and the kernel moves the 32 payload bytes.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

#include "platform/hid.h"
#include "platform/hid_daemon.h"

namespace platform {
namespace {

class HidrawBackend : public HidBackend {
public:
    std::vector<std::string> enumerate() override {
        std::vector<std::pair<long, std::string>> found;
        if (DIR* dir = opendir("/sys/class/hidraw")) {
            while (dirent* e = readdir(dir)) {
                if (std::strncmp(e->d_name, "hidraw", 6) != 0) continue;
                char* end = nullptr;
                long n = std::strtol(e->d_name + 6, &end, 10);
                if (end == e->d_name + 6 || *end != '\0') continue;
                found.emplace_back(n, std::string("/dev/") + e->d_name);
            }
            closedir(dir);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> paths;
        for (auto& f : found) paths.push_back(f.second);
        return paths;
    }

    HidHandle open(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            lastOpenError_ = std::strerror(errno);
            return kNoHidHandle;
        }
        return fd;
    }
    std::string lastOpenError() override { return lastOpenError_; }

    bool identity(HidHandle h, HidIdentity& out) override {
        hidraw_devinfo info{};
        if (ioctl(static_cast<int>(h), HIDIOCGRAWINFO, &info) < 0) return false;
        out.vendor = static_cast<std::uint16_t>(info.vendor);
        out.product = static_cast<std::uint16_t>(info.product);
        return true;
    }

    bool close(HidHandle h) override { return ::close(static_cast<int>(h)) == 0; }

    bool setFeature(HidHandle h, const std::uint8_t* report) override {
        std::uint8_t buf[kReportSize];
        std::memcpy(buf, report, kReportSize);
        return ioctl(static_cast<int>(h), HIDIOCSFEATURE(kReportSize), buf) >= 0;
    }

    bool getFeature(HidHandle h, std::uint8_t* report) override {
        std::uint8_t buf[kReportSize] = {};
        buf[0] = report[0];
        int n = ioctl(static_cast<int>(h), HIDIOCGFEATURE(kReportSize), buf);
        if (n < 0) return false;
        // A short report leaves the rest zero, as the Windows call would.
        std::memcpy(report, buf, kReportSize);
        return true;
    }

private:
    std::string lastOpenError_;
};

// hidraw nodes, and the simulator daemon's devices by their names.
class LinuxHidBackend : public HidBackend {
public:
    std::vector<std::string> enumerate() override {
        std::vector<std::string> paths = hidraw_.enumerate();
        for (std::string& p : daemon_.enumerate()) paths.push_back(std::move(p));
        return paths;
    }
    HidHandle open(const std::string& path) override {
        lastOpened_ = isDaemonPath(path) ? static_cast<HidBackend*>(&daemon_) : &hidraw_;
        return lastOpened_->open(path);
    }
    std::string lastOpenError() override { return lastOpened_->lastOpenError(); }
    bool identity(HidHandle h, HidIdentity& out) override { return of(h).identity(h, out); }
    bool close(HidHandle h) override { return of(h).close(h); }
    bool setFeature(HidHandle h, const std::uint8_t* report) override { return of(h).setFeature(h, report); }
    bool getFeature(HidHandle h, std::uint8_t* report) override { return of(h).getFeature(h, report); }

private:
    HidBackend& of(HidHandle h) { return daemon_.owns(h) ? static_cast<HidBackend&>(daemon_) : hidraw_; }

    HidrawBackend hidraw_;
    DaemonHidBackend daemon_;
    HidBackend* lastOpened_ = &hidraw_;
};

}  // namespace

HidBackend& osHidBackend() {
    static LinuxHidBackend backend;
    return backend;
}

}  // namespace platform
