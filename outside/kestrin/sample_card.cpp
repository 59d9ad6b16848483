#include "outside/kestrin/sample_card.h"

#include <cstddef>

namespace kestrin::card {
namespace {

struct Item {
    const char* id;
    const char* value;
};

struct File {
    const char* df;
    const char* ef;
    Item items[8];
};

// "3F00" names the same directory as "DDF1": the tools use both.
const File kFiles[] = {
    {"DDF1", "EF05",
     {{"01", "410100D15600000510000246BD9AF845"}, {"02", "1"}, {"03", "3.00"}, {"04", "4101000001"},
      {"05", "20151118"}, {"06", "20251118"}, {"07", "XY4101002"}}},
    {"DDF1", "EF06",
     {{"08", "410101199001011234"}, {"09", "张三"}, {"4E", ""}, {"0A", "1"}, {"0B", "01"}, {"0C", "410101"},
      {"0D", "19900101"}}},
    {"DF01", "EF05", {{"20", "01"}, {"21", "410100"}, {"0E", "20151118"}}},
    {"DF01", "EF15", {{"2A", "0000000000"}, {"40", "1"}}},
    {"DF04", "EF06", {{"90", "4101"}, {"92", "0000000001"}, {"93", "20151118"}}},
    {"DF04", "EF08", {{"01", "20151118185001"}, {"02", "0.10"}, {"03", "0.20"}}},
    {"DF07", "EF05", {{"F0", "1"}, {"F1", "2"}, {"F2", "3"}, {"F3", "4"}, {"F4", "5"}}},
};
constexpr int kFileCount = static_cast<int>(sizeof kFiles / sizeof kFiles[0]);

}  // namespace

const char* const kIdentificationCode = "410100D15600000510000246BD9AF845";
const char* const kNumber = "XY4101002";
const char* const kBankNumber = "6217000010012345678";

std::string basicRecord() {
    // Region, social security number, card number, identification code,
    // name, answer to reset, version, issued, valid until, terminal, device.
    return std::string("410100|410101199001011234|") + kNumber + "|" + kIdentificationCode +
           "|张三|3B6C0000D15600000510000246BD9AF8|3.00|20151118|20251118|410100000001|KT000001|";
}

int findFile(const std::string& df, const std::string& ef) {
    const std::string dir = df == "3F00" ? "DDF1" : df;
    for (int i = 0; i < kFileCount; ++i) {
        if (dir == kFiles[i].df && ef == kFiles[i].ef) return i;
    }
    return -1;
}

std::string fileName(int file) {
    if (file < 0 || file >= kFileCount) return {};
    return std::string(kFiles[file].df) + kFiles[file].ef;
}

bool findItem(int file, const std::string& item, std::string& value) {
    if (file < 0 || file >= kFileCount) return false;
    for (const Item& it : kFiles[file].items) {
        if (it.id != nullptr && item == it.id) {
            value = it.value;
            return true;
        }
    }
    return false;
}

std::string debitRecords() {
    // Time, amount, balance after; the latest first.
    return "20151118185001|0.10|999.90|20151117093000|12.50|1000.00|20151116160000|3.20|1012.50|";
}

std::string idCardRecord() {
    return "张三|男|汉|19900101|河南省郑州市金水区花园路1号|410101199001011234|郑州市公安局金水分局|20150101|20350101|";
}

std::string deviceInfo() { return "KESTRIN-SIM|1.0|KT000001|"; }

}  // namespace kestrin::card
