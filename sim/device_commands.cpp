// The reader's own data: versions, serial numbers, EEPROM and flash, the
// magnetic-card mode and the timed card read.
#include "sim/handlers.h"
#include "sim/state.h"

namespace sim::handlers {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::size_t word(const Frame& f, std::size_t at) { return f.body[at] | (f.body[at + 1] << 8); }

Reply readStore(const std::vector<std::uint8_t>& store, const Frame& f) {
    const std::size_t offset = word(f, 1), length = word(f, 3);
    if (offset + length > store.size()) return {kStatusBadParameter, {}};
    return {kStatusOk, {store.begin() + static_cast<std::ptrdiff_t>(offset),
                        store.begin() + static_cast<std::ptrdiff_t>(offset + length)}};
}

// Body: code, offset, length, the data (the row has checked the count).
Reply writeStore(std::vector<std::uint8_t>& store, const Frame& f) {
    const std::size_t offset = word(f, 1), length = word(f, 3);
    if (offset + length > store.size()) return {kStatusBadParameter, {}};
    std::copy(f.body.begin() + 5, f.body.begin() + 5 + static_cast<std::ptrdiff_t>(length),
              store.begin() + static_cast<std::ptrdiff_t>(offset));
    return {};
}

}  // namespace

Reply firmwareVersion(State& s, const Frame&) { return {kStatusOk, bytesOf(s.firmware)}; }
Reply keypadVersion(State& s, const Frame&) { return {kStatusOk, bytesOf(s.keypad)}; }
Reply csn(State& s, const Frame&) { return {kStatusOk, s.csn}; }
Reply serialNumber(State& s, const Frame&) { return {kStatusOk, bytesOf(s.serial)}; }

Reply readEeprom(State& s, const Frame& f) { return readStore(s.eeprom, f); }
Reply writeEeprom(State& s, const Frame& f) { return writeStore(s.eeprom, f); }
Reply readFlash(State& s, const Frame& f) { return readStore(s.flash, f); }
Reply writeFlash(State& s, const Frame& f) { return writeStore(s.flash, f); }

Reply setMagMode(State& s, const Frame& f) {
    if (f.body[1] != 0xA4 && f.body[1] != 0xA5) return {kStatusBadParameter, {}};
    s.magMode = {f.body[1], f.body[2], f.body[3], f.body[4]};
    return {};
}

Reply getMagMode(State& s, const Frame&) { return {kStatusOk, {s.magMode.begin(), s.magMode.end()}}; }

// Body: code, kind (1..4), time-out in seconds. The reader waits for a card
// and answers busy meanwhile; a card scripted to come later than the
// time-out, or none at all, ends the wait without data.
Reply timedCardRead(State& s, const Frame& f) {
    const std::uint8_t kind = f.body[1];
    const std::uint64_t timeoutUs = static_cast<std::uint64_t>(f.body[2]) * 1000000u;
    if (kind < 1 || kind > 4) return {kStatusBadParameter, {}};
    Reply r;
    if (!s.swipes.empty() && static_cast<std::uint64_t>(s.swipes.front().delayMs) * 1000u <= timeoutUs) {
        r.data = std::move(s.swipes.front().data);
        r.readyUs = static_cast<std::uint64_t>(s.swipes.front().delayMs) * 1000u;
    } else {
        r.status = kStatusTimedOut;
        r.readyUs = timeoutUs;
    }
    if (!s.swipes.empty()) s.swipes.pop_front();
    r.workUs = r.readyUs;
    return r;
}

}  // namespace sim::handlers
