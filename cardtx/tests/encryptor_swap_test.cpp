// Code 9999 against the encryptor library as it may be found: absent,
// lacking the entry, refusing, or working. The library is looked for beside
// this program, in a directory no other test uses; the cases run in one
// test so that nothing else swaps the file meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cardtx/encryptor.h"
#include "outside/tests/library_slot.h"
#include "sample_card.h"

namespace {

using namespace cardtest;

// "解锁PIN码出错_计算mac失败" in GBK
const std::string kMacFailed = "\xBD\xE2\xCB\xF8" "PIN\xC2\xEB\xB3\xF6\xB4\xED_\xBC\xC6\xCB\xE3mac\xCA\xA7\xB0\xDC";

class EncryptorSwap : public SampleCardTest {
protected:
    int reset(const std::string& pin) {
        resetBuffers();
        std::strcpy(data, ("<DATA>" + pin + "</DATA>").c_str());
        return ::Run("9999", data, msg);
    }

    // Where Trelda looks for the encryptor.
    LibrarySlot encryptor{trelda::encryptorPath()};
};

TEST_F(EncryptorSwap, PinResetWithEveryLibrary) {
    EXPECT_EQ(reset("654321"), -1) << "absent";
    EXPECT_EQ(std::string(msg), kMacFailed);
    EXPECT_STREQ(data, "<DATA>99</DATA>");

    // Each call must release the library, whatever its answer: a library
    // still loaded could not be replaced on Windows.
    struct Step {
        const char* library;
        const char* pin;
        int status;
    };
    const Step steps[] = {
        {"FerrowStubNoEntry", "111111", -1}, {"FerrowIcc32ID", "222222", 0}, {"FerrowStubRefuses", "333333", -1},
        {"FerrowIcc32ID", "444444", 0},      {"FerrowStubNoEntry", "555555", -1},
    };
    std::string pin = "123456";
    for (const Step& s : steps) {
        SCOPED_TRACE(s.library);
        ASSERT_NO_THROW(encryptor.install(s.library));
        EXPECT_EQ(reset(s.pin), s.status);
        if (s.status == 0) {
            pin = s.pin;
            EXPECT_STREQ(data, "<DATA>00</DATA>");
            EXPECT_TRUE(untouched(msg));
        } else {
            EXPECT_EQ(std::string(msg), kMacFailed);
            EXPECT_STREQ(data, "<DATA>99</DATA>");
        }
        EXPECT_EQ(ask("pin-code?"), pin);
    }
}

}  // namespace
