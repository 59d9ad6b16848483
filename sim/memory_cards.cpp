#include "sim/memory_cards.h"

#include <algorithm>

namespace sim::memory {

// ---- Card -------------------------------------------------------------------

Card::~Card() = default;

Bytes Card::powerOn() { return {}; }

bool Card::inside(int address, std::size_t count) const {
    return address >= 0 && static_cast<std::size_t>(address) <= memory_.size() &&
           count <= memory_.size() - static_cast<std::size_t>(address);
}

Outcome Card::read(int address, int count, Bytes& out) const {
    if (count < 0 || !inside(address, static_cast<std::size_t>(count))) return Outcome::OutOfCard;
    out.assign(memory_.begin() + address, memory_.begin() + address + count);
    return Outcome::Done;
}

Outcome Card::write(int address, const Bytes& data) {
    if (!inside(address, data.size())) return Outcome::OutOfCard;
    std::copy(data.begin(), data.end(), memory_.begin() + address);
    return Outcome::Done;
}

// ---- 4442 and 4428 ------------------------------------------------------------

ProtectedCard::ProtectedCard(std::size_t size, std::size_t protectedBytes, Bytes code, int attempts, Bytes answer)
    : Card(Bytes(size, 0xFF)),
      writable_(protectedBytes, true),
      code_(std::move(code)),
      full_(static_cast<std::uint8_t>((1u << attempts) - 1)),
      counter_(full_),
      answer_(std::move(answer)) {
    // The manufacturer's bytes: the answer to reset, protected.
    std::copy(answer_.begin(), answer_.end(), memory_.begin());
    setProtected(0, answer_.size());
}

Bytes ProtectedCard::powerOn() {
    presented_ = false;
    return answer_;
}

int ProtectedCard::attemptsLeft() const {
    int n = 0;
    for (std::uint8_t c = counter_; c; c >>= 1) n += c & 1;
    return n;
}

Outcome ProtectedCard::verify(const Bytes& code) {
    if (counter_ == 0) return Outcome::Locked;
    // The card takes an attempt first and gives it back for the right code.
    counter_ = static_cast<std::uint8_t>(counter_ >> 1);
    if (code != code_) {
        presented_ = false;
        return counter_ == 0 ? Outcome::Locked : Outcome::WrongCode;
    }
    counter_ = full_;
    presented_ = true;
    return Outcome::Done;
}

Outcome ProtectedCard::change(const Bytes& code) {
    if (!presented_) return Outcome::NotAllowed;
    code_ = code;
    return Outcome::Done;
}

bool ProtectedCard::writable(int address, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = static_cast<std::size_t>(address) + i;
        if (a < writable_.size() && !writable_[a]) return false;
    }
    return true;
}

void ProtectedCard::setProtected(int address, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = static_cast<std::size_t>(address) + i;
        if (a < writable_.size()) writable_[a] = false;
    }
}

Outcome ProtectedCard::write(int address, const Bytes& data) {
    if (!inside(address, data.size())) return Outcome::OutOfCard;
    if (!presented_ || !writable(address, data.size())) return Outcome::NotAllowed;
    return Card::write(address, data);
}

Bytes ProtectedCard::protectionMap() const {
    Bytes map((writable_.size() + 7) / 8, 0);
    for (std::size_t a = 0; a < writable_.size(); ++a)
        if (writable_[a]) map[a / 8] = static_cast<std::uint8_t>(map[a / 8] | (1u << (a % 8)));
    return map;
}

Sle4442::Sle4442() : ProtectedCard(256, 32, {0xFF, 0xFF, 0xFF}, 3, {0xA2, 0x13, 0x10, 0x91}) {}

Outcome Sle4442::protect(int address, const Bytes& data) {
    if (address < 0 || static_cast<std::size_t>(address) + data.size() > 32) return Outcome::OutOfCard;
    if (!presented()) return Outcome::NotAllowed;
    // A byte is protected only by its own data, compared on the card.
    if (!std::equal(data.begin(), data.end(), memory_.begin() + address)) return Outcome::NotAllowed;
    setProtected(address, data.size());
    return Outcome::Done;
}

