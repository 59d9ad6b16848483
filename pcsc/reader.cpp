#include "pcsc/reader.h"

#include <algorithm>
#include <cstring>

#include "reader/command.h"
#include "reader/contact.h"
#include "reader/pinpad.h"
#include "reader/vomek.h"

namespace ifd {
namespace {

// The reader's contact information record: per slot its code, its state
// (0 empty, 1 card in, 2 powered) and the TA1 in use.
constexpr std::size_t kInfoRecord = 3;
constexpr std::uint8_t kSlotEmpty = 0;

// The PIN prompt the transaction library plays too, and its mode bytes.
constexpr std::uint8_t kPinSound = 4, kPinSoundParameter = 1;
constexpr std::uint8_t kPinMode1 = 1, kPinMode2 = 0;
// When the application leaves the time-out to the reader.
constexpr std::uint8_t kDefaultPinSeconds = 30;

// An extended command (Lc or Le in three bytes) goes as the long form.
bool isExtended(const std::uint8_t* apdu, std::size_t n) { return n > 5 && apdu[4] == 0; }

// Clears a PIN's traces.
void wipe(void* p, std::size_t n) {
    volatile std::uint8_t* b = static_cast<volatile std::uint8_t*>(p);
    while (n--) *b++ = 0;
}

void wipe(std::string& s) {
    if (!s.empty()) wipe(&s[0], s.size());
    s.clear();
}

}  // namespace

Reader::Reader(platform::HidBackend& hid, platform::HidHandle device) : link_{&hid, device} {}

Reader::~Reader() { link_.hid->close(link_.device); }

// A failed exchange: the device is gone when it no longer answers who it is.
Result Reader::gone() {
    platform::HidIdentity id;
    return link_.hid->identity(link_.device, id) ? Result::CommunicationError : Result::NoSuchDevice;
}

Result Reader::power(std::size_t slot, Power action, std::uint8_t* atr, unsigned long* length) {
    std::lock_guard<std::mutex> hold(lock_);
    const int readerSlot = kReaderSlots[slot];
    slots_[slot].atr.clear();
    if (action == Power::Down) {
        int r = vomek::powerOff(link_, readerSlot);
        if (length) *length = 0;
        return r == VOMEK_OK ? Result::Success : r < 0 ? gone() : Result::PowerAction;
    }
    std::uint8_t answer[VOMEK_ATR_MAX];
    int n = vomek::powerOn(link_, readerSlot, answer, action == Power::Reset ? vomek::PowerOn::Warm : vomek::PowerOn::Cold);
    // A warm reset of a card that gives nothing gets a cold one, as the reader library does.
    if (action == Power::Reset && n <= 0) n = vomek::powerOn(link_, readerSlot, answer, vomek::PowerOn::Cold);
    if (n == VOMEK_E_POWERON || n == 0) return Result::PowerAction;
    if (n < 0) return gone();
    if (atr == nullptr || length == nullptr || *length < static_cast<unsigned long>(n)) return Result::InsufficientBuffer;
    slots_[slot].atr.assign(answer, answer + n);
    std::memcpy(atr, answer, static_cast<std::size_t>(n));
    *length = static_cast<unsigned long>(n);
    return Result::Success;
}

std::vector<std::uint8_t> Reader::atr(std::size_t slot) {
    std::lock_guard<std::mutex> hold(lock_);
    return slots_[slot].atr;
}

Result Reader::presence(std::size_t slot) {
    std::lock_guard<std::mutex> hold(lock_);
    std::uint8_t info[VOMEK_INFO_MAX];
    int n = vomek::run(link_, vomek::Cmd::ContactInfo, {}, vomek::Output(info, sizeof info));
    if (n < 0) return gone();
    const std::uint8_t code = vomek::slotCode(kReaderSlots[slot]);
    for (std::size_t at = 0; at + kInfoRecord <= static_cast<std::size_t>(n); at += kInfoRecord) {
        if (info[at] != code) continue;
        if (info[at + 1] != kSlotEmpty) return Result::IccPresent;
        slots_[slot].atr.clear();
        return Result::IccNotPresent;
    }
    // A record without the slot: the reader has no such slot fitted.
    slots_[slot].atr.clear();
    return Result::IccNotPresent;
}

Result Reader::transmit(std::size_t slot, const std::uint8_t* apdu, std::size_t n, std::uint8_t* rx,
                        unsigned long* rxLength) {
    if (apdu == nullptr || rx == nullptr || rxLength == nullptr || n < 4) return Result::CommunicationError;
    const unsigned long capacity = *rxLength;
    *rxLength = 0;
    std::lock_guard<std::mutex> hold(lock_);
    const bool extended = isExtended(apdu, n);
    std::vector<std::uint8_t> answer(extended ? VOMEK_LONG_APDU_REPLY_MAX : VOMEK_APDU_REPLY_MAX);
    int r = vomek::exchangeApdu(link_, extended ? vomek::Cmd::LongApdu : vomek::Cmd::Apdu, kReaderSlots[slot],
                                static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFF)), apdu,
                                vomek::Output(answer.data(), answer.size()));
    // Longer than a frame carries, or a reply that is not one: nothing was
    // transacted; a transfer that failed may mean the reader is gone.
    if (r == VOMEK_E_OUT_OF_RANGE || r == VOMEK_E_BAD_REPLY) return Result::CommunicationError;
    if (r < 0) return gone();
    if (r < 2) return Result::CommunicationError;  // a card's answer ends with its status words
    if (static_cast<unsigned long>(r) > capacity) return Result::InsufficientBuffer;
    std::memcpy(rx, answer.data(), static_cast<std::size_t>(r));
    *rxLength = static_cast<unsigned long>(r);
    return Result::Success;
}

