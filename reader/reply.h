// Reply data and where it goes: one parser per form in which the reader
// lays data into its reply, each writing through an Output that knows the
// caller's capacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/frame.h"

namespace vomek {

// A buffer and the most it may receive (the capacity vomek.h documents for
// the caller's buffer, or a scratch buffer's size). Nothing is written past
// the capacity.
class Output {
public:
    Output() = default;
    Output(void* at, std::size_t capacity) : at_(static_cast<std::uint8_t*>(at)), capacity_(at ? capacity : 0) {}

    std::size_t capacity() const { return capacity_; }
    bool holds(std::size_t n) const { return n <= capacity_; }
    // Copies n bytes to offset; false, and nothing written, when they do not fit.
    bool put(std::size_t offset, const std::uint8_t* from, std::size_t n);

private:
    std::uint8_t* at_ = nullptr;
    std::size_t capacity_ = 0;
};

// Reply data forms. A parser copies nothing unless the declared length fits
// both the form and the output; it gives VOMEK_OK with n set, or
// VOMEK_E_BAD_REPLY (VOMEK_E_TRANSFER when a continuation report is lost).
enum class Form : std::uint8_t {
    None,          // the reply carries no data the command wants
    Short,         // length in byte 4, data from byte 5; one report
    SingleReport,  // length in bytes 4..5, data from byte 6; one report
    Long,          // report marker 0x02: length in byte 4, data from byte 6;
                   // 0x82: length in bytes 4..5, continued in further reports
    // The contactless APDU form (protocol bytes 6..7, data from byte 8)
    // joins here with that family.
};

int parseShort(const Report& reply, Output out, std::size_t& n);
int parseSingleReport(const Report& reply, Output out, std::size_t& n);
// Fetches the continuation reports itself.
int parseLong(int handle, const Report& first, Output out, std::size_t& n);

// The parser of a form; Form::None gives VOMEK_OK and n = 0.
int parse(Form form, int handle, const Report& reply, Output out, std::size_t& n);

// The same on a device the caller holds.
int parseLong(const Link& link, const Report& first, Output out, std::size_t& n);
int parse(Form form, const Link& link, const Report& reply, Output out, std::size_t& n);

}  // namespace vomek
