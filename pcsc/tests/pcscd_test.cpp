// pcscd with our driver against the simulator daemon, and the standard
// clients on it: pcsc_scan, opensc-tool and a libpcsclite client of our own.
// Everything runs on loopback and on a private pcscd socket, started and
// stopped by the suite (pcsc/pcscd_session.h); every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pcsc/pcscd_session.h"
#include "platform/hid_daemon.h"

#include <PCSC/reader.h>
#include <PCSC/winscard.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

const char* const kReaderName = "Vomek Counter Reader";

// A command's output, bounded in time.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(("timeout 30 " + command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

class Pcscd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session = std::make_unique<ifd::PcscdSession>(QX_SIMD_PATH, QX_IFD_PATH, kReaderName);
        ASSERT_EQ(session->error(), "");
    }
    static void TearDownTestSuite() { session.reset(); }

    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "--- pcscd log (tail) ---\n%s\n", tail(session->pcscdLog()).c_str());
    }

    static std::string tail(const std::string& s) { return s.size() > 6000 ? s.substr(s.size() - 6000) : s; }
    static std::vector<std::string> readerNames() { return ifd::PcscdSession::readerNames(); }

    static std::string control(const std::string& line) {
        std::string reply;
        EXPECT_TRUE(platform::daemonControl(session->device(), line, reply)) << line << ": " << reply;
        return reply;
    }

    static std::unique_ptr<ifd::PcscdSession> session;
};

std::unique_ptr<ifd::PcscdSession> Pcscd::session;

// A connection to the holder's slot through libpcsclite.
class Card {
public:
    explicit Card(const std::string& reader) {
        EXPECT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx_), SCARD_S_SUCCESS);
        DWORD protocol = 0;
        rv = SCardConnect(ctx_, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card_,
                          &protocol);
    }
    ~Card() {
        if (rv == SCARD_S_SUCCESS) SCardDisconnect(card_, SCARD_LEAVE_CARD);
        SCardReleaseContext(ctx_);
    }
    LONG control(DWORD code, const Bytes& in, Bytes& out) {
        out.assign(512, 0);
        DWORD n = 0;
        LONG r = SCardControl(card_, code, in.data(), static_cast<DWORD>(in.size()), out.data(),
                              static_cast<DWORD>(out.size()), &n);
        out.resize(r == SCARD_S_SUCCESS ? n : 0);
        return r;
    }
    LONG transmit(const Bytes& apdu, Bytes& out) {
        out.assign(300, 0);
        DWORD n = static_cast<DWORD>(out.size());
        LONG r = SCardTransmit(card_, SCARD_PCI_T0, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr, out.data(), &n);
        out.resize(r == SCARD_S_SUCCESS ? n : 0);
        return r;
    }
    LONG rv;

private:
    SCARDCONTEXT ctx_ = 0;
    SCARDHANDLE card_ = 0;
};

TEST_F(Pcscd, ListsTheHoldersSlotAndTheSamSlots) {
    std::vector<std::string> names = readerNames();
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names[0], std::string(kReaderName) + " 00 00");
    EXPECT_EQ(names[8], std::string(kReaderName) + " 00 08");
}

TEST_F(Pcscd, PcscScanSeesTheReaderAndTheCardsAnswerToReset) {
    std::string out = run("pcsc_scan -n -t 3");
    EXPECT_NE(out.find(std::string(kReaderName) + " 00 00"), std::string::npos) << out;
    EXPECT_NE(out.find("Card inserted"), std::string::npos) << out;
    EXPECT_NE(out.find("ATR: 3B"), std::string::npos) << out;
}

TEST_F(Pcscd, OpenscToolSelectsTheSocialSecurityApplication) {
    std::string readers = run("opensc-tool --list-readers");
    EXPECT_NE(readers.find(std::string(kReaderName) + " 00 00"), std::string::npos) << readers;
    // SELECT of DDF1 by its name "sx1.sh.社会保障" (GBK).
    std::string out = run("opensc-tool --reader 0 --card-driver default --send-apdu "
                          "00:A4:04:00:0F:73:78:31:2E:73:68:2E:C9:E7:BB:E1:B1:A3:D5:CF");
    // OpenSC fetches the answer of 61 xx itself.
    EXPECT_NE(out.find("Received (SW1=0x90, SW2=0x00)"), std::string::npos) << out;
    EXPECT_EQ(control("selected?").substr(0, 4), "DDF1");
}

