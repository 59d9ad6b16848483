// What the memory-card exports share: their address and count fields, the
// ranges checked before anything is sent, and the read, write and erase
// steps that the 102 and 1604 operations on codes, keys and flags are made
// of.
#pragma once

#include <cstdint>

#include "reader/command.h"

namespace vomek::memory {

// How a family lays out the address and count of a read or write, and the
// most it takes.
struct Fields {
    int addressBytes;  // 1 or 2, little-endian
    int countBytes;    // 1 or 2
    int maxAddress;
    int maxCount;
};

// A read of count bytes at address into out (count bytes at most), after
// `before` (the 24C type byte). The row decides the result.
int read(int handle, Cmd cmd, const Fields& fields, int address, int count, std::uint8_t* out,
         const Params& before = {});
// A write of count bytes; the reply's data are not the caller's.
int write(int handle, Cmd cmd, const Fields& fields, int address, int count, const std::uint8_t* data,
          const Params& before = {});
// An erase of count bytes (to FF) with the closing XOR byte the reader
// expects once there is something to erase.
int erase(int handle, Cmd cmd, int address, int count);
// A single-report command carrying `before` and then n code or key bytes.
int present(int handle, Cmd cmd, const Params& before, const std::uint8_t* code, std::size_t n);

}  // namespace vomek::memory
