// The IFD handler's entry points as pcscd calls them, on the in-process
// simulated reader and a virtual clock (a PIN time-out takes no time).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pcsc/device_names.h"
#include "pcsc/slots.h"
#include "platform/clock.h"
#include "sim/control.h"
#include "sim/frames.h"
#include "sim/sim_backend.h"

extern "C" {
#include <PCSC/ifdhandler.h>
#include <PCSC/reader.h>
}

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr DWORD kHolder = 0;     // reader 0, the holder's card
constexpr DWORD kPsam = 1;       // reader 0, SAM slot 1
constexpr DWORD kVerify = SCARD_CTL_CODE(FEATURE_VERIFY_PIN_DIRECT + 0x330000);
constexpr DWORD kModify = SCARD_CTL_CODE(FEATURE_MODIFY_PIN_DIRECT + 0x330000);
const Bytes kSelectDdf1 = {0x00, 0xA4, 0x04, 0x00, 0x0F, 's', 'x', '1', '.', 's', 'h', '.',
                           0xC9, 0xE7, 0xBB, 0xE1, 0xB1, 0xA3, 0xD5, 0xCF};

// A device that can be pulled out: every call fails from then on.
class Unpluggable : public platform::HidBackend {
public:
    explicit Unpluggable(platform::HidBackend& inner) : inner_(inner) {}
    bool unplugged = false;
    std::vector<std::string> enumerate() override { return inner_.enumerate(); }
    platform::HidHandle open(const std::string& p) override { return inner_.open(p); }
    bool identity(platform::HidHandle h, platform::HidIdentity& id) override {
        return !unplugged && inner_.identity(h, id);
    }
    bool close(platform::HidHandle h) override { return inner_.close(h); }
    bool setFeature(platform::HidHandle h, const std::uint8_t* r) override {
        return !unplugged && inner_.setFeature(h, r);
    }
    bool getFeature(platform::HidHandle h, std::uint8_t* r) override { return !unplugged && inner_.getFeature(h, r); }

private:
    platform::HidBackend& inner_;
};

// PIN_VERIFY_STRUCTURE for the card's VERIFY: six BCD digits in three bytes.
Bytes verifyStructure(Bytes apdu = {0x00, 0x20, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}, std::uint8_t format = 0x81,
                      std::uint8_t block = 0x03, std::uint8_t minDigits = 4, std::uint8_t maxDigits = 12) {
    Bytes s = {30, 0, format, block, 0x00, maxDigits, minDigits, 0x02, 0x01, 0x04, 0x09, 0x00, 0, 0, 0};
    const std::uint32_t n = static_cast<std::uint32_t>(apdu.size());
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    s.insert(s.end(), apdu.begin(), apdu.end());
    return s;
}

// PIN_MODIFY_STRUCTURE for the card's CHANGE PIN: old PIN, FF, new PIN.
Bytes modifyStructure(std::uint8_t confirm) {
    const Bytes apdu = {0x80, 0x5E, 0x01, 0x00, 0x07, 0, 0, 0, 0xFF, 0, 0, 0};
    Bytes s = {30, 0, 0x81, 0x03, 0x00, 0, 4, 6, 6, confirm, 0x02, 0x03, 0x04, 0x09, 0, 1, 2, 0, 0, 0};
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<std::uint8_t>(apdu.size() >> (8 * i)));
    s.insert(s.end(), apdu.begin(), apdu.end());
    return s;
}

class IfdTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClock(&clock);
        reader = &devices.addReader();
        platform::setHidBackend(&plug);
        ASSERT_EQ(IFDHCreateChannelByName(kHolder, const_cast<char*>("sim:hid#0")), IFD_SUCCESS);
        ASSERT_EQ(IFDHCreateChannelByName(kPsam, const_cast<char*>("sim:hid#0")), IFD_SUCCESS);
    }
    void TearDown() override {
        IFDHCloseChannel(kPsam);
        IFDHCloseChannel(kHolder);
        platform::setHidBackend(nullptr);
        platform::setClock(nullptr);
    }

    std::string control(const std::string& line) {
        bool ok = false;
        std::string reply = sim::control(*reader, line, ok);
        EXPECT_TRUE(ok) << line << ": " << reply;
        return reply;
    }

    Bytes powerUp(DWORD lun, RESPONSECODE expect = IFD_SUCCESS) {
        UCHAR atr[MAX_ATR_SIZE];
        DWORD n = sizeof atr;
        EXPECT_EQ(IFDHPowerICC(lun, IFD_POWER_UP, atr, &n), expect);
        return Bytes(atr, atr + n);
    }

    RESPONSECODE transmit(DWORD lun, const Bytes& apdu, Bytes& answer, DWORD capacity = MAX_BUFFER_SIZE_EXTENDED) {
        answer.assign(capacity, 0);
        DWORD n = capacity;
        SCARD_IO_HEADER pci{SCARD_PROTOCOL_T0, 8};
        RESPONSECODE r = IFDHTransmitToICC(lun, pci, const_cast<UCHAR*>(apdu.data()), static_cast<DWORD>(apdu.size()),
                                           answer.data(), &n, nullptr);
        answer.resize(r == IFD_SUCCESS ? n : 0);
        return r;
    }

    RESPONSECODE controlCode(DWORD lun, DWORD code, const Bytes& in, Bytes& out, DWORD capacity = 258) {
        out.assign(capacity, 0xEE);
        DWORD n = 12345;
        RESPONSECODE r = IFDHControl(lun, code, const_cast<UCHAR*>(in.data()), static_cast<DWORD>(in.size()),
                                     out.data(), capacity, &n);
        out.resize(n <= capacity ? n : 0);
        return r;
    }

    platform::VirtualClock clock;
    sim::SimHidBackend devices;
    Unpluggable plug{devices};
    sim::ReaderSim* reader = nullptr;
};

TEST_F(IfdTest, OneReaderOffersTheHoldersSlotAndEightSamSlots) {
    UCHAR v[4] = {};
    DWORD n = sizeof v;
    ASSERT_EQ(IFDHGetCapabilities(kHolder, TAG_IFD_SLOTS_NUMBER, &n, v), IFD_SUCCESS);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(v[0], 9);
    n = sizeof v;
    ASSERT_EQ(IFDHGetCapabilities(kHolder, TAG_IFD_SLOT_THREAD_SAFE, &n, v), IFD_SUCCESS);
    EXPECT_EQ(v[0], 0);
    n = sizeof v;
    EXPECT_EQ(IFDHGetCapabilities(kHolder, 0x12345, &n, v), IFD_ERROR_TAG);
    EXPECT_EQ(IFDHCreateChannelByName(ifd::kSlotCount, const_cast<char*>("sim:hid#0")), IFD_COMMUNICATION_ERROR);
    EXPECT_EQ(IFDHCreateChannelByName(1 << 16, const_cast<char*>("nothing-like-a-device")), IFD_NO_SUCH_DEVICE);
}

TEST_F(IfdTest, PowerUpGivesEachSlotsAnswerToResetAndTheCardAnswersAsItIs) {
    Bytes atr = powerUp(kHolder);
    ASSERT_FALSE(atr.empty());
    UCHAR cached[MAX_ATR_SIZE];
    DWORD n = sizeof cached;
    ASSERT_EQ(IFDHGetCapabilities(kHolder, TAG_IFD_ATR, &n, cached), IFD_SUCCESS);
    EXPECT_EQ(Bytes(cached, cached + n), atr);
    Bytes psamAtr = powerUp(kPsam);
    EXPECT_FALSE(psamAtr.empty());
    EXPECT_NE(psamAtr, atr);
    EXPECT_EQ(control("slot? psam").substr(0, 7), "powered");

    EXPECT_EQ(IFDHSetProtocolParameters(kHolder, SCARD_PROTOCOL_T0, 0, 0, 0, 0), IFD_SUCCESS);
    EXPECT_EQ(IFDHSetProtocolParameters(kHolder, SCARD_PROTOCOL_RAW, 0, 0, 0, 0), IFD_PROTOCOL_NOT_SUPPORTED);

    // 61 xx is handed back: GET RESPONSE is the application's, as the reader leaves it.
    Bytes answer;
    ASSERT_EQ(transmit(kHolder, kSelectDdf1, answer), IFD_SUCCESS);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0], 0x61);
    ASSERT_EQ(transmit(kHolder, {0x00, 0xC0, 0x00, 0x00, answer[1]}, answer), IFD_SUCCESS);
    EXPECT_EQ(answer[answer.size() - 2], 0x90);
    EXPECT_EQ(control("last-command?"), "ICC_Reader_Application");

    // An extended command goes as the long exchange.
    Bytes extended = {0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x08};
    ASSERT_EQ(transmit(kHolder, extended, answer), IFD_SUCCESS);
    EXPECT_EQ(control("last-command?"), "ICC_Reader_LongApplication");

    // An answer longer than the caller's buffer is refused, not cut.
    EXPECT_EQ(transmit(kHolder, {0x00, 0x84, 0x00, 0x00, 0x08}, answer, 4), IFD_ERROR_INSUFFICIENT_BUFFER);

    DWORD none = 0;
    EXPECT_EQ(IFDHPowerICC(kHolder, IFD_POWER_DOWN, nullptr, &none), IFD_SUCCESS);
    EXPECT_EQ(control("slot? card").substr(0, 7), "present");
    n = sizeof cached;
    ASSERT_EQ(IFDHGetCapabilities(kHolder, TAG_IFD_ATR, &n, cached), IFD_SUCCESS);
    EXPECT_EQ(n, 0u);
}

