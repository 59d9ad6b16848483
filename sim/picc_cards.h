// Contactless cards in the reader's field, as the reader's firmware sees
// them. The reader turns an Outcome into its status byte
// (sim/picc_commands.cpp).
//
// MIFARE Classic 1K: 16 sectors of 4 blocks of 16 bytes; block 0 holds the
// UID and is read-only; the last block of each sector (its trailer) holds
// key A, the access bits and key B (fresh: FF x 6, FF 07 80 69, FF x 6).
// Authentication with key A or B opens one sector until the next one, a
// failed one or the field going off; a failed authentication sends the
// card back to idle. Reads, writes and value operations follow the access
// bits of the published format (C1 C2 C3 per block; a trailer whose bits
// disagree with their inverted copies blocks its sector). Key A always
// reads as zeros; key B reads as zeros where the bits make it secret.
// Value operations need a well-formed value block and refuse to leave the
// 32-bit range.
//
// MIFARE Ultralight: 16 pages of 4 bytes. Pages 0 and 1 (serial number)
// are read-only; page 2's last two bytes are lock bits and page 3 is
// one-time programmable: writes there only set bits. Lock bits (page 2
// byte 2 bits 3..7 for pages 3..7, byte 3 for pages 8..15) make pages
// read-only. A read returns four pages, wrapping after page 15.
//
// ISO 15693 tag: an 8-byte UID (sent least significant byte first), 28
// blocks of 4 bytes, AFI and DSFID (each writable until locked), a lock
// per block.
//
// CPU cards of type A and B: APDUs with the shared commands of sim/cards.h
// (SELECT of the application "1PAY.SYS.DDF01", READ BINARY of its file
// 0015, GET RESPONSE) and GET CHALLENGE (00 84 00 00 Le). Before each
// answer the card may ask for more time (a waiting-time extension: the
// block control byte F2 and a parameter), as often as it is set to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::card {
class Card;
}

namespace sim::picc {

using Bytes = std::vector<std::uint8_t>;

enum class Kind : std::uint8_t { MifareClassic, Ultralight, Vicinity, CpuTypeA, CpuTypeB };

enum class Outcome : std::uint8_t {
    Done,
    NotAuthenticated,  // no sector open, or another one
    AuthFailed,        // wrong key: the card went back to idle
    Refused,           // the access bits, a lock or the block's kind forbid it
    BadValue,          // not a value block, or the result leaves the 32-bit range
    OutOfCard,         // a block, page or sector the card does not have
};

// Type A activation: idle, then ready after a request, then identified
// after anticollision, then selected.
enum class Phase : std::uint8_t { Idle, Ready, Identified, Selected };

class FieldCard {
public:
    virtual ~FieldCard();
    FieldCard(const FieldCard&) = delete;
    FieldCard& operator=(const FieldCard&) = delete;

    virtual Kind kind() const = 0;
    const Bytes& uid() const { return uid_; }
    bool typeA() const { return kind() != Kind::Vicinity && kind() != Kind::CpuTypeB; }
    Phase phase() const { return phase_; }
    void setPhase(Phase p) { phase_ = p; }
    // The field went off, or the reader reset the card: back to idle.
    virtual void reset() { phase_ = Phase::Idle; }

protected:
    explicit FieldCard(Bytes uid) : uid_(std::move(uid)) {}
    Bytes uid_;

private:
    Phase phase_ = Phase::Idle;
};

class MifareClassic : public FieldCard {
public:
    static constexpr int kSectors = 16;
    static constexpr int kBlocks = 4 * kSectors;
    using Block = std::array<std::uint8_t, 16>;

    // A fresh card with a 4-byte UID, which goes into block 0 with its check byte.
    explicit MifareClassic(Bytes uid = {0x1A, 0x2B, 0x3C, 0x4D});
    Kind kind() const override { return Kind::MifareClassic; }
    void reset() override;

    Outcome authenticate(bool keyB, int sector, const Bytes& key);
    Outcome read(int block, Block& out) const;
    Outcome write(int block, const Block& data);
    // Increment or decrement of a value block by amount, written back.
    Outcome change(int block, std::int32_t amount, bool increment);
    int authenticatedSector() const { return sector_; }
    const Block& block(int n) const { return blocks_[static_cast<std::size_t>(n)]; }

private:
    enum class Right : std::uint8_t { Read, Write, Increment, Decrement };
    bool dataAllows(int block, Right right) const;
    bool accessBits(int sector, int block, int& bits) const;

    std::array<Block, kBlocks> blocks_{};
    int sector_ = -1;
    bool keyB_ = false;
};

class Ultralight : public FieldCard {
public:
    static constexpr int kPages = 16;

    Ultralight();
    Kind kind() const override { return Kind::Ultralight; }
    Outcome read(int page, Bytes& out) const;
    Outcome write(int page, const Bytes& data);
    const Bytes& pages() const { return pages_; }

private:
    bool locked(int page) const;
    Bytes pages_;
};

class VicinityTag : public FieldCard {
public:
    static constexpr int kBlocks = 28;

    VicinityTag();
    Kind kind() const override { return Kind::Vicinity; }
    // DSFID and UID / the system information, without the response flags
    // byte the reader puts before every answer.
    Bytes inventory() const;
    Bytes systemInfo() const;
    Outcome read(int block, Bytes& out) const;
    Outcome write(int block, const Bytes& data);
    Outcome lock(int block);
    Outcome writeAfi(std::uint8_t afi);
    Outcome lockAfi();
    Outcome writeDsfid(std::uint8_t dsfid);
    Outcome lockDsfid();
    std::uint8_t afi() const { return afi_; }
    std::uint8_t dsfid() const { return dsfid_; }

private:
    // A byte written until it is locked.
    static Outcome set(std::uint8_t& field, bool locked, std::uint8_t value);

    Bytes blocks_;
    std::vector<bool> locked_;
    std::uint8_t afi_ = 0, dsfid_ = 0;
    bool afiLocked_ = false, dsfidLocked_ = false;
};

class CpuCard : public FieldCard {
public:
    explicit CpuCard(Kind kind);
    ~CpuCard() override;
    Kind kind() const override { return kind_; }
    void reset() override;

    // Power-on: the answer to select (type A) or to the request (type B).
    Bytes activate();
    bool active() const { return active_; }

    // Before each answer the card asks for more time `times` times, with
    // this parameter.
    void askForTime(int times, std::uint8_t parameter = 0x01);
    struct Answer {
        bool wantsTime = false;  // a waiting-time extension request
        std::uint8_t parameter = 0;
        Bytes response;          // data and SW1 SW2
    };
    Answer command(const Bytes& apdu);
    // The reader's answer to a waiting-time extension request; false when
    // none was pending or the answer does not echo the request.
    bool granted(std::uint8_t control, std::uint8_t parameter, Answer& next);
    // The block number of the last I-block, toggled per answer.
    std::uint8_t blockNumber() const { return block_; }

private:
    Answer next();

    Kind kind_;
    std::unique_ptr<card::Card> apdus_;
    bool active_ = false;
    int extensions_ = 0;
    std::uint8_t parameter_ = 0x01;
    int owed_ = 0;      // extensions still to ask for the pending answer
    bool pending_ = false;
    Bytes answer_;
    std::uint8_t block_ = 0;
};

// A fresh card of a kind.
std::unique_ptr<FieldCard> makeCard(Kind kind);
// "mifare", "ultralight", "15693", "cpu-a", "cpu-b"; false for another name.
bool kindNamed(const std::string& name, Kind& kind);

}  // namespace sim::picc