Sle4428::Sle4428() : ProtectedCard(1024, 1024, {0xFF, 0xFF}, 8, {0x92, 0x23, 0x10, 0x91}) {}

// Write with protect bit: the data go in and stay.
Outcome Sle4428::protect(int address, const Bytes& data) {
    Outcome o = write(address, data);
    if (o == Outcome::Done) setProtected(address, data.size());
    return o;
}

// ---- 102 and 1604 ---------------------------------------------------------------

ZoneCard::ZoneCard(const Layout& layout, Bytes memory)
    : Card(std::move(memory)),
      layout_(layout),
      codePresented_(layout.codes.size(), false),
      keyPresented_(layout.zones.size(), false) {}

Bytes ZoneCard::powerOn() {
    std::fill(codePresented_.begin(), codePresented_.end(), false);
    std::fill(keyPresented_.begin(), keyPresented_.end(), false);
    return {memory_[0], memory_[1]};
}

ZoneCard::Place ZoneCard::placeOf(int a) const {
    for (std::size_t i = 0; i < layout_.codes.size(); ++i) {
        const Code& c = layout_.codes[i];
        if (a >= c.at && a < c.at + 2) return {Byte::Code, static_cast<int>(i)};
        if (c.counter.at >= 0 && a >= c.counter.at && a < c.counter.at + c.counter.bytes) return {Byte::Counter, -1};
    }
    for (std::size_t i = 0; i < layout_.zones.size(); ++i) {
        const Zone& z = layout_.zones[i];
        const int zone = static_cast<int>(i);
        if (a == z.flag) return {Byte::Flag, zone};
        if (a >= z.first && a <= z.last) return {Byte::Data, zone};
        if (a >= z.key && a < z.key + z.keyBytes) return {Byte::Key, zone};
        if (z.keyCounter.at >= 0 && a >= z.keyCounter.at && a < z.keyCounter.at + z.keyCounter.bytes)
            return {Byte::Counter, -1};
    }
    for (const Region& r : layout_.regions) {
        if (a < r.first || a > r.last) continue;
        switch (r.use) {
        case Use::Fixed: return {Byte::Fixed, -1};
        case Use::Issuer: return {Byte::Issuer, -1};
        case Use::Protected: return {Byte::Protected, -1};
        }
    }
    return {Byte::Fixed, -1};
}

Outcome ZoneCard::read(int address, int count, Bytes& out) const {
    Outcome o = Card::read(address, count, out);
    if (o != Outcome::Done) return o;
    for (int i = 0; i < count; ++i) {
        const Place p = placeOf(address + i);
        if ((p.what == Byte::Code || p.what == Byte::Key) && !codePresented_[0]) out[static_cast<std::size_t>(i)] = 0xFF;
        if (p.what == Byte::Data) {
            const Zone& z = layout_.zones[static_cast<std::size_t>(p.zone)];
            const bool free = (memory_[static_cast<std::size_t>(z.flag)] & 0x0F) != 0;
            if (!free && !codePresented_[static_cast<std::size_t>(z.code)]) return Outcome::NotAllowed;
        }
    }
    return Outcome::Done;
}

bool ZoneCard::mayWrite(const Place& p, std::uint8_t old, std::uint8_t value) const {
    const bool security = codePresented_[0];
    if (!personalised_) return p.what != Byte::Fixed && security;
    switch (p.what) {
    case Byte::Code:
    case Byte::Key:
    case Byte::Protected: return security;
    case Byte::Flag: return security && (value & ~old) == 0;
    case Byte::Data: {
        const Zone& z = layout_.zones[static_cast<std::size_t>(p.zone)];
        return codePresented_[static_cast<std::size_t>(z.code)] && (memory_[static_cast<std::size_t>(z.flag)] & 0xF0) != 0;
    }
    case Byte::Fixed:
    case Byte::Issuer:
    case Byte::Counter: break;
    }
    return false;
}

