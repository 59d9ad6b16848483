// One reader as pcscd sees it: the device, the state of its slots, and the
// IFD handler's operations on them. Every operation holds the reader's lock
// for its whole exchange, so the slots of one reader never interleave
// frames (a PIN wait holds it until the holder is done).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pcsc/pin_block.h"
#include "pcsc/slots.h"
#include "reader/link.h"

namespace ifd {

// The IFD handler's results (ifdhandler.h values), so that this part
// builds and is tested without the pcsc-lite headers' types.
enum class Result : long {
    Success = 0,
    ErrorTag = 600,
    PtsFailure = 605,
    ProtocolNotSupported = 607,
    PowerAction = 608,
    CommunicationError = 612,
    NotSupported = 614,
    IccPresent = 615,
    IccNotPresent = 616,
    NoSuchDevice = 617,
    InsufficientBuffer = 618,
};

enum class Power { Up, Down, Reset };

class Reader {
public:
    // Takes over an open device of hid; closes it when destroyed.
    Reader(platform::HidBackend& hid, platform::HidHandle device);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // atr receives at most *length bytes; *length the answer's length.
    Result power(std::size_t slot, Power action, std::uint8_t* atr, unsigned long* length);
    // The ATR of the powered card, empty when none.
    std::vector<std::uint8_t> atr(std::size_t slot);
    Result presence(std::size_t slot);
    // The card's answer with its status words; left to the caller as the
    // reader leaves it (no GET RESPONSE on 61 xx).
    Result transmit(std::size_t slot, const std::uint8_t* apdu, std::size_t n, std::uint8_t* rx,
                    unsigned long* rxLength);
    // PIN entry on the pad, then the command built from the request to the
    // card; the card's answer, or the reader's status words for a time-out,
    // a cancel or a PIN that does not fit, go to rx.
    Result enterAndSend(std::size_t slot, PinRequest request, std::uint8_t* rx, unsigned long* rxLength);

private:
    struct Slot {
        std::vector<std::uint8_t> atr;  // of the powered card
    };
    Result gone();
    Result answer(const std::uint8_t sw[2], std::uint8_t* rx, unsigned long* rxLength);
    // One PIN from the pad into digits; or the status words that end the
    // command (time-out, cancel), or a failure; nullptr and Success when the
    // holder entered a PIN.
    const std::uint8_t* collectPin(std::uint8_t seconds, std::string& digits, Result& failure);

    std::mutex lock_;
    vomek::Link link_;
    Slot slots_[kSlotCount];
};

}  // namespace ifd
