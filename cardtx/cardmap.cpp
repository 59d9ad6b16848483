#include "cardtx/cardmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "cardtx/texts.h"

namespace trelda {
namespace {

constexpr Layout text(std::uint8_t n) { return {n, Encoding::Text}; }
constexpr Layout hex(std::uint8_t n) { return {n, Encoding::Hex}; }

// An item read and written with the same number and layout.
constexpr SimpleItem item(const char* df, const char* ef, int n, std::uint8_t tag, Layout l,
                          Shown shown = Shown::AsEncoded) {
    return {df, ef, n, n, tag, l, l, shown};
}

template <typename T, std::size_t N>
constexpr int count(const T (&)[N]) {
    return static_cast<int>(N);
}

const SimpleItem kSimpleItems[] = {
    // Card identification data.
    item("DDF1", "EF05", 1, 0x01, hex(16)), item("DDF1", "EF05", 2, 0x02, text(1), Shown::StoredBytes),
    item("DDF1", "EF05", 3, 0x03, text(4)), item("DDF1", "EF05", 4, 0x04, hex(12)),
    item("DDF1", "EF05", 5, 0x05, hex(4)), item("DDF1", "EF05", 6, 0x06, hex(4)),
    item("DDF1", "EF05", 7, 0x07, text(9)),
    // The holder's basic data.
    item("DDF1", "EF06", 1, 0x08, text(18)), item("DDF1", "EF06", 2, 0x09, text(30)),
    item("DDF1", "EF06", 3, 0x4E, text(20)), item("DDF1", "EF06", 4, 0x0A, text(1)),
    item("DDF1", "EF06", 5, 0x0B, hex(1), Shown::StoredText), item("DDF1", "EF06", 6, 0x0C, hex(3), Shown::LowerHex),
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
    // Code 3001 writes items 5 and 6 as the reads take them.
    item("DF02", "EF15", 5, 0x0F, hex(4)), item("DF02", "EF15", 6, 0x1F, hex(3)),

    // DF03 EF05 is numbered differently by the write: it has no tag 60, its
    // item 2 is tag 98 and items 3 to 7 are tags 62 to 66.
    {"DF03", "EF05", 1, 1, 0x61, hex(3), hex(3), Shown::AsEncoded},
    {"DF03", "EF05", 2, 0, 0x60, hex(4), hex(4), Shown::AsEncoded},
    {"DF03", "EF05", 3, 2, 0x98, hex(4), hex(4), Shown::AsEncoded},
    // Read as 4 hex bytes alone, as 3 text bytes with its file: both kept.
    {"DF03", "EF05", 4, 3, 0x62, hex(4), text(3), Shown::AsEncoded},
    {"DF03", "EF05", 5, 4, 0x63, text(3), text(3), Shown::AsEncoded},
    {"DF03", "EF05", 6, 5, 0x64, text(3), text(3), Shown::AsEncoded},
    {"DF03", "EF05", 7, 6, 0x65, text(3), text(3), Shown::AsEncoded},
    {"DF03", "EF05", 8, 7, 0x66, text(3), text(3), Shown::AsEncoded},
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

// The single-item read takes DF01 EF15's record for any number but the simple
// item 1, DF02 EF15's for numbers up to 4, DF03 EF06's above 7 and DF03
// EF19's for any number.
const CompositeItem kCompositeItems[] = {
    {"DF01", "EF15", 2, 4, INT_MIN, INT_MAX, 0x40, 52, kDf01Ef15, count(kDf01Ef15)},
    {"DF02", "EF15", 1, 4, INT_MIN, 4, 0x99, 16, kDf02Ef15, count(kDf02Ef15)},
    {"DF03", "EF06", 8, 10, 8, INT_MAX, 0x4A, 97, kDf03Ef06, count(kDf03Ef06)},
    {"DF03", "EF19", 1, 4, INT_MIN, INT_MAX, 0x79, 39, kDf03Ef19, count(kDf03Ef19)},
};

const Layout kDf02Ef07[] = {text(7), hex(4), hex(4), text(70)};
const Layout kDf02Ef16[] = {text(3), hex(4), hex(4), hex(4), hex(3)};
const Layout kDf04Ef08[] = {hex(2), text(1), hex(6), hex(7), hex(4), hex(4), hex(4)};
const Layout kDf04Ef15[] = {hex(2), text(1)};

const RecordFile kRecordFiles[] = {
    {"DF02", "EF07", 85, kDf02Ef07, count(kDf02Ef07), 4},
    {"DF02", "EF16", 18, kDf02Ef16, count(kDf02Ef16), 4},
    {"DF04", "EF08", 28, kDf04Ef08, count(kDf04Ef08), 10},
    {"DF04", "EF15", 3, kDf04Ef15, count(kDf04Ef15), 8},
};

constexpr WriteKey kNoKey{0, 0, 0, nullptr};

constexpr CardFile ownKey(const char* df, const char* ef, std::uint8_t p1, std::uint8_t p2, std::uint8_t cardKey,
                          const char* label) {
    return {df, ef, Writing::OwnKey, {p1, p2, cardKey, label}, nullptr};
}
constexpr CardFile underDirectoryKey(const char* ef) { return {"DDF1", ef, Writing::DirectoryKey, kNoKey, nullptr}; }
// DF04's holder data and debit records are read only right after the PIN.
constexpr CardFile pinAgain(CardFile f) {
    f.pinAgain = true;
    return f;
}

const CardFile kFiles[] = {
    underDirectoryKey("EF05"),
    underDirectoryKey("EF06"),

    ownKey("DF01", "EF05", 0x48, 0x42, 0x83, "UK1DF01"),
    ownKey("DF01", "EF06", 0x47, 0x25, 0x86, "UK4DF01"),
    ownKey("DF01", "EF07", 0x48, 0x43, 0x84, "UK2DF01"),
    ownKey("DF01", "EF08", 0x47, 0x24, 0x85, "UK3DF01"),
    ownKey("DF01", "EF09", 0x48, 0x43, 0x84, "UK2DF01"),
    ownKey("DF01", "EF0A", 0x48, 0x44, 0x87, "UK5DF01"),
    ownKey("DF01", "EF15", 0x47, 0x2F, 0x89, "UK6DF01"),

    {"DF02", "EF05", Writing::Refused, kNoKey, text::kFileNotSupported},  // no items either
    ownKey("DF02", "EF06", 0x48, 0x45, 0x84, "UK2DF02"),
    ownKey("DF02", "EF07", 0x48, 0x46, 0x85, "UK3DF02"),
    ownKey("DF02", "EF09", 0x47, 0x27, 0x86, "UK4DF02"),
    ownKey("DF02", "EF15", 0x47, 0x28, 0x87, "UK5DF02"),
    ownKey("DF02", "EF16", 0x47, 0x36, 0x89, "UK6DF02"),

    ownKey("DF03", "EF05", 0x48, 0x47, 0x86, "UK1DF03"),
    ownKey("DF03", "EF06", 0x47, 0x29, 0x87, "UK2DF03"),
    ownKey("DF03", "EF07", 0x48, 0x48, 0x88, "UK3DF03"),
    ownKey("DF03", "EF15", 0x47, 0x37, 0x89, "UK4DF03"),
    ownKey("DF03", "EF16", 0x47, 0x38, 0x8A, "UK5DF03"),
    ownKey("DF03", "EF17", 0x47, 0x39, 0x8B, "UK6DF03"),
    ownKey("DF03", "EF18", 0x47, 0x3A, 0x8C, "UK7DF03"),
    ownKey("DF03", "EF19", 0x47, 0x3B, 0x8D, "UK8DF03"),

    ownKey("DF04", "EF05", 0x48, 0x49, 0x85, "UK1DF04"),
    pinAgain(ownKey("DF04", "EF06", 0x47, 0x2A, 0x86, "UK2DF04")),
    pinAgain({"DF04", "EF08", Writing::Not, kNoKey, nullptr}),
    ownKey("DF04", "EF15", 0x47, 0x2A, 0x86, "UK2DF04"),
};

const Directory kDirectories[] = {
    {"DDF1", {0x48, 0x12, 0x04, "UKSSSE"}, text::kNoSuchEf},
    {"DF01", kNoKey, text::kNoSuchEf},
    {"DF02", kNoKey, text::kNoSuchEf},
    {"DF03", kNoKey, text::kBadParameters},
    {"DF04", kNoKey, text::kBadParameters, true},
};

bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
bool inFile(const char* df, const char* ef, const char* wantDf, const char* wantEf) {
    return same(df, wantDf) && same(ef, wantEf);
}

}  // namespace

const std::uint8_t kDdf1Name[kDdf1NameLength] = {0x73, 0x78, 0x31, 0x2E, 0x73, 0x68, 0x2E, 0xC9,
                                                 0xE7, 0xBB, 0xE1, 0xB1, 0xA3, 0xD5, 0xCF};

const char* directoryName(const char* name) { return same(name, "MF") ? "DDF1" : name; }

const Directory* findDirectory(const char* name) {
    for (const Directory& d : kDirectories)
        if (same(d.name, directoryName(name))) return &d;
    return nullptr;
}

const CardFile* findFile(const char* df, const char* ef) {
    for (const CardFile& f : kFiles)
        if (inFile(f.df, f.ef, df, ef)) return &f;
    return nullptr;
}

const SimpleItem* findSimpleItem(const char* df, const char* ef, int n) {
    for (const SimpleItem& i : kSimpleItems)
        if (n != 0 && i.item == n && inFile(i.df, i.ef, df, ef)) return &i;
    return nullptr;
}

const SimpleItem& mapItem(const char* df, const char* ef, int n) {
    const SimpleItem* i = findSimpleItem(df, ef, n);
    if (i == nullptr) throw std::logic_error("the card map lacks an item");
    return *i;
}

const SimpleItem* findWritableItem(const char* df, const char* ef, int n) {
    for (const SimpleItem& i : kSimpleItems)
        if (n != 0 && i.writeItem == n && inFile(i.df, i.ef, df, ef)) return &i;
    return nullptr;
}

const CompositeItem* findCompositeItem(const char* df, const char* ef, int n) {
    for (const CompositeItem& c : kCompositeItems)
        if (inFile(c.df, c.ef, df, ef) && n >= c.firstItem && n <= c.lastItem) return &c;
    return nullptr;
}

const CompositeItem* findComposite(const char* df, const char* ef) {
    for (const CompositeItem& c : kCompositeItems)
        if (inFile(c.df, c.ef, df, ef)) return &c;
    return nullptr;
}

const RecordFile* findRecordFile(const char* df, const char* ef) {
    for (const RecordFile& r : kRecordFiles)
        if (inFile(r.df, r.ef, df, ef)) return &r;
    return nullptr;
}

ItemChoice chooseSingleItem(const char* df, const char* ef, int number) {
    ItemChoice c;
    c.number = number;
    if ((c.simple = findSimpleItem(df, ef, number))) return c;
    for (const CompositeItem& composite : kCompositeItems)
        if (inFile(composite.df, composite.ef, df, ef) && number >= composite.singleFirst &&
            number <= composite.singleLast)
            c.composite = &composite;
    if (!c.composite) c.rows = findRecordFile(df, ef);
    return c;
}

std::vector<ItemChoice> wholeFileOrder(const char* df, const char* ef) {
    std::vector<ItemChoice> order;
    for (const SimpleItem& i : kSimpleItems)
        if (i.item != 0 && inFile(i.df, i.ef, df, ef)) order.push_back({i.item, &i, nullptr, nullptr});
    for (const CompositeItem& c : kCompositeItems)
        if (inFile(c.df, c.ef, df, ef))
            for (int n = c.firstItem; n <= c.lastItem; ++n) order.push_back({n, nullptr, &c, nullptr});
    std::stable_sort(order.begin(), order.end(),
                     [](const ItemChoice& a, const ItemChoice& b) { return a.number < b.number; });
    if (const RecordFile* r = findRecordFile(df, ef))
        for (int row = 1; row <= r->rowsRead; ++row) order.push_back({row, nullptr, nullptr, r});
    return order;
}

MapTables mapTables() {
    return {kSimpleItems,  count(kSimpleItems), kCompositeItems, count(kCompositeItems),
            kRecordFiles,  count(kRecordFiles), kFiles,          count(kFiles)};
}

}  // namespace trelda
