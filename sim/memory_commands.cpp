// The memory-card commands: the reader takes each frame apart and asks the
// memory card in its contact slot (sim/memory_cards.h). A command of
// another family than the card's finds no card.
#include "sim/handlers.h"
#include "sim/state.h"

namespace sim::handlers {
namespace {

using memory::Family;
using memory::Outcome;

// The codes of the commands every family has, and where their address sits.
struct FamilyCommands {
    Family family;
    std::uint8_t powerOn, powerOff, read, write;
    std::size_t addressAt;     // body offset of the address (the 24C's type byte comes first)
    std::size_t addressBytes;  // the count (2 bytes) follows
};
constexpr FamilyCommands kFamilies[] = {
    {Family::S4442, 0x50, 0x51, 0x52, 0x53, 1, 1},     {Family::S4428, 0x60, 0x61, 0x62, 0x63, 1, 2},
    {Family::Serial24c, 0xC9, 0xCA, 0xCB, 0xCD, 2, 2}, {Family::Zones102, 0xC0, 0xC1, 0xC2, 0xC4, 1, 2},
    {Family::Zones1604, 0xDA, 0xDB, 0xDC, 0xD4, 1, 2},
};

const FamilyCommands& familyOf(std::uint8_t code) {
    for (const FamilyCommands& f : kFamilies)
        if (code == f.powerOn || code == f.powerOff || code == f.read || code == f.write) return f;
    return kFamilies[0];  // the table's rows only route the codes above here
}

// Little-endian field of the body.
int field(const Frame& f, std::size_t at, std::size_t bytes) {
    int v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= f.body[at + i] << (8 * i);
    return v;
}

std::uint8_t statusOf(Outcome o) {
    switch (o) {
    case Outcome::Done: return kStatusOk;
    case Outcome::NotAllowed: return kStatusNotAllowed;
    case Outcome::WrongCode: return kStatusWrongCode;
    case Outcome::Locked: return kStatusCardLocked;
    case Outcome::OutOfCard:
    case Outcome::BadParameter: break;
    }
    return kStatusBadParameter;
}

Reply replyOf(Outcome o, std::vector<std::uint8_t> data = {}) {
    if (o != Outcome::Done) return {statusOf(o), {}};
    return {kStatusOk, std::move(data)};
}

// The powered card of a family, or nullptr and the status that says why not.
template <typename C = memory::Card>
C* powered(State& s, Family family, Reply& refusal) {
    if (!s.memoryCard || s.memoryCard->family() != family) {
        refusal = {kStatusNoCard, {}};
        return nullptr;
    }
    if (!s.memoryPowered) {
        refusal = {kStatusCardOff, {}};
        return nullptr;
    }
    return static_cast<C*>(s.memoryCard.get());
}

Family protectedFamily(std::uint8_t code) { return code < 0x60 ? Family::S4442 : Family::S4428; }
Family zoneFamily(std::uint8_t code) { return code < 0xD0 ? Family::Zones102 : Family::Zones1604; }

std::vector<std::uint8_t> tail(const Frame& f, std::size_t from, std::size_t n) {
    return {f.body.begin() + static_cast<std::ptrdiff_t>(from), f.body.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

}  // namespace

Reply memoryPowerOn(State& s, const Frame& f) {
    const FamilyCommands& fam = familyOf(f.code);
    if (!s.memoryCard || s.memoryCard->family() != fam.family) return {kStatusNoCard, {}};
    s.memoryPowered = true;
    if (fam.family == Family::Serial24c) static_cast<memory::SerialEeprom&>(*s.memoryCard).setType(f.body[1]);
    return {kStatusOk, s.memoryCard->powerOn()};
}

Reply memoryPowerOff(State& s, const Frame& f) {
    const FamilyCommands& fam = familyOf(f.code);
    if (!s.memoryCard || s.memoryCard->family() != fam.family) return {kStatusNoCard, {}};
    s.memoryPowered = false;
    return {};
}

Reply memoryRead(State& s, const Frame& f) {
    const FamilyCommands& fam = familyOf(f.code);
    Reply refusal;
    memory::Card* card = powered(s, fam.family, refusal);
    if (!card) return refusal;
    std::vector<std::uint8_t> out;
    const Outcome o = card->read(field(f, fam.addressAt, fam.addressBytes), field(f, fam.addressAt + fam.addressBytes, 2), out);
    return replyOf(o, std::move(out));
}

Reply memoryWrite(State& s, const Frame& f) {
    const FamilyCommands& fam = familyOf(f.code);
    Reply refusal;
    memory::Card* card = powered(s, fam.family, refusal);
    if (!card) return refusal;
    const std::size_t dataAt = fam.addressAt + fam.addressBytes + 2;
    const int count = field(f, fam.addressAt + fam.addressBytes, 2);
    return replyOf(card->write(field(f, fam.addressAt, fam.addressBytes), tail(f, dataAt, static_cast<std::size_t>(count))));
}

// 0x54 / 0x64: the code; 0x55 / 0x65: the new code.
Reply protectedVerify(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ProtectedCard>(s, protectedFamily(f.code), refusal);
    if (!card) return refusal;
    return replyOf(card->verify(tail(f, 1, f.body.size() - 1)));
}

Reply protectedChange(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ProtectedCard>(s, protectedFamily(f.code), refusal);
    if (!card) return refusal;
    return replyOf(card->change(tail(f, 1, f.body.size() - 1)));
}

// The whole map, whatever start and count say.
Reply protectionMap(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ProtectedCard>(s, protectedFamily(f.code), refusal);
    if (!card) return refusal;
    return {kStatusOk, card->protectionMap()};
}

// 0x57: address (1), count (1), data; 0x67: address (2), count (2), data.
Reply protectionWrite(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ProtectedCard>(s, protectedFamily(f.code), refusal);
    if (!card) return refusal;
    const std::size_t width = f.code == 0x57 ? 1 : 2;
    const int count = field(f, 1 + width, width);
    return replyOf(card->protect(field(f, 1, width), tail(f, 1 + 2 * width, static_cast<std::size_t>(count))));
}

Reply errorCounter(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ProtectedCard>(s, protectedFamily(f.code), refusal);
    if (!card) return refusal;
    return {kStatusOk, {card->errorCounter()}};
}

// 0xC5: the security code; 0xD5: zone and code.
Reply zoneVerify(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ZoneCard>(s, zoneFamily(f.code), refusal);
    if (!card) return refusal;
    const bool zoned = f.code == 0xD5;
    return replyOf(card->verify(zoned ? f.body[1] : 0, tail(f, zoned ? 2 : 1, 2)));
}

// One command for both families: whichever card is in the slot.
Reply eraseKeyVerify(State& s, const Frame& f) {
    if (!s.memoryCard) return {kStatusNoCard, {}};
    const Family family = s.memoryCard->family();
    if (family != Family::Zones102 && family != Family::Zones1604) return {kStatusNoCard, {}};
    Reply refusal;
    auto* card = powered<memory::ZoneCard>(s, family, refusal);
    if (!card) return refusal;
    return replyOf(card->verifyEraseKey(f.body[1], tail(f, 2, 2)));
}

Reply zoneErase(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ZoneCard>(s, zoneFamily(f.code), refusal);
    if (!card) return refusal;
    return replyOf(card->erase(field(f, 1, 2), field(f, 3, 2)));
}

Reply zoneImitate(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ZoneCard>(s, zoneFamily(f.code), refusal);
    if (!card) return refusal;
    card->imitate(f.body[1]);
    return {};
}

Reply zonePersonalise(State& s, const Frame& f) {
    Reply refusal;
    auto* card = powered<memory::ZoneCard>(s, zoneFamily(f.code), refusal);
    if (!card) return refusal;
    return replyOf(card->personalise());
}

}  // namespace sim::handlers
