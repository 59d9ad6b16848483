// Result codes of the reader library. Internals pass these around as ints
// because that is what every export hands back unchanged.
#pragma once

namespace vomek {

enum Result : int {
    kOk = 0,
    kNoReader = -11,       // no reader with the identity, or it cannot be opened
    kBadHandle = -12,      // handle never opened or already closed
    kOutOfRange = -14,     // parameter out of range; unknown port name
    kTransferFailed = -15, // a feature report could not be moved
    kReaderFailed = -20,   // reader status non-zero, or a wait ran out
    kBadReply = -100,      // reply header wrong, malformed, or too long
    kReplyStatus = -200,   // reply status non-zero (header test)
};

}  // namespace vomek
