// The card files code 3001 may write: the key that guards each, how its
// items become records, and their tags, lengths and formats. These differ
// from the read map in places (DF03 EF05, the mixed files), so they are
// kept as data of their own.
#pragma once

#include <cstdint>

#include "cardtx/cardmap.h"

namespace trelda {

// The PSAM key (P1 P2 of key diversification) and the card key (P2 of
// EXTERNAL AUTHENTICATE) that guard a file, and what to say when the card
// refuses.
struct WriteKey {
    std::uint8_t psamP1, psamP2, cardKeyId;
    const char* failure;
};

struct WritableItem {
    int number;
    std::uint8_t tag;
    Layout layout;
};

enum class WriteMethod {
    ItemRecords,  // one TLV record per item, record number = item number
    FixedRecord,  // record 1 holds the items back to back
    Mixed,        // item records and composite records by item number
    Refused,      // may not be written at all
};

struct WritableFile {
    const char* ef;
    WriteKey key;  // unused under DDF1, which authenticates once for all files
    WriteMethod method;
    const WritableItem* items;  // item records (and the items of a fixed record)
    int itemCount;
    // Composite records of a mixed file.
    int compositeFirst, compositeLast;
    std::uint8_t compositeTag, compositeLength;
    const SubItem* subItems;
    int subItemCount;
    std::uint8_t fixedLength;  // record length of a fixed record
    const char* refusal;       // the message of a refused file
};

struct WritableDirectory {
    const char* name;   // "DDF1", "DF01".."DF04"
    bool perFileKeys;   // DF01..DF04: each file has its own key
    WriteKey key;       // DDF1: the one key for all its files
    const WritableFile* files;
    int fileCount;
    const char* unknownFile;  // message for a file not in the table
};

// "MF" and "DDF1" both name DDF1. nullptr for any other name.
const WritableDirectory* findWritableDirectory(const char* name);
const WritableFile* findWritableFile(const WritableDirectory& dir, const char* ef);
const WritableItem* findWritableItem(const WritableItem* items, int count, int number);

}  // namespace trelda