Outcome ZoneCard::write(int address, const Bytes& data) {
    if (!inside(address, data.size())) return Outcome::OutOfCard;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int a = address + static_cast<int>(i);
        if (!mayWrite(placeOf(a), memory_[static_cast<std::size_t>(a)], data[i])) return Outcome::NotAllowed;
    }
    return Card::write(address, data);
}

Outcome ZoneCard::erase(int address, int count) {
    if (count < 0 || !inside(address, static_cast<std::size_t>(count))) return Outcome::OutOfCard;
    for (int a = address; a < address + count; ++a) {
        const Place p = placeOf(a);
        const bool allowed = personalised_ ? p.what == Byte::Data && keyPresented_[static_cast<std::size_t>(p.zone)]
                                           : p.what != Byte::Fixed && codePresented_[0];
        if (!allowed) return Outcome::NotAllowed;
    }
    std::fill(memory_.begin() + address, memory_.begin() + address + count, 0xFF);
    return Outcome::Done;
}

int ZoneCard::attemptsAt(const Counter& c) const {
    int left = 0;
    for (int i = 0; i < c.bytes; ++i) {
        std::uint8_t b = memory_[static_cast<std::size_t>(c.at + i)];
        // Only a run of ones from bit 0 counts; any other pattern is spent.
        if ((b & (b + 1)) != 0) return 0;
        for (; b != c.empty && b > c.empty; b >>= 1) ++left;
    }
    return left;
}

void ZoneCard::spend(const Counter& c) {
    for (int i = 0; i < c.bytes; ++i) {
        std::uint8_t& b = memory_[static_cast<std::size_t>(c.at + i)];
        if (b != c.empty) {
            b = static_cast<std::uint8_t>(b >> 1);
            return;
        }
    }
}

void ZoneCard::refill(const Counter& c) {
    for (int i = 0; i < c.bytes; ++i) memory_[static_cast<std::size_t>(c.at + i)] = 0xFF;
}

int ZoneCard::codeAttempts(int zone) const {
    if (zone < 0 || static_cast<std::size_t>(zone) >= layout_.codes.size()) return -1;
    const Counter& c = layout_.codes[static_cast<std::size_t>(zone)].counter;
    return c.at < 0 ? -1 : attemptsAt(c);
}

Outcome ZoneCard::verify(int zone, const Bytes& code) {
    if (zone < 0 || static_cast<std::size_t>(zone) >= layout_.codes.size()) return Outcome::BadParameter;
    const Code& c = layout_.codes[static_cast<std::size_t>(zone)];
    const bool counted = c.counter.at >= 0;
    if (counted && attemptsAt(c.counter) == 0) return Outcome::Locked;
    const bool right = std::equal(code.begin(), code.end(), memory_.begin() + c.at) && code.size() == 2;
    codePresented_[static_cast<std::size_t>(zone)] = right;
    if (!right) {
        if (counted) spend(c.counter);
        return counted && attemptsAt(c.counter) == 0 ? Outcome::Locked : Outcome::WrongCode;
    }
    if (counted) refill(c.counter);
    return Outcome::Done;
}

Outcome ZoneCard::verifyEraseKey(int zone, const Bytes& key) {
    if (zone < 1 || static_cast<std::size_t>(zone) > layout_.zones.size()) return Outcome::BadParameter;
    const Zone& z = layout_.zones[static_cast<std::size_t>(zone - 1)];
    const Counter& c = z.keyCounter;
    const bool counted = c.at >= 0;
    if (counted && attemptsAt(c) == 0) return Outcome::Locked;
    const bool right = key.size() == 2 && std::equal(key.begin(), key.end(), memory_.begin() + z.key);
    keyPresented_[static_cast<std::size_t>(zone - 1)] = right;
    if (counted && (c.perUse || !right)) spend(c);
    if (!right) return counted && attemptsAt(c) == 0 ? Outcome::Locked : Outcome::WrongCode;
    if (counted && !c.perUse) refill(c);
    return Outcome::Done;
}

Outcome ZoneCard::personalise() {
    if (!codePresented_[0]) return Outcome::NotAllowed;
    personalised_ = true;
    return Outcome::Done;
}

