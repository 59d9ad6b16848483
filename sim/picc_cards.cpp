#include "sim/picc_cards.h"

#include <algorithm>

#include "platform/bytes.h"
#include "sim/card_image.h"
#include "sim/cards.h"

namespace sim::picc {

FieldCard::~FieldCard() = default;

// ---- MIFARE Classic 1K -------------------------------------------------------

namespace {

constexpr int kBlocksPerSector = 4;
constexpr int kTrailer = 3;  // the last block of a sector

bool isTrailer(int block) { return block % kBlocksPerSector == kTrailer; }

// Rights of a data block per access condition C1 C2 C3 (as a 3-bit number),
// for key A and for key B.
enum : std::uint8_t { kRead = 1, kWrite = 2, kIncrement = 4, kDecrement = 8 };
constexpr std::uint8_t kAll = kRead | kWrite | kIncrement | kDecrement;
constexpr std::uint8_t kDataRights[8][2] = {
    {kAll, kAll},                          // 000: transport configuration
    {kRead | kDecrement, kRead | kDecrement},  // 001: value block, no increment
    {kRead, kRead},                        // 010: read only
    {0, kRead | kWrite},                   // 011: key B only
    {kRead, kRead | kWrite},               // 100
    {0, kRead},                            // 101
    {kRead | kDecrement, kAll},            // 110: value block, key B reloads
    {0, 0},                                // 111: frozen
};

// Rights on the trailer's parts.
enum : std::uint8_t { kKeyAWrite = 1, kBitsRead = 2, kBitsWrite = 4, kKeyBRead = 8, kKeyBWrite = 16 };
constexpr std::uint8_t kTrailerRights[8][2] = {
    {kKeyAWrite | kBitsRead | kKeyBRead | kKeyBWrite, 0},                     // 000
    {kKeyAWrite | kBitsRead | kBitsWrite | kKeyBRead | kKeyBWrite, 0},        // 001: transport
    {kBitsRead | kKeyBRead, 0},                                               // 010
    {kBitsRead, kKeyAWrite | kBitsRead | kBitsWrite | kKeyBWrite},            // 011
    {kBitsRead, kKeyAWrite | kBitsRead | kKeyBWrite},                         // 100
    {kBitsRead, kBitsRead | kBitsWrite},                                      // 101
    {kBitsRead, kBitsRead},                                                   // 110
    {kBitsRead, kBitsRead},                                                   // 111
};

const MifareClassic::Block kFreshTrailer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                            0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The value of a well-formed value block.
bool valueOf(const MifareClassic::Block& b, std::int32_t& value) {
    for (int i = 0; i < 4; ++i)
        if (b[i] != b[i + 8] || static_cast<std::uint8_t>(~b[i]) != b[i + 4]) return false;
    if (b[12] != b[14] || static_cast<std::uint8_t>(~b[12]) != b[13] || b[13] != b[15]) return false;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    value = static_cast<std::int32_t>(v);
    return true;
}

void setValue(MifareClassic::Block& b, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        b[i] = b[i + 8] = static_cast<std::uint8_t>(v >> (8 * i));
        b[i + 4] = static_cast<std::uint8_t>(~b[i]);
    }
}

}  // namespace

MifareClassic::MifareClassic(Bytes uid) : FieldCard(std::move(uid)) {
    Block& manufacturer = blocks_[0];
    std::copy(uid_.begin(), uid_.end(), manufacturer.begin());
    manufacturer[4] = static_cast<std::uint8_t>(uid_[0] ^ uid_[1] ^ uid_[2] ^ uid_[3]);  // BCC
    manufacturer[5] = 0x08;                                                               // SAK
    manufacturer[6] = 0x04;                                                               // ATQA
    for (int s = 0; s < kSectors; ++s) blocks_[static_cast<std::size_t>(s * kBlocksPerSector + kTrailer)] = kFreshTrailer;
}

void MifareClassic::reset() {
    FieldCard::reset();
    sector_ = -1;
}

bool MifareClassic::accessBits(int sector, int block, int& bits) const {
    const Block& t = blocks_[static_cast<std::size_t>(sector * kBlocksPerSector + kTrailer)];
    const int c1 = t[7] >> 4, c2 = t[8] & 0x0F, c3 = t[8] >> 4;
    // Each condition is kept inverted too; a trailer that disagrees blocks the sector.
    if ((t[6] & 0x0F) != (~c1 & 0x0F) || (t[6] >> 4) != (~c2 & 0x0F) || (t[7] & 0x0F) != (~c3 & 0x0F)) return false;
    bits = ((c1 >> block) & 1) << 2 | ((c2 >> block) & 1) << 1 | ((c3 >> block) & 1);
    return true;
}

