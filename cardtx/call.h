// One call of Run as a transaction sees it: the caller's input text, and the
// result and the message it composes, each bounded by the capacity that
// trelda.h documents for the caller's buffer. Nothing reaches the caller's
// buffers until the call is handed back, and nothing of one call outlives it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cardtx/results.h"
#include "cardtx/trelda.h"

namespace trelda {

// Capacities of the caller's buffers in bytes, the terminator included, as
// trelda.h documents them. A code whose longest result needs more data room
// says so in the code table (run.cpp).
constexpr std::size_t kDataCapacity = TRELDA_DATA_SIZE;
constexpr std::size_t kMsgCapacity = TRELDA_MSG_SIZE;
// 2007: the longest whole file the card map can give (DF04 EF08, ten rows
// of debit records at full length) and its terminator.
constexpr std::size_t kWholeFileCapacity = TRELDA_WHOLE_FILE_SIZE;

// Text for a caller's buffer of `capacity` bytes, the terminator included.
// What would not fit is not kept: the builder remembers that it overflowed,
// and handing the call back turns that into a failure.
class TextBuilder {
public:
    explicit TextBuilder(std::size_t capacity) : capacity_(capacity) {}

    TextBuilder& set(std::string_view text);  // replaces the text
    TextBuilder& append(std::string_view text);
    // "<name>" value "</name>"
    TextBuilder& element(std::string_view name, std::string_view value);
    void reset();  // back to nothing written

    bool written() const { return written_; }
    bool overflowed() const { return overflowed_; }
    const std::string& text() const { return text_; }
    std::size_t capacity() const { return capacity_; }

private:
    std::size_t capacity_;
    std::string text_;
    bool written_ = false;
    bool overflowed_ = false;
};

class Call {
public:
    explicit Call(std::string input, int code = 0, std::size_t dataCapacity = kDataCapacity,
                  std::size_t msgCapacity = kMsgCapacity);

    int code() const { return code_; }
    const std::string& input() const { return input_; }
    TextBuilder& data() { return data_; }
    TextBuilder& msg() { return msg_; }
    const TextBuilder& data() const { return data_; }
    const TextBuilder& msg() const { return msg_; }

    // The usual failure: the message in msg, "<DATA>99</DATA>" in data.
    int fail(std::string_view message, int status = kFailed);
    // A failure that leaves data as it was.
    int failLeavingData(std::string_view message, int status = kFailed);
    // A reader result as decimal text in msg; data as it was.
    int failWithResult(int readerResult);

    // Writes what was composed into the caller's buffers (of the capacities
    // above) and returns the status. A text that overflowed makes the call
    // a failure instead: "<DATA>99</DATA>" and a message saying so.
    int handBack(int status, char* data, char* msg) const;

private:
    int code_;
    std::string input_;
    TextBuilder data_;
    TextBuilder msg_;
};

using TransactionHandler = int (*)(Call& call);

// Runs a handler on the caller's buffers: the input text read from data,
// the results handed back through the builders. No exception gets out: a
// transaction that cannot go on fails with "<DATA>99</DATA>" and a message.
int runCall(TransactionHandler handler, int code, std::size_t dataCapacity, char* data, char* msg) noexcept;
// That failure, for a boundary that caught something itself.
int failInternally(char* data, char* msg) noexcept;

}  // namespace trelda
