// Synchronous memory cards in the reader's contact slot, as the reader's
// firmware sees them: bytes, codes, attempt counters and protection. Each
// class keeps what its card keeps and refuses what its card refuses; the
// reader turns an Outcome into its status byte (sim/memory_commands.cpp).
//
// 4442: 256 bytes; bytes 0..31 have a protection bit each (1 writable, 0
// protected for good); a 3-byte security code (fresh: FF FF FF) and an
// error counter of 3 bits (0x07). 4428: 1024 bytes, a protection bit per
// byte, a 2-byte code (FF FF), a counter of 8 bits (0xFF). Both: reads
// are free; writes, protection and code changes need the code presented
// since power-on. A wrong code clears a counter bit, a right one sets them
// all again; with none left the card takes no code and stays read-only.
// The 4442 protects bytes whose data equal what they hold; the 4428 writes
// the data and protects them.
//
// 24C: a serial EEPROM of 256 bytes, free to read and write; the type byte
// of the commands is only recorded.
//
// 102 and 1604: fixed zones, laid out below (byte addresses). A fresh card
// is in issuer mode: with the security code presented every byte but the
// fixed ones may be written and erased. Personalisation (it needs the
// code) ends issuer mode for good; from then on:
//   - a zone's data read freely while the low four bits of its flag byte
//     are not all 0, else only with the zone's code presented;
//   - a zone's data written with its code presented while the high four
//     bits of its flag byte are not all 0; erased (to FF) only with its
//     erase key presented;
//   - codes, erase keys, the protected zone and flag bytes written with
//     the security code presented; flag bytes only lose bits (a flag
//     cleared stays cleared); counters, the issuer and fixed zones never.
// Codes and erase keys read as FF unless the security code is presented.
// A wrong code or key costs an attempt where the card keeps a counter for
// it (a counter byte shifted right by one; a right code fills it again);
// with none left it is refused for good.
//
//   102 (196 bytes)                       1604 (2048 bytes)
//   0..1     fixed (fabrication)          0..1       fixed (fabrication)
//   2..9     issuer zone                  2..9       issuer zone
//   10..11   security code (F0 F0)        10..11     security code (F0 F0)
//   12..13   its attempt counter: FF =    12         its counter: FF = 8 left
//            4 left, 0F none              13..20     protected zone
//   14..21   protected zone               per zone n = 1..4 (code n n, key En En):
//   22       zone 1 flag, 23..85 data       code, counter (zone 1 only), erase
//   86..91   zone 1 erase key (E1 x 6),     key, its counter (FF = 8 left),
//            no counter                     flag, data:
//   92       zone 2 flag, 93..155 data      1: 21, 23, 24, 26, 27, 28..1221
//   156..159 zone 2 erase key (E2 x 4)      2: 1222, -, 1224, 1226, 1227, 1228..1482
//   160..175 zone 2 erase counter: each     3: 1483, -, 1485, 1487, 1488, 1489..1743
//            presentation of its key        4: 1744, -, 1746, 1748, 1749, 1750..2007
//            takes a bit (128 in all)     2008..2047 fixed (manufacturer)
//   176..195 fixed (manufacturer)
// The erase key commands carry two bytes: the first two of the key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::memory {

using Bytes = std::vector<std::uint8_t>;

enum class Family : std::uint8_t { S4442, S4428, Serial24c, Zones102, Zones1604 };

// How a card takes a command.
enum class Outcome : std::uint8_t {
    Done,
    OutOfCard,     // an address or count beyond the card
    NotAllowed,    // code or key not presented, bytes protected, or the zone forbids it
    WrongCode,     // a code or key did not match (an attempt used up where counted)
    Locked,        // no attempts left: the code or key is refused for good
    BadParameter,  // a zone the card does not have
};

class Card {
public:
    virtual ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    virtual Family family() const = 0;
    virtual const char* name() const = 0;
    // What the reader passes on at power-on; presented codes are forgotten.
    virtual Bytes powerOn();
    virtual Outcome read(int address, int count, Bytes& out) const;
    virtual Outcome write(int address, const Bytes& data);
    const Bytes& memory() const { return memory_; }

protected:
    explicit Card(Bytes memory) : memory_(std::move(memory)) {}
    bool inside(int address, std::size_t count) const;

    Bytes memory_;
};

