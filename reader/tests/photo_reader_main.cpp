// A process that reads the ID card with its photo again and again, for the
// test of photo reads in parallel processes. Its reader is simulated in the
// process, on a virtual clock; the card's photo is the sample portrait in
// colour variant VARIANT.
//
//   idcard_photo_reader VARIANT COUNT
//
// Prints one line per read: the FNV-1a hash of the base64 JPEG in hex, or
// "failed RESULT" with the message's bytes in hex.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "reader/vomek.h"
#include "sim/idcard.h"
#include "sim/sim_backend.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VARIANT COUNT\n", argv[0]);
        return 2;
    }
    platform::VirtualClock clock;
    platform::ScopedClock useClock(clock);
    sim::SimHidBackend devices;
    sim::ScopedHidBackend useDevices(devices);
    devices.addReader().setIdCard(sim::idcard::sampleCard(std::atoi(argv[1])));
    const int handle = ICC_Reader_Open("USB1");
    if (handle <= 0) return 1;
    for (int i = std::atoi(argv[2]); i > 0; --i) {
        char name[VOMEK_ID_NAME_SIZE], sex[VOMEK_ID_SEX_SIZE], nation[VOMEK_ID_NATION_SIZE], birth[VOMEK_ID_DATE_SIZE],
            address[VOMEK_ID_ADDRESS_SIZE], number[VOMEK_ID_NUMBER_SIZE], authority[VOMEK_ID_AUTHORITY_SIZE],
            from[VOMEK_ID_DATE_SIZE], to[VOMEK_ID_DATE_SIZE], message[VOMEK_ID_MESSAGE_SIZE] = {};
        static char photo[VOMEK_ID_PHOTO_BASE64_SIZE];
        photo[0] = '\0';
        int r = PICC_Reader_ReadIDPhotoInfo(handle, photo, name, sex, nation, birth, address, number, authority, from,
                                            to, message);
        if (r != 0 || message[0] != '\0') {
            std::printf("failed %d ", r);
            for (const char* m = message; *m; ++m) std::printf("%02X", static_cast<unsigned char>(*m));
            std::printf("\n");
            continue;
        }
        std::uint32_t hash = 2166136261u;
        for (const char* p = photo; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
        std::printf("%08X\n", hash);
    }
    ICC_Reader_Close(handle);
    return 0;
}
