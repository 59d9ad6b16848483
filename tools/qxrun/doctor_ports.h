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
// result with the reason of a failure. Returns which opened: bit 0 USB1,
// bit 1 USB2, bit 2 USB3.
unsigned tryPorts();

// What to do when the ports that opened are these (tryPorts' bits), for the
// end of the report; 0 when USB1 opened, else 1.
int adviseOnPorts(unsigned opened);