class ProtectedCard : public Card {
public:
    Bytes powerOn() override;
    Outcome write(int address, const Bytes& data) override;
    Outcome verify(const Bytes& code);
    Outcome change(const Bytes& code);
    virtual Outcome protect(int address, const Bytes& data) = 0;
    // Bit j of byte k: address 8k + j (1 writable).
    Bytes protectionMap() const;
    std::uint8_t errorCounter() const { return counter_; }
    int attemptsLeft() const;
    bool presented() const { return presented_; }
    const Bytes& code() const { return code_; }

protected:
    ProtectedCard(std::size_t size, std::size_t protectedBytes, Bytes code, int attempts, Bytes answer);
    bool writable(int address, std::size_t count) const;
    void setProtected(int address, std::size_t count);

private:
    std::vector<bool> writable_;  // per protected byte
    Bytes code_;
    std::uint8_t full_;     // the counter with every attempt left
    std::uint8_t counter_;
    Bytes answer_;
    bool presented_ = false;
};

class Sle4442 : public ProtectedCard {
public:
    Sle4442();
    Family family() const override { return Family::S4442; }
    const char* name() const override { return "4442"; }
    Outcome protect(int address, const Bytes& data) override;
};

class Sle4428 : public ProtectedCard {
public:
    Sle4428();
    Family family() const override { return Family::S4428; }
    const char* name() const override { return "4428"; }
    Outcome protect(int address, const Bytes& data) override;
};

class SerialEeprom : public Card {
public:
    SerialEeprom() : Card(Bytes(256, 0xFF)) {}
    Family family() const override { return Family::Serial24c; }
    const char* name() const override { return "24c"; }
    void setType(std::uint8_t type) { type_ = type; }
    std::uint8_t type() const { return type_; }

private:
    std::uint8_t type_ = 0;
};

class ZoneCard : public Card {
public:
    Outcome read(int address, int count, Bytes& out) const override;
    Outcome write(int address, const Bytes& data) override;
    Bytes powerOn() override;
    // zone 0 is the security code; the 1604's zones 1..4 have codes too.
    Outcome verify(int zone, const Bytes& code);
    Outcome verifyEraseKey(int zone, const Bytes& key);
    Outcome erase(int address, int count);
    Outcome personalise();
    void imitate(std::uint8_t mode) { mode_ = mode; }
    std::uint8_t imitateMode() const { return mode_; }
    bool personalised() const { return personalised_; }
    // Attempts left at a zone's code; -1 where the card keeps no counter.
    int codeAttempts(int zone) const;

    struct Counter {
        int at = -1;          // -1: none
        int bytes = 1;
        std::uint8_t empty = 0;  // the counter byte with no attempt left
        bool perUse = false;  // every presentation takes a bit, right or wrong
    };
    struct Code {
        int at;
        Counter counter;
    };
    struct Zone {
        int flag, first, last;  // the flag byte and the data bytes
        int key, keyBytes;      // the erase key
        Counter keyCounter;
        int code;               // index of the code that opens it
    };
    enum class Use : std::uint8_t { Fixed, Issuer, Protected };
    struct Region {
        int first, last;
        Use use;
    };
    struct Layout {
        std::size_t size;
        std::vector<Code> codes;
        std::vector<Zone> zones;  // zones[0] is zone 1
        std::vector<Region> regions;
    };

protected:
    ZoneCard(const Layout& layout, Bytes memory);

private:
    enum class Byte : std::uint8_t { Fixed, Issuer, Protected, Code, Counter, Key, Flag, Data };
    struct Place {
        Byte what = Byte::Fixed;
        int zone = -1;  // index into zones (Key, Flag, Data) or codes (Code)
    };
    Place placeOf(int address) const;
    bool mayWrite(const Place& p, std::uint8_t old, std::uint8_t value) const;
    int attemptsAt(const Counter& c) const;
    void spend(const Counter& c);
    void refill(const Counter& c);

    Layout layout_;
    std::vector<bool> codePresented_;
    std::vector<bool> keyPresented_;
    bool personalised_ = false;
    std::uint8_t mode_ = 0;
};

class At102 : public ZoneCard {
public:
    At102();
    Family family() const override { return Family::Zones102; }
    const char* name() const override { return "102"; }
};

class At1604 : public ZoneCard {
public:
    At1604();
    Family family() const override { return Family::Zones1604; }
    const char* name() const override { return "1604"; }
};

// A fresh card of a family.
std::unique_ptr<Card> makeCard(Family family);
// "4442", "4428", "24c", "102", "1604"; false for another name.
bool familyNamed(const std::string& name, Family& family);

}  // namespace sim::memory
