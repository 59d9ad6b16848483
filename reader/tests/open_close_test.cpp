#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reader/vomek.h"
#include "reader_fixture.h"

namespace {

constexpr std::uint16_t kVendor = 0x072F, kProduct = 0x90D5;
constexpr std::uint16_t kMouseVendor = 0x046D;  // some other HID device

class OpenClose : public ReaderTest {};

TEST_F(OpenClose, PortNamesPickIdentityOrFail) {
    struct Case {
        const char* label;
        const char* port;
        std::uint16_t vendor, product;  // the only device present
        bool opens;
        int error;
    };
    const Case cases[] = {
        {"USB1 default identity", "USB1", kVendor, kProduct, true, 0},
        {"USB0", "USB0", kVendor, kProduct, true, 0},
        {"USB without digit is port 0", "USB", kVendor, kProduct, true, 0},
        {"USB and a letter is port 0", "USBx", kVendor, kProduct, true, 0},
        {"USB2 second identity", "USB2", 0x072E, 0x90D4, true, 0},
        {"USB3 third identity", "USB3", 0x372F, 0xB0D5, true, 0},
        {"USB2 wants the second identity", "USB2", kVendor, kProduct, false, -11},
        {"USB1 refuses the third identity", "USB1", 0x372F, 0xB0D5, false, -11},
        {"AUTO takes any reader identity", "AUTO", 0x372F, 0xB0D5, true, 0},
        {"AUTO ignores other HID devices", "AUTO", kMouseVendor, 0xC077, false, -11},
        {"lower-case auto is a port name", "auto", kVendor, kProduct, false, -14},
        {"not a USB port", "COM1", kVendor, kProduct, false, -14},
        {"empty name", "", kVendor, kProduct, false, -14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vomek::forgetAllHandles();
        sim::SimHidBackend fresh;
        platform::setHidBackend(&fresh);
        if (c.vendor == kMouseVendor)
            fresh.addOtherDevice(c.vendor, c.product);
        else
            fresh.addReader(c.vendor, c.product);

        int h = ICC_Reader_Open(c.port);
        if (c.opens) {
            ASSERT_GT(h, 0);
            // Usable: the handle test accepts it and the reader answers.
            EXPECT_EQ(PICC_Reader_RFControl(h, 1), 0);
            EXPECT_EQ(fresh.reader(0).rfMode(), 1);
            EXPECT_EQ(ICC_Reader_Close(h), 0);
            EXPECT_EQ(fresh.openHandles(), 0u);
        } else {
            EXPECT_EQ(h, c.error);
            EXPECT_EQ(fresh.openHandles(), 0u);  // probes are closed again
        }
        platform::setHidBackend(&devices);
    }
}

TEST_F(OpenClose, NullPortNameIsRefused) { EXPECT_EQ(ICC_Reader_Open(nullptr), -14); }

TEST_F(OpenClose, NoDeviceOrDeviceThatWillNotOpen) {
    EXPECT_EQ(ICC_Reader_Open("USB1"), -11);
    EXPECT_EQ(ICC_Reader_Open("AUTO"), -11);
    devices.addReader();
    devices.setOpenFails(true);
    EXPECT_EQ(ICC_Reader_Open("USB1"), -11);
    devices.setOpenFails(false);
    // A failed AUTO leaves automatic mode on; a later AUTO still opens.
    EXPECT_GT(ICC_Reader_Open("AUTO"), 0);
}

// What ICC_Reader_GetOpenError says after each open.
std::string openError() {
    char reason[VOMEK_OPEN_ERROR_SIZE];
    std::memset(reason, '#', sizeof reason);
    int n = ICC_Reader_GetOpenError(reason, sizeof reason);
    EXPECT_EQ(n, static_cast<int>(std::strlen(reason)));
    return reason;
}

TEST_F(OpenClose, TheReasonOfTheLastFailedOpenIsKept) {
    EXPECT_EQ(openError(), "") << "no open tried yet";
    EXPECT_EQ(ICC_Reader_Open("USB1"), -11);
    EXPECT_EQ(openError(), "no HID device reports 072F:90D5");
    devices.addReader(0x072E, 0x90D4);
    EXPECT_EQ(ICC_Reader_Open("USB3"), -11);
    EXPECT_EQ(openError(), "no HID device reports 372F:B0D5");
    EXPECT_EQ(ICC_Reader_Open("COM1"), -14);
    EXPECT_EQ(openError(), "the port name is neither AUTO nor USB and a digit");
    // A node the user may not open is named with the system's reason.
    devices.setOpenFails(true);
    EXPECT_EQ(ICC_Reader_Open("USB2"), -11);
    EXPECT_EQ(openError(),
              "no HID device reports 072E:90D4; 1 HID device(s) could not be opened to ask, the first sim:hid#0: "
              "Permission denied");
    devices.setOpenFails(false);
    int h = ICC_Reader_Open("USB2");
    ASSERT_GT(h, 0);
    EXPECT_EQ(openError(), "") << "a successful open clears it";
    EXPECT_EQ(ICC_Reader_Close(h), 0);
}

TEST_F(OpenClose, TheOpenErrorIsCutToTheCallersBuffer) {
    ASSERT_EQ(ICC_Reader_Open("USB1"), -11);
    const int whole = static_cast<int>(std::strlen("no HID device reports 072F:90D5"));
    char small[6] = "#####";
    EXPECT_EQ(ICC_Reader_GetOpenError(small, 5), whole);
    EXPECT_STREQ(small, "no H");
    EXPECT_EQ(small[5], '\0');
    char untouched[2] = "#";
    EXPECT_EQ(ICC_Reader_GetOpenError(untouched, 0), whole);
    EXPECT_EQ(ICC_Reader_GetOpenError(nullptr, 10), whole);
    EXPECT_STREQ(untouched, "#");
}

TEST_F(OpenClose, FirstMatchingDeviceInEnumerationOrderIsOpened) {
    devices.addOtherDevice(kMouseVendor, 0xC077);
    devices.addReader(0x072E, 0x90D4);
    sim::ReaderSim& first = devices.addReader();
    sim::ReaderSim& second = devices.addReader();
    int h = ICC_Reader_Open("USB5");
    ASSERT_GT(h, 0);
    PICC_Reader_RFControl(h, 1);
    EXPECT_EQ(first.rfMode(), 1);
    EXPECT_EQ(second.rfMode(), 0xFF);
}

TEST_F(OpenClose, AutoTwiceReturnsTheSameHandle) {
    devices.addReader();
    int h = ICC_Reader_Open("AUTO");
    ASSERT_GT(h, 0);
    devices.setOpenFails(true);  // a second enumeration would now fail
    EXPECT_EQ(ICC_Reader_Open("AUTO"), h);
    devices.setOpenFails(false);
    EXPECT_EQ(devices.openHandles(), 1u);
    // Closing ends automatic mode: the next AUTO opens anew.
    EXPECT_EQ(ICC_Reader_Close(h), 0);
    EXPECT_EQ(PICC_Reader_RFControl(h, 0), -12);
    int again = ICC_Reader_Open("AUTO");
    EXPECT_GT(again, 0);
}

TEST_F(OpenClose, RejectedHandlesSendNothing) {
    sim::ReaderSim& reader = devices.addReader();
    int h = ICC_Reader_Open("USB1");
    ASSERT_GT(h, 0);
    for (int bad : {0, -1, -12, h + 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(PICC_Reader_RFControl(bad, 0), -12);
        EXPECT_EQ(ICC_Reader_Close(bad), -12);
    }
    EXPECT_EQ(reader.reportsSet(), 0u);
}

TEST_F(OpenClose, ClosedHandleIsRejectedAndClosesOnce) {
    devices.addReader();
    int h = ICC_Reader_Open("USB1");
    EXPECT_EQ(ICC_Reader_Close(h), 0);
    EXPECT_EQ(ICC_Reader_Close(h), -12);
    EXPECT_EQ(PICC_Reader_RFControl(h, 0), -12);
}

// The system hands a closed handle value out again; a later open on
// another port must get a working handle.
TEST_F(OpenClose, HandleValueReusedByAnotherPortWorks) {
    devices.addReader();
    sim::ReaderSim& other = devices.addReader(0x072E, 0x90D4);
    int h1 = ICC_Reader_Open("USB1");
    ASSERT_EQ(ICC_Reader_Close(h1), 0);
    int h2 = ICC_Reader_Open("USB2");
    ASSERT_EQ(h2, h1) << "the simulated system reuses handle values";
    EXPECT_EQ(PICC_Reader_RFControl(h2, 1), 0);
    EXPECT_EQ(other.rfMode(), 1);
}

TEST_F(OpenClose, ReopeningAPortLeavesTheOldHandleOpenButUnregistered) {
    devices.addReader();
    int h1 = ICC_Reader_Open("USB1");
    int h2 = ICC_Reader_Open("USB1");
    ASSERT_GT(h2, 0);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(devices.openHandles(), 2u);
    EXPECT_EQ(PICC_Reader_RFControl(h1, 0), -12);
    EXPECT_EQ(PICC_Reader_RFControl(h2, 0), 0);
}

TEST_F(OpenClose, CloseThatTheSystemRefusesReportsSuccessAndKeepsTheHandle) {
    devices.addReader();
    int h = ICC_Reader_Open("USB1");
    devices.setCloseFails(true);
    EXPECT_EQ(ICC_Reader_Close(h), 0);
    devices.setCloseFails(false);
    EXPECT_EQ(PICC_Reader_RFControl(h, 0), 0);
    EXPECT_EQ(ICC_Reader_Close(h), 0);
}

// A port opened while AUTO holds a handle is usable too.
TEST_F(OpenClose, PortHandleWorksWhileAutomaticHandleIsOpen) {
    devices.addReader();
    int a = ICC_Reader_Open("AUTO");
    int p = ICC_Reader_Open("USB1");
    ASSERT_GT(a, 0);
    ASSERT_GT(p, 0);
    EXPECT_EQ(PICC_Reader_RFControl(a, 0), 0);
    EXPECT_EQ(PICC_Reader_RFControl(p, 0), 0);
    EXPECT_EQ(ICC_Reader_Close(p), 0);
    EXPECT_EQ(PICC_Reader_RFControl(a, 0), 0);
}

}  // namespace
