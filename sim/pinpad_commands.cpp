// The PIN pad, its display, the sound generator and the lights. An entry is
// started by the host, then polled by fetches alone; the holder's part is
// scripted (ReaderSim::scriptPinPad).
#include "platform/clock.h"
#include "sim/handlers.h"
#include "sim/state.h"

namespace sim::handlers {
namespace {

using Phase = PinPadInfo::Phase;

std::uint64_t now(const State& s) { return s.clock ? s.clock->nowMs() : 0; }

void begin(State& s, bool singleKey) {
    State::PinPad& p = s.pinpad;
    p.phase = Phase::Active;
    p.singleKey = singleKey;
    p.startMs = now(s);
    p.polls = 0;
}

// Key presses the script needs before the entry ends; -1: never.
int keysNeeded(const State::PinPad& p) {
    switch (p.script) {
    case PinPadScript::None:
        return -1;
    case PinPadScript::Cancel:
        return 1;
    case PinPadScript::Keys:
        break;
    }
    return p.singleKey ? 1 : static_cast<int>(p.keys.size());
}

}  // namespace

// Body: code, time-out, mode 1, mode 2 (0x6C); 0x68 adds the 12-byte block.
// The keypad goes active and the reader says so: busy.
Reply startPinEntry(State& s, const Frame& f) {
    PinPadInfo& info = s.pinpad.info;
    info.timeout = f.body[1];
    info.mode1 = f.body[2];
    info.mode2 = f.body[3];
    if (f.code == 0x68) info.block.assign(f.body.begin() + 4, f.body.end());
    begin(s, false);
    return {frames::kStatusBusy, {}};
}

// Body: code, 0 (wait for one key) or 1 (finish the wait).
Reply keyWait(State& s, const Frame& f) {
    if (f.body[1] == 0x00) {
        begin(s, true);
        return {frames::kStatusBusy, {}};
    }
    if (f.body[1] != 0x01) return {kStatusBadParameter, {}};
    s.pinpad.phase = Phase::Idle;
    return {};
}

Reply cancelInput(State& s, const Frame& f) {
    ++s.cancels;
    s.lastCancelReason = f.body[1];
    if (s.pinpad.phase == Phase::Active) s.pinpad.phase = Phase::Cancelled;
    return {};
}

void frameArrives(State& s, std::uint8_t code) {
    if (code != 0xB3 && s.pinpad.phase == Phase::Active) s.pinpad.phase = Phase::Abandoned;
}

std::vector<Report> pollPinPad(State& s) {
    State::PinPad& p = s.pinpad;
    ++p.polls;
    const int need = keysNeeded(p);
    bool done = false;
    if (need >= 0) {
        // Without a clock every poll finds one more key typed.
        done = s.clock ? now(s) >= p.startMs + static_cast<std::uint64_t>(need) * p.keyMs : p.polls > need;
    }
    if (!done) return {frames::busyReport()};
    if (p.script == PinPadScript::Cancel) {
        p.phase = Phase::Aborted;
        return frames::layReply(p.abortStatus, {}, ReplyForm::Long);
    }
    p.phase = Phase::Delivered;
    std::vector<std::uint8_t> entered = p.keys;
    if (p.singleKey) entered.resize(std::min<std::size_t>(entered.size(), 1));
    return frames::layReply(kStatusOk, entered, ReplyForm::Long);
}

Reply setKeypadMode(State& s, const Frame& f) {
    s.pinpad.info.keypadMode = f.body[1];
    return {};
}

Reply setDeviceId(State& s, const Frame& f) {
    std::copy(f.body.begin() + 1, f.body.begin() + 5, s.pinpad.info.deviceId.begin());
    return {};
}

Reply getDeviceId(State& s, const Frame&) {
    return {kStatusOk, {s.pinpad.info.deviceId.begin(), s.pinpad.info.deviceId.end()}};
}

// Body: code, position 1, position 2, the text without its NUL.
Reply display(State& s, const Frame& f) {
    PinPadInfo& info = s.pinpad.info;
    info.displayPos1 = f.body[1];
    info.displayPos2 = f.body[2];
    info.display.assign(f.body.begin() + 3, f.body.end());
    return {};
}

Reply sound(State& s, const Frame& f) {
    PinPadInfo& info = s.pinpad.info;
    ++info.sounds;
    info.sound = f.body[1];
    info.soundParam = f.body[2];
    return {};
}

// The lights' state as one data byte: 1 on, 0 off.
Reply lightStatus(State& s, const Frame&) { return {kStatusOk, {static_cast<std::uint8_t>(s.pinpad.info.lightsOn)}}; }

Reply lightsOn(State& s, const Frame&) {
    s.pinpad.info.lightsOn = true;
    return {};
}

Reply lightsOff(State& s, const Frame&) {
    s.pinpad.info.lightsOn = false;
    return {};
}

}  // namespace sim::handlers
