// Writing items into the card's records: one TLV record per item, one
// composite record of sub-item TLVs, or one fixed record of items back to
// back. Each returns 0, or 1 when a select, an update or the input fails.
#pragma once

#include <string>

#include "cardtx/cardmap.h"
#include "cardtx/write_tables.h"

namespace trelda {

int WriteItemRecords(const char* file, const WritableItem* items, int itemCount, const std::string& itemsText);
int WriteCompositeRecord(const char* file, int recordNumber, int compositeLength, const SubItem* subItems,
                         int subItemCount, const std::string& subItemsText, std::uint8_t compositeTag);
int WriteFixedRecord(const char* file, int recordLength, const WritableItem* items, int itemCount,
                     const std::string& itemsText);

// A value as the card stores it: text bytes or hex digit pairs, padded with
// zero bytes or cut to the layout's length.
std::string storedValue(const std::string& value, const Layout& layout);

}  // namespace trelda