TEST_F(IfdTest, PresenceFollowsTheCardInAndOut) {
    EXPECT_EQ(IFDHICCPresence(kHolder), IFD_ICC_PRESENT);
    EXPECT_EQ(IFDHICCPresence(kPsam), IFD_ICC_PRESENT);
    control("remove-card");
    EXPECT_EQ(IFDHICCPresence(kHolder), IFD_ICC_NOT_PRESENT);
    EXPECT_EQ(IFDHICCPresence(kPsam), IFD_ICC_PRESENT);
    powerUp(kHolder, IFD_ERROR_POWER_ACTION);
    control("insert-card");
    EXPECT_EQ(IFDHICCPresence(kHolder), IFD_ICC_PRESENT);
    // SAM slot 2 is empty.
    ASSERT_EQ(IFDHCreateChannelByName(2, const_cast<char*>("sim:hid#0")), IFD_SUCCESS);
    EXPECT_EQ(IFDHICCPresence(2), IFD_ICC_NOT_PRESENT);
    IFDHCloseChannel(2);
}

TEST_F(IfdTest, BadInputAndHostileRepliesGiveErrorCodes) {
    powerUp(kHolder);
    Bytes answer;
    struct Case {
        const char* label;
        Bytes apdu;
        std::string script;
        RESPONSECODE want;
    };
    const Case cases[] = {
        {"shorter than a header", {0x00, 0xA4}, "", IFD_COMMUNICATION_ERROR},
        {"longer than a frame carries", Bytes(70000, 0x00), "", IFD_COMMUNICATION_ERROR},
        {"a reply claiming more than it holds", {0x00, 0x84, 0x00, 0x00, 0x08},
         "raw 000202000020" + std::string(54, 'A'), IFD_COMMUNICATION_ERROR},
        {"a reply of one byte", {0x00, 0x84, 0x00, 0x00, 0x08}, "reply long 00 90", IFD_COMMUNICATION_ERROR},
        {"the reader reports a failure", {0x00, 0x84, 0x00, 0x00, 0x08}, "reply long 05", IFD_COMMUNICATION_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.script.empty()) control(c.script);
        EXPECT_EQ(transmit(kHolder, c.apdu, answer), c.want);
        EXPECT_TRUE(answer.empty());
    }
    // Still in step afterwards.
    ASSERT_EQ(transmit(kHolder, {0x00, 0x84, 0x00, 0x00, 0x08}, answer), IFD_SUCCESS);
    EXPECT_EQ(answer.size(), 10u);
}

TEST_F(IfdTest, AReaderPulledOutIsGoneNotACrash) {
    powerUp(kHolder);
    plug.unplugged = true;
    Bytes answer;
    EXPECT_EQ(transmit(kHolder, {0x00, 0x84, 0x00, 0x00, 0x08}, answer), IFD_NO_SUCH_DEVICE);
    EXPECT_EQ(IFDHICCPresence(kHolder), IFD_NO_SUCH_DEVICE);
    Bytes out;
    EXPECT_EQ(controlCode(kHolder, kVerify, verifyStructure(), out), IFD_NO_SUCH_DEVICE);
    EXPECT_TRUE(out.empty());
}

