// Compiled with -fexec-charset=GBK: the failure messages are GBK.
#include "cardtx/write_tables.h"

#include <cstring>

namespace trelda {
namespace {

constexpr Layout text(std::uint8_t n) { return {n, Encoding::Text}; }
constexpr Layout hex(std::uint8_t n) { return {n, Encoding::Hex}; }

template <typename T, std::size_t N>
constexpr int count(const T (&)[N]) {
    return static_cast<int>(N);
}

constexpr const char* kUnknownFile = "该EF文件不存在";
constexpr const char* kBadParameters = "传入参数有误";
constexpr WriteKey kNoKey{0, 0, 0, nullptr};

constexpr WritableFile itemRecords(const char* ef, WriteKey key, const WritableItem* items, int n) {
    return {ef, key, WriteMethod::ItemRecords, items, n, 0, 0, 0, 0, nullptr, 0, 0, nullptr};
}
constexpr WritableFile fixedRecord(const char* ef, WriteKey key, const WritableItem* items, int n,
                                   std::uint8_t length) {
    return {ef, key, WriteMethod::FixedRecord, items, n, 0, 0, 0, 0, nullptr, 0, length, nullptr};
}
constexpr WritableFile mixed(const char* ef, WriteKey key, const WritableItem* items, int n, int first, int last,
                             std::uint8_t tag, std::uint8_t length, const SubItem* subs, int subCount) {
    return {ef, key, WriteMethod::Mixed, items, n, first, last, tag, length, subs, subCount, 0, nullptr};
}
constexpr WritableFile refused(const char* ef, const char* message) {
    return {ef, kNoKey, WriteMethod::Refused, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, message};
}

// DDF1
const WritableItem kDdf1Ef05[] = {{1, 0x01, hex(16)}, {2, 0x02, text(1)}, {3, 0x03, text(4)}, {4, 0x04, hex(12)},
                                  {5, 0x05, hex(4)},  {6, 0x06, hex(4)},  {7, 0x07, text(9)}};
const WritableItem kDdf1Ef06[] = {{1, 0x08, text(18)}, {2, 0x09, text(30)}, {3, 0x4E, text(20)}, {4, 0x0A, text(1)},
                                  {5, 0x0B, hex(1)},   {6, 0x0C, hex(3)},   {7, 0x0D, hex(4)}};
const WritableFile kDdf1Files[] = {
    itemRecords("EF05", kNoKey, kDdf1Ef05, count(kDdf1Ef05)),
    itemRecords("EF06", kNoKey, kDdf1Ef06, count(kDdf1Ef06)),
};

// DF01
const WritableItem kDf01Ef05[] = {{1, 0x20, text(2)}, {2, 0x21, text(80)}, {3, 0x0E, hex(3)}};
const WritableItem kDf01Ef06[] = {
    {1, 0x23, text(80)}, {2, 0x24, hex(3)}, {3, 0x28, text(15)}, {4, 0x2C, text(50)}, {5, 0x2D, text(15)}};
const WritableItem kDf01Ef07[] = {{1, 0x29, text(1)}};
const WritableItem kDf01Ef08[] = {{1, 0x2B, text(1)}};
const WritableItem kDf01Ef09[] = {{1, 0x2E, text(70)}, {2, 0x30, text(9)}, {3, 0x32, text(2)}};
const WritableItem kDf01Ef0A[] = {{1, 0x37, text(3)}, {2, 0x38, text(2)}, {3, 0x39, hex(4)}};
const WritableItem kDf01Ef15[] = {{1, 0x2A, hex(1)}};
const SubItem kDf01Ef15Composite[] = {{"57", text(3)}, {"58", hex(3)}, {"59", text(40)}};
const WritableFile kDf01Files[] = {
    itemRecords("EF05", {0x48, 0x42, 0x83, "UK1DF01认证失败!"}, kDf01Ef05, count(kDf01Ef05)),
    itemRecords("EF06", {0x47, 0x25, 0x86, "UK4DF01认证失败!"}, kDf01Ef06, count(kDf01Ef06)),
    itemRecords("EF07", {0x48, 0x43, 0x84, "UK2DF01认证失败!"}, kDf01Ef07, count(kDf01Ef07)),
    itemRecords("EF08", {0x47, 0x24, 0x85, "UK3DF01认证失败!"}, kDf01Ef08, count(kDf01Ef08)),
    itemRecords("EF09", {0x48, 0x43, 0x84, "UK2DF01认证失败!"}, kDf01Ef09, count(kDf01Ef09)),
    itemRecords("EF0A", {0x48, 0x44, 0x87, "UK5DF01认证失败!"}, kDf01Ef0A, count(kDf01Ef0A)),
    mixed("EF15", {0x47, 0x2F, 0x89, "UK6DF01认证失败!"}, kDf01Ef15, count(kDf01Ef15), 2, 4, 0x40, 52,
          kDf01Ef15Composite, count(kDf01Ef15Composite)),
};

// DF02
const WritableItem kDf02Ef06[] = {{1, 0x4C, hex(4)}, {2, 0x4B, text(5)}, {3, 0x4D, hex(3)}, {4, 0x60, hex(4)},
                                  {5, 0x4F, text(6)}, {6, 0x50, hex(3)}, {7, 0x3A, text(7)}};
const WritableItem kDf02Ef07[] = {{1, 0, text(7)}, {2, 0, hex(4)}, {3, 0, hex(4)}, {4, 0, text(70)}};
const WritableItem kDf02Ef09[] = {{1, 0x55, text(16)}, {2, 0x56, text(70)}, {3, 0x96, hex(4)}, {4, 0x97, hex(3)}};
// Items 5 and 6 are written as the card map reads them (tags 0F and 1F).
const WritableItem kDf02Ef15[] = {{5, 0x0F, hex(4)}, {6, 0x1F, hex(3)}};
const SubItem kDf02Ef15Composite[] = {{"10", text(3)}, {"11", hex(4)}, {"12", hex(3)}};
const WritableItem kDf02Ef16[] = {{1, 0, text(3)}, {2, 0, hex(4)}, {3, 0, hex(4)}, {4, 0, hex(4)}, {5, 0, hex(3)}};
const WritableFile kDf02Files[] = {
    refused("EF05", "该文件不支持"),
    itemRecords("EF06", {0x48, 0x45, 0x84, "UK2DF02认证失败!"}, kDf02Ef06, count(kDf02Ef06)),
    fixedRecord("EF07", {0x48, 0x46, 0x85, "UK3DF02认证失败!"}, kDf02Ef07, count(kDf02Ef07), 85),
    itemRecords("EF09", {0x47, 0x27, 0x86, "UK4DF02认证失败!"}, kDf02Ef09, count(kDf02Ef09)),
    mixed("EF15", {0x47, 0x28, 0x87, "UK5DF02认证失败!"}, kDf02Ef15, count(kDf02Ef15), 1, 4, 0x99, 16,
          kDf02Ef15Composite, count(kDf02Ef15Composite)),
    fixedRecord("EF16", {0x47, 0x36, 0x89, "UK6DF02认证失败!"}, kDf02Ef16, count(kDf02Ef16), 18),
};

// DF03: item 2 of EF05 is tag 98 here, items 3 to 7 tags 62 to 66.
const WritableItem kDf03Ef05[] = {{1, 0x61, hex(3)}, {2, 0x98, hex(4)}, {3, 0x62, hex(4)}, {4, 0x63, text(3)},
                                  {5, 0x64, text(3)}, {6, 0x65, text(3)}, {7, 0x66, text(3)}};
const WritableItem kDf03Ef06[] = {{1, 0x45, text(20)}, {2, 0x46, text(2)}, {3, 0x47, text(2)}, {4, 0x48, text(1)},
                                  {5, 0x49, text(1)},  {6, 0x67, hex(4)},  {7, 0x6B, text(60)}};
const SubItem kDf03Ef06Composite[] = {
    {"13", text(2)}, {"14", text(1)}, {"15", text(20)}, {"16", hex(4)}, {"17", text(60)}};
const WritableItem kDf03Ef07[] = {{1, 0x70, text(3)}, {2, 0x71, hex(3)}, {3, 0x6E, hex(4)},
                                  {4, 0x6C, hex(4)},  {5, 0x6F, hex(4)}, {6, 0x73, hex(4)}};
const WritableItem kDf03Ef15[] = {{1, 0x7A, hex(3)}, {2, 0x7B, hex(4)}, {3, 0x7C, hex(4)}};
const WritableItem kDf03Ef16[] = {{1, 0x51, hex(3)}, {2, 0x5F, text(1)}};
const WritableItem kDf03Ef17[] = {
    {1, 0x3B, text(20)}, {2, 0x3C, text(70)}, {3, 0x3D, text(1)}, {4, 0x3E, hex(4)}, {5, 0x3F, text(60)}};
const WritableItem kDf03Ef18[] = {
    {1, 0x74, text(3)}, {2, 0x75, hex(3)}, {3, 0x76, hex(1)}, {4, 0x77, hex(4)}, {5, 0x78, hex(4)}};
const SubItem kDf03Ef19Composite[] = {{"18", text(3)}, {"19", hex(3)}, {"1A", hex(4)}, {"1B", hex(4)},
                                      {"1C", hex(4)},  {"1D", text(3)}, {"1E", hex(4)}};
const WritableFile kDf03Files[] = {
    itemRecords("EF05", {0x48, 0x47, 0x86, "UK1DF03认证失败!"}, kDf03Ef05, count(kDf03Ef05)),
    mixed("EF06", {0x47, 0x29, 0x87, "UK2DF03认证失败!"}, kDf03Ef06, count(kDf03Ef06), 8, 10, 0x4A, 97,
          kDf03Ef06Composite, count(kDf03Ef06Composite)),
    itemRecords("EF07", {0x48, 0x48, 0x88, "UK3DF03认证失败!"}, kDf03Ef07, count(kDf03Ef07)),
    itemRecords("EF15", {0x47, 0x37, 0x89, "UK4DF03认证失败!"}, kDf03Ef15, count(kDf03Ef15)),
    itemRecords("EF16", {0x47, 0x38, 0x8A, "UK5DF03认证失败!"}, kDf03Ef16, count(kDf03Ef16)),
    itemRecords("EF17", {0x47, 0x39, 0x8B, "UK6DF03认证失败!"}, kDf03Ef17, count(kDf03Ef17)),
    itemRecords("EF18", {0x47, 0x3A, 0x8C, "UK7DF03认证失败!"}, kDf03Ef18, count(kDf03Ef18)),
    mixed("EF19", {0x47, 0x3B, 0x8D, "UK8DF03认证失败!"}, nullptr, 0, 1, 4, 0x79, 39, kDf03Ef19Composite,
          count(kDf03Ef19Composite)),
};

// DF04
const WritableItem kDf04Ef05[] = {
    {1, 0x81, text(8)},  {2, 0x84, hex(3)},   {3, 0x87, text(17)}, {4, 0x8C, hex(1)},
    {5, 0x80, hex(4)},   {6, 0x8B, text(29)}, {7, 0x8A, text(15)}, {8, 0x83, text(9)},
    {9, 0x86, text(9)},  {10, 0x89, text(9)}, {11, 0x7D, text(9)}, {12, 0x7E, text(9)},
    {13, 0x7F, text(9)}, {14, 0x8D, text(9)}, {15, 0x8E, text(9)}, {16, 0x8F, text(1)}};
const WritableItem kDf04Ef06[] = {{1, 0x90, text(1)}, {2, 0x92, hex(4)}, {3, 0x93, text(2)}};
const WritableItem kDf04Ef15[] = {{1, 0, hex(2)}, {2, 0, text(1)}};
const WritableFile kDf04Files[] = {
    itemRecords("EF05", {0x48, 0x49, 0x85, "UK1DF04认证失败!"}, kDf04Ef05, count(kDf04Ef05)),
    itemRecords("EF06", {0x47, 0x2A, 0x86, "UK2DF04认证失败!"}, kDf04Ef06, count(kDf04Ef06)),
    fixedRecord("EF15", {0x47, 0x2A, 0x86, "UK2DF04认证失败!"}, kDf04Ef15, count(kDf04Ef15), 3),
};

const WritableDirectory kDirectories[] = {
    {"DDF1", false, {0x48, 0x12, 0x04, "UKSSSE认证失败!"}, kDdf1Files, count(kDdf1Files), kUnknownFile},
    {"DF01", true, kNoKey, kDf01Files, count(kDf01Files), kUnknownFile},
    {"DF02", true, kNoKey, kDf02Files, count(kDf02Files), kUnknownFile},
    {"DF03", true, kNoKey, kDf03Files, count(kDf03Files), kBadParameters},
    {"DF04", true, kNoKey, kDf04Files, count(kDf04Files), kBadParameters},
};

}  // namespace

const WritableDirectory* findWritableDirectory(const char* name) {
    if (std::strcmp(name, "MF") == 0) name = "DDF1";
    for (const WritableDirectory& d : kDirectories)
        if (std::strcmp(d.name, name) == 0) return &d;
    return nullptr;
}

const WritableFile* findWritableFile(const WritableDirectory& dir, const char* ef) {
    for (int i = 0; i < dir.fileCount; ++i)
        if (std::strcmp(dir.files[i].ef, ef) == 0) return &dir.files[i];
    return nullptr;
}

const WritableItem* findWritableItem(const WritableItem* items, int n, int number) {
    for (int i = 0; i < n; ++i)
        if (items[i].number == number) return &items[i];
    return nullptr;
}

}  // namespace trelda
