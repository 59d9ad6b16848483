#include "doctor_ports.h"

#include <cstdio>

#include "reader/vomek.h"
#include "result_words.h"

const ReaderIdentity kReaderIdentities[3] = {
    {0x072F, 0x90D5, "USB1", "also USB0 and USB4 to USB9; the transaction library (Run 1001) opens USB1"},
    {0x072E, 0x90D4, "USB2", "Run 1001 does not open it: call ICC_Reader_Open(\"USB2\") or \"AUTO\""},
    {0x372F, 0xB0D5, "USB3", "Run 1001 does not open it: call ICC_Reader_Open(\"USB3\") or \"AUTO\""},
};

int tryPorts() {
    std::puts("Opening each port through the reader library:");
    int usb1 = -1;
    for (const ReaderIdentity& id : kReaderIdentities) {
        int h = ICC_Reader_Open(id.port);
        if (h > 0) {
            std::printf("  %s (%04X:%04X): opened\n", id.port, id.vendor, id.product);
            ICC_Reader_Close(h);
        } else {
            char reason[VOMEK_OPEN_ERROR_SIZE] = {};
            ICC_Reader_GetOpenError(reason, sizeof reason);
            std::printf("  %s (%04X:%04X): %d (%s)\n      %s\n", id.port, id.vendor, id.product, h,
                        readerResultWords(h).c_str(), reason);
        }
        if (id.port == kReaderIdentities[0].port) usb1 = h;
    }
    return usb1 > 0 ? 0 : 1;
}
