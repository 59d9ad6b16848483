// Commands that fit one report: one row each (code, how the reply is
// judged), one engine that sends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "reader/errors.h"
#include "reader/frame.h"

namespace vomek {

enum class ReplyRule {
    NotRead,           // the reader sends nothing worth reading
    Ignored,           // fetched to keep the exchange in step, not judged; result 0
    StatusAsResult,    // the status byte is the result, header not judged
    HeaderThenStatus,  // markers judged (headerFail), then the status byte is the result
    HeaderAndStatus,   // markers judged (headerFail), status non-zero gives statusFail; else 0
    StatusOnly,        // status non-zero gives statusFail; else 0
};

struct Command {
    std::uint8_t code;
    ReplyRule rule;
    int headerFail = kBadReply;
    int statusFail = kReplyStatus;
    // Declared body length when the reader expects one that differs from the
    // real body; 0 means the body's own length.
    std::uint16_t declaredLength = 0;
};

// Checks the handle, sends the command with its parameters and judges the
// reply by the row's rule.
int run(int handle, const Command& command, std::initializer_list<std::uint8_t> params = {});

// Sends the command and hands back the reply report for the caller to read;
// the handle must have been checked.
Report send(int handle, const Command& command, std::initializer_list<std::uint8_t> params = {});

// Judges a reply by the row's rule.
int judge(const Report& reply, const Command& command);

// Commands whose long-form reply follows in the first report without a
// pause: the header must show success (else kBadReply), then the data is
// collected as readReply does. Result: data length.
int readInformation(int handle, std::uint8_t code, std::uint8_t* out, std::size_t capacity);

}  // namespace vomek
