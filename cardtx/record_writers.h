// Writing items into the card's records as the card file map lays them out:
// one TLV record per item, one composite record of sub-item TLVs, or one
// fixed record of items back to back. Each returns 0, or 1 when a select,
// an update or the input fails.
#pragma once

#include <string>

#include "cardtx/cardmap.h"

namespace trelda {

int WriteItemRecords(const CardFile& file, const std::string& itemsText);
int WriteCompositeRecord(const char* ef, int recordNumber, const CompositeItem& composite,
                         const std::string& subItemsText);
int WriteFixedRecord(const char* ef, const RecordFile& record, const std::string& itemsText);

// A value as the card stores it: text bytes or hex digit pairs, padded with
// zero bytes or cut to the layout's length.
std::string storedValue(const std::string& value, const Layout& layout);

}  // namespace trelda