bool MifareClassic::dataAllows(int block, Right right) const {
    int bits = 0;
    if (!accessBits(block / kBlocksPerSector, block % kBlocksPerSector, bits)) return false;
    static const std::uint8_t kMask[] = {kRead, kWrite, kIncrement, kDecrement};
    return (kDataRights[bits][keyB_ ? 1 : 0] & kMask[static_cast<int>(right)]) != 0;
}

Outcome MifareClassic::authenticate(bool keyB, int sector, const Bytes& key) {
    if (sector < 0 || sector >= kSectors) return Outcome::OutOfCard;
    if (phase() != Phase::Selected) return Outcome::NotAuthenticated;
    const Block& t = blocks_[static_cast<std::size_t>(sector * kBlocksPerSector + kTrailer)];
    const auto at = t.begin() + (keyB ? 10 : 0);
    if (key.size() != 6 || !std::equal(key.begin(), key.end(), at)) {
        reset();
        return Outcome::AuthFailed;
    }
    sector_ = sector;
    keyB_ = keyB;
    return Outcome::Done;
}

Outcome MifareClassic::read(int block, Block& out) const {
    if (block < 0 || block >= kBlocks) return Outcome::OutOfCard;
    if (block / kBlocksPerSector != sector_) return Outcome::NotAuthenticated;
    out = blocks_[static_cast<std::size_t>(block)];
    if (!isTrailer(block)) return dataAllows(block, Right::Read) ? Outcome::Done : Outcome::Refused;
    int bits = 0;
    if (!accessBits(sector_, kTrailer, bits)) return Outcome::Refused;
    const std::uint8_t rights = kTrailerRights[bits][keyB_ ? 1 : 0];
    std::fill(out.begin(), out.begin() + 6, 0x00);  // key A never leaves the card
    if (!(rights & kBitsRead)) std::fill(out.begin() + 6, out.begin() + 10, 0x00);
    if (!(rights & kKeyBRead)) std::fill(out.begin() + 10, out.end(), 0x00);
    return Outcome::Done;
}

Outcome MifareClassic::write(int block, const Block& data) {
    if (block < 0 || block >= kBlocks) return Outcome::OutOfCard;
    if (block / kBlocksPerSector != sector_) return Outcome::NotAuthenticated;
    if (block == 0) return Outcome::Refused;
    Block& b = blocks_[static_cast<std::size_t>(block)];
    if (!isTrailer(block)) {
        if (!dataAllows(block, Right::Write)) return Outcome::Refused;
        b = data;
        return Outcome::Done;
    }
    int bits = 0;
    if (!accessBits(sector_, kTrailer, bits)) return Outcome::Refused;
    const std::uint8_t rights = kTrailerRights[bits][keyB_ ? 1 : 0];
    // Each part changes only where the bits allow it; a part that would
    // change without that right refuses the whole write.
    auto changes = [&](int from, int to) { return !std::equal(b.begin() + from, b.begin() + to, data.begin() + from); };
    if ((changes(0, 6) && !(rights & kKeyAWrite)) || (changes(6, 10) && !(rights & kBitsWrite)) ||
        (changes(10, 16) && !(rights & kKeyBWrite)))
        return Outcome::Refused;
    b = data;
    return Outcome::Done;
}

Outcome MifareClassic::change(int block, std::int32_t amount, bool increment) {
    if (block < 0 || block >= kBlocks) return Outcome::OutOfCard;
    if (block / kBlocksPerSector != sector_) return Outcome::NotAuthenticated;
    if (block == 0 || isTrailer(block) || !dataAllows(block, increment ? Right::Increment : Right::Decrement))
        return Outcome::Refused;
    const std::int64_t delta = increment ? std::int64_t{amount} : -std::int64_t{amount};
    Block& b = blocks_[static_cast<std::size_t>(block)];
    std::int32_t value = 0;
    if (!valueOf(b, value)) return Outcome::BadValue;
    const std::int64_t result = value + delta;
    if (result < INT32_MIN || result > INT32_MAX) return Outcome::BadValue;
    setValue(b, static_cast<std::int32_t>(result));
    return Outcome::Done;
}

// ---- Ultralight ------------------------------------------------------------------

namespace {
constexpr int kPageBytes = 4;
constexpr int kLockPage = 2;
constexpr int kOtpPage = 3;
}  // namespace

