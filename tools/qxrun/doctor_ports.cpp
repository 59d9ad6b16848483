#include "doctor_ports.h"

#include <cstdio>

#include "reader/vomek.h"
#include "result_words.h"

const ReaderIdentity kReaderIdentities[3] = {
    {0x072F, 0x90D5, "USB1", "also USB0 and USB4 to USB9; the transaction library (Run 1001) opens USB1"},
    {0x072E, 0x90D4, "USB2", "Run 1001 does not open it: call ICC_Reader_Open(\"USB2\") or \"AUTO\""},
    {0x372F, 0xB0D5, "USB3", "Run 1001 does not open it: call ICC_Reader_Open(\"USB3\") or \"AUTO\""},
};

unsigned tryPorts() {
    std::puts("Opening each port through the reader library:");
    unsigned opened = 0;
    for (unsigned i = 0; i < 3; ++i) {
        const ReaderIdentity& id = kReaderIdentities[i];
        int h = ICC_Reader_Open(id.port);
        if (h > 0) {
            std::printf("  %s (%04X:%04X): opened\n", id.port, id.vendor, id.product);
            ICC_Reader_Close(h);
            opened |= 1u << i;
        } else {
            char reason[VOMEK_OPEN_ERROR_SIZE] = {};
            ICC_Reader_GetOpenError(reason, sizeof reason);
            std::printf("  %s (%04X:%04X): %d (%s)\n      %s\n", id.port, id.vendor, id.product, h,
                        readerResultWords(h).c_str(), reason);
        }
    }
    return opened;
}

int adviseOnPorts(unsigned opened) {
    if (opened & 1u) {
        std::puts("  - Nothing: the transaction library's port USB1 opens.");
        return 0;
    }
    if (opened != 0)
        std::puts("  - A reader opens, but not on USB1, the port of the transaction library's 1001: call\n"
                  "    ICC_Reader_Open with the port its identity needs (above), or \"AUTO\".");
    return 1;
}
