#include "cardtx/record_writers.h"

#include <vector>

#include "cardtx/apdu.h"
#include "cardtx/hexconv.h"
#include "cardtx/status_words.h"
#include "cardtx/tagged_text.h"
#include "platform/bytes.h"

namespace trelda {
namespace {

// Item records are selected with P1 02, composite and fixed records with 00.
bool selectForWrite(const char* file, std::uint8_t p1) {
    return accepted(sendApdu(kUserSlot, selectCommand(file, p1)), Expect::Accepted);
}

bool updateRecord(std::uint8_t record, const std::string& data) {
    std::vector<std::uint8_t> apdu{0x00, 0xDC, record, 0x04, static_cast<std::uint8_t>(data.size())};
    platform::appendBytes(apdu, data.begin(), data.end());
    return accepted(sendApdu(kUserSlot, apdu), Expect::Done);
}

std::string tlv(std::uint8_t tag, const std::string& value) {
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(value.size()) + value;
}

// The sub-item's name stands in the fourth and fifth characters of its
// element ("C6457" names 57); shorter names match nothing.
bool namesSubItem(const std::string& element, const char* name) {
    return element.size() >= 5 && element[3] == name[0] && element[4] == name[1];
}

}  // namespace

std::string storedValue(const std::string& value, const Layout& layout) {
    std::string bytes;
    if (layout.encoding == Encoding::Text) {
        bytes = value;
    } else {
        std::vector<unsigned char> b(value.size() / 2 + 1);
        int n = HexToBytes(b.data(), value.c_str(), static_cast<int>(value.size()));
        bytes.assign(reinterpret_cast<const char*>(b.data()), static_cast<std::size_t>(n));
    }
    bytes.resize(layout.length, '\0');
    return bytes;
}

int WriteItemRecords(const CardFile& file, const std::string& itemsText) {
    std::size_t pos = 0;
    int number = 0;
    std::string value;
    while (nextItem(itemsText, pos, number, value)) {
        if (!selectForWrite(file.ef, 0x02)) return 1;
        // Numbers outside the file's items are refused, not guessed at.
        const SimpleItem* item = findWritableItem(file.df, file.ef, number);
        if (item == nullptr) return 1;
        if (!updateRecord(static_cast<std::uint8_t>(number), tlv(item->tag, storedValue(value, item->single))))
            return 1;
    }
    return 0;
}

int WriteCompositeRecord(const char* ef, int recordNumber, const CompositeItem& composite,
                         const std::string& subItemsText) {
    std::string record;
    std::size_t pos = 0;
    for (int i = 0; i < composite.subItemCount; ++i) {
        const SubItem& s = composite.subItems[i];
        std::uint8_t tag = static_cast<std::uint8_t>(HexDigitValue(s.code[0]) * 16 + HexDigitValue(s.code[1]));
        std::size_t at = pos;
        std::string element;
        if (nextElement(subItemsText, at, element) && namesSubItem(element, s.code)) {
            std::size_t end = subItemsText.find('<', at);
            std::string value = subItemsText.substr(at, end == std::string::npos ? std::string::npos : end - at);
            record += tlv(tag, storedValue(value, s.layout));
            std::size_t close = end == std::string::npos ? std::string::npos : subItemsText.find('>', end);
            pos = close == std::string::npos ? subItemsText.size() : close + 1;
        } else {
            // Absent: its tag, its length and zero bytes.
            record += tlv(tag, std::string(s.layout.length, '\0'));
        }
    }
    if (!selectForWrite(ef, 0x00)) return 1;
    record.resize(composite.totalLength, '\0');
    return updateRecord(static_cast<std::uint8_t>(recordNumber), tlv(composite.tag, record)) ? 0 : 1;
}

int WriteFixedRecord(const char* ef, const RecordFile& file, const std::string& itemsText) {
    std::string record;
    std::size_t pos = 0;
    // The record's fields are its items 1, 2, ...
    for (int i = 1; i <= file.fieldCount; ++i) {
        const Layout& field = file.fields[i - 1];
        std::size_t at = pos;
        int number = 0;
        std::string value;
        if (nextItem(itemsText, at, number, value) && number == i) {
            record += storedValue(value, field);
            pos = at;
        } else {
            record += std::string(field.length, '\0');
        }
    }
    if (!selectForWrite(ef, 0x00)) return 1;
    record.resize(file.recordLength, '\0');
    return updateRecord(0x01, record) ? 0 : 1;
}

}  // namespace trelda