namespace {

// Counters of the two cards: the 102's code leaves 4 attempts (0F spent),
// the 1604's 8 (00 spent).
constexpr ZoneCard::Counter k102CodeCounter{12, 1, 0x0F, false};
constexpr ZoneCard::Counter kNoCounter{};
constexpr ZoneCard::Counter k102EraseCounter{160, 16, 0x00, true};
ZoneCard::Counter counter1604(int at) { return {at, 1, 0x00, false}; }

ZoneCard::Layout layout102() {
    return {196,
            {{10, k102CodeCounter}},
            {{22, 23, 85, 86, 6, kNoCounter, 0}, {92, 93, 155, 156, 4, k102EraseCounter, 0}},
            {{0, 1, ZoneCard::Use::Fixed}, {2, 9, ZoneCard::Use::Issuer}, {14, 21, ZoneCard::Use::Protected},
             {176, 195, ZoneCard::Use::Fixed}}};
}

ZoneCard::Layout layout1604() {
    return {2048,
            {{10, counter1604(12)}, {21, counter1604(23)}, {1222, kNoCounter}, {1483, kNoCounter}, {1744, kNoCounter}},
            {{27, 28, 1221, 24, 2, counter1604(26), 1},
             {1227, 1228, 1482, 1224, 2, counter1604(1226), 2},
             {1488, 1489, 1743, 1485, 2, counter1604(1487), 3},
             {1749, 1750, 2007, 1746, 2, counter1604(1748), 4}},
            {{0, 1, ZoneCard::Use::Fixed}, {2, 9, ZoneCard::Use::Issuer}, {13, 20, ZoneCard::Use::Protected},
             {2008, 2047, ZoneCard::Use::Fixed}}};
}

void put(Bytes& m, int at, std::initializer_list<std::uint8_t> bytes) { std::copy(bytes.begin(), bytes.end(), m.begin() + at); }

Bytes memory102() {
    Bytes m(196, 0xFF);
    put(m, 0, {0x10, 0x2F});
    std::fill(m.begin() + 2, m.begin() + 10, 0x00);
    put(m, 10, {0xF0, 0xF0});
    std::fill(m.begin() + 86, m.begin() + 92, 0xE1);
    std::fill(m.begin() + 156, m.begin() + 160, 0xE2);
    std::fill(m.begin() + 176, m.end(), 0x00);
    return m;
}

Bytes memory1604() {
    Bytes m(2048, 0xFF);
    put(m, 0, {0x16, 0x04});
    std::fill(m.begin() + 2, m.begin() + 10, 0x00);
    put(m, 10, {0xF0, 0xF0});
    const int codes[] = {21, 1222, 1483, 1744}, keys[] = {24, 1224, 1485, 1746};
    for (int n = 1; n <= 4; ++n) {
        const auto code = static_cast<std::uint8_t>(0x11 * n), key = static_cast<std::uint8_t>(0xE0 + n);
        put(m, codes[n - 1], {code, code});
        put(m, keys[n - 1], {key, key});
    }
    std::fill(m.begin() + 2008, m.end(), 0x00);
    return m;
}

}  // namespace

At102::At102() : ZoneCard(layout102(), memory102()) {}
At1604::At1604() : ZoneCard(layout1604(), memory1604()) {}

std::unique_ptr<Card> makeCard(Family family) {
    switch (family) {
    case Family::S4442: return std::make_unique<Sle4442>();
    case Family::S4428: return std::make_unique<Sle4428>();
    case Family::Serial24c: return std::make_unique<SerialEeprom>();
    case Family::Zones102: return std::make_unique<At102>();
    case Family::Zones1604: return std::make_unique<At1604>();
    }
    return nullptr;
}

bool familyNamed(const std::string& name, Family& family) {
    static const struct {
        const char* name;
        Family family;
    } kNames[] = {{"4442", Family::S4442}, {"4428", Family::S4428}, {"24c", Family::Serial24c},
                  {"102", Family::Zones102}, {"1604", Family::Zones1604}};
    for (const auto& n : kNames)
        if (name == n.name) {
            family = n.family;
            return true;
        }
    return false;
}

}  // namespace sim::memory
