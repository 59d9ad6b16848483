#include "sim/sim_backend.h"

#include <map>
#include <mutex>

namespace sim {
namespace {
constexpr const char* kPathPrefix = "sim:hid#";
// Handles start where a process's first free file descriptor would.
constexpr platform::HidHandle kFirstHandle = 3;
}  // namespace

struct SimHidBackend::Impl {
    struct Device {
        platform::HidIdentity id;
        std::unique_ptr<ReaderSim> reader;  // null for a device that is not a reader
    };
    std::vector<Device> devices;
    std::vector<ReaderSim*> readers;
    std::map<platform::HidHandle, std::size_t> open;  // handle -> device index
    bool openFails = false;
    bool closeFails = false;
    // One call at a time, as a driver serialises requests to its devices:
    // threaded tests then find races in the libraries, not in the simulator.
    mutable std::mutex lock;

    Device* deviceOf(platform::HidHandle h) {
        auto it = open.find(h);
        return it == open.end() ? nullptr : &devices[it->second];
    }
};

SimHidBackend::SimHidBackend() : impl_(std::make_unique<Impl>()) {}
SimHidBackend::~SimHidBackend() = default;

ReaderSim& SimHidBackend::addReader(std::uint16_t vendor, std::uint16_t product) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl::Device d;
    d.id.vendor = vendor;
    d.id.product = product;
    d.reader = std::make_unique<ReaderSim>();
    ReaderSim& r = *d.reader;
    impl_->devices.push_back(std::move(d));
    impl_->readers.push_back(&r);
    return r;
}

void SimHidBackend::addOtherDevice(std::uint16_t vendor, std::uint16_t product) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl::Device d;
    d.id.vendor = vendor;
    d.id.product = product;
    impl_->devices.push_back(std::move(d));
}

ReaderSim& SimHidBackend::reader(std::size_t index) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return *impl_->readers.at(index);
}

void SimHidBackend::setOpenFails(bool fails) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->openFails = fails;
}

std::size_t SimHidBackend::openHandles() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->open.size();
}

void SimHidBackend::setCloseFails(bool fails) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->closeFails = fails;
}

std::vector<std::string> SimHidBackend::enumerate() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < impl_->devices.size(); ++i) paths.push_back(kPathPrefix + std::to_string(i));
    return paths;
}

std::string SimHidBackend::lastOpenError() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->openFails ? "Permission denied" : "";
}

platform::HidHandle SimHidBackend::open(const std::string& path) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->openFails) return platform::kNoHidHandle;
    const std::string prefix = kPathPrefix;
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return platform::kNoHidHandle;
    std::size_t index = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
        const char c = path[i];
        if (c < '0' || c > '9' || index > impl_->devices.size()) return platform::kNoHidHandle;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    // Only the paths enumerate() hands out ("sim:hid#01" is not one).
    if (index >= impl_->devices.size() || path != prefix + std::to_string(index)) return platform::kNoHidHandle;
    // The smallest free value, as file descriptors are handed out: a closed
    // handle's value comes back with the next open.
    platform::HidHandle h = kFirstHandle;
    for (const auto& entry : impl_->open) {
        if (entry.first != h) break;
        ++h;
    }
    impl_->open[h] = index;
    return h;
}

bool SimHidBackend::identity(platform::HidHandle h, platform::HidIdentity& out) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl::Device* d = impl_->deviceOf(h);
    if (!d) return false;
    out = d->id;
    return true;
}

bool SimHidBackend::close(platform::HidHandle h) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->closeFails) return false;
    return impl_->open.erase(h) == 1;
}

bool SimHidBackend::setFeature(platform::HidHandle h, const std::uint8_t* report) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl::Device* d = impl_->deviceOf(h);
    if (!d) return false;
    return d->reader ? d->reader->setFeature(report) : true;
}

bool SimHidBackend::getFeature(platform::HidHandle h, std::uint8_t* report) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    Impl::Device* d = impl_->deviceOf(h);
    if (!d) return false;
    if (d->reader) return d->reader->getFeature(report);
    for (std::size_t i = 0; i < platform::kReportSize; ++i) report[i] = 0;
    return true;
}

}  // namespace sim
