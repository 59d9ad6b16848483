// Device timing profiles for qx-bench. "model" is the simulator's own
// model; "reader" stands for a real reader and card and is meant to be set
// from measurements of one:
//   reportUs   one HidD_GetFeature of a reply that is ready, averaged over
//              many (the same holds for HidD_SetFeature);
//   charUs     one character at the card's reset rate: 12 etu of F / f
//              (372 / 3.57 MHz gives 1250 us);
//   commandUs  a short APDU's time to its answer, less its characters and
//              reports (GET CHALLENGE or a SELECT on the card in use).
// --report-us, --char-us and --command-us override any of them for a run.
#pragma once

#include <cstring>

#include "sim/reader_sim.h"

namespace bench {

struct Profile {
    const char* name;
    sim::Timing timing;
};

inline const Profile kProfiles[] = {
    {"model", sim::Timing{1000, 1250, 0}},
    // Estimates until measured: full-speed control transfers of 33 bytes on
    // a loaded hub, a card at its reset rate, a few ms of card work per APDU.
    {"reader", sim::Timing{1500, 1250, 4000}},
};

inline const Profile* findProfile(const char* name) {
    for (const Profile& p : kProfiles)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

}  // namespace bench
