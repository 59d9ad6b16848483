// Reading the card's items as the card file map describes them: one simple
// item, one composite item or one row, each from the file it selects anew.
#pragma once

#include <cstdint>
#include <string>

#include "cardtx/apdu.h"
#include "cardtx/cardmap.h"

namespace trelda {

// Card routines. Each selects what it needs on the user card; 0 on
// success, 1 on failure (output left as it was).
int SelectFile(const char* name);
// Selects DDF1 as power-on, 2001, 4002 and 4003 do: only an answer starting
// with 61 shows the card is of the right type.
bool selectApplication();
// Sets out to the value (text, or upper-case hex).
int ReadItem(const char* ef, std::uint8_t tag, int length, Encoding encoding, std::string& out);
// Append the composite's sub-item elements, or the row element, to out.
int ReadCompositeItem(const char* ef, std::uint8_t tag, int totalLength, const SubItem* subItems, int count,
                      std::string& out);
int ReadRow(const char* ef, int record, int recordLength, const Layout* fields, int count, std::string& out);

// READ RECORD of a simple item (tag and length + 2), in the file now selected.
Answer readItemRecord(const SimpleItem& item, const Layout& layout);

// "C01": the element name of item or field number n.
std::string itemElementName(int n);

// A simple item's value from the answer to its READ RECORD (tag and length
// bytes first), never longer than the layout's length: characters up to the
// first zero byte, or two hex digits per byte.
std::string itemValue(const Answer& a, const Layout& layout, Shown shown = Shown::AsEncoded);

// Element names of composite sub-items: "C" and the first two digits of the
// record tag in decimal, then the sub-item code ("C6457" for 0x40, "57").
std::string compositeElementName(std::uint8_t tag, const char* code);

}  // namespace trelda
