#include "cardtx/apdu.h"

#include <cstring>

#include "cardtx/cardmap.h"
#include "cardtx/hexconv.h"
#include "cardtx/session.h"
#include "reader/vomek.h"

namespace trelda {

std::string Answer::data() const {
    int n = length() >= 2 ? length() - 2 : 0;
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

std::string Answer::dataHex(bool upper) const {
    std::string all = hex(upper);
    return all.substr(0, all.size() >= 4 ? all.size() - 4 : 0);
}

std::string Answer::hex(bool upper) const { return hexText(bytes, static_cast<std::size_t>(length()), upper); }

Answer sendApdu(int slot, const std::vector<std::uint8_t>& apdu) {
    Answer a;
    a.result = ICC_Reader_Application(session().readerHandle, slot, static_cast<int>(apdu.size()), apdu.data(),
                                      a.bytes);
    // The reader library hands back at most 258 bytes; never read beyond the buffer.
    if (a.result > static_cast<int>(sizeof a.bytes)) a.result = static_cast<int>(sizeof a.bytes);
    return a;
}

std::vector<std::uint8_t> selectCommand(const char* name, std::uint8_t p1) {
    if (std::strcmp(name, "DDF1") == 0) {
        std::vector<std::uint8_t> c{0x00, 0xA4, 0x04, 0x00, 0x0F};
        c.insert(c.end(), kDdf1Name, kDdf1Name + kDdf1NameLength);
        return c;
    }
    // A name shorter than four characters is read up to its end only.
    char digits[4] = {};
    for (std::size_t i = 0; i < sizeof digits && name[i] != '\0'; ++i) digits[i] = name[i];
    unsigned char id[2] = {};
    HexToBytes(id, digits, 4);
    return {0x00, 0xA4, p1, 0x00, 0x02, id[0], id[1]};
}

std::vector<std::uint8_t> readRecordByTag(std::uint8_t tag, std::uint8_t le) { return {0x00, 0xB2, tag, 0x00, le}; }

std::vector<std::uint8_t> readRecordByNumber(std::uint8_t record, std::uint8_t le) {
    return {0x00, 0xB2, record, 0x04, le};
}

std::string slice(const std::string& s, std::size_t pos, std::size_t n) {
    return pos > s.size() ? std::string() : s.substr(pos, n);
}

std::string untilZero(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace trelda
