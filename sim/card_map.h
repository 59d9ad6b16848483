// The social security card's file map as the card's issuer lays it out:
// which record tags each elementary file holds and how long they are, the
// sub-items of the composite records and the field layout of the record
// files. Card images lean on it so that they need not repeat every length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::cardmap {

// Length of the value of record `tag` in file `ef` of directory `df` (labels
// as "DDF1", "DF03", "EF05"); 0 when the map does not know it.
int recordLength(const std::string& df, const std::string& ef, std::uint8_t tag);

// Value length of sub-item `code` of the composite record `tag`; 0 when unknown.
int subItemLength(std::uint8_t tag, std::uint8_t code);

// Field lengths of the rows of a record file; empty when it is not one.
std::vector<int> rowLayout(const std::string& df, const std::string& ef);

}  // namespace sim::cardmap
