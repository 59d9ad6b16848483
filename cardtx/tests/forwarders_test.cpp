// The national interface through this library's forwarders, with the
// national interface library as it may be found beside it: absent, lacking
// the entries, refusing, or our stand-in. The program lies in a directory
// of its own, where it puts the library's file; the cases run in one test
// so that nothing else swaps the file meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cardtx/kestrin.h"
#include "cardtx/session.h"
#include "cardtx/trelda.h"
#include "outside/tests/library_slot.h"
#include "platform/system.h"

namespace {

namespace fs = std::filesystem;
namespace k = trelda::kestrin;

// An output buffer filled with '#', with guard bytes behind it.
class Out {
public:
    explicit Out(std::size_t size) : size_(size), bytes_(size + 16, '#') {}
    char* get() { return bytes_.data(); }
    std::string text() const { return std::string(bytes_.data(), strnlen(bytes_.data(), size_)); }
    bool untouched() const { return std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == '#'; }); }
    bool guardIntact() const {
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.end(),
                           [](char c) { return c == '#'; });
    }

private:
    std::size_t size_;
    std::vector<char> bytes_;
};

// Inputs the stand-in takes for its sample card, and some it refuses.
const char* const kCardInfo = "410100D15600000510000246BD9AF845|XY4101002|";
const char* const kFileAddr = "DDF1EF05|01|07|$";
const char* const kWriteData = "1|XY4101002|";
const char* const kPayInfo = "0.10|0.20|20151118185001|";
const char* const kKey = "not from the simulation";

// Each forwarder and the stand-in's function it stands for, called alike.
struct Forwarder {
    const char* name;
    std::function<int(char*)> viaTrelda;
    std::function<int(const platform::LoadedLibrary&, char*)> direct;
};

template <typename Fn, typename... Args>
std::function<int(const platform::LoadedLibrary&, char*)> directly(const k::Entry<Fn>& entry, Args... args) {
    return [=](const platform::LoadedLibrary& lib, char* out) {
        auto fn = reinterpret_cast<Fn>(lib.symbol(entry.name));
        return fn ? fn(args..., out) : -999;
    };
}

std::vector<Forwarder> forwarders() {
    return {
        {"iReadCardBas", [](char* o) { return iReadCardBas(1, o); }, directly(k::iReadCardBas, 1)},
        {"iReadCardBas_HSM_Step1", [](char* o) { return iReadCardBas_HSM_Step1(2, o); },
         directly(k::iReadCardBas_HSM_Step1, 2)},
        {"iReadCardBas_HSM_Step2", [](char* o) { return iReadCardBas_HSM_Step2(kKey, o); },
         directly(k::iReadCardBas_HSM_Step2, kKey)},
        {"iReadCard", [](char* o) { return iReadCard(1, 1, kCardInfo, kFileAddr, o); },
         directly(k::iReadCard, 1, 1, kCardInfo, kFileAddr)},
        {"iReadCard_HSM_Step1", [](char* o) { return iReadCard_HSM_Step1(1, kCardInfo, kFileAddr, o); },
         directly(k::iReadCard_HSM_Step1, 1, kCardInfo, kFileAddr)},
        {"iReadCard_HSM_Step2", [](char* o) { return iReadCard_HSM_Step2(kKey, o); },
         directly(k::iReadCard_HSM_Step2, kKey)},
        {"iWriteCard", [](char* o) { return iWriteCard(1, kCardInfo, kFileAddr, kWriteData, o); },
         directly(k::iWriteCard, 1, kCardInfo, kFileAddr, kWriteData)},
        {"iWriteCard_HSM_Step1", [](char* o) { return iWriteCard_HSM_Step1(1, kCardInfo, kFileAddr, o); },
         directly(k::iWriteCard_HSM_Step1, 1, kCardInfo, kFileAddr)},
        {"iWriteCard_HSM_Step2", [](char* o) { return iWriteCard_HSM_Step2(kKey, kWriteData, o); },
         directly(k::iWriteCard_HSM_Step2, kKey, kWriteData)},
        {"iVerifyPIN", [](char* o) { return iVerifyPIN(1, o); }, directly(k::iVerifyPIN, 1)},
        {"iChangePIN", [](char* o) { return iChangePIN(5, o); }, directly(k::iChangePIN, 5)},
        {"iReloadPIN", [](char* o) { return iReloadPIN(1, kCardInfo, o); }, directly(k::iReloadPIN, 1, kCardInfo)},
        {"iReloadPIN_HSM_Step1", [](char* o) { return iReloadPIN_HSM_Step1(1, kCardInfo, o); },
         directly(k::iReloadPIN_HSM_Step1, 1, kCardInfo)},
        {"iReloadPIN_HSM_Step2", [](char* o) { return iReloadPIN_HSM_Step2(kKey, o); },
         directly(k::iReloadPIN_HSM_Step2, kKey)},
        {"iReloadPIN_HSM_Step3", [](char* o) { return iReloadPIN_HSM_Step3(kKey, o); },
         directly(k::iReloadPIN_HSM_Step3, kKey)},
        {"iUnblockPIN", [](char* o) { return iUnblockPIN(1, "wrong card", o); },
         directly(k::iUnblockPIN, 1, "wrong card")},
        {"iUnblockPIN_HSM_Step1", [](char* o) { return iUnblockPIN_HSM_Step1(1, kCardInfo, o); },
         directly(k::iUnblockPIN_HSM_Step1, 1, kCardInfo)},
        {"iUnblockPIN_HSM_Step2", [](char* o) { return iUnblockPIN_HSM_Step2(kKey, o); },
         directly(k::iUnblockPIN_HSM_Step2, kKey)},
        {"iUnblockPIN_HSM_Step3", [](char* o) { return iUnblockPIN_HSM_Step3(kKey, o); },
         directly(k::iUnblockPIN_HSM_Step3, kKey)},
        {"iDoDebit", [](char* o) { return iDoDebit(1, kCardInfo, kPayInfo, o); },
         directly(k::iDoDebit, 1, kCardInfo, kPayInfo)},
        {"iDoDebit_HSM_Step1", [](char* o) { return iDoDebit_HSM_Step1(1, kCardInfo, kPayInfo, o); },
         directly(k::iDoDebit_HSM_Step1, 1, kCardInfo, kPayInfo)},
        {"iDoDebit_HSM_Step2", [](char* o) { return iDoDebit_HSM_Step2(kKey, o); },
         directly(k::iDoDebit_HSM_Step2, kKey)},
        {"iReadDebitRecord", [](char* o) { return iReadDebitRecord(1, o); }, directly(k::iReadDebitRecord, 1)},
        {"iReadSFZ", [](char* o) { return iReadSFZ(o); }, directly(k::iReadSFZ)},
        {"iGetDeviceInfo", [](char* o) { return iGetDeviceInfo(o); }, directly(k::iGetDeviceInfo)},
    };
}

