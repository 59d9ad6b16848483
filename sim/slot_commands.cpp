// The contact slots: power, APDUs to the cards, transmission parameters.
#include "sim/handlers.h"
#include "sim/state.h"

namespace sim::handlers {
namespace {

// The order the information record lists the slots in: user card, second
// card slot, SAM 1 to 8.
const std::uint8_t kSlotOrder[] = {0x0C, 0x11, 0x0D, 0x0E, 0x0F, 0x10, 0x12, 0x13, 0x14, 0x15};

// Clock rate conversion and baud rate adjustment factors, indexed by TA1's
// nibbles; 0 where the code is reserved.
const int kFi[16] = {372, 372, 558, 744, 1116, 1488, 1860, 0, 0, 512, 768, 1024, 1536, 2048, 0, 0};
const int kDi[16] = {0, 1, 2, 4, 8, 16, 32, 64, 12, 20, 0, 0, 0, 0, 0, 0};

std::vector<std::uint8_t> apduOf(const Frame& f) {
    return {f.body.begin() + 3, f.body.end()};
}

// The card's answer to a PPS request, as the card is set to give it.
Reply pps(State& s, State::Slot& slot, const std::vector<std::uint8_t>& request) {
    Reply r;
    // PPSS, PPS0, PPS1..3 as PPS0's bits 5..7 announce them, PCK; the XOR of
    // them all is 0.
    std::uint8_t check = 0;
    for (std::uint8_t b : request) check ^= b;
    std::size_t want = 3;
    if (request.size() > 1)
        for (int bit = 4; bit <= 6; ++bit) want += (request[1] >> bit) & 1;
    const bool wellFormed = request.size() == want && check == 0;
    card::Pps mode = slot.card->ppsMode();
    if (!wellFormed) mode = card::Pps::Mute;  // a card keeps silent at a garbled request
    switch (mode) {
    case card::Pps::Echo:
        r.data = request;
        if (request[1] & 0x10) slot.ta1 = request[2];
        break;
    case card::Pps::Refuse:
        // PPS0 without PPS1: the card stays at the default rate.
        r.data = {0xFF, 0x00, 0xFF};
        break;
    case card::Pps::Answer:
        r.data = slot.card->ppsAnswer();
        break;
    case card::Pps::Mute:
        slot.powered = false;
        r.status = kStatusCardMute;
        break;
    }
    r.workUs = r.readyUs = cardCharsUs(s, slot, request.size() + r.data.size());
    return r;
}

}  // namespace

std::uint64_t cardCharsUs(const State& s, const State::Slot& slot, std::size_t n) {
    int fi = kFi[slot.ta1 >> 4], di = kDi[slot.ta1 & 0x0F];
    if (fi == 0 || di == 0) fi = 372, di = 1;
    // charUs is a character at F = 372, D = 1; the etu scales with F / D.
    return static_cast<std::uint64_t>(n) * s.timing.charUs * static_cast<std::uint64_t>(fi) /
           (372u * static_cast<std::uint64_t>(di));
}

Reply powerOn(State& s, const Frame& f) {
    State::Slot* slot = s.slot(f.body[1]);
    if (!slot || !slot->card || !slot->inserted) return {kStatusNoCard, {}};
    // Cold (0x74) and warm (0x75) reset look the same from here: the card
    // starts afresh. A warm reset of an unpowered card activates it first.
    slot->card->reset();
    slot->powered = true;
    slot->ppsWindow = true;
    slot->ta1 = 0x11;
    Reply r{kStatusOk, slot->card->answerToReset()};
    // The host reads this reply once: the time is counted, never busy.
    r.workUs = cardCharsUs(s, *slot, r.data.size());
    return r;
}

Reply powerOff(State& s, const Frame& f) {
    State::Slot* slot = s.slot(f.body[1]);
    if (!slot) return {kStatusNoCard, {}};
    slot->powered = false;
    slot->ppsWindow = false;
    return {};
}

Reply contactApdu(State& s, const Frame& f) {
    State::Slot* slot = s.slot(f.body[1]);
    if (!slot || !slot->card || !slot->inserted) return {kStatusNoCard, {}};
    if (!slot->powered) return {kStatusCardOff, {}};
    const std::vector<std::uint8_t> apdu = apduOf(f);
    s.lastApduSlot = f.body[1] & 0x7F;
    s.lastApdu = apdu;
    ++s.apdus;
    // Right after reset, a request starting with FF is a PPS request.
    const bool isPps = slot->ppsWindow && !apdu.empty() && apdu[0] == 0xFF;
    slot->ppsWindow = false;
    Reply r = isPps             ? pps(s, *slot, apdu)
              : s.hostileCard ? Reply{kStatusOk, s.hostileCard(s.lastApduSlot, apdu)}
                              : Reply{kStatusOk, slot->card->transmit(apdu)};
    if (!isPps) r.workUs = r.readyUs = cardCharsUs(s, *slot, apdu.size() + r.data.size()) + s.timing.commandUs;
    s.lastResponse = r.data;
    return r;
}

Reply setCpuParams(State& s, const Frame& f) {
    State::Slot* slot = s.slot(f.body[1]);
    if (!slot) return {kStatusNoCard, {}};
    slot->cpuParams[0] = f.body[2];
    slot->cpuParams[1] = f.body[3];
    return {};
}

Reply setSlotParams(State& s, const Frame& f) {
    State::Slot* slot = s.slot(f.body[1]);
    if (!slot) return {kStatusNoCard, {}};
    slot->ta1 = f.body[3];
    return {};
}

// Per contact slot: slot code, state (0 empty, 1 card in, 2 powered), TA1.
Reply contactInfo(State& s, const Frame&) {
    Reply r;
    for (std::uint8_t code : kSlotOrder) {
        const State::Slot* slot = s.slot(code);
        const bool in = slot && slot->card && slot->inserted;
        r.data.push_back(code);
        r.data.push_back(static_cast<std::uint8_t>(!in ? 0 : slot->powered ? 2 : 1));
        r.data.push_back(slot ? slot->ta1 : 0x11);
    }
    return r;
}

// RF field (0 off, 1 on), then the count of contactless cards in the field.
Reply contactlessInfo(State& s, const Frame&) {
    return {kStatusOk, {static_cast<std::uint8_t>(s.rfMode == 0x01 ? 1 : 0), 0x00}};
}

}  // namespace sim::handlers