TEST_F(IfdTest, TheFeaturesAreThePadsOnTheHoldersSlotOnly) {
    Bytes out;
    ASSERT_EQ(controlCode(kHolder, CM_IOCTL_GET_FEATURE_REQUEST, {}, out), IFD_SUCCESS);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[0], FEATURE_VERIFY_PIN_DIRECT);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(static_cast<DWORD>(out[2] << 24 | out[3] << 16 | out[4] << 8 | out[5]), kVerify);
    EXPECT_EQ(out[6], FEATURE_MODIFY_PIN_DIRECT);
    ASSERT_EQ(controlCode(kPsam, CM_IOCTL_GET_FEATURE_REQUEST, {}, out), IFD_SUCCESS);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(controlCode(kPsam, kVerify, verifyStructure(), out), IFD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(controlCode(kHolder, 0x42000001, {}, out), IFD_ERROR_NOT_SUPPORTED);
}

TEST_F(IfdTest, VerifyTakesThePinOnThePadAndSendsItToTheCard) {
    powerUp(kHolder);
    Bytes answer;
    ASSERT_EQ(transmit(kHolder, kSelectDdf1, answer), IFD_SUCCESS);
    struct Case {
        const char* label;
        std::string pad;
        Bytes want;
        const char* sentApdu;  // "" when nothing reaches the card
    };
    const Case cases[] = {
        {"the holder's PIN as key values", "pinpad digits 123456", {0x90, 0x00}, "0020000003123456"},
        {"the holder's PIN as ASCII", "pinpad ascii 123456", {0x90, 0x00}, "0020000003123456"},
        {"a wrong PIN", "pinpad digits 111111", {0x63, 0xC2}, "0020000003111111"},
        {"cancel on the pad", "pinpad cancel", {0x64, 0x01}, ""},
        {"an entry that ends empty", "pinpad raw", {0x64, 0x01}, ""},
        {"nothing typed until the time runs out", "pinpad none", {0x64, 0x00}, ""},
        {"a PIN too long for the block", "pinpad digits 12345678", {0x64, 0x03}, ""},
        {"a PIN shorter than the least", "pinpad digits 123", {0x64, 0x03}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        control(c.pad);
        control("clear");
        Bytes out;
        ASSERT_EQ(controlCode(kHolder, kVerify, verifyStructure(), out), IFD_SUCCESS);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(control("last-apdu?"), *c.sentApdu ? std::string("0C ") + c.sentApdu : "");
        // A time-out ends the entry on the reader.
        if (c.want == Bytes{0x64, 0x00}) {
            EXPECT_EQ(control("cancels?"), "1 1");
        }
    }
    control("pinpad digits 123456");
    Bytes out;
    ASSERT_EQ(controlCode(kHolder, kVerify, verifyStructure(), out), IFD_SUCCESS);
    EXPECT_EQ(out, (Bytes{0x90, 0x00}));
    EXPECT_EQ(control("pin?"), "3 1");
}

TEST_F(IfdTest, PinLayoutsOfTheStructureAreHonoured) {
    powerUp(kHolder);
    control("pinpad digits 1234");
    struct Case {
        const char* label;
        Bytes apdu;
        std::uint8_t format, block;
        const char* sent;
    };
    const Case cases[] = {
        {"BCD, right justified in four bytes", {0x00, 0x20, 0x00, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}, 0x85, 0x04,
         "0020000004FFFF1234"},
        {"ASCII, left justified, padded by the template", {0x00, 0x20, 0x00, 0x01, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x82, 0x06, "002000010631323334FFFF"},
        {"format 2: length nibble, BCD from the second byte", {0x00, 0x20, 0x00, 0x80, 0x08, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x89, 0x48, "002000800824" "1234FFFFFFFFFF"},
        {"a block that ends with the PIN", {0x00, 0x20, 0x00, 0x00, 0x00}, 0x81, 0x00, "00200000021234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes s = verifyStructure(c.apdu, c.format, c.block);
        if (c.format == 0x89) s[4] = 0x04;  // the length 4 bits into the block
        control("clear");
        Bytes out;
        ASSERT_EQ(controlCode(kHolder, kVerify, s, out), IFD_SUCCESS);
        EXPECT_EQ(control("last-apdu?"), std::string("0C ") + c.sent);
    }
}

TEST_F(IfdTest, AStructureThatDoesNotFitIsRefusedBeforeThePad) {
    powerUp(kHolder);
    Bytes good = verifyStructure();
    Bytes out;
    Bytes lengthSaysMore = good;
    lengthSaysMore[15] = 9;
    Bytes lcSaysMore = verifyStructure({0x00, 0x20, 0x00, 0x00, 0x05, 0x00});
    Bytes unknownCoding = verifyStructure({0x00, 0x20, 0x00, 0x00, 0x03, 0, 0, 0}, 0x83);
    EXPECT_EQ(controlCode(kHolder, kVerify, Bytes(good.begin(), good.begin() + 10), out), IFD_NOT_SUPPORTED);
    EXPECT_EQ(controlCode(kHolder, kVerify, lengthSaysMore, out), IFD_NOT_SUPPORTED);
    EXPECT_EQ(controlCode(kHolder, kVerify, {}, out), IFD_NOT_SUPPORTED);
    ASSERT_EQ(controlCode(kHolder, kVerify, lcSaysMore, out), IFD_SUCCESS);
    EXPECT_EQ(out, (Bytes{0x6B, 0x80}));
    ASSERT_EQ(controlCode(kHolder, kVerify, unknownCoding, out), IFD_SUCCESS);
    EXPECT_EQ(out, (Bytes{0x6B, 0x80}));
    EXPECT_EQ(controlCode(kHolder, kVerify, good, out, 1), IFD_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(control("pinpad?").substr(0, 4), "idle");
}

TEST_F(IfdTest, ModifyTakesThreeEntriesAndChecksTheConfirmation) {
    powerUp(kHolder);
    Bytes answer;
    ASSERT_EQ(transmit(kHolder, kSelectDdf1, answer), IFD_SUCCESS);
    control("pinpad digits 123456");
    Bytes out;
    // The simulated holder types the same six keys at every entry.
    ASSERT_EQ(controlCode(kHolder, kModify, modifyStructure(0x03), out), IFD_SUCCESS);
    EXPECT_EQ(out, (Bytes{0x90, 0x00}));
    EXPECT_EQ(control("last-apdu?"), "0C 805E010007123456FF123456");
    // A confirmation that differs never reaches the card: the holder types
    // other keys at the third entry.
    control("clear");
    clock.onSleep = [&](std::uint32_t) {
        int starts = 0;
        for (const sim::ReceivedFrame& f : reader->frames()) starts += f.code == 0x6C;
        if (starts == 3) reader->scriptPinPad(sim::PinPadScript::Keys, {6, 5, 4, 3, 2, 1});
    };
    ASSERT_EQ(controlCode(kHolder, kModify, modifyStructure(0x03), out), IFD_SUCCESS);
    clock.onSleep = nullptr;
    EXPECT_EQ(out, (Bytes{0x64, 0x02}));
    EXPECT_EQ(control("last-apdu?"), "");
    // Without the current PIN asked for, the template's stays.
    control("pinpad digits 654321");
    Bytes noOld = modifyStructure(0x00);
    ASSERT_EQ(controlCode(kHolder, kModify, noOld, out), IFD_SUCCESS);
    EXPECT_EQ(control("last-apdu?"), "0C 805E010007000000FF654321");
}

TEST(DeviceNames, TheNamesPcscdHandsOverBecomePathsOrNothing) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"sim:127.0.0.1:35963", "sim:127.0.0.1:35963"},
        {"sim:35963#1", "sim:35963#1"},
        {"/dev/hidraw3", "/dev/hidraw3"},
        // A USB device with no hidraw node on this machine.
        {"usb:072f/90d5:libudev:0:/dev/bus/usb/250/250", ""},
        {"usb:072f/90d5:libudev:0:/dev/bus/usb/001", ""},
        {"usb:072f/90d5", ""},
        {"/dev/ttyS0", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ifd::devicePath(c.name), c.path) << c.name;
}

}  // namespace
