#include "sim/card_map.h"

#include <cstring>

namespace sim::cardmap {
namespace {

struct Item {
    const char* df;
    const char* ef;
    std::uint8_t tag;
    int length;
};

// df, ef, record tag, value length
const Item kItems[] = {
    {"DDF1", "EF05", 0x01, 16}, {"DDF1", "EF05", 0x02, 1},  {"DDF1", "EF05", 0x03, 4},  {"DDF1", "EF05", 0x04, 12},
    {"DDF1", "EF05", 0x05, 4},  {"DDF1", "EF05", 0x06, 4},  {"DDF1", "EF05", 0x07, 9},
    {"DDF1", "EF06", 0x08, 18}, {"DDF1", "EF06", 0x09, 30}, {"DDF1", "EF06", 0x4E, 20}, {"DDF1", "EF06", 0x0A, 1},
    {"DDF1", "EF06", 0x0B, 1},  {"DDF1", "EF06", 0x0C, 3},  {"DDF1", "EF06", 0x0D, 4},

    {"DF01", "EF05", 0x20, 2},  {"DF01", "EF05", 0x21, 80}, {"DF01", "EF05", 0x0E, 3},
    {"DF01", "EF06", 0x23, 80}, {"DF01", "EF06", 0x24, 3},  {"DF01", "EF06", 0x28, 15}, {"DF01", "EF06", 0x2C, 50},
    {"DF01", "EF06", 0x2D, 15},
    {"DF01", "EF07", 0x29, 1},
    {"DF01", "EF08", 0x2B, 1},
    {"DF01", "EF09", 0x2E, 70}, {"DF01", "EF09", 0x30, 9},  {"DF01", "EF09", 0x32, 2},
    {"DF01", "EF0A", 0x37, 3},  {"DF01", "EF0A", 0x38, 2},  {"DF01", "EF0A", 0x39, 4},
    {"DF01", "EF15", 0x2A, 1},  {"DF01", "EF15", 0x40, 52},

    {"DF02", "EF06", 0x4C, 4},  {"DF02", "EF06", 0x4B, 5},  {"DF02", "EF06", 0x4D, 3},  {"DF02", "EF06", 0x60, 4},
    {"DF02", "EF06", 0x4F, 6},  {"DF02", "EF06", 0x50, 3},  {"DF02", "EF06", 0x3A, 7},
    {"DF02", "EF09", 0x55, 16}, {"DF02", "EF09", 0x56, 70}, {"DF02", "EF09", 0x96, 4},  {"DF02", "EF09", 0x97, 3},
    {"DF02", "EF15", 0x99, 16}, {"DF02", "EF15", 0x0F, 4},  {"DF02", "EF15", 0x1F, 3},

    // 0x62 is read as 4 bytes by one reader of the card and 3 by another;
    // the card holds 4.
    {"DF03", "EF05", 0x61, 3},  {"DF03", "EF05", 0x60, 4},  {"DF03", "EF05", 0x98, 4},  {"DF03", "EF05", 0x62, 4},
    {"DF03", "EF05", 0x63, 3},  {"DF03", "EF05", 0x64, 3},  {"DF03", "EF05", 0x65, 3},  {"DF03", "EF05", 0x66, 3},
    {"DF03", "EF06", 0x45, 20}, {"DF03", "EF06", 0x46, 2},  {"DF03", "EF06", 0x47, 2},  {"DF03", "EF06", 0x48, 1},
    {"DF03", "EF06", 0x49, 1},  {"DF03", "EF06", 0x67, 4},  {"DF03", "EF06", 0x6B, 60}, {"DF03", "EF06", 0x4A, 97},
    {"DF03", "EF07", 0x70, 3},  {"DF03", "EF07", 0x71, 3},  {"DF03", "EF07", 0x6E, 4},  {"DF03", "EF07", 0x6C, 4},
    {"DF03", "EF07", 0x6F, 4},  {"DF03", "EF07", 0x73, 4},
    {"DF03", "EF15", 0x7A, 3},  {"DF03", "EF15", 0x7B, 4},  {"DF03", "EF15", 0x7C, 4},
    {"DF03", "EF16", 0x51, 3},  {"DF03", "EF16", 0x5F, 1},
    {"DF03", "EF17", 0x3B, 20}, {"DF03", "EF17", 0x3C, 70}, {"DF03", "EF17", 0x3D, 1},  {"DF03", "EF17", 0x3E, 4},
    {"DF03", "EF17", 0x3F, 60},
    {"DF03", "EF18", 0x74, 3},  {"DF03", "EF18", 0x75, 3},  {"DF03", "EF18", 0x76, 1},  {"DF03", "EF18", 0x77, 4},
    {"DF03", "EF18", 0x78, 4},
    {"DF03", "EF19", 0x79, 39},

    {"DF04", "EF05", 0x81, 8},  {"DF04", "EF05", 0x84, 3},  {"DF04", "EF05", 0x87, 17}, {"DF04", "EF05", 0x8C, 1},
    {"DF04", "EF05", 0x80, 4},  {"DF04", "EF05", 0x8B, 29}, {"DF04", "EF05", 0x8A, 15}, {"DF04", "EF05", 0x83, 9},
    {"DF04", "EF05", 0x86, 9},  {"DF04", "EF05", 0x89, 9},  {"DF04", "EF05", 0x7D, 9},  {"DF04", "EF05", 0x7E, 9},
    {"DF04", "EF05", 0x7F, 9},  {"DF04", "EF05", 0x8D, 9},  {"DF04", "EF05", 0x8E, 9},  {"DF04", "EF05", 0x8F, 1},
    {"DF04", "EF06", 0x90, 1},  {"DF04", "EF06", 0x92, 4},  {"DF04", "EF06", 0x93, 2},
};

struct SubItem {
    std::uint8_t tag;
    std::uint8_t code;
    int length;
};

// composite record tag, sub-item code, value length
const SubItem kSubItems[] = {
    {0x40, 0x57, 3}, {0x40, 0x58, 3}, {0x40, 0x59, 40},
    {0x99, 0x10, 3}, {0x99, 0x11, 4}, {0x99, 0x12, 3},
    {0x4A, 0x13, 2}, {0x4A, 0x14, 1}, {0x4A, 0x15, 20}, {0x4A, 0x16, 4}, {0x4A, 0x17, 60},
    {0x79, 0x18, 3}, {0x79, 0x19, 3}, {0x79, 0x1A, 4}, {0x79, 0x1B, 4}, {0x79, 0x1C, 4}, {0x79, 0x1D, 3},
    {0x79, 0x1E, 4},
};

struct Rows {
    const char* df;
    const char* ef;
    std::vector<int> fields;
};

const Rows kRows[] = {
    {"DF02", "EF07", {7, 4, 4, 70}},
    {"DF02", "EF16", {3, 4, 4, 4, 3}},
    {"DF04", "EF08", {2, 1, 6, 7, 4, 4, 4}},
    {"DF04", "EF15", {2, 1}},
};

}  // namespace

int recordLength(const std::string& df, const std::string& ef, std::uint8_t tag) {
    for (const Item& i : kItems)
        if (i.tag == tag && df == i.df && ef == i.ef) return i.length;
    return 0;
}

int subItemLength(std::uint8_t tag, std::uint8_t code) {
    for (const SubItem& s : kSubItems)
        if (s.tag == tag && s.code == code) return s.length;
    return 0;
}

std::vector<int> rowLayout(const std::string& df, const std::string& ef) {
    for (const Rows& r : kRows)
        if (df == r.df && ef == r.ef) return r.fields;
    return {};
}

}  // namespace sim::cardmap
