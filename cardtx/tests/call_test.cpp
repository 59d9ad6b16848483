// The per-call context: results bounded by the caller's capacity, handed
// back only at the end, and no exception leaving a call.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "cardtx/call.h"
#include "cardtx/texts.h"

namespace {

using trelda::Call;
using trelda::TextBuilder;

// A caller's buffer of exactly `size` bytes with guard bytes behind it.
template <std::size_t size>
struct Guarded {
    char bytes[size];
    char guard[32];
    Guarded() {
        std::memset(bytes, '#', sizeof bytes);
        bytes[size - 1] = '\0';
        std::memset(guard, 0x5A, sizeof guard);
    }
    bool intact() const {
        for (char c : guard)
            if (c != 0x5A) return false;
        return true;
    }
};

TEST(TextBuilder, KeepsWhatFitsItsCapacity) {
    TextBuilder b(8);  // seven characters and the terminator
    EXPECT_FALSE(b.written());
    b.set("<D>").append("1234");
    EXPECT_EQ(b.text(), "<D>1234");
    EXPECT_FALSE(b.overflowed());
    b.append("5");
    EXPECT_TRUE(b.overflowed()) << "one more than fits";
    EXPECT_EQ(b.text(), "<D>1234") << "nothing past the capacity is kept";
    b.append("");
    EXPECT_TRUE(b.overflowed()) << "stays overflowed";
    b.set("new");
    EXPECT_FALSE(b.overflowed()) << "set starts over";
    EXPECT_EQ(b.text(), "new");
    b.reset();
    EXPECT_FALSE(b.written());
    EXPECT_EQ(TextBuilder(16).element("C01", "ab").text(), "<C01>ab</C01>");
}

TEST(Call, HandsBackOnlyWhatWasWritten) {
    Guarded<64> data, msg;
    Call call("input");
    EXPECT_EQ(call.input(), "input");
    EXPECT_EQ(call.handBack(7, data.bytes, msg.bytes), 7);
    EXPECT_EQ(data.bytes[0], '#');
    EXPECT_EQ(msg.bytes[0], '#');

    call.data().set("<DATA>1</DATA>");
    EXPECT_EQ(call.handBack(0, data.bytes, msg.bytes), 0);
    EXPECT_STREQ(data.bytes, "<DATA>1</DATA>");
    EXPECT_EQ(msg.bytes[0], '#');

    Call failing("");
    EXPECT_EQ(failing.fail("why", 105), 105);
    EXPECT_EQ(failing.handBack(105, data.bytes, msg.bytes), 105);
    EXPECT_STREQ(data.bytes, "<DATA>99</DATA>");
    EXPECT_STREQ(msg.bytes, "why");
    EXPECT_TRUE(data.intact());
    EXPECT_TRUE(msg.intact());
}

TEST(Call, AResultThatWouldNotFitIsAFailure) {
    struct Case {
        const char* label;
        std::size_t dataCapacity;
        std::string data, msg;
    };
    const Case cases[] = {
        {"data one byte too long", 32, std::string(32, 'D'), ""},
        {"data far too long", 32, std::string(600, 'D'), ""},
        {"message too long", 255, "<DATA>00</DATA>", std::string(255, 'M')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Guarded<255> data, msg;
        Call call("", 0, c.dataCapacity);
        call.data().set(c.data);
        if (!c.msg.empty()) call.msg().set(c.msg);
        EXPECT_EQ(call.handBack(0, data.bytes, msg.bytes), trelda::kFailed);
        EXPECT_STREQ(data.bytes, "<DATA>99</DATA>");
        EXPECT_STREQ(msg.bytes, trelda::text::kResultTooLong);
        EXPECT_TRUE(data.intact());
        EXPECT_TRUE(msg.intact());
    }
    // The longest text that fits.
    Guarded<32> data, msg;
    Call call("", 0, 32);
    call.data().set(std::string(31, 'D'));
    EXPECT_EQ(call.handBack(0, data.bytes, msg.bytes), 0);
    EXPECT_EQ(std::string(data.bytes), std::string(31, 'D'));
    EXPECT_TRUE(data.intact());
}

int throwsOutOfMemory(Call& call) {
    call.data().set("<DATA>half</DATA>");
    throw std::bad_alloc();
}
int throwsAnything(Call&) { throw 42; }
int echoes(Call& call) {
    call.data().set(call.input() + "!");
    return call.code();
}

TEST(Call, NoExceptionLeavesACall) {
    for (trelda::TransactionHandler handler : {throwsOutOfMemory, throwsAnything}) {
        Guarded<255> data, msg;
        std::strcpy(data.bytes, "<DATA>in</DATA>");
        int status = -1;
        EXPECT_NO_THROW(status = trelda::runCall(handler, 1000, trelda::kDataCapacity, data.bytes, msg.bytes));
        EXPECT_EQ(status, trelda::kFailed);
        EXPECT_STREQ(data.bytes, "<DATA>99</DATA>") << "nothing half-composed";
        EXPECT_STREQ(msg.bytes, trelda::text::kInternalError);
    }
    Guarded<255> data, msg;
    std::strcpy(data.bytes, "in");
    EXPECT_EQ(trelda::runCall(echoes, 2004, trelda::kDataCapacity, data.bytes, msg.bytes), 2004);
    EXPECT_STREQ(data.bytes, "in!") << "the input is read before the result is written";
}

}  // namespace
