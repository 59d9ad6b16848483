#include "sim/cards.h"

#include <algorithm>

#include "platform/bytes.h"
#include "sim/keys/scheme.h"

namespace sim::card {
namespace {

bool parseApdu(const Bytes& b, Apdu& a) {
    a.cla = b[0];
    a.ins = b[1];
    a.p1 = b[2];
    a.p2 = b[3];
    if (b.size() == 4) return true;
    if (b.size() == 5) {
        a.hasLe = true;
        a.le = b[4] == 0 ? 256 : b[4];
        return true;
    }
    const std::size_t lc = b[4];
    if (lc == 0) return false;  // extended length: not on this card
    if (b.size() != 5 + lc && b.size() != 6 + lc) return false;
    a.data.assign(b.begin() + 5, b.begin() + 5 + static_cast<std::ptrdiff_t>(lc));
    if (b.size() == 6 + lc) {
        a.hasLe = true;
        a.le = b.back() == 0 ? 256 : b.back();
    }
    return true;
}

Bytes withSw(Bytes data, std::uint8_t sw1, std::uint8_t sw2) {
    data.push_back(sw1);
    data.push_back(sw2);
    return data;
}

}  // namespace

Card::Card(const Image& image) : image_(image) {
    if (image_.nodes.empty()) {
        Node mf;
        mf.label = "MF";
        mf.hasFid = true;
        mf.fid = 0x3F00;
        image_.nodes.push_back(mf);
    }
}

Card::~Card() = default;

void Card::setPps(Pps mode, Bytes answer) {
    image_.pps = mode;
    image_.ppsAnswer = std::move(answer);
}

void Card::reset() {
    df_ = 0;
    ef_ = -1;
    waiting_.clear();
}

std::string Card::currentDf() const { return image_.nodes[static_cast<std::size_t>(df_)].label; }
std::string Card::currentEf() const { return ef_ < 0 ? "" : image_.nodes[static_cast<std::size_t>(ef_)].label; }

Bytes Card::transmit(const Bytes& raw) {
    // A response waits only for the command right after it.
    Bytes waiting;
    waiting.swap(waiting_);
    commandArrives();
    if (raw.size() < 4) return sw(0x67, 0x00);
    const std::uint8_t cla = raw[0], ins = raw[1];
    if (!knownClass(cla)) return sw(0x6E, 0x00);
    const bool shared = cla == 0x00 && (ins == 0xA4 || ins == 0xB2 || ins == 0xB0 || ins == 0xC0);
    if (!shared && !handles(cla, ins)) return sw(0x6D, 0x00);
    Apdu a;
    if (!parseApdu(takesByteAfterLe(raw) ? Bytes(raw.begin(), raw.end() - 1) : raw, a)) return sw(0x67, 0x00);
    if (!shared) return command(a);
    switch (ins) {
    case 0xA4:
        return select(a);
    case 0xB2:
        return readRecord(a);
    case 0xB0:
        return readBinary(a);
    default:
        waiting_.swap(waiting);
        return getResponse(a);
    }
}

Bytes Card::respondLater(Bytes data) {
    waiting_ = std::move(data);
    return sw(0x61, static_cast<std::uint8_t>(waiting_.size()));
}

bool Card::selectBySfi(std::uint8_t sfi) {
    const int f = efBySfi(sfi);
    if (f < 0) return false;
    ef_ = f;
    return true;
}

Bytes Card::selectDf(int node) {
    if (node != df_) leavingDirectory();
    df_ = node;
    ef_ = -1;
    const Node& n = image_.nodes[static_cast<std::size_t>(node)];
    // FCI: the DF name, or the file id of a DF without one.
    Bytes id = n.dfName;
    if (id.empty()) id = {static_cast<std::uint8_t>(n.fid >> 8), static_cast<std::uint8_t>(n.fid & 0xFF)};
    waiting_ = {0x6F, static_cast<std::uint8_t>(id.size() + 2), 0x84, static_cast<std::uint8_t>(id.size())};
    waiting_.insert(waiting_.end(), id.begin(), id.end());
    return sw(0x61, static_cast<std::uint8_t>(waiting_.size()));
}

Bytes Card::select(const Apdu& a) {
    if (a.p2 != 0x00) return sw(0x6A, 0x86);
    if (a.p1 == 0x04) {
        if (a.data.empty()) return sw(0x67, 0x00);
        for (std::size_t i = 0; i < image_.nodes.size(); ++i)
            if (image_.nodes[i].isDf() && image_.nodes[i].dfName == a.data) return selectDf(static_cast<int>(i));
        return sw(0x6A, 0x82);
    }
    if (a.p1 != 0x00 && a.p1 != 0x02) return sw(0x6A, 0x86);
    if (a.data.size() != 2) return sw(0x67, 0x00);
    const std::uint16_t fid = static_cast<std::uint16_t>(a.data[0] << 8 | a.data[1]);
    const bool efOnly = a.p1 == 0x02;
    if (!efOnly && fid == 0x3F00) return selectDf(0);
    auto match = [&](int i) {
        const Node& n = image_.nodes[static_cast<std::size_t>(i)];
        return n.hasFid && n.fid == fid && !(efOnly && n.isDf());
    };
    const Node& cur = image_.nodes[static_cast<std::size_t>(df_)];
    int found = -1;
    for (int c : cur.children)
        if (match(c)) found = c;
    // Directories beside the current one, and the current one itself.
    if (found < 0 && !efOnly && cur.parent >= 0) {
        for (int c : image_.nodes[static_cast<std::size_t>(cur.parent)].children)
            if (image_.nodes[static_cast<std::size_t>(c)].isDf() && match(c)) found = c;
    }
    if (found < 0) return sw(0x6A, 0x82);
    if (image_.nodes[static_cast<std::size_t>(found)].isDf()) return selectDf(found);
    ef_ = found;
    return sw(0x90, 0x00);
}

int Card::efBySfi(std::uint8_t sfi) const {
    for (int c : image_.nodes[static_cast<std::size_t>(df_)].children) {
        const Node& n = image_.nodes[static_cast<std::size_t>(c)];
        if (!n.isDf() && n.sfi == sfi) return c;
    }
    return -1;
}

Bytes Card::readRecord(const Apdu& a) {
    const std::uint8_t mode = a.p2 & 0x07;
    const std::uint8_t sfi = a.p2 >> 3;
    if (mode != 0x00 && mode != 0x04) return sw(0x6A, 0x86);
    if (mode == 0x04 && a.p1 == 0x00) return sw(0x6A, 0x86);
    if (sfi != 0) {
        const int f = efBySfi(sfi);
        if (f < 0) return sw(0x6A, 0x82);
        ef_ = f;
    }
    if (ef_ < 0) return sw(0x69, 0x86);
    const Node& n = image_.nodes[static_cast<std::size_t>(ef_)];
    if (n.kind != Node::Kind::Tlv && n.kind != Node::Kind::Rows) return sw(0x69, 0x81);
    if (!mayRead(n)) return sw(0x69, 0x82);
    const Record* r = nullptr;
    if (mode == 0x04) {
        if (a.p1 <= n.records.size()) r = &n.records[a.p1 - 1u];
    } else if (n.kind == Node::Kind::Tlv) {
        for (const Record& one : n.records)
            if (one.tag == a.p1) {
                r = &one;
                break;
            }
    }
    if (!r) return sw(0x6A, 0x83);
    // As a T=0 card: the length must be asked exactly; 6C tells the right one.
    if (!a.hasLe || a.le != r->bytes.size()) return sw(0x6C, static_cast<std::uint8_t>(r->bytes.size()));
    return withSw(r->bytes, 0x90, 0x00);
}

Bytes Card::readBinary(const Apdu& a) {
    std::size_t offset = 0;
    if (a.p1 & 0x80) {
        if (a.p1 & 0x60) return sw(0x6A, 0x86);
        const int f = efBySfi(a.p1 & 0x1F);
        if (f < 0) return sw(0x6A, 0x82);
        ef_ = f;
        offset = a.p2;
    } else {
        offset = static_cast<std::size_t>(a.p1) << 8 | a.p2;
    }
    if (ef_ < 0) return sw(0x69, 0x86);
    const Node& n = image_.nodes[static_cast<std::size_t>(ef_)];
    if (n.kind != Node::Kind::Binary) return sw(0x69, 0x81);
    if (!mayRead(n)) return sw(0x69, 0x82);
    if (offset >= n.data.size()) return sw(0x6B, 0x00);
    const std::size_t left = n.data.size() - offset;
    const std::size_t want = a.hasLe ? a.le : 256;
    if (want > left) return sw(0x6C, static_cast<std::uint8_t>(std::min<std::size_t>(left, 255)));
    return withSw(Bytes(n.data.begin() + static_cast<std::ptrdiff_t>(offset),
                        n.data.begin() + static_cast<std::ptrdiff_t>(offset + want)),
                  0x90, 0x00);
}

Bytes Card::getResponse(const Apdu& a) {
    if (a.p1 != 0x00 || a.p2 != 0x00) {
        waiting_.clear();
        return sw(0x6A, 0x86);
    }
    Bytes waiting;
    waiting.swap(waiting_);
    if (waiting.empty()) return sw(0x69, 0x85);
    const std::size_t want = a.hasLe ? a.le : 256;
    if (want > waiting.size()) {
        waiting_.swap(waiting);  // still there for a corrected request
        return sw(0x6C, static_cast<std::uint8_t>(waiting_.size()));
    }
    Bytes out(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(want));
    if (want < waiting.size()) {
        waiting_.assign(waiting.begin() + static_cast<std::ptrdiff_t>(want), waiting.end());
        return withSw(out, 0x61, static_cast<std::uint8_t>(waiting_.size()));
    }
    return withSw(out, 0x90, 0x00);
}

// --- Social security card ---------------------------------------------------

namespace {

keys::Key keyOf(const Bytes& b) {
    keys::Key k{};
    std::copy(b.begin(), b.begin() + 16, k.begin());
    return k;
}

keys::Block blockOf(const Bytes& b, std::size_t at = 0) {
    keys::Block k{};
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 8), k.begin());
    return k;
}