Ultralight::Ultralight() : FieldCard({0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}), pages_(kPages * kPageBytes, 0x00) {
    pages_[0] = uid_[0];
    pages_[1] = uid_[1];
    pages_[2] = uid_[2];
    pages_[3] = static_cast<std::uint8_t>(0x88 ^ uid_[0] ^ uid_[1] ^ uid_[2]);
    std::copy(uid_.begin() + 3, uid_.end(), pages_.begin() + 4);
    pages_[8] = static_cast<std::uint8_t>(uid_[3] ^ uid_[4] ^ uid_[5] ^ uid_[6]);
    pages_[9] = 0x48;
}

bool Ultralight::locked(int page) const {
    const std::uint8_t lock0 = pages_[kLockPage * kPageBytes + 2], lock1 = pages_[kLockPage * kPageBytes + 3];
    if (page >= 3 && page <= 7) return (lock0 >> page) & 1;
    if (page >= 8 && page <= 15) return (lock1 >> (page - 8)) & 1;
    return false;
}

Outcome Ultralight::read(int page, Bytes& out) const {
    if (page < 0 || page >= kPages) return Outcome::OutOfCard;
    out.clear();
    for (int i = 0; i < 4 * kPageBytes; ++i) out.push_back(pages_[static_cast<std::size_t>((page * kPageBytes + i) % pages_.size())]);
    return Outcome::Done;
}

Outcome Ultralight::write(int page, const Bytes& data) {
    if (page < 0 || page >= kPages || data.size() != kPageBytes) return Outcome::OutOfCard;
    if (page < kLockPage || locked(page)) return Outcome::Refused;
    std::uint8_t* p = &pages_[static_cast<std::size_t>(page * kPageBytes)];
    if (page == kLockPage) {
        // Lock bits only ever get set.
        p[2] = static_cast<std::uint8_t>(p[2] | data[2]);
        p[3] = static_cast<std::uint8_t>(p[3] | data[3]);
    } else if (page == kOtpPage) {
        for (int i = 0; i < kPageBytes; ++i) p[i] = static_cast<std::uint8_t>(p[i] | data[static_cast<std::size_t>(i)]);
    } else {
        std::copy(data.begin(), data.end(), p);
    }
    return Outcome::Done;
}

// ---- ISO 15693 --------------------------------------------------------------------

namespace {
constexpr int kVicinityBlockBytes = 4;
constexpr std::uint8_t kInfoFlags = 0x0F;  // DSFID, AFI, memory size and IC reference follow
constexpr std::uint8_t kIcReference = 0x01;
}  // namespace

VicinityTag::VicinityTag()
    : FieldCard({0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78}),
      blocks_(kBlocks * kVicinityBlockBytes, 0x00),
      locked_(kBlocks, false) {}

Bytes VicinityTag::inventory() const {
    Bytes out{dsfid_};
    platform::appendBytes(out, uid_.rbegin(), uid_.rend());
    return out;
}

Bytes VicinityTag::systemInfo() const {
    Bytes out{kInfoFlags};
    platform::appendBytes(out, uid_.rbegin(), uid_.rend());
    out.insert(out.end(), {dsfid_, afi_, kBlocks - 1, kVicinityBlockBytes - 1, kIcReference});
    return out;
}

Outcome VicinityTag::read(int block, Bytes& out) const {
    if (block < 0 || block >= kBlocks) return Outcome::OutOfCard;
    const auto at = blocks_.begin() + block * kVicinityBlockBytes;
    out.assign(at, at + kVicinityBlockBytes);
    return Outcome::Done;
}

Outcome VicinityTag::write(int block, const Bytes& data) {
    if (block < 0 || block >= kBlocks || data.size() != kVicinityBlockBytes) return Outcome::OutOfCard;
    if (locked_[static_cast<std::size_t>(block)]) return Outcome::Refused;
    std::copy(data.begin(), data.end(), blocks_.begin() + block * kVicinityBlockBytes);
    return Outcome::Done;
}

Outcome VicinityTag::lock(int block) {
    if (block < 0 || block >= kBlocks) return Outcome::OutOfCard;
    locked_[static_cast<std::size_t>(block)] = true;
    return Outcome::Done;
}

Outcome VicinityTag::set(std::uint8_t& field, bool locked, std::uint8_t value) {
    if (locked) return Outcome::Refused;
    field = value;
    return Outcome::Done;
}

Outcome VicinityTag::writeAfi(std::uint8_t afi) { return set(afi_, afiLocked_, afi); }
Outcome VicinityTag::writeDsfid(std::uint8_t dsfid) { return set(dsfid_, dsfidLocked_, dsfid); }

Outcome VicinityTag::lockAfi() {
    afiLocked_ = true;
    return Outcome::Done;
}

Outcome VicinityTag::lockDsfid() {
    dsfidLocked_ = true;
    return Outcome::Done;
}

