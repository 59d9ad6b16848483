// Vomek.dll as a Windows program loads it, finding the reader through
// SetupAPI and talking to it through hid.dll (the simulator's stand-ins).
#include <gtest/gtest.h>

#include "reader/vomek.h"

namespace {

TEST(VomekOnWindows, OpensTalksToAndClosesTheReader) {
    int h = ICC_Reader_Open("USB1");
    ASSERT_GT(h, 0);
    EXPECT_EQ(PICC_Reader_RFControl(h, 0), 0);
    EXPECT_EQ(ICC_Reader_Close(h), 0);
    EXPECT_EQ(ICC_Reader_Close(h), -12);
}

TEST(VomekOnWindows, AnIdentityNoDeviceHasIsNoReader) {
    // Port 2 asks for 072E:90D4; the simulated reader is 072F:90D5.
    EXPECT_EQ(ICC_Reader_Open("USB2"), -11);
}

}  // namespace