Result Reader::answer(const std::uint8_t sw[2], std::uint8_t* rx, unsigned long* rxLength) {
    rx[0] = sw[0];
    rx[1] = sw[1];
    *rxLength = 2;
    return Result::Success;
}

const std::uint8_t* Reader::collectPin(std::uint8_t seconds, std::string& digits, Result& failure) {
    failure = Result::Success;
    std::uint8_t entered[VOMEK_PIN_DATA_MAX] = {};
    unsigned char length = 0;
    int r = vomek::enterPin(link_, seconds ? seconds : kDefaultPinSeconds, &length, kPinMode1, kPinMode2, entered);
    const std::uint8_t* sw = nullptr;
    if (r == VOMEK_E_PIN_TIMEOUT) {
        sw = kSwTimeout;
    } else if (r == VOMEK_E_PIN_ABORTED || (r == VOMEK_OK && length == 0)) {
        // An entry that ended empty is a cancel, as the transaction library counts it.
        sw = kSwCancelled;
    } else if (r != VOMEK_OK) {
        failure = r == VOMEK_E_BAD_REPLY ? Result::CommunicationError : gone();
    } else if (!padDigits(entered, length, digits)) {
        // Keys that are no digits: not a PIN this driver sends anywhere.
        failure = Result::CommunicationError;
    }
    wipe(entered, sizeof entered);
    return sw;
}

Result Reader::enterAndSend(std::size_t slot, PinRequest request, std::uint8_t* rx, unsigned long* rxLength) {
    const unsigned long capacity = *rxLength;
    *rxLength = 0;
    if (capacity < 2) return Result::InsufficientBuffer;
    std::lock_guard<std::mutex> hold(lock_);
    vomek::run(link_, vomek::Cmd::Sound, {kPinSound, kPinSoundParameter});

    // The holder's entries in order: current PIN, new PIN, new PIN again.
    std::string pins[3];
    const bool wanted[3] = {!request.modify || request.enterOld, request.modify, request.modify && request.confirmNew};
    Result failure = Result::Success;
    const std::uint8_t* sw = nullptr;
    for (int i = 0; i < 3 && sw == nullptr && failure == Result::Success; ++i)
        if (wanted[i]) sw = collectPin(request.timeoutSeconds, pins[i], failure);
    if (failure == Result::Success && sw == nullptr) {
        if (wanted[2] && pins[1] != pins[2]) {
            sw = kSwMismatch;
        } else {
            const PinFormat& f = request.format;
            bool laid = true;
            if (!request.modify) laid = layPin(f, 0, pins[0], request.apdu);
            if (request.modify && wanted[0]) laid = layPin(f, request.oldOffset, pins[0], request.apdu);
            if (request.modify) laid = laid && layPin(f, request.newOffset, pins[1], request.apdu);
            if (!laid) sw = kSwBadLength;
        }
    }
    for (std::string& p : pins) wipe(p);
    if (failure != Result::Success) {
        wipe(request.apdu.data(), request.apdu.size());
        return failure;
    }
    if (sw != nullptr) {
        wipe(request.apdu.data(), request.apdu.size());
        return answer(sw, rx, rxLength);
    }
    std::uint8_t reply[VOMEK_APDU_REPLY_MAX];
    int r = vomek::exchangeApdu(link_, vomek::Cmd::Apdu, kReaderSlots[slot], static_cast<int>(request.apdu.size()),
                                request.apdu.data(), vomek::Output(reply, sizeof reply));
    wipe(request.apdu.data(), request.apdu.size());
    if (r == VOMEK_E_BAD_REPLY || (r >= 0 && r < 2)) return Result::CommunicationError;
    if (r < 0) return gone();
    if (static_cast<unsigned long>(r) > capacity) return Result::InsufficientBuffer;
    std::memcpy(rx, reply, static_cast<std::size_t>(r));
    *rxLength = static_cast<unsigned long>(r);
    return Result::Success;
}

}  // namespace ifd
