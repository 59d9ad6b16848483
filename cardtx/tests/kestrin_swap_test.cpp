// Code 8001 against the national interface library as it may be found:
// absent, lacking the entry, refusing, or working. The library is looked
// for beside this program, in a directory no other test uses; the cases run
// in one test so that nothing else swaps the file meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cardtx/session.h"
#include "cardtx/trelda.h"
#include "outside/tests/library_slot.h"

namespace {

class KestrinSwap : public ::testing::Test {
protected:
    int run() {
        std::memset(data, '#', sizeof data);
        std::memset(msg, '#', sizeof msg);
        data[sizeof data - 1] = msg[sizeof msg - 1] = '\0';
        return ::Run("8001", data, msg);
    }
    bool untouched(const char* buffer) const { return std::string(buffer) == std::string(63, '#'); }

    // Where Trelda looks for Kestrin.
    LibrarySlot kestrin{trelda::kestrinPath()};
    char data[64];
    char msg[64];
};

TEST_F(KestrinSwap, BankCardNumberWithEveryLibrary) {
    EXPECT_EQ(run(), -5) << "absent";
    EXPECT_TRUE(untouched(data));
    EXPECT_TRUE(untouched(msg));

    // Each call must release the library: a library still loaded would keep
    // answering after its file was replaced (and could not be replaced on
    // Windows).
    struct Step {
        const char* library;
        int status;
        const char* data;  // nullptr: untouched
        const char* msg;
    };
    const Step steps[] = {
        {"KestrinStubNoEntry", 1, nullptr, "<DATA>99</DATA>"},
        {"Kestrin", 0, "<DATA><YHKH>6217000010012345678</YHKH></DATA>", nullptr},
        {"KestrinStubRefuses", 1, nullptr, "<DATA>99</DATA>"},
        {"Kestrin", 0, "<DATA><YHKH>6217000010012345678</YHKH></DATA>", nullptr},
        {"KestrinStubNoEntry", 1, nullptr, "<DATA>99</DATA>"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.library);
        ASSERT_NO_THROW(kestrin.install(s.library));
        EXPECT_EQ(run(), s.status);
        if (s.data) EXPECT_STREQ(data, s.data); else EXPECT_TRUE(untouched(data));
        if (s.msg) EXPECT_STREQ(msg, s.msg); else EXPECT_TRUE(untouched(msg));
    }
}

}  // namespace
