#include "cardtx/record_writers.h"

#include <vector>

#include "cardtx/apdu.h"
#include "cardtx/hexconv.h"
#include "cardtx/tagged_text.h"

namespace trelda {
namespace {

// Item records are selected with P1 02, composite and fixed records with 00.
bool selectForWrite(const char* file, std::uint8_t p1) {
    Answer a = sendApdu(kUserSlot, selectCommand(file, p1));
    return a.result >= 2 && a.bytes[0] == 0x90;
}

bool updateRecord(std::uint8_t record, const std::string& data) {
    std::vector<std::uint8_t> apdu{0x00, 0xDC, record, 0x04, static_cast<std::uint8_t>(data.size())};
    apdu.insert(apdu.end(), data.begin(), data.end());
    Answer a = sendApdu(kUserSlot, apdu);
    return a.result >= 2 && a.sw1() == 0x90;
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

int WriteItemRecords(const char* file, const WritableItem* items, int itemCount, const std::string& itemsText) {
    std::size_t pos = 0;
    int number = 0;
    std::string value;
    while (nextItem(itemsText, pos, number, value)) {
        if (!selectForWrite(file, 0x02)) return 1;
        // Numbers outside the file's table are refused, not guessed at.
        const WritableItem* item = findWritableItem(items, itemCount, number);
        if (item == nullptr || item->tag == 0) return 1;
        if (!updateRecord(static_cast<std::uint8_t>(number), tlv(item->tag, storedValue(value, item->layout))))
            return 1;
    }
    return 0;
}

int WriteCompositeRecord(const char* file, int recordNumber, int compositeLength, const SubItem* subItems,
                         int subItemCount, const std::string& subItemsText, std::uint8_t compositeTag) {
    std::string record;
    std::size_t pos = 0;
    for (int i = 0; i < subItemCount; ++i) {
        const SubItem& s = subItems[i];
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
    if (!selectForWrite(file, 0x00)) return 1;
    record.resize(static_cast<std::size_t>(compositeLength), '\0');
    return updateRecord(static_cast<std::uint8_t>(recordNumber), tlv(compositeTag, record)) ? 0 : 1;
}

int WriteFixedRecord(const char* file, int recordLength, const WritableItem* items, int itemCount,
                     const std::string& itemsText) {
    std::string record;
    std::size_t pos = 0;
    for (int i = 1; i <= itemCount; ++i) {
        const WritableItem* item = findWritableItem(items, itemCount, i);
        std::size_t at = pos;
        int number = 0;
        std::string value;
        if (nextItem(itemsText, at, number, value) && number == i) {
            record += storedValue(value, item->layout);
            pos = at;
        } else {
            record += std::string(item->layout.length, '\0');
        }
    }
    if (!selectForWrite(file, 0x00)) return 1;
    record.resize(static_cast<std::size_t>(recordLength), '\0');
    return updateRecord(0x01, record) ? 0 : 1;
}

}  // namespace trelda