// ---- CPU cards ---------------------------------------------------------------------

namespace {

constexpr std::uint8_t kExtensionControl = 0xF2;

// The card's file system, in the image format of the contact cards.
const char kCpuImage[] =
    "[card]\n"
    "atr 3B 00\n"
    "df PAY name \"1PAY.SYS.DDF01\"\n"
    "ef 0015 binary\n"
    "data 0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20\n"
    "data 2122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F40\n";

const card::Image& cpuImage() {
    static const card::Image image = [] {
        card::ImageSet set;
        card::LoadError error;
        card::parseImage(kCpuImage, set, error);
        return *set.card;
    }();
    return image;
}

// The shared file commands and GET CHALLENGE.
class CpuApdus : public card::Card {
public:
    CpuApdus() : card::Card(cpuImage()) {}
    const char* kind() const override { return "contactless CPU card"; }

protected:
    bool knownClass(std::uint8_t cla) const override { return cla == 0x00; }
    bool handles(std::uint8_t cla, std::uint8_t ins) const override { return cla == 0x00 && ins == 0x84; }
    Bytes command(const card::Apdu& a) override {
        if (a.p1 != 0 || a.p2 != 0 || !a.hasLe || a.le > 8) return sw(0x6A, 0x86);
        Bytes out;
        for (std::size_t i = 0; i < a.le; ++i) {
            random_ = random_ * 1103515245u + 12345u;
            out.push_back(static_cast<std::uint8_t>(random_ >> 16));
        }
        out.insert(out.end(), {0x90, 0x00});
        return out;
    }

private:
    std::uint32_t random_ = 0x1234567;
};

}  // namespace

CpuCard::CpuCard(Kind kind)
    : FieldCard(kind == Kind::CpuTypeA ? Bytes{0x08, 0x5A, 0x6B, 0x7C} : Bytes{0x3F, 0x4E, 0x5D, 0x6C}),
      kind_(kind),
      apdus_(std::make_unique<CpuApdus>()) {}

CpuCard::~CpuCard() = default;

void CpuCard::reset() {
    FieldCard::reset();
    active_ = false;
    pending_ = false;
    apdus_->reset();
}

Bytes CpuCard::activate() {
    reset();
    setPhase(Phase::Selected);
    active_ = true;
    block_ = 0;
    if (kind_ == Kind::CpuTypeA) return {0x05, 0x78, 0x80, 0x70, 0x02};  // ATS: TL, T0, TA, TB, TC
    Bytes atqb{0x50};                                                    // ATQB: PUPI, application data, protocol
    atqb.insert(atqb.end(), uid_.begin(), uid_.end());
    atqb.insert(atqb.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x71, 0x71});
    return atqb;
}

void CpuCard::askForTime(int times, std::uint8_t parameter) {
    extensions_ = std::max(0, times);
    parameter_ = parameter;
}

CpuCard::Answer CpuCard::next() {
    pending_ = false;
    block_ ^= 1;
    return {false, 0, answer_};
}

CpuCard::Answer CpuCard::command(const Bytes& apdu) {
    answer_ = apdus_->transmit(apdu);
    pending_ = true;
    owed_ = extensions_;
    if (owed_ == 0) return next();
    --owed_;
    return {true, parameter_, {}};
}

bool CpuCard::granted(std::uint8_t control, std::uint8_t parameter, Answer& answer) {
    if (!pending_ || control != kExtensionControl || parameter != parameter_) return false;
    if (owed_ == 0) {
        answer = next();
        return true;
    }
    --owed_;
    answer = {true, parameter_, {}};
    return true;
}

// ---- Making cards --------------------------------------------------------------------

std::unique_ptr<FieldCard> makeCard(Kind kind) {
    switch (kind) {
    case Kind::MifareClassic: return std::make_unique<MifareClassic>();
    case Kind::Ultralight: return std::make_unique<Ultralight>();
    case Kind::Vicinity: return std::make_unique<VicinityTag>();
    case Kind::CpuTypeA:
    case Kind::CpuTypeB: return std::make_unique<CpuCard>(kind);
    }
    return nullptr;
}

bool kindNamed(const std::string& name, Kind& kind) {
    static const struct {
        const char* name;
        Kind kind;
    } kNames[] = {{"mifare", Kind::MifareClassic}, {"ultralight", Kind::Ultralight}, {"15693", Kind::Vicinity},
                  {"cpu-a", Kind::CpuTypeA},       {"cpu-b", Kind::CpuTypeB}};
    for (const auto& n : kNames)
        if (name == n.name) {
            kind = n.kind;
            return true;
        }
    return false;
}

}  // namespace sim::picc
