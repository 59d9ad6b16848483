// The social security card's data as this library reads it: which items
// each file holds (record tag, length, encoding), the composite items and
// record files, and the routines that read and render them.
#pragma once

#include <cstdint>
#include <string>

namespace trelda {

enum class Encoding : std::uint8_t {
    Text = 1,  // bytes as stored, up to the first zero byte
    Hex = 15,  // two hex digits per byte
};

// One field layout: record length and encoding.
struct Layout {
    std::uint8_t length;
    Encoding encoding;
};

struct SimpleItem {
    const char* df;  // "DDF1", "DF01".."DF04"
    const char* ef;  // "EF05".."EF19"
    int item;        // Cnn
    std::uint8_t tag;
    Layout single;   // as the single-item read takes it
    Layout whole;    // as the whole-file read takes it
};

struct SubItem {
    const char* code;  // two characters
    Layout layout;
};

struct CompositeItem {
    const char* df;
    const char* ef;
    int firstItem, lastItem;  // item numbers that all read this record
    std::uint8_t tag;
    std::uint8_t totalLength;  // sub-item lengths plus 2 for each
    const SubItem* subItems;
    int subItemCount;
};

struct RecordFile {
    const char* df;
    const char* ef;
    std::uint8_t recordLength;
    const Layout* fields;
    int fieldCount;
    int rowsRead;  // rows 1..n belong to a whole-file read
};

// Lookups; nullptr when the map has no such entry.
const SimpleItem* findSimpleItem(const char* df, const char* ef, int item);
const CompositeItem* findCompositeItem(const char* df, const char* ef, int item);
const RecordFile* findRecordFile(const char* df, const char* ef);

// All simple items of a file in item order, for whole-file reads: calls
// visit for each and stops early when it returns false.
template <typename Visit>
void forEachSimpleItem(const char* df, const char* ef, Visit visit);

// Card routines. Each selects what it needs on the user card; 0 on
// success, 1 on failure (output left as it was).
int SelectFile(const char* name);
// Sets out to the value (text, or upper-case hex).
int ReadItem(const char* ef, std::uint8_t tag, int length, Encoding encoding, std::string& out);
int ReadCompositeItem(const char* ef, std::uint8_t tag, int totalLength, const SubItem* subItems, int count,
                      std::string& out);
int ReadRow(const char* ef, int record, int recordLength, const Layout* fields, int count, std::string& out);

// Element names of composite sub-items: "C" and the first two digits of the
// record tag in decimal, then the sub-item code ("C6457" for 0x40, "57").
std::string compositeElementName(std::uint8_t tag, const char* code);

// Internal table access for forEachSimpleItem.
const SimpleItem* simpleItemsBegin();
const SimpleItem* simpleItemsEnd();

template <typename Visit>
void forEachSimpleItem(const char* df, const char* ef, Visit visit) {
    for (const SimpleItem* i = simpleItemsBegin(); i != simpleItemsEnd(); ++i) {
        if (std::string(i->df) == df && std::string(i->ef) == ef && !visit(*i)) return;
    }
}

}  // namespace trelda
