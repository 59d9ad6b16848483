// Reader commands as data: one row per command in one table
// (command_table.cpp), one engine that builds the frame, moves it, fetches
// and judges the reply and hands the data to the caller's buffer.
//
// Adding a command: a name in Cmd (in table order) and a row built from
// row(...) with the fields below; its export calls run().
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/frame.h"
#include "reader/reply.h"
#include "reader/vomek_results.h"

namespace vomek {

// Every command, in the order of the table's rows.
enum class Cmd : std::uint8_t {
    // transport
    RfControl,
    CancelInput,
    // contact cards and SAM slots
    ColdPowerOn,
    ColdPowerOnKeepField,
    WarmPowerOn,
    PowerOff,
    Apdu,
    LongApdu,
    SetCpuParameters,
    SetSlotParameters,
    Auto,
    Beep,
    ContactInfo,
    ContactlessInfo,
    // PIN pad, display, sound and lights
    StartPinEntry,
    StartIdentifiedPinEntry,
    KeyWait,
    SetKeypadMode,
    SetDeviceId,
    GetDeviceId,
    ShowText,
    Sound,
    LightStatus,
    LightsOn,
    LightsOff,
    // device management
    FirmwareVersion,
    KeypadVersion,
    ChipSerial,
    SerialNumber,
    ReadEeprom,
    WriteEeprom,
    ReadFlash,
    WriteFlash,
    EnterDfu,
    LeaveDfu,
    MachineReset,
    SetReadMode,
    SetMagCardMode,
    GetMagCardMode,
    TimedCardRead,
    // resident ID card
    IdRequest,
    IdSelect,
    IdRead,
    IdReadWithFingerprint,
    IdModuleStatus,
    IdReadUid,
    IdCardInfo,
    IdModuleInfo,
    SetMsg,

    Count
};

// How the request goes out.
enum class Send : std::uint8_t {
    OneReport,  // one report; the transfer is not tested (a lost one shows in the reply)
    Frame,      // split over as many reports as it takes; a failed transfer gives VOMEK_E_TRANSFER
};

// How the reply comes back.
enum class Fetch : std::uint8_t {
    None,    // nothing is read
    AtOnce,  // one report straight after the request; a lost one reads as zeros
    Await,   // after a pause, polled while the reader is busy (bounded); a lost one gives VOMEK_E_TRANSFER
    Timed,   // as Await within the call's seconds; then the wait is cancelled on the reader
};

// What the reply header must show before anything else is judged.
enum class Header : std::uint8_t {
    Unchecked,
    Markers,      // report marker 0x02 and reply marker 0x02
    ReplyMarker,  // reply marker 0x02; the data form judges the report marker
};

// What a non-zero status byte means.
enum class Status : std::uint8_t {
    Result,   // it is the command's result (the reader's own failure code)
    Fails,    // it gives the row's statusFail
    Ignored,  // nothing
};

// The result when the reply passes.
enum class Success : std::uint8_t { Zero, DataLength };

// The length field counts the body unless a row declares otherwise.
constexpr int kBodyLength = -1;
// Rows whose parameter count the call decides (APDUs, texts, data).
constexpr int kAnyParams = -1;

struct Command {
    Cmd id;
    const char* name;  // the export, or the step, that sends it
    std::uint8_t code;
    int params = 0;                 // parameter bytes after the code, or kAnyParams
    int declared = kBodyLength;     // the length field, when the reader expects another value than the body's
    Trailer trailer = Trailer::Check;
    Send send = Send::OneReport;
    Fetch fetch = Fetch::AtOnce;
    Header header = Header::Unchecked;
    int headerFail = VOMEK_E_BAD_REPLY;
    Status status = Status::Result;
    int statusFail = VOMEK_E_REPLY_STATUS;
    Form data = Form::None;
    Success success = Success::Zero;

