#include "sim/idcard.h"

#include <cstdlib>

namespace sim::idcard {
namespace {

// name, member, offset, characters; 220..255 is reserved (blanks).
const std::vector<Field> kFields = {
    {"name", &Identity::name, 0, 15},
    {"sex", &Identity::sex, 30, 1},
    {"nation", &Identity::nation, 32, 2},
    {"birth", &Identity::birth, 36, 8},
    {"address", &Identity::address, 52, 35},
    {"number", &Identity::number, 122, 18},
    {"authority", &Identity::authority, 158, 15},
    {"from", &Identity::validFrom, 188, 8},
    {"to", &Identity::validTo, 204, 8},
};

// The photo's layout (outside/unpack/README.md): a palette of 16 colours,
// then 42 rows of 17 bytes, two pixels a byte (left in the high four bits),
// then reserved zeros.
constexpr std::size_t kPaletteBytes = 16 * 3;
constexpr std::size_t kRowBytes = Picture::kWidth / 2;
static_assert(kPaletteBytes + kRowBytes * Picture::kHeight <= kPhotoSize, "the picture fits the card's photo");

// Colours of the sample portrait.
enum Colour : std::uint8_t { Backdrop, Hair, Skin, Shade, Eye, Lips, Shirt, Jacket };

bool inEllipse(int x, int y, double cx, double cy, double rx, double ry) {
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Deterministic bytes that look like a template and are the same on every run.
std::vector<std::uint8_t> sampleFingerprint() {
    std::vector<std::uint8_t> block(kFingerprintSize);
    std::uint32_t x = 0x13572468;
    for (std::size_t i = 0; i < block.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        block[i] = static_cast<std::uint8_t>(x >> 24);
    }
    // Two templates of 512 bytes, each headed by 'C' and its finger's number.
    block[0] = 0x43;
    block[1] = 0x01;
    block[512] = 0x43;
    block[513] = 0x02;
    return block;
}

}  // namespace

const std::vector<Field>& fields() { return kFields; }

const Field* findField(const std::string& name) {
    for (const Field& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

bool toUcs2(const std::string& utf8, std::vector<std::uint16_t>& units) {
    units.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
        if (n == 0 || i + n > utf8.size()) return false;  // not UTF-8, or beyond UCS-2
        std::uint32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : lead & 0x0F;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        units.push_back(static_cast<std::uint16_t>(c));
        i += n;
    }
    return true;
}

bool encodeMessage(const Identity& id, std::vector<std::uint8_t>& message, std::string& error) {
    message.assign(kMessageSize, 0);
    for (std::size_t i = 0; i < kMessageSize; i += 2) message[i] = ' ';
    for (const Field& f : kFields) {
        std::vector<std::uint16_t> units;
        if (!toUcs2(id.*f.text, units)) {
            error = std::string(f.name) + ": not UTF-8 of UCS-2 characters";
            return false;
        }
        if (units.size() > f.chars) {
            error = std::string(f.name) + ": more than " + std::to_string(f.chars) + " characters";
            return false;
        }
        for (std::size_t k = 0; k < units.size(); ++k) {
            message[f.at + 2 * k] = static_cast<std::uint8_t>(units[k] & 0xFF);
            message[f.at + 2 * k + 1] = static_cast<std::uint8_t>(units[k] >> 8);
        }
    }
    return true;
}

std::vector<std::uint8_t> encodePhoto(const Picture& picture) {
    std::vector<std::uint8_t> photo(kPhotoSize, 0);
    for (std::size_t c = 0; c < picture.palette.size(); ++c)
        for (std::size_t k = 0; k < 3; ++k) photo[3 * c + k] = picture.palette[c][k];
    for (int y = 0; y < Picture::kHeight; ++y)
        for (int x = 0; x < Picture::kWidth; ++x) {
            const std::uint8_t colour = picture.pixels[static_cast<std::size_t>(y * Picture::kWidth + x)] & 0x0F;
            std::uint8_t& pair = photo[kPaletteBytes + kRowBytes * static_cast<std::size_t>(y) + x / 2];
            pair = x % 2 == 0 ? static_cast<std::uint8_t>((pair & 0x0F) | (colour << 4))
                              : static_cast<std::uint8_t>((pair & 0xF0) | colour);
        }
    return photo;
}

Picture samplePortrait(int variant) {
    Picture p;
    p.palette[Backdrop] = {static_cast<std::uint8_t>(200 - 40 * (variant % 4)), 225, 245};
    p.palette[Hair] = {40, 30, 25};
    p.palette[Skin] = {236, 196, 164};
    p.palette[Shade] = {214, 170, 138};
    p.palette[Eye] = {30, 30, 40};
    p.palette[Lips] = {190, 90, 90};
    p.palette[Shirt] = {245, 245, 245};
    p.palette[Jacket] = {static_cast<std::uint8_t>(30 + 50 * (variant % 3)), 45, 90};
    for (int y = 0; y < Picture::kHeight; ++y)
        for (int x = 0; x < Picture::kWidth; ++x) {
            Colour c = Backdrop;
            if (y >= 31 && inEllipse(x, y, 17, 44, 17, 14)) c = Jacket;
            if (y >= 31 && y <= 38 && std::abs(2 * x - 33) <= 38 - y) c = Shirt;  // open collar
            if (y >= 27 && y <= 31 && x >= 14 && x <= 19) c = Shade;  // neck
            if (inEllipse(x, y, 17, 17, 9, 12)) c = Skin;
            if (inEllipse(x, y, 17, 13, 10.5, 9) && (y < 10 || x < 9 || x > 24)) c = Hair;
            if ((x == 13 || x == 21) && y == 16) c = Eye;
            if (y == 23 && x >= 15 && x <= 19) c = Lips;
            if (x == 17 && (y == 19 || y == 20)) c = Shade;  // nose
            p.at(x, y) = c;
        }
    return p;
}

Card sampleCard(int variant) {
    Card c;
    c.identity = {"程远舟", "1", "01", "19780913", "陕西省西安市碑林区南大街12号", "610103197809132471",
                  "西安市公安局碑林分局", "20180315", "20380315"};
    c.photo = samplePortrait(variant);
    c.fingerprint = sampleFingerprint();
    c.uid = {0x5A, 0x3C, 0x81, 0x07, 0x24, 0x11, 0x90, 0x2E};
    c.serial = "2018031561010301";
    return c;
}

}  // namespace sim::idcard