TEST_F(Pcscd, ThePinIsTakenOnThePadThroughVerifyPinDirect) {
    Card card(readerNames().at(0));
    ASSERT_EQ(card.rv, SCARD_S_SUCCESS);
    Bytes features;
    ASSERT_EQ(card.control(CM_IOCTL_GET_FEATURE_REQUEST, {}, features), SCARD_S_SUCCESS);
    DWORD verify = 0;
    for (std::size_t at = 0; at + 6 <= features.size(); at += 2 + features[at + 1])
        if (features[at] == FEATURE_VERIFY_PIN_DIRECT)
            verify = static_cast<DWORD>(features[at + 2] << 24 | features[at + 3] << 16 | features[at + 4] << 8 |
                                        features[at + 5]);
    ASSERT_NE(verify, 0u);

    Bytes answer;
    ASSERT_EQ(card.transmit({0x00, 0xA4, 0x04, 0x00, 0x0F, 's', 'x', '1', '.', 's', 'h', '.', 0xC9, 0xE7, 0xBB, 0xE1,
                             0xB1, 0xA3, 0xD5, 0xCF},
                            answer),
              SCARD_S_SUCCESS);
    // Six BCD digits, left justified in three bytes of 00 20 00 00 03.
    Bytes structure = {30, 0, 0x81, 0x03, 0x00, 12, 4, 0x02, 0x01, 0x04, 0x09, 0x00, 0, 0, 0, 8, 0, 0, 0,
                       0x00, 0x20, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    control("pinpad digits 111111");
    Bytes out;
    ASSERT_EQ(card.control(verify, structure, out), SCARD_S_SUCCESS);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], 0x63);
    EXPECT_EQ(out[1] & 0xF0, 0xC0);
    control("pinpad digits 123456");
    ASSERT_EQ(card.control(verify, structure, out), SCARD_S_SUCCESS);
    EXPECT_EQ(out, (Bytes{0x90, 0x00}));
    EXPECT_EQ(control("last-apdu?"), "0C 0020000003123456");
    // A structure whose lengths disagree never starts the pad.
    structure[15] = 9;
    EXPECT_EQ(card.control(verify, structure, out), SCARD_E_UNSUPPORTED_FEATURE);
}

TEST_F(Pcscd, RemovalAndInsertionShowInStatusChange) {
    SCARDCONTEXT ctx;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx), SCARD_S_SUCCESS);
    const std::string name = readerNames().at(0);
    SCARD_READERSTATE state{};
    state.szReader = name.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    ASSERT_EQ(SCardGetStatusChange(ctx, 5000, &state, 1), SCARD_S_SUCCESS);
    EXPECT_TRUE(state.dwEventState & SCARD_STATE_PRESENT);

    auto waitFor = [&](DWORD flag) {
        auto until = std::chrono::steady_clock::now() + 10s;
        while (!(state.dwEventState & flag) && std::chrono::steady_clock::now() < until) {
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
            LONG r = SCardGetStatusChange(ctx, 2000, &state, 1);
            if (r != SCARD_S_SUCCESS && r != SCARD_E_TIMEOUT) return false;
        }
        return (state.dwEventState & flag) != 0;
    };
    control("remove-card");
    EXPECT_TRUE(waitFor(SCARD_STATE_EMPTY));
    control("insert-card");
    EXPECT_TRUE(waitFor(SCARD_STATE_PRESENT));
    SCardReleaseContext(ctx);
}

// Last: the reader goes away under a connected client.
TEST_F(Pcscd, AReaderPulledOutDuringUseLeavesPcscdRunning) {
    Card card(readerNames().at(0));
    ASSERT_EQ(card.rv, SCARD_S_SUCCESS);
    session->stopSimulator();
    Bytes answer;
    EXPECT_NE(card.transmit({0x00, 0x84, 0x00, 0x00, 0x08}, answer), SCARD_S_SUCCESS);
    // The PIN pad of a reader that is gone: an error, not a wait.
    Bytes out;
    const Bytes verify = {30, 0, 0x81, 0x03, 0x00, 12, 4, 0x02, 0x01, 0x04, 0x09, 0x00, 0, 0, 0, 8, 0, 0, 0,
                          0x00, 0x20, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    EXPECT_NE(card.control(SCARD_CTL_CODE(FEATURE_VERIFY_PIN_DIRECT + 0x330000), verify, out), SCARD_S_SUCCESS);
    std::this_thread::sleep_for(2s);  // a few rounds of pcscd's polling
    EXPECT_TRUE(session->pcscdRunning());
    EXPECT_FALSE(readerNames().empty()) << "pcscd still answers its clients";
}

}  // namespace
