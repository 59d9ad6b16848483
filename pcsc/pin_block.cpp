#include "pcsc/pin_block.h"

namespace ifd {
namespace {

constexpr std::size_t kVerifyHeader = 19;
constexpr std::size_t kModifyHeader = 24;
constexpr std::size_t kApduHeader = 4;
// Data after a short Lc.
constexpr std::size_t kShortDataAt = 5;
constexpr unsigned kMaxShortData = 255;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// bmFormatString, bmPINBlockString, bmPINLengthFormat and
// wPINMaxExtraDigit (0xXXYY: XX the fewest digits, YY the most).
PinFormat formatOf(std::uint8_t fmt, std::uint8_t block, std::uint8_t length, std::uint16_t extra) {
    PinFormat f;
    f.unitsAreBytes = fmt & 0x80;
    f.pinPosition = (fmt >> 3) & 0x0F;
    f.rightJustified = fmt & 0x04;
    f.coding = static_cast<PinFormat::Coding>(fmt & 0x03);
    f.lengthBits = block >> 4;
    f.blockBytes = block & 0x0F;
    f.lengthUnitsAreBytes = length & 0x10;
    f.lengthPosition = length & 0x0F;
    f.minDigits = extra >> 8;
    f.maxDigits = extra & 0xFF;
    return f;
}

// The template must be a short command with its data: header, Lc, Lc bytes.
bool shortTemplate(const std::vector<std::uint8_t>& apdu) {
    return apdu.size() >= kShortDataAt && apdu.size() == kShortDataAt + apdu[4];
}

bool knownCoding(const PinFormat& f) { return static_cast<unsigned>(f.coding) <= 2; }

unsigned bitsPerDigit(const PinFormat& f) { return f.coding == PinFormat::Coding::Bcd ? 4 : 8; }

// Writes the low `bits` bits of value at a bit offset (bit 0 the first
// byte's most significant), most significant bit first.
void putBits(std::vector<std::uint8_t>& data, std::size_t at, unsigned bits, unsigned value) {
    for (unsigned i = 0; i < bits; ++i) {
        std::size_t bit = at + i;
        std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
        if ((value >> (bits - 1 - i)) & 1)
            data[bit / 8] |= mask;
        else
            data[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

}  // namespace

Parse parseVerify(const std::uint8_t* in, std::size_t n, PinRequest& out) {
    if (in == nullptr || n < kVerifyHeader + kApduHeader) return Parse::BadSize;
    if (le32(in + 15) != n - kVerifyHeader) return Parse::BadSize;
    out = PinRequest{};
    out.timeoutSeconds = in[0];
    out.format = formatOf(in[2], in[3], in[4], static_cast<std::uint16_t>(in[5] | in[6] << 8));
    out.apdu.assign(in + kVerifyHeader, in + n);
    return shortTemplate(out.apdu) && knownCoding(out.format) ? Parse::Ok : Parse::Refused;
}

Parse parseModify(const std::uint8_t* in, std::size_t n, PinRequest& out) {
    if (in == nullptr || n < kModifyHeader + kApduHeader) return Parse::BadSize;
    if (le32(in + 20) != n - kModifyHeader) return Parse::BadSize;
    out = PinRequest{};
    out.modify = true;
    out.timeoutSeconds = in[0];
    out.format = formatOf(in[2], in[3], in[4], static_cast<std::uint16_t>(in[7] | in[8] << 8));
    out.oldOffset = in[5];
    out.newOffset = in[6];
    out.confirmNew = in[9] & 0x01;
    out.enterOld = in[9] & 0x02;
    out.apdu.assign(in + kModifyHeader, in + n);
    return shortTemplate(out.apdu) && knownCoding(out.format) ? Parse::Ok : Parse::Refused;
}

bool padDigits(const std::uint8_t* data, std::size_t n, std::string& digits) {
    digits.clear();
    bool ascii = false;
    for (std::size_t i = 0; i < n; ++i) ascii = ascii || (data[i] >= 11 && data[i] <= 63);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t d = ascii ? static_cast<std::uint8_t>(data[i] - '0') : data[i];
        if (d > 9) {
            digits.clear();
            return false;
        }
        digits.push_back(static_cast<char>('0' + d));
    }
    return true;
}

bool layPin(const PinFormat& f, unsigned blockOffset, const std::string& digits, std::vector<std::uint8_t>& apdu) {
    const std::size_t n = digits.size();
    if (n == 0 || (f.maxDigits != 0 && n > f.maxDigits) || n < f.minDigits) return false;
    const std::size_t blockStart = (kShortDataAt + blockOffset) * 8;  // bits from the APDU's start
    const std::size_t pinBits = n * bitsPerDigit(f);
    std::size_t pinAt = f.pinPosition * (f.unitsAreBytes ? 8 : 1);
    std::size_t blockEnd;
    if (f.blockBytes != 0) {
        blockEnd = blockStart + f.blockBytes * 8;
        if (f.rightJustified) {
            if (pinBits > f.blockBytes * 8) return false;
            pinAt = f.blockBytes * 8 - pinBits;
        }
    } else {
        blockEnd = blockStart + (pinAt + pinBits + 7) / 8 * 8;
    }
    const std::size_t lengthAt = f.lengthPosition * (f.lengthUnitsAreBytes ? 8 : 1);
    if (blockStart + pinAt + pinBits > blockEnd || blockStart + lengthAt + f.lengthBits > blockEnd) return false;
    // A block that ends with the PIN may lengthen the data; a fixed one
    // must lie in it.
    const std::size_t endByte = blockEnd / 8;
    if (endByte > apdu.size()) {
        if (f.blockBytes != 0 || endByte - kShortDataAt > kMaxShortData) return false;
        apdu.resize(endByte, 0);
        apdu[4] = static_cast<std::uint8_t>(endByte - kShortDataAt);
    }
    for (std::size_t i = 0; i < n; ++i) {
        unsigned digit = static_cast<unsigned>(digits[i] - '0');
        unsigned code = f.coding == PinFormat::Coding::Ascii ? '0' + digit : digit;
        putBits(apdu, blockStart + pinAt + i * bitsPerDigit(f), bitsPerDigit(f), code);
    }
    if (f.lengthBits != 0) putBits(apdu, blockStart + lengthAt, f.lengthBits, static_cast<unsigned>(n));
    return true;
}

}  // namespace ifd
