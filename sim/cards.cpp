#include "sim/cards.h"

#include <algorithm>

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
    if (raw.size() < 4) return sw(0x67, 0x00);
    const std::uint8_t cla = raw[0], ins = raw[1];
    if (!knownClass(cla)) return sw(0x6E, 0x00);
    const bool shared = cla == 0x00 && (ins == 0xA4 || ins == 0xB2 || ins == 0xB0 || ins == 0xC0);
    if (!shared && !handles(cla, ins)) return sw(0x6D, 0x00);
    Apdu a;
    if (!parseApdu(raw, a)) return sw(0x67, 0x00);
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

Bytes Card::selectDf(int node) {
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

SocialSecurityCard::SocialSecurityCard(const Image& image) : Card(image), pinMax_(image.pinTries) {}

void SocialSecurityCard::reset() {
    Card::reset();
    verified_ = false;
}

bool SocialSecurityCard::knownClass(std::uint8_t cla) const {
    return cla == 0x00 || cla == 0x80 || cla == 0x84 || cla == 0xB0;
}

bool SocialSecurityCard::handles(std::uint8_t cla, std::uint8_t ins) const {
    return cla == 0x00 && (ins == 0x20 || ins == 0x84);
}

Bytes SocialSecurityCard::command(const Apdu& a) {
    return a.ins == 0x20 ? verify(a) : getChallenge(a);
}

Bytes SocialSecurityCard::verify(const Apdu& a) {
    if (a.p1 != 0x00 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (image_.pin.empty()) return sw(0x6A, 0x88);
    if (image_.pinTries <= 0) return sw(0x69, 0x83);
    const std::uint8_t tries = static_cast<std::uint8_t>(0xC0 | image_.pinTries);
    if (a.data.empty()) return sw(0x63, tries);
    Bytes packed;
    const std::string& pin = image_.pin;
    for (std::size_t i = 0; i < pin.size(); i += 2) {
        const int hi = pin[i] - '0';
        const int lo = i + 1 < pin.size() ? pin[i + 1] - '0' : 0x0F;
        packed.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    if (a.data == packed) {
        verified_ = true;
        image_.pinTries = pinMax_;
        return sw(0x90, 0x00);
    }
    verified_ = false;
    --image_.pinTries;
    if (image_.pinTries == 0) return sw(0x69, 0x83);
    return sw(0x63, static_cast<std::uint8_t>(0xC0 | image_.pinTries));
}

Bytes SocialSecurityCard::getChallenge(const Apdu& a) {
    if (a.p1 != 0x00 || a.p2 != 0x00) return sw(0x6A, 0x86);
    if (!a.data.empty() || !a.hasLe || (a.le != 4 && a.le != 8)) return sw(0x67, 0x00);
    challenge_.clear();
    for (std::size_t i = 0; i < a.le; ++i) {
        // xorshift32: unpredictable enough for a card on a desk, and repeatable.
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        challenge_.push_back(static_cast<std::uint8_t>(random_ >> 24));
    }
    return withSw(challenge_, 0x90, 0x00);
}

}  // namespace sim::card
