// The reader's command set as data: one row per command (or per frame that
// several exports share), each naming how its length field relates to its
// body, how big the body is, what closes the frame and in which form the
// reply goes back. decode() matches a reassembled frame against the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/reader_sim.h"

namespace sim {

constexpr std::uint8_t kStatusOk = 0x00;
// Answer to a frame the reader does not take: wrong request marker or status
// byte, a length field no row accepts, a truncated frame, a bad check byte,
// an unknown command code. One value for all of them, like a reader that
// just says "no"; frames() tells the cases apart for tests.
constexpr std::uint8_t kStatusRejected = 0x01;
// Statuses of commands the reader takes but cannot carry out.
constexpr std::uint8_t kStatusNoCard = 0x02;        // no card in the slot, or no such slot
constexpr std::uint8_t kStatusCardOff = 0x03;       // the card is not powered
constexpr std::uint8_t kStatusCardMute = 0x04;      // the card did not answer (it is powered off)
constexpr std::uint8_t kStatusBadParameter = 0x05;  // outside a store, a mode or kind not known
constexpr std::uint8_t kStatusTimedOut = 0x06;      // a timed card read saw no card
// What memory and contactless cards refused.
constexpr std::uint8_t kStatusWrongCode = 0x10;          // a code or key did not match
constexpr std::uint8_t kStatusCardLocked = 0x11;         // no attempts left at that code or key
constexpr std::uint8_t kStatusNotAllowed = 0x12;         // protected, or its code or key not presented
constexpr std::uint8_t kStatusAuthFailed = 0x13;         // MIFARE authentication with a wrong key
constexpr std::uint8_t kStatusNotAuthenticated = 0x14;   // no MIFARE sector open, or another one
constexpr std::uint8_t kStatusBadValue = 0x15;           // not a value block, or out of its range

// What a command hands back; the row decides the reply form.
struct Reply {
    std::uint8_t status = kStatusOk;
    std::vector<std::uint8_t> data;
    std::uint64_t workUs = 0;   // device time the command takes (counted)
    std::uint64_t readyUs = 0;  // of which the reply answers busy (with a clock); the
                                // rest holds the first fetch (with a wire clock)
};

// How the frame's 16-bit length field relates to the body (code and
// parameters).
struct Length {
    enum class Kind : std::uint8_t {
        Body,      // counts the body exactly
        Constant,  // a fixed value whatever the body holds; the body rule alone sizes the body
        LowByte,   // counts the body, but only byte 4 is written; byte 5 is always 0
    };
    Kind kind = Kind::Body;
    std::uint16_t value = 0;  // Constant only

    static constexpr Length body() { return {Kind::Body, 0}; }
    static constexpr Length constant(std::uint16_t v) { return {Kind::Constant, v}; }
    static constexpr Length lowByte() { return {Kind::LowByte, 0}; }
};

// Size of the body, code included.
struct Body {
    enum class Kind : std::uint8_t {
        Fixed,    // exactly `size` bytes
        AtLeast,  // `size` bytes or more (APDU carriers, display text)
        Counted,  // `size` bytes of header, then as many bytes as the count
                  // at body offset `countAt` (`countWidth` bytes, LE) says
        Iso15693Param,  // code and one parameter; a parameter of 0 brings a
                        // second one (PICC_Reader_API / _DSFID)
    };
    Kind kind = Kind::Fixed;
    std::uint16_t size = 1;
    std::uint8_t countAt = 0;
    std::uint8_t countWidth = 0;

    static constexpr Body fixed(std::uint16_t n) { return {Kind::Fixed, n, 0, 0}; }
    static constexpr Body atLeast(std::uint16_t n) { return {Kind::AtLeast, n, 0, 0}; }
    static constexpr Body counted(std::uint16_t header, std::uint8_t at, std::uint8_t width) {
        return {Kind::Counted, header, at, width};
    }
    static constexpr Body iso15693Param() { return {Kind::Iso15693Param, 2, 0, 0}; }
};

// What follows the body.
struct Trailer {
    enum class Kind : std::uint8_t {
        // The XOR check byte right after the last body byte, over every byte
        // from offset 2 through that last body byte. For rows whose length
        // field differs from the body it still covers the whole real body.
        Check,
        // As Check; in addition, when the body runs past body offset `at`,
        // that byte is the XOR of offsets 2 .. the last parameter and the rest
        // of the body is zero - so the check byte itself comes out 0.
        ClosingXor,
        // No check byte: the byte after the code is the constant 0x01
        // (identity-card read with fingerprint, fixed frame 08 00 01 00 B5 01).
        FixedOne,
    };
    Kind kind = Kind::Check;
    std::uint8_t at = 0;

    static constexpr Trailer check() { return {Kind::Check, 0}; }
    static constexpr Trailer closingXor(std::uint8_t at) { return {Kind::ClosingXor, at}; }
    static constexpr Trailer fixedOne() { return {Kind::FixedOne, 0}; }
};

using Handler = Reply (*)(ReaderSim::State&, const ReceivedFrame&);

struct CommandRow {
    std::uint8_t code;
    const char* names;  // the export(s) that send this frame, " / " between them
    Length length;
    Body body;
    Trailer trailer;
    ReplyForm reply;
    Handler handler;
};

// Every row, in match order: rows sharing a code are told apart by the
// length field, so at most one row of a code accepts a given frame.
const std::vector<CommandRow>& commandTable();

struct Decoded {
    ReceivedFrame frame;
    const CommandRow* row = nullptr;  // the row that took the frame, if any
};

// Matches a reassembled frame (offsets as in its first report) against the
// table and checks its closing bytes. Never reads past `bytes`.
Decoded decode(const std::vector<std::uint8_t>& bytes, std::size_t reports);

}  // namespace sim
