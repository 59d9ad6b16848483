// The social security card's data as this library knows it, in one place:
// its directories and files, the items each file holds (record tag, length,
// encoding), the composite items and the record files, the keys that guard
// writing, and how codes 2004 and 2005 show their items. Every read, the
// write of code 3001 and the basic reads take their rows from here; the
// routines that read and write cards are elsewhere (item_reads.h,
// record_writers.h).
#pragma once

#include <cstdint>
#include <vector>

namespace trelda {

enum class Encoding : std::uint8_t {
    Text = 1,  // bytes as stored, up to the first zero byte
    Hex = 15,  // two hex digits per byte
};

// A value's length in bytes and its encoding.
struct Layout {
    std::uint8_t length;
    Encoding encoding;
};

// How codes 2004 and 2005 show an item of DDF1.
enum class Shown : std::uint8_t {
    AsEncoded,    // text up to its first zero byte, or upper-case hex
    StoredBytes,  // 2004 C02: the stored bytes, zero bytes included
    StoredText,   // 2005 C05: a hex item shown as its stored byte, not as hex
    LowerHex,     // 2005 C06: lower-case hex
};

// One record addressed by its tag.
struct SimpleItem {
    const char* df;   // "DDF1", "DF01".."DF04"
    const char* ef;   // "EF05".."EF19"
    int item;         // Cnn of the reads; 0: the reads do not know it
    int writeItem;    // Cnn of code 3001; 0: it does not write it
    std::uint8_t tag;
    Layout single;    // the single-item read and code 3001
    Layout whole;     // the whole-file read
    Shown shown;      // codes 2004 and 2005
};

struct SubItem {
    const char* code;  // two characters: the sub-item's tag in hex
    Layout layout;
};

// One record addressed by its tag whose value is a sequence of sub-items.
struct CompositeItem {
    const char* df;
    const char* ef;
    int firstItem, lastItem;      // Cnn that read it in the whole-file read and write it in code 3001
    int singleFirst, singleLast;  // Cnn that read it in the single-item read (a wider range)
    std::uint8_t tag;
    std::uint8_t totalLength;  // sub-item lengths plus 2 for each
    const SubItem* subItems;
    int subItemCount;
};

// A file of fixed-length rows without tags, addressed by record number.
// Code 3001 writes record 1 of it, its fields being the items.
struct RecordFile {
    const char* df;
    const char* ef;
    std::uint8_t recordLength;
    const Layout* fields;
    int fieldCount;
    int rowsRead;  // the whole-file read takes rows 1..rowsRead
};

// The PSAM key (P1 P2 of its key diversification) and the card key (P2 of
// EXTERNAL AUTHENTICATE) that guard writing, and the label messages name.
struct WriteKey {
    std::uint8_t psamP1, psamP2, cardKeyId;
    const char* label;  // "UK1DF01"; nullptr: no key
};

enum class Writing : std::uint8_t {
    OwnKey,        // authenticated with the file's own key, then written
    DirectoryKey,  // DDF1: one authentication for the directory's files
    Refused,       // refused with the file's message
    Not,           // not written: answered as a file the directory lacks
};

struct CardFile {
    const char* df;
    const char* ef;
    Writing writing;
    WriteKey key;         // Writing::OwnKey
    const char* refusal;  // Writing::Refused
    // The whole-file read verifies the PIN again, in the file's directory,
    // before it reads this file.
    bool pinAgain = false;
};

struct Directory {
    const char* name;          // "DDF1", "DF01".."DF04"
    WriteKey key;              // DDF1: the one key of its files
    const char* unknownFile;   // code 3001's message for a file not in the directory
    // The single-item read verifies the PIN again in this directory before
    // it reads any of its items.
    bool pinAgain = false;
};

// DDF1 is selected by its name, "sx1.sh.社会保障" in GBK.
constexpr int kDdf1NameLength = 15;
extern const std::uint8_t kDdf1Name[kDdf1NameLength];

// The PSAM's public data: file 0015, 15 bytes read by code 2000.
constexpr std::uint8_t kPsamPublicFile[2] = {0x00, 0x15};
constexpr std::uint8_t kPsamPublicLength = 15;

// "MF" names DDF1 in the callers' input; any other name is itself.
const char* directoryName(const char* name);

// Lookups; nullptr when the map has no such entry. Items go by their
// number in the reads (item) or in code 3001 (writeItem).
const Directory* findDirectory(const char* name);
const CardFile* findFile(const char* df, const char* ef);
const SimpleItem* findSimpleItem(const char* df, const char* ef, int item);
// An item a transaction reads by its fixed number; throws when the map lacks it.
const SimpleItem& mapItem(const char* df, const char* ef, int item);
const SimpleItem* findWritableItem(const char* df, const char* ef, int writeItem);
// The composite record the whole-file read (and code 3001) takes item n for.
const CompositeItem* findCompositeItem(const char* df, const char* ef, int item);
const RecordFile* findRecordFile(const char* df, const char* ef);
// The composite record of a file; a file holds one at most.
const CompositeItem* findComposite(const char* df, const char* ef);

// What one item number of a file reads: a simple item, a composite record,
// or the row of that record number. Nothing set: the map has nothing there.
struct ItemChoice {
    int number = 0;
    const SimpleItem* simple = nullptr;
    const CompositeItem* composite = nullptr;
    const RecordFile* rows = nullptr;
    explicit operator bool() const { return simple || composite || rows; }
};

// The single-item read takes composites for a wider range of numbers and
// reads a record file's row by number; the whole-file read takes the item
// numbers of the map (and a composite for each of its numbers).
ItemChoice chooseSingleItem(const char* df, const char* ef, int number);
// Everything the whole-file read of a file returns, in its order: items by
// number, then rows 1..rowsRead. Empty for a file the map does not know.
std::vector<ItemChoice> wholeFileOrder(const char* df, const char* ef);

// Table access, for checks that walk the whole map.
struct MapTables {
    const SimpleItem* items;
    int itemCount;
    const CompositeItem* composites;
    int compositeCount;
    const RecordFile* recordFiles;
    int recordFileCount;
    const CardFile* files;
    int fileCount;
};
MapTables mapTables();

}  // namespace trelda
