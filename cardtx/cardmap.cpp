#include "cardtx/cardmap.h"

#include <cstdio>
#include <cstring>

#include "cardtx/apdu.h"
#include "cardtx/hexconv.h"

namespace trelda {
namespace {

constexpr Layout text(std::uint8_t n) { return {n, Encoding::Text}; }
constexpr Layout hex(std::uint8_t n) { return {n, Encoding::Hex}; }

// Items whose single-item and whole-file reads take the same layout.
constexpr SimpleItem item(const char* df, const char* ef, int n, std::uint8_t tag, Layout l) {
    return {df, ef, n, tag, l, l};
}

const SimpleItem kSimpleItems[] = {
    // Card identification data.
    item("DDF1", "EF05", 1, 0x01, hex(16)), item("DDF1", "EF05", 2, 0x02, text(1)),
    item("DDF1", "EF05", 3, 0x03, text(4)), item("DDF1", "EF05", 4, 0x04, hex(12)),
    item("DDF1", "EF05", 5, 0x05, hex(4)), item("DDF1", "EF05", 6, 0x06, hex(4)),
    item("DDF1", "EF05", 7, 0x07, text(9)),
    // The holder's basic data.
    item("DDF1", "EF06", 1, 0x08, text(18)), item("DDF1", "EF06", 2, 0x09, text(30)),
    item("DDF1", "EF06", 3, 0x4E, text(20)), item("DDF1", "EF06", 4, 0x0A, text(1)),
    item("DDF1", "EF06", 5, 0x0B, hex(1)), item("DDF1", "EF06", 6, 0x0C, hex(3)),
    item("DDF1", "EF06", 7, 0x0D, hex(4)),

    item("DF01", "EF05", 1, 0x20, text(2)), item("DF01", "EF05", 2, 0x21, text(80)),
    item("DF01", "EF05", 3, 0x0E, hex(3)),
    item("DF01", "EF06", 1, 0x23, text(80)), item("DF01", "EF06", 2, 0x24, hex(3)),
    item("DF01", "EF06", 3, 0x28, text(15)), item("DF01", "EF06", 4, 0x2C, text(50)),
    item("DF01", "EF06", 5, 0x2D, text(15)),
    item("DF01", "EF07", 1, 0x29, text(1)),
    item("DF01", "EF08", 1, 0x2B, text(1)),
    item("DF01", "EF09", 1, 0x2E, text(70)), item("DF01", "EF09", 2, 0x30, text(9)),
    item("DF01", "EF09", 3, 0x32, text(2)),
    item("DF01", "EF0A", 1, 0x37, text(3)), item("DF01", "EF0A", 2, 0x38, text(2)),
    item("DF01", "EF0A", 3, 0x39, hex(4)),
    item("DF01", "EF15", 1, 0x2A, hex(1)),

    item("DF02", "EF06", 1, 0x4C, hex(4)), item("DF02", "EF06", 2, 0x4B, text(5)),
    item("DF02", "EF06", 3, 0x4D, hex(3)), item("DF02", "EF06", 4, 0x60, hex(4)),
    item("DF02", "EF06", 5, 0x4F, text(6)), item("DF02", "EF06", 6, 0x50, hex(3)),
    item("DF02", "EF06", 7, 0x3A, text(7)),
    item("DF02", "EF09", 1, 0x55, text(16)), item("DF02", "EF09", 2, 0x56, text(70)),
    item("DF02", "EF09", 3, 0x96, hex(4)), item("DF02", "EF09", 4, 0x97, hex(3)),
    item("DF02", "EF15", 5, 0x0F, hex(4)), item("DF02", "EF15", 6, 0x1F, hex(3)),

    item("DF03", "EF05", 1, 0x61, hex(3)), item("DF03", "EF05", 2, 0x60, hex(4)),
    item("DF03", "EF05", 3, 0x98, hex(4)),
    // Read as 4 hex bytes alone, as 3 text bytes with its file: both kept.
    {"DF03", "EF05", 4, 0x62, hex(4), text(3)},
    item("DF03", "EF05", 5, 0x63, text(3)), item("DF03", "EF05", 6, 0x64, text(3)),
    item("DF03", "EF05", 7, 0x65, text(3)), item("DF03", "EF05", 8, 0x66, text(3)),
    item("DF03", "EF06", 1, 0x45, text(20)), item("DF03", "EF06", 2, 0x46, text(2)),
    item("DF03", "EF06", 3, 0x47, text(2)), item("DF03", "EF06", 4, 0x48, text(1)),
    item("DF03", "EF06", 5, 0x49, text(1)), item("DF03", "EF06", 6, 0x67, hex(4)),
    item("DF03", "EF06", 7, 0x6B, text(60)),
    item("DF03", "EF07", 1, 0x70, text(3)), item("DF03", "EF07", 2, 0x71, hex(3)),
    item("DF03", "EF07", 3, 0x6E, hex(4)), item("DF03", "EF07", 4, 0x6C, hex(4)),
    item("DF03", "EF07", 5, 0x6F, hex(4)), item("DF03", "EF07", 6, 0x73, hex(4)),
    item("DF03", "EF15", 1, 0x7A, hex(3)), item("DF03", "EF15", 2, 0x7B, hex(4)),
    item("DF03", "EF15", 3, 0x7C, hex(4)),
    item("DF03", "EF16", 1, 0x51, hex(3)), item("DF03", "EF16", 2, 0x5F, text(1)),
    item("DF03", "EF17", 1, 0x3B, text(20)), item("DF03", "EF17", 2, 0x3C, text(70)),
    item("DF03", "EF17", 3, 0x3D, text(1)), item("DF03", "EF17", 4, 0x3E, hex(4)),
    item("DF03", "EF17", 5, 0x3F, text(60)),
    item("DF03", "EF18", 1, 0x74, text(3)), item("DF03", "EF18", 2, 0x75, hex(3)),
    item("DF03", "EF18", 3, 0x76, hex(1)), item("DF03", "EF18", 4, 0x77, hex(4)),
    item("DF03", "EF18", 5, 0x78, hex(4)),

    item("DF04", "EF05", 1, 0x81, text(8)), item("DF04", "EF05", 2, 0x84, hex(3)),
    item("DF04", "EF05", 3, 0x87, text(17)), item("DF04", "EF05", 4, 0x8C, hex(1)),
    item("DF04", "EF05", 5, 0x80, hex(4)), item("DF04", "EF05", 6, 0x8B, text(29)),
    item("DF04", "EF05", 7, 0x8A, text(15)), item("DF04", "EF05", 8, 0x83, text(9)),
    item("DF04", "EF05", 9, 0x86, text(9)), item("DF04", "EF05", 10, 0x89, text(9)),
    item("DF04", "EF05", 11, 0x7D, text(9)), item("DF04", "EF05", 12, 0x7E, text(9)),
    item("DF04", "EF05", 13, 0x7F, text(9)), item("DF04", "EF05", 14, 0x8D, text(9)),
    item("DF04", "EF05", 15, 0x8E, text(9)), item("DF04", "EF05", 16, 0x8F, text(1)),
    item("DF04", "EF06", 1, 0x90, text(1)), item("DF04", "EF06", 2, 0x92, hex(4)),
    item("DF04", "EF06", 3, 0x93, text(2)),
};

const SubItem kDf01Ef15[] = {{"57", text(3)}, {"58", hex(3)}, {"59", text(40)}};
const SubItem kDf02Ef15[] = {{"10", text(3)}, {"11", hex(4)}, {"12", hex(3)}};
const SubItem kDf03Ef06[] = {{"13", text(2)}, {"14", text(1)}, {"15", text(20)}, {"16", hex(4)}, {"17", text(60)}};
const SubItem kDf03Ef19[] = {{"18", text(3)}, {"19", hex(3)}, {"1A", hex(4)}, {"1B", hex(4)},
                             {"1C", hex(4)},  {"1D", text(3)}, {"1E", hex(4)}};

template <std::size_t N>
constexpr int count(const SubItem (&)[N]) {
    return static_cast<int>(N);
}

const CompositeItem kCompositeItems[] = {
    {"DF01", "EF15", 2, 4, 0x40, 52, kDf01Ef15, count(kDf01Ef15)},
    {"DF02", "EF15", 1, 4, 0x99, 16, kDf02Ef15, count(kDf02Ef15)},
    {"DF03", "EF06", 8, 10, 0x4A, 97, kDf03Ef06, count(kDf03Ef06)},
    {"DF03", "EF19", 1, 4, 0x79, 39, kDf03Ef19, count(kDf03Ef19)},
};

const Layout kDf02Ef07[] = {text(7), hex(4), hex(4), text(70)};
const Layout kDf02Ef16[] = {text(3), hex(4), hex(4), hex(4), hex(3)};
const Layout kDf04Ef08[] = {hex(2), text(1), hex(6), hex(7), hex(4), hex(4), hex(4)};
const Layout kDf04Ef15[] = {hex(2), text(1)};

const RecordFile kRecordFiles[] = {
    {"DF02", "EF07", 85, kDf02Ef07, 4, 4},
    {"DF02", "EF16", 18, kDf02Ef16, 5, 4},
    {"DF04", "EF08", 28, kDf04Ef08, 7, 10},
    {"DF04", "EF15", 3, kDf04Ef15, 2, 8},
};

bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// A file select is accepted when the answer starts with 90.
bool selectElementaryFile(const char* ef) {
    Answer a = sendApdu(kUserSlot, selectCommand(ef));
    return a.result >= 2 && a.bytes[0] == 0x90;
}

bool readRecord(const std::vector<std::uint8_t>& command, Answer& a) {
    a = sendApdu(kUserSlot, command);
    return a.result >= 0 && a.ok();
}

std::string render(const std::string& field, Encoding encoding, bool upper) {
    return encoding == Encoding::Text ? untilZero(field) : hexText(field.data(), field.size(), upper);
}

}  // namespace

const SimpleItem* simpleItemsBegin() { return std::begin(kSimpleItems); }
const SimpleItem* simpleItemsEnd() { return std::end(kSimpleItems); }

const SimpleItem* findSimpleItem(const char* df, const char* ef, int n) {
    for (const SimpleItem& i : kSimpleItems)
        if (same(i.df, df) && same(i.ef, ef) && i.item == n) return &i;
    return nullptr;
}

const CompositeItem* findCompositeItem(const char* df, const char* ef, int n) {
    for (const CompositeItem& c : kCompositeItems)
        if (same(c.df, df) && same(c.ef, ef) && n >= c.firstItem && n <= c.lastItem) return &c;
    return nullptr;
}

const RecordFile* findRecordFile(const char* df, const char* ef) {
    for (const RecordFile& r : kRecordFiles)
        if (same(r.df, df) && same(r.ef, ef)) return &r;
    return nullptr;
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
    if (a.result < 2) return 1;
    if (same(name, "DDF1")) return 0;
    return (a.bytes[0] == 0x61 || a.bytes[0] == 0x90) ? 0 : 1;
}

int ReadItem(const char* ef, std::uint8_t tag, int length, Encoding encoding, std::string& out) {
    if (!selectElementaryFile(ef)) return 1;
    Answer a;
    if (!readRecord(readRecordByTag(tag, static_cast<std::uint8_t>(length + 2)), a)) return 1;
    // Tag and length bytes first, then the value.
    std::string value = encoding == Encoding::Text ? slice(untilZero(a.data()), 2) : slice(a.dataHex(true), 4);
    out = value;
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
        elements += "<" + name + ">" + render(field, s.layout.encoding, true) + "</" + name + ">";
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
        char ff[12];
        std::snprintf(ff, sizeof ff, "%02d", i + 1);
        std::string field = slice(row, at, fields[i].length);
        elements += std::string("<C") + ff + ">" + render(field, fields[i].encoding, false) + "</C" + ff + ">";
        at += fields[i].length;
    }
    out += elements + "</ROW" + r + ">";
    return 0;
}

}  // namespace trelda