// Digits of a packed PIN; false when a nibble is not a decimal digit.
bool unpackPin(const std::uint8_t* p, std::size_t n, std::string& digits) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i) {
        const int hi = p[i] >> 4, lo = p[i] & 0x0F;
        if (hi > 9 || lo > 9) return false;
        d += static_cast<char>('0' + hi);
        d += static_cast<char>('0' + lo);
    }
    digits = d;
    return true;
}

// Big-endian numbers as the purse keeps them.
std::uint32_t number(const Bytes& b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
    return v;
}

void appendNumber(Bytes& out, std::uint32_t v, std::size_t n) {
    for (std::size_t i = n; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes part(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::size_t kDebitAnswer = 22;  // what the initialisation answers
constexpr std::size_t kDebitMacs = 8;     // what the debit answers

Bytes packPin(const std::string& pin) {
    Bytes packed;
    for (std::size_t i = 0; i < pin.size(); i += 2) {
        const int hi = pin[i] - '0';
        const int lo = i + 1 < pin.size() ? pin[i + 1] - '0' : 0x0F;
        packed.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return packed;
}

}  // namespace

SocialSecurityCard::SocialSecurityCard(const Image& image) : Card(image), pinMax_(image.pinTries) {}

void SocialSecurityCard::reset() {
    Card::reset();
    verified_ = false;
    armed_.clear();
    usable_.clear();
    rights_.reset();
    debit_ = {};
}

void SocialSecurityCard::leavingDirectory() {
    rights_.reset();
    verified_ = false;
    debit_ = {};
}

bool SocialSecurityCard::takesByteAfterLe(const Bytes& raw) const {
    return raw.size() >= 5 && raw[0] == 0xB0 && raw[1] == 0x28 && raw.size() == 7u + raw[4] && raw.back() == 0x00;
}

Bytes SocialSecurityCard::debitMac1(const Bytes& transactionNumber, const Bytes& dateTime) const {
    if (!debit_.armed || transactionNumber.size() != 4 || dateTime.size() != 7) return {};
    const keys::Key session = keys::sessionKey(keyOf(debit_.key), blockOf(cat(debit_.random, transactionNumber)));
    return keys::debitMac1(session, debit_.amounts, debit_.terminal, dateTime);
}

std::vector<std::uint8_t> SocialSecurityCard::rights() const {
    std::vector<std::uint8_t> ids;
    for (int i = 0; i < 256; ++i)
        if (rights_.test(static_cast<std::size_t>(i))) ids.push_back(static_cast<std::uint8_t>(i));
    return ids;
}

Bytes SocialSecurityCard::pinReloadCommand(const std::string& digits) const {
    const Bytes* key = cardKey(keys::kPinMacKey, true);
    if (!key || armed_.size() != 8) return {};
    return keys::pinReloadCommand(keyOf(*key), blockOf(armed_), digits);
}

void SocialSecurityCard::commandArrives() {
    usable_.swap(armed_);
    armed_.clear();
}

bool SocialSecurityCard::knownClass(std::uint8_t cla) const {
    return cla == 0x00 || cla == 0x80 || cla == 0x84 || cla == 0xB0;
}

bool SocialSecurityCard::handles(std::uint8_t cla, std::uint8_t ins) const {
    if (cla == 0x00) return ins == 0x20 || ins == 0x84 || ins == 0x82 || ins == 0xDC;
    if (cla == 0x80) return ins == 0x5E;
    if (cla == 0x84) return ins == 0x24;
    if (cla == 0xB0) return ins == 0x28 || ins == 0x2C;
    return false;
}

Bytes SocialSecurityCard::command(const Apdu& a) {
    Bytes r;
    if (a.cla == 0x00 && a.ins == 0x20) r = verify(a);
    else if (a.cla == 0x00 && a.ins == 0x84) r = getChallenge(a);
    else if (a.cla == 0x00 && a.ins == 0x82) r = externalAuthenticate(a);
    else if (a.cla == 0x00 && a.ins == 0xDC) r = updateRecord(a);
    else if (a.cla == 0x80 && a.p1 == 0x00 && a.p2 == 0x00) r = reloadPin(a);
    else if (a.cla == 0x80) r = changePin(a);
    else if (a.cla == 0xB0 && a.ins == 0x28) r = initialiseDebit(a);
    else if (a.cla == 0xB0) r = debit(a);
    else r = pinManagement(a);
    // Whatever it was, the challenge of the command before is spent now.
    usable_.clear();
    return r;
}

const Bytes* SocialSecurityCard::cardKey(std::uint8_t id, bool upward) const {
    for (int df = currentDfNode(); df >= 0; df = image_.nodes[static_cast<std::size_t>(df)].parent) {
        const auto& keys = image_.nodes[static_cast<std::size_t>(df)].keys;
        auto it = keys.find(id);
        if (it != keys.end() && it->second.size() == 16) return &it->second;
        if (!upward) break;
    }
    return nullptr;
}

Bytes SocialSecurityCard::wrongPin() {
    verified_ = false;
    --image_.pinTries;
    if (image_.pinTries <= 0) {
        image_.pinTries = 0;
        return sw(0x69, 0x83);
    }
    return sw(0x63, static_cast<std::uint8_t>(0xC0 | image_.pinTries));
}

void SocialSecurityCard::setPin(const std::string& digits) {
    image_.pin = digits;
    image_.pinTries = pinMax_;
    verified_ = false;
}

Bytes SocialSecurityCard::verify(const Apdu& a) {
    if (a.p1 != 0x00 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (image_.pin.empty()) return sw(0x6A, 0x88);
    if (image_.pinTries <= 0) return sw(0x69, 0x83);
    const std::uint8_t tries = static_cast<std::uint8_t>(0xC0 | image_.pinTries);
    if (a.data.empty()) return sw(0x63, tries);
    if (a.data == packPin(image_.pin)) {
        verified_ = true;
        image_.pinTries = pinMax_;
        return sw(0x90, 0x00);
    }
    return wrongPin();
}

Bytes SocialSecurityCard::getChallenge(const Apdu& a) {
    if (a.p1 != 0x00 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (!a.data.empty() || !a.hasLe || (a.le != 4 && a.le != 8)) return sw(0x67, 0x00);
    challenge_.clear();
    for (std::size_t i = 0; i < a.le; ++i) challenge_.push_back(randomByte());
    armed_ = challenge_;
    return withSw(challenge_, 0x90, 0x00);
}

std::uint8_t SocialSecurityCard::randomByte() {
    // xorshift32: unpredictable enough for a card on a desk, and repeatable.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return static_cast<std::uint8_t>(random_ >> 24);
}

Bytes SocialSecurityCard::externalAuthenticate(const Apdu& a) {
    Bytes r;
    const Bytes* key = cardKey(a.p2, false);
    if (a.p1 != 0x00)
        r = sw(0x6A, 0x86);
    else if (a.data.size() != 16)
        r = sw(0x67, 0x00);
    else if (!key)
        r = sw(0x6A, 0x88);
    else if (usable_.size() != 8)
        r = sw(0x69, 0x85);
    if (!r.empty()) {
        rights_.reset();
        return r;
    }
    const keys::Key session = keys::sessionKey(keyOf(*key), blockOf(usable_));
    const Bytes expected = keys::encrypt(session, Bytes(a.data.begin() + 8, a.data.end()));
    if (expected.empty() || !std::equal(expected.begin(), expected.end(), a.data.begin())) {
        rights_.reset();
        return sw(0x63, 0x00);
    }
    rights_.set(a.p2);
    return sw(0x90, 0x00);
}

Bytes SocialSecurityCard::updateRecord(const Apdu& a) {
    const std::uint8_t mode = a.p2 & 0x07, sfi = a.p2 >> 3;
    if (mode != 0x04 || a.p1 == 0x00) return sw(0x6A, 0x86);
    if (a.data.empty()) return sw(0x67, 0x00);
    if (sfi != 0 && !selectBySfi(sfi)) return sw(0x6A, 0x82);
    if (currentEfNode() < 0) return sw(0x69, 0x86);
    Node& n = image_.nodes[static_cast<std::size_t>(currentEfNode())];
    if (n.kind != Node::Kind::Tlv && n.kind != Node::Kind::Rows) return sw(0x69, 0x81);
    if (n.writeKey < 0 || !rights_.test(static_cast<std::size_t>(n.writeKey))) return sw(0x69, 0x82);
    Record* r = nullptr;
    if (n.kind == Node::Kind::Rows) {
        if (a.p1 <= n.records.size()) r = &n.records[a.p1 - 1u];
    } else {
        if (a.data.size() < 2 || a.data[1] + 2u != a.data.size()) return sw(0x6A, 0x80);
        for (Record& one : n.records)
            if (one.tag == a.data[0]) r = &one;
    }
    if (!r) return sw(0x6A, 0x83);
    if (a.data.size() != r->bytes.size()) return sw(0x67, 0x00);
    r->bytes = a.data;
    return sw(0x90, 0x00);
}

Bytes SocialSecurityCard::changePin(const Apdu& a) {
    if (a.p1 != 0x01 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (image_.pin.empty()) return sw(0x6A, 0x88);
    if (a.data.size() != 7) return sw(0x67, 0x00);
    if (image_.pinTries <= 0) return sw(0x69, 0x83);
    std::string digits;
    if (a.data[3] != 0xFF || !unpackPin(a.data.data() + 4, 3, digits)) return sw(0x6A, 0x80);
    if (Bytes(a.data.begin(), a.data.begin() + 3) != packPin(image_.pin)) return wrongPin();
    setPin(digits);
    return sw(0x90, 0x00);
}

bool SocialSecurityCard::checkMac(const Bytes& header, const Bytes& mac, Bytes& status) {
    const Bytes* key = cardKey(keys::kPinMacKey, true);
    if (usable_.size() != 8) {
        status = sw(0x69, 0x85);
        return false;
    }
    if (!key) {
        status = sw(0x6A, 0x88);
        return false;
    }
    if (keys::commandMac(keyOf(*key), blockOf(usable_), header) != mac) {
        status = sw(0x69, 0x88);
        return false;
    }
    return true;
}

Bytes SocialSecurityCard::reloadPin(const Apdu& a) {
    if (a.data.size() < 5 || a.data.size() > 10) return sw(0x67, 0x00);
    const std::size_t n = a.data.size() - 4;
    Bytes header = {a.cla, a.ins, a.p1, a.p2, static_cast<std::uint8_t>(a.data.size())};
    platform::appendBytes(header, a.data.begin(), a.data.begin() + static_cast<std::ptrdiff_t>(n));
    Bytes status;
    if (!checkMac(header, Bytes(a.data.begin() + static_cast<std::ptrdiff_t>(n), a.data.end()), status)) return status;
    std::string digits;
    if (!unpackPin(a.data.data(), n, digits)) return sw(0x6A, 0x80);
    setPin(digits);
    return sw(0x90, 0x00);
}

Bytes SocialSecurityCard::pinManagement(const Apdu& a) {
    // P2 00 unblocks, 01 resets.
    const bool reset = a.p2 == 0x01;
    if (a.p1 != 0x00 || (a.p2 != 0x00 && a.p2 != 0x01)) return sw(0x6A, 0x86);
    if (a.data.size() != (reset ? 12u : 4u)) return sw(0x67, 0x00);
    if (!rights_.test(keys::kPukKey)) return sw(0x69, 0x82);
    if (!reset && image_.pin.empty()) return sw(0x6A, 0x88);
    Bytes header = {a.cla, a.ins, a.p1, a.p2, static_cast<std::uint8_t>(a.data.size())};
    platform::appendBytes(header, a.data.begin(), a.data.end() - 4);
    Bytes status;
    if (!checkMac(header, Bytes(a.data.end() - 4, a.data.end()), status)) return status;
    if (!reset) {
        image_.pinTries = pinMax_;
        verified_ = false;
        return sw(0x90, 0x00);
    }
    const Bytes* cipherKey = cardKey(keys::kPinCipherKey, true);
    if (!cipherKey) return sw(0x6A, 0x88);
    const Bytes plain =
        keys::decrypt(keys::sessionKey(keyOf(*cipherKey), blockOf(usable_)), Bytes(a.data.begin(), a.data.begin() + 8));
    // len | PIN in BCD | 80 | zeros
    const std::size_t len = plain.empty() ? 0 : plain[0];
    std::string digits;
    if (len < 1 || len > 6 || !unpackPin(plain.data() + 1, len, digits) || plain[len + 1] != 0x80 ||
        !std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(len + 2), plain.end(), [](std::uint8_t b) { return b == 0; }))
        return sw(0x6A, 0x80);
    setPin(digits);
    return sw(0x90, 0x00);
}

Bytes SocialSecurityCard::initialiseDebit(const Apdu& a) {
    // key index | amounts(12) | terminal(6)
    debit_ = {};
    if (a.p1 != 0x01 || a.p2 != 0x01) return sw(0x6A, 0x86);
    if (a.data.size() != 19) return sw(0x67, 0x00);
    Purse& purse = image_.purse;
    if (purse.df < 0 || currentDfNode() != purse.df || purse.counter == 0xFFFF) return sw(0x69, 0x85);
    if (!verified_) return sw(0x69, 0x82);
    const std::uint8_t keyIndex = a.data[0];
    const Bytes* key = cardKey(keyIndex, false);
    if (!key) return sw(0x6A, 0x88);
    if (!a.hasLe || a.le != kDebitAnswer) return sw(0x6C, static_cast<std::uint8_t>(kDebitAnswer));
    debit_.amounts = part(a.data, 1, 12);
    debit_.terminal = part(a.data, 13, 6);
    for (int i = 0; i < 4; ++i) debit_.random.push_back(randomByte());
    debit_.counter = purse.counter;
    debit_.key = *key;
    debit_.armed = true;

    Bytes r;
    appendNumber(r, purse.balance, 4);
    r.insert(r.end(), {0x00, 0x00, 0x00});  // no overdraft
    r.insert(r.end(), debit_.terminal.begin(), debit_.terminal.end());
    r.push_back(keyIndex);
    appendNumber(r, purse.counter, 2);
    r.push_back(keyIndex);  // the key version the PSAM finds its master by
    r.push_back(0x00);      // algorithm: two-key triple DES
    r.insert(r.end(), debit_.random.begin(), debit_.random.end());
    return withSw(r, 0x90, 0x00);
}

Bytes SocialSecurityCard::debit(const Apdu& a) {
    // transaction number(4) | date and time(7) | MAC1(4)
    if (a.p1 != 0x01 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (a.data.size() != 15) return sw(0x67, 0x00);
    if (!debit_.armed) return sw(0x69, 0x85);
    if (!a.hasLe || a.le != kDebitMacs) return sw(0x6C, static_cast<std::uint8_t>(kDebitMacs));
    const PendingDebit d = debit_;
    debit_ = {};  // pass or fail, the initialisation is spent
    const Bytes txn = part(a.data, 0, 4), dateTime = part(a.data, 4, 7), mac1 = part(a.data, 11, 4);
    const keys::Key session = keys::sessionKey(keyOf(d.key), blockOf(cat(d.random, txn)));
    if (keys::debitMac1(session, d.amounts, d.terminal, dateTime) != mac1) return sw(0x93, 0x02);
    Purse& purse = image_.purse;
    const Bytes amount = part(d.amounts, 0, 4);
    const std::uint32_t take = number(amount, 0, 4);
    if (take > purse.balance) return sw(0x94, 0x01);
    purse.balance -= take;
    ++purse.counter;

    Bytes proof = amount;
    proof.push_back(keys::kDebitType);
    proof = cat(proof, d.terminal);
    appendNumber(proof, d.counter, 2);
    proof = cat(cat(proof, txn), dateTime);
    return withSw(cat(keys::mac4(keyOf(d.key), proof), keys::mac4(session, amount)), 0x90, 0x00);
}

// --- PSAM ---------------------------------------------------------------------

void Psam::reset() {
    Card::reset();
    leavingDirectory();
}

void Psam::leavingDirectory() {
    haveSession_ = false;
    haveDebit_ = false;
}

bool Psam::handles(std::uint8_t cla, std::uint8_t ins) const {
    return (cla == 0xBF && ins == 0xDE) || (cla == 0x80 && (ins == 0xFA || ins == 0x70 || ins == 0x72));
}

Bytes Psam::command(const Apdu& a) {
    if (a.cla == 0xBF) return diversify(a);
    if (a.ins == 0x70) return initialiseDebit(a);
    if (a.ins == 0x72) return checkDebitMac(a);
    return cipher(a);
}

Node* Psam::binaryFile(int df, std::uint16_t fid, std::size_t size) {
    for (int c : image_.nodes[static_cast<std::size_t>(df)].children) {
        Node& n = image_.nodes[static_cast<std::size_t>(c)];
        if (n.kind == Node::Kind::Binary && n.hasFid && n.fid == fid && n.data.size() >= size) return &n;
    }
    return nullptr;
}

Bytes Psam::initialiseDebit(const Apdu& a) {
    // random(4) | counter(2) | amounts(12) | type | date and time(7) |
    // key version, algorithm | atrTail(8) | id6 "sx"
    haveDebit_ = false;
    if (a.p1 != 0x01 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (a.data.size() != 44) return sw(0x67, 0x00);
    const auto& masters = image_.nodes[static_cast<std::size_t>(currentDfNode())].keys;
    auto master = masters.find(static_cast<std::uint16_t>(keys::kDebitMasterBase | a.data[26]));
    if (master == masters.end() || master->second.size() != 16) return sw(0x6A, 0x88);
    Node* serial = binaryFile(currentDfNode(), 0x0019, 4);
    const Node* terminal = binaryFile(0, 0x0016, 6);
    if (!serial || !terminal) return sw(0x6A, 0x82);
    if (a.data[18] != keys::kDebitType) return sw(0x6A, 0x80);
    if (!a.hasLe || a.le != 8) return sw(0x6C, 0x08);

    // The terminal's transaction number: one more than the last.
    Bytes txn;
    appendNumber(txn, number(serial->data, 0, 4) + 1, 4);
    std::copy(txn.begin(), txn.end(), serial->data.begin());
    const keys::Key k2 = keys::cardKey(keyOf(master->second), blockOf(a.data, 28), blockOf(a.data, 36));
    const keys::Key session = keys::sessionKey(k2, blockOf(cat(part(a.data, 0, 4), txn)));
    debitSession_.assign(session.begin(), session.end());
    debitAmount_ = part(a.data, 6, 4);
    haveDebit_ = true;
    const Bytes mac1 = keys::debitMac1(session, part(a.data, 6, 12), part(terminal->data, 0, 6), part(a.data, 19, 7));
    return withSw(cat(txn, mac1), 0x90, 0x00);
}

Bytes Psam::checkDebitMac(const Apdu& a) {
    if (a.p1 != 0x00 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (a.data.size() != 4) return sw(0x67, 0x00);
    if (!haveDebit_) return sw(0x69, 0x85);
    haveDebit_ = false;
    return keys::mac4(keyOf(debitSession_), debitAmount_) == a.data ? sw(0x90, 0x00) : sw(0x93, 0x02);
}

Bytes Psam::diversify(const Apdu& a) {
    if (a.data.size() != 24) return sw(0x67, 0x00);
    const auto& keys = image_.nodes[static_cast<std::size_t>(currentDfNode())].keys;
    auto it = keys.find(static_cast<std::uint16_t>(a.p1 << 8 | a.p2));
    if (it == keys.end() || it->second.size() != 16) return sw(0x6A, 0x88);
    const keys::Key k = keys::sessionKey(keys::cardKey(keyOf(it->second), blockOf(a.data, 0), blockOf(a.data, 8)),
                                         blockOf(a.data, 16));
    std::copy(k.begin(), k.end(), session_);
    haveSession_ = true;
    return sw(0x90, 0x00);
}

Bytes Psam::cipher(const Apdu& a) {
    if ((a.p1 != 0x00 && a.p1 != 0x05) || a.p2 != 0x00) return sw(0x6A, 0x86);
    const bool isMac = a.p1 == 0x05;
    if (a.data.empty() || a.data.size() % 8 != 0 || (isMac && a.data.size() < 16)) return sw(0x67, 0x00);
    if (!haveSession_) return sw(0x69, 0x85);
    keys::Key k{};
    std::copy(std::begin(session_), std::end(session_), k.begin());
    if (!isMac) return respondLater(keys::encrypt(k, a.data));
    return respondLater(keys::mac(k, blockOf(a.data), Bytes(a.data.begin() + 8, a.data.end())));
}

}  // namespace sim::card