class Forwarders : public ::testing::Test {
protected:
    // Where the forwarders look for Kestrin.
    LibrarySlot kestrin{trelda::kestrinPath()};
};

constexpr std::size_t kOut = 4096;

TEST_F(Forwarders, WithEveryLibrary) {
    // Absent: -5 from every one, nothing written.
    for (const Forwarder& f : forwarders()) {
        SCOPED_TRACE(f.name);
        Out out(kOut);
        EXPECT_EQ(f.viaTrelda(out.get()), -5);
        EXPECT_TRUE(out.untouched());
    }

    // A library without the entries: the same. The one entry it has answers.
    ASSERT_NO_THROW(kestrin.install("KestrinStubNoEntry"));
    for (const Forwarder& f : forwarders()) {
        SCOPED_TRACE(f.name);
        Out out(kOut);
        if (std::string(f.name) == "iReadSFZ") {
            EXPECT_EQ(f.viaTrelda(out.get()), 0);
            EXPECT_EQ(out.text(), "");
            continue;
        }
        EXPECT_EQ(f.viaTrelda(out.get()), -5);
        EXPECT_TRUE(out.untouched());
    }

    // Refusing: the device information carries the prefix whatever the
    // result, and what the library left, cut at its 256-byte buffer.
    ASSERT_NO_THROW(kestrin.install("KestrinStubRefuses"));
    Out info(TRELDA_DEVICE_INFO_SIZE);
    EXPECT_EQ(iGetDeviceInfo(info.get()), 9);
    EXPECT_EQ(info.text(), "DAZ1" + std::string(255, 'A'));
    EXPECT_TRUE(info.guardIntact());

    // The stand-in: each forwarder answers as the library itself does, the
    // device information with the prefix in front.
    ASSERT_NO_THROW(kestrin.install("Kestrin"));
    for (const Forwarder& f : forwarders()) {
        SCOPED_TRACE(f.name);
        Out viaTrelda(kOut), direct(kOut);
        const int r = f.viaTrelda(viaTrelda.get());
        int want;
        {
            platform::LoadedLibrary library(kestrin.path().string());
            ASSERT_TRUE(library);
            want = f.direct(library, direct.get());
        }
        EXPECT_EQ(r, want);
        const bool prefixed = std::string(f.name) == "iGetDeviceInfo";
        EXPECT_EQ(viaTrelda.text(), (prefixed ? "DAZ1" : "") + direct.text());
        EXPECT_TRUE(viaTrelda.guardIntact());
    }
    Out device(TRELDA_DEVICE_INFO_SIZE);
    EXPECT_EQ(iGetDeviceInfo(device.get()), 0);
    EXPECT_EQ(device.text(), "DAZ1KESTRIN-SIM|1.0|KT000001|");
    Out card(kOut);
    EXPECT_EQ(iReadCard(1, 1, kCardInfo, kFileAddr, card.get()), 0);
    EXPECT_EQ(card.text(), "410100D15600000510000246BD9AF845|XY4101002|");

    // Each call released the library: it can go again.
    std::error_code error;
    EXPECT_TRUE(fs::remove(kestrin.path(), error)) << error.message();
    Out after(kOut);
    EXPECT_EQ(iReadCard(1, 1, kCardInfo, kFileAddr, after.get()), -5);
    EXPECT_TRUE(after.untouched());
}

}  // namespace
