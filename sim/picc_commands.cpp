// The contactless commands: the reader takes each frame apart and asks the
// card in its field (sim/picc_cards.h), in the reader mode SetTypeA /
// SetTypeB chose (type A at first). A request wakes a type A card whatever
// it was doing (the reader restarts it), anticollision hands over its UID,
// select makes it the card the next commands go to. Ultralight and ISO
// 15693 commands need no activation first: the reader does it itself.
#include "sim/handlers.h"
#include "sim/state.h"

namespace sim::handlers {
namespace {

using picc::Kind;
using picc::Outcome;
using picc::Phase;

constexpr std::uint8_t kModeA = 0x41;
constexpr std::uint8_t kModeB = 0x42;
// The reader puts the response flags of ISO 15693 before every answer.
constexpr std::uint8_t kVicinityFlags = 0x00;
// Protocol bytes of an APDU answer: byte 6, then the block control byte.
constexpr std::uint8_t kProtocolByte = 0x00;
constexpr std::uint8_t kIBlock = 0x02;
constexpr std::uint8_t kExtensionRequest = 0xF0;
const std::vector<std::uint8_t> kTransportKey(6, 0xFF);

std::uint8_t statusOf(Outcome o) {
    switch (o) {
    case Outcome::Done: return kStatusOk;
    case Outcome::NotAuthenticated: return kStatusNotAuthenticated;
    case Outcome::AuthFailed: return kStatusAuthFailed;
    case Outcome::Refused: return kStatusNotAllowed;
    case Outcome::BadValue: return kStatusBadValue;
    case Outcome::OutOfCard: break;
    }
    return kStatusBadParameter;
}

Reply replyOf(Outcome o, std::vector<std::uint8_t> data = {}) {
    if (o != Outcome::Done) return {statusOf(o), {}};
    return {kStatusOk, std::move(data)};
}

// The card in the field when it is of a kind C, else nullptr.
template <typename C>
C* cardAs(State& s, Kind kind) {
    picc::FieldCard* c = s.field.card.get();
    return c && c->kind() == kind ? static_cast<C*>(c) : nullptr;
}

// A type A card the reader can reach in type A mode.
picc::FieldCard* typeACard(State& s) {
    picc::FieldCard* c = s.field.card.get();
    return c && c->typeA() && s.field.type == kModeA ? c : nullptr;
}

picc::MifareClassic* selectedMifare(State& s) {
    auto* c = cardAs<picc::MifareClassic>(s, Kind::MifareClassic);
    return c && c->phase() == Phase::Selected ? c : nullptr;
}

std::int32_t amountOf(const Frame& f) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(f.body[2 + static_cast<std::size_t>(i)]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// ISO 15693 answers: the flags, then the card's answer.
Reply vicinityAnswer(Outcome o, std::vector<std::uint8_t> data = {}) {
    if (o != Outcome::Done) return {statusOf(o), {}};
    data.insert(data.begin(), kVicinityFlags);
    return {kStatusOk, std::move(data)};
}

Reply apduAnswer(const picc::CpuCard::Answer& a, std::uint8_t block) {
    if (a.wantsTime) return {kStatusOk, {kProtocolByte, static_cast<std::uint8_t>(kExtensionRequest | 0x02), a.parameter}};
    std::vector<std::uint8_t> data{kProtocolByte, static_cast<std::uint8_t>(kIBlock | block)};
    data.insert(data.end(), a.response.begin(), a.response.end());
    return {kStatusOk, std::move(data)};
}

}  // namespace

void fieldSwitched(State& s, std::uint8_t mode) {
    if (mode == 0 && s.field.card) s.field.card->reset();
}

Reply setPiccType(State& s, const Frame& f) {
    if (f.body[1] != kModeA && f.body[1] != kModeB) return {kStatusBadParameter, {}};
    s.field.type = f.body[1];
    return {};
}

Reply piccRequest(State& s, const Frame&) {
    picc::FieldCard* c = typeACard(s);
    if (!c) return {kStatusNoCard, {}};
    c->reset();
    c->setPhase(Phase::Ready);
    return {};
}

Reply piccAnticollision(State& s, const Frame&) {
    picc::FieldCard* c = typeACard(s);
    if (!c || c->phase() != Phase::Ready) return {kStatusNoCard, {}};
    c->setPhase(Phase::Identified);
    return {kStatusOk, c->uid()};
}

// 0x43 selects an identified type A card, 0x8A a type B card.
Reply piccSelect(State& s, const Frame& f) {
    picc::FieldCard* c = s.field.card.get();
    const bool typeA = f.code == 0x43;
    if (typeA ? !typeACard(s) || c->phase() != Phase::Identified
              : !c || c->kind() != Kind::CpuTypeB || s.field.type != kModeB)
        return {kStatusNoCard, {}};
    c->setPhase(Phase::Selected);
    return {};
}

// 0x85 type A, 0x88 type B: the card's activation through to its APDU protocol.
Reply piccPowerOn(State& s, const Frame& f) {
    const bool typeA = f.code == 0x85;
    auto* c = cardAs<picc::CpuCard>(s, typeA ? Kind::CpuTypeA : Kind::CpuTypeB);
    if (!c || s.field.type != (typeA ? kModeA : kModeB)) return {kStatusNoCard, {}};
    return {kStatusOk, c->activate()};
}

// 86 00 00 APDU, or 86 00 and the card's waiting-time extension request
// echoed back to grant it.
Reply piccApdu(State& s, const Frame& f) {
    picc::FieldCard* field = s.field.card.get();
    auto* c = field && (field->kind() == Kind::CpuTypeA || field->kind() == Kind::CpuTypeB)
                  ? static_cast<picc::CpuCard*>(field)
                  : nullptr;
    if (!c || !c->active()) return {kStatusNoCard, {}};
    picc::CpuCard::Answer answer;
    if ((f.body[2] & 0xF0) == kExtensionRequest) {
        if (f.body.size() != 4 || !c->granted(f.body[2], f.body[3], answer)) return {kStatusBadParameter, {}};
    } else {
        answer = c->command({f.body.begin() + 3, f.body.end()});
    }
    return apduAnswer(answer, c->blockNumber());
}

// 44 mode sector [key]: key type in bit 0 of the mode; without a key, the
// one stored for that sector.
Reply piccAuthenticate(State& s, const Frame& f) {
    auto* c = selectedMifare(s);
    if (!c) return {kStatusNoCard, {}};
    const std::uint8_t type = f.body[1] & 1;
    std::vector<std::uint8_t> key(f.body.begin() + 3, f.body.end());
    if (key.empty()) {
        auto stored = s.field.keys.find({type, f.body[2]});
        key = stored == s.field.keys.end() ? kTransportKey : stored->second;
    }
    return replyOf(c->authenticate(type == 1, f.body[2], key));
}

Reply piccLoadKey(State& s, const Frame& f) {
    s.field.keys[{static_cast<std::uint8_t>(f.body[1] & 1), f.body[2]}] = {f.body.begin() + 3, f.body.end()};
    return {};
}

Reply piccReadBlock(State& s, const Frame& f) {
    auto* c = selectedMifare(s);
    if (!c) return {kStatusNoCard, {}};
    picc::MifareClassic::Block b{};
    const Outcome o = c->read(f.body[1], b);
    return replyOf(o, {b.begin(), b.end()});
}

Reply piccWriteBlock(State& s, const Frame& f) {
    auto* c = selectedMifare(s);
    if (!c) return {kStatusNoCard, {}};
    picc::MifareClassic::Block b{};
    std::copy(f.body.begin() + 2, f.body.end(), b.begin());
    return replyOf(c->write(f.body[1], b));
}

// 0x48 increment, 0x49 decrement: block and amount (4, little-endian).
Reply piccChangeValue(State& s, const Frame& f) {
    auto* c = selectedMifare(s);
    if (!c) return {kStatusNoCard, {}};
    return replyOf(c->change(f.body[1], amountOf(f), f.code == 0x48));
}

// Restarts the card in the field; the reader answers with its UID.
Reply piccReset(State& s, const Frame&) {
    picc::FieldCard* c = s.field.card.get();
    if (!c) return {kStatusNoCard, {}};
    c->reset();
    return {kStatusOk, c->uid()};
}

Reply vicinity(State& s, const Frame& f) {
    auto* tag = cardAs<picc::VicinityTag>(s, Kind::Vicinity);
    if (!tag) return {kStatusNoCard, {}};
    std::vector<std::uint8_t> data;
    switch (f.code) {
    case 0x90: return vicinityAnswer(Outcome::Done, tag->inventory());
    case 0x91: {
        const Outcome o = tag->read(f.body[1], data);
        return vicinityAnswer(o, data);
    }
    case 0x92: return vicinityAnswer(tag->write(f.body[1], {f.body.begin() + 2, f.body.end()}));
    // A first parameter of 0 writes the second; any other locks.
    case 0x93: return vicinityAnswer(f.body[1] == 0 ? tag->writeAfi(f.body[2]) : tag->lockAfi());
    case 0x94: return vicinityAnswer(f.body[1] == 0 ? tag->writeDsfid(f.body[2]) : tag->lockDsfid());
    case 0x95: return vicinityAnswer(tag->lock(f.body[1]));
    case 0x96: return vicinityAnswer(Outcome::Done, tag->systemInfo());
    default: break;
    }
    return {kStatusBadParameter, {}};
}

// E1 00 page reads four pages, E1 01 page and four bytes writes one.
Reply ultralight(State& s, const Frame& f) {
    auto* c = cardAs<picc::Ultralight>(s, Kind::Ultralight);
    if (!c) return {kStatusNoCard, {}};
    if (f.body[1] == 0x00 && f.body.size() == 3) {
        std::vector<std::uint8_t> pages;
        const Outcome o = c->read(f.body[2], pages);
        return replyOf(o, pages);
    }
    if (f.body[1] == 0x01 && f.body.size() == 7) return replyOf(c->write(f.body[2], {f.body.begin() + 3, f.body.end()}));
    return {kStatusBadParameter, {}};
}

Reply cardEmulation(State& s, const Frame& f) {
    s.field.emulationMode = f.body[1];
    return {};
}

// What the outside reader left, handed over once.
Reply cardEmulationRead(State& s, const Frame& f) {
    if (s.field.emulationMode == 0) return {kStatusNotAllowed, {}};
    s.field.emulationParameter = f.body[1];
    Reply r{kStatusOk, std::move(s.field.emulated)};
    s.field.emulated.clear();
    return r;
}

}  // namespace sim::handlers
