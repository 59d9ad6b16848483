// A HID backend for fuzzing the reader library: one device, a reader of the
// default identity, whose every fetch hands out the next 33 bytes of the
// fuzz input as the reply report (the last ones zero-padded). Once the input
// is used up every fetch fails, so that every wait of the library ends.
// Sends always succeed and are not looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace fuzzing {

class FuzzHid : public platform::HidBackend {
public:
    FuzzHid(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::vector<std::string> enumerate() override { return {"fuzz#0"}; }
    platform::HidHandle open(const std::string& path) override { return path == "fuzz#0" ? kHandle : platform::kNoHidHandle; }
    bool identity(platform::HidHandle h, platform::HidIdentity& out) override {
        out = {0x072F, 0x90D5};
        return h == kHandle;
    }
    bool close(platform::HidHandle h) override { return h == kHandle; }
    bool setFeature(platform::HidHandle h, const std::uint8_t*) override { return h == kHandle; }
    bool getFeature(platform::HidHandle h, std::uint8_t* report) override {
        if (h != kHandle || at_ >= size_) return false;
        const std::size_t n = size_ - at_ < platform::kReportSize ? size_ - at_ : platform::kReportSize;
        std::memset(report, 0, platform::kReportSize);
        std::memcpy(report, data_ + at_, n);
        at_ += n;
        return true;
    }

private:
    static constexpr platform::HidHandle kHandle = 5;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzzing
