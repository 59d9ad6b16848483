// The part of qxrun --doctor that every system shares: the reader's three
// identities with the port names that open them, and an open of each port
// through the reader library with its reason when it fails.
#pragma once

#include <cstdint>

struct ReaderIdentity {
    std::uint16_t vendor;
    std::uint16_t product;
    const char* port;   // the port name that opens it
    const char* other;  // what else opens it
};

extern const ReaderIdentity kReaderIdentities[3];

// Opens USB1, USB2 and USB3 in turn (closing what opened) and prints each
// result with the reason of a failure; 0 when USB1 opened.
int tryPorts();