    // Builder: each step returns the row with one more field set.
    template <typename T>
    constexpr Command set(T Command::*field, T value) const {
        Command c = *this;
        c.*field = value;
        return c;
    }
    constexpr Command takes(int n) const { return set(&Command::params, n); }
    constexpr Command takesAny() const { return takes(kAnyParams); }
    constexpr Command declaring(int lengthField) const { return set(&Command::declared, lengthField); }
    // The body is closed by the XOR of the frame so far, and the length
    // field counts that byte too (memory cards).
    constexpr Command closingXor() const { return set(&Command::trailer, Trailer::ClosingXor); }
    constexpr Command withoutCheckByte() const { return set(&Command::trailer, Trailer::None); }
    constexpr Command unanswered() const { return set(&Command::fetch, Fetch::None); }
    constexpr Command sentSplit() const { return set(&Command::send, Send::Frame); }
    // SendFrame and ReadReply, the long-command path: a failure status gives
    // VOMEK_E_READER, the data come in the long form.
    constexpr Command awaited() const {
        return sentSplit().set(&Command::fetch, Fetch::Await).statusOr(VOMEK_E_READER).dataIn(Form::Long);
    }
    constexpr Command timed() const { return awaited().set(&Command::fetch, Fetch::Timed); }
    constexpr Command headerOr(int fail) const {
        return set(&Command::header, Header::Markers).set(&Command::headerFail, fail);
    }
    constexpr Command replyMarkerOr(int fail) const {
        return set(&Command::header, Header::ReplyMarker).set(&Command::headerFail, fail);
    }
    constexpr Command statusOr(int fail) const {
        return set(&Command::status, Status::Fails).set(&Command::statusFail, fail);
    }
    constexpr Command statusIgnored() const { return set(&Command::status, Status::Ignored); }
    constexpr Command dataIn(Form form) const { return set(&Command::data, form); }
    constexpr Command returningLength() const { return set(&Command::success, Success::DataLength); }
};

// The start of a row: a single-report command whose status byte is its result.
constexpr Command row(Cmd id, const char* name, std::uint8_t code) { return Command{id, name, code}; }

const Command& command(Cmd id);

// Parameter bytes of one call, after the code, as the command lays them out.
using Params = std::vector<std::uint8_t>;

// One call of a command beyond its parameters.
struct CallOptions {
    std::uint8_t seconds = 0;  // Fetch::Timed: how long the reader may stay busy
    // Trailer::ClosingXor: the bytes the closing XOR takes in the length
    // field, its own and the zeros after it; 0 sends the frame with a plain
    // check byte (an erase of nothing).
    std::uint16_t closingBytes = 1;
    // Receives the data length when the reply passed (a status returned as
    // the result is positive too).
    std::size_t* received = nullptr;
};

// The request frame of one call of a row; empty when the parameters do
// not fit the row or the length field.
std::vector<std::uint8_t> frameFor(const Command& c, const Params& params, CallOptions options = {});

// Checks the handle, sends the command with its parameters, fetches and
// judges the reply by the row, and puts the reply data into out. The
// result is the row's: 0 or the data length on success, the status byte,
// or a failure code.
int run(int handle, Cmd id, const Params& params = {}, Output out = {}, CallOptions options = {});
// The same for a row the call completes (a code the caller names).
int run(int handle, const Command& c, const Params& params, Output out, CallOptions options = {});

// For the single-report commands whose reply the export judges itself (the
// PIN pad's starts): checks nothing, sends and hands back the reply report.
Report ask(int handle, Cmd id, const Params& params);

// As run and ask on a device the caller holds, outside the handle table
// (the PC/SC driver): no handle check; the caller serialises its calls.
int run(const Link& link, Cmd id, const Params& params = {}, Output out = {}, CallOptions options = {});
int run(const Link& link, const Command& c, const Params& params, Output out, CallOptions options = {});
Report ask(const Link& link, Cmd id, const Params& params);

// ---- The reply waits of the long-command path ---------------------------

// After the pause before the first fetch, fetches until the reader is no
// longer busy. 0, VOMEK_E_TRANSFER, or VOMEK_E_READER (busy for longer than
// any command takes).
int awaitReply(int handle, Report& reply);
// As awaitReply, the reader busy for `seconds` at most; then the wait is
// cancelled on the reader (reason 2) and VOMEK_E_READER returned.
int awaitReplyTimed(int handle, Report& reply, std::uint8_t seconds);
int awaitReply(const Link& link, Report& reply);
int awaitReplyTimed(const Link& link, Report& reply, std::uint8_t seconds);

// ReadReply: awaitReply, a failure status gives VOMEK_E_READER, then the
// long-form data into out (at most capacity bytes). length is set to the
// data length.
int readReply(int handle, std::uint8_t* out, std::size_t capacity, int& length);
int readReplyTimed(int handle, std::uint8_t* out, std::size_t capacity, int& length, std::uint8_t seconds);

// ---- Commands the families share ------------------------------------------

// Ends a pending keypad or timed wait on the reader: 0, or
// VOMEK_E_CANCEL_REFUSED.
constexpr std::uint8_t kCancelAfterPinWait = 1;
constexpr std::uint8_t kCancelAfterTimedWait = 2;
int cancelInput(int handle, std::uint8_t reason);
int cancelInput(const Link& link, std::uint8_t reason);

// Switches the contactless field (0 off); the status byte is the result.
constexpr std::uint8_t kFieldOff = 0;
int switchField(int handle, std::uint8_t mode);
int switchField(const Link& link, std::uint8_t mode);

}  // namespace vomek
