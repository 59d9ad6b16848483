#include "cardtx/item_reads.h"

#include <cstdio>
#include <cstring>

#include "cardtx/hexconv.h"
#include "cardtx/status_words.h"

namespace trelda {
namespace {

bool selectElementaryFile(const char* ef) { return accepted(sendApdu(kUserSlot, selectCommand(ef)), Expect::Accepted); }

bool readRecord(const std::vector<std::uint8_t>& command, Answer& a) {
    a = sendApdu(kUserSlot, command);
    return accepted(a, Expect::Done);
}

// Rows give their hex fields in lower case.
std::string fieldValue(const std::string& field, Encoding encoding) {
    return encoding == Encoding::Text ? untilZero(field) : hexText(field.data(), field.size(), false);
}

}  // namespace

Answer readItemRecord(const SimpleItem& item, const Layout& layout) {
    return sendApdu(kUserSlot, readRecordByTag(item.tag, static_cast<std::uint8_t>(layout.length + 2)));
}

std::string itemElementName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "C%02d", n);
    return name;
}

std::string itemValue(const Answer& a, const Layout& layout, Shown shown) {
    const std::size_t n = layout.length;
    // Tag and length bytes first, then the value.
    switch (shown) {
    case Shown::StoredBytes: return slice(a.data(), 2, n);
    case Shown::LowerHex: return slice(a.dataHex(false), 4, 2 * n);
    case Shown::StoredText: return slice(untilZero(a.data()), 2, n);
    case Shown::AsEncoded: break;
    }
    return layout.encoding == Encoding::Text ? slice(untilZero(a.data()), 2, n) : slice(a.dataHex(true), 4, 2 * n);
}

std::string compositeElementName(std::uint8_t tag, const char* code) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(tag));
    std::string name = std::string("C") + digits;
    name.resize(3, '0');
    return name + std::string(code, 2);
}

int SelectFile(const char* name) {
    Answer a = sendApdu(kUserSlot, selectCommand(name));
    return accepted(a, std::strcmp(name, "DDF1") == 0 ? Expect::Answered : Expect::Directory) ? 0 : 1;
}

bool selectApplication() { return accepted(sendApdu(kUserSlot, selectCommand("DDF1")), Expect::Application); }

int ReadItem(const char* ef, std::uint8_t tag, int length, Encoding encoding, std::string& out) {
    if (!selectElementaryFile(ef)) return 1;
    Answer a;
    if (!readRecord(readRecordByTag(tag, static_cast<std::uint8_t>(length + 2)), a)) return 1;
    out = itemValue(a, {static_cast<std::uint8_t>(length), encoding});
    return 0;
}

int ReadCompositeItem(const char* ef, std::uint8_t tag, int totalLength, const SubItem* subItems, int count,
                      std::string& out) {
    if (!selectElementaryFile(ef)) return 1;
    Answer a;
    if (!readRecord(readRecordByTag(tag, static_cast<std::uint8_t>(totalLength + 2)), a)) return 1;
    std::string record = a.data();
    std::string elements;
    std::size_t at = 2;  // past the outer tag and length
    for (int i = 0; i < count; ++i) {
        const SubItem& s = subItems[i];
        std::string field = slice(record, at + 2, s.layout.length);  // past the sub-item's tag and length
        std::string name = compositeElementName(tag, s.code);
        std::string value = s.layout.encoding == Encoding::Text ? untilZero(field)
                                                                  : hexText(field.data(), field.size(), true);
        elements += "<" + name + ">" + value + "</" + name + ">";
        at += s.layout.length + 2u;
    }
    out += elements;
    return 0;
}

int ReadRow(const char* ef, int record, int recordLength, const Layout* fields, int count, std::string& out) {
    if (!selectElementaryFile(ef)) return 1;
    Answer a;
    if (!readRecord(readRecordByNumber(static_cast<std::uint8_t>(record), static_cast<std::uint8_t>(recordLength)),
                    a))
        return 1;
    std::string row = a.data();
    std::string r = std::to_string(record);
    std::string elements = "<ROW" + r + ">";
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        std::string name = itemElementName(i + 1);
        std::string field = slice(row, at, fields[i].length);
        elements += "<" + name + ">" + fieldValue(field, fields[i].encoding) + "</" + name + ">";
        at += fields[i].length;
    }
    out += elements + "</ROW" + r + ">";
    return 0;
}

}  // namespace trelda
