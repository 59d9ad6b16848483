// What every transaction fuzz input starts from: a library with no reader
// handle and an empty session, as in a fresh process, a simulated reader
// with the sample card and PSAM behind the HID layer, and a virtual clock.
// Run goes through callers' buffers of the size trelda.h documents, guarded.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardtx/session.h"
#include "cardtx/trelda.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "reader/device.h"
#include "reader/fuzz/fault.h"
#include "reader/fuzz/guarded.h"
#include "sim/sim_backend.h"

namespace fuzzing {

// The capacities trelda.h gives callers: 255 bytes of message, and of data
// for every code but the whole-file read.
constexpr std::size_t kCallerBuffer = TRELDA_DATA_SIZE;
constexpr std::size_t kWholeFileBuffer = TRELDA_WHOLE_FILE_SIZE;

inline std::size_t dataCapacity(const char* code) {
    return std::strcmp(code, "2007") == 0 ? kWholeFileBuffer : kCallerBuffer;
}

// The trace log grows with every call; a long run starts it afresh now
// and then, so that it cannot fill the disk.
inline void trimTraceLog() {
    static unsigned runs = 0;
    if (++runs % 4096 == 0) std::remove("Debugqx.txt");
}

// The transactions load the outside stand-ins from beside themselves for
// each call and release them after. libFuzzer keeps counters of every
// instrumented library it has seen, so the stand-ins stay loaded for good:
// released, their counters would be unmapped under it.
inline void keepOutsideLibrariesLoaded() {
    static const bool loaded = [] {
        for (const char* name : {"Kestrin", "FerrowIcc32ID"})
            platform::loadLibrary(trelda::moduleDir() + platform::kPathSeparator + platform::sharedLibraryFileName(name));
        return true;
    }();
    (void)loaded;
}

class FuzzSession {
public:
    FuzzSession() : reader(devices.addReader()) {
        keepOutsideLibrariesLoaded();
        trimTraceLog();
        vomek::forgetAllHandles();
        trelda::session() = trelda::SessionState{};
        platform::setClock(&clock);
        platform::setHidBackend(&devices);
    }
    ~FuzzSession() {
        platform::setHidBackend(nullptr);
        platform::setClock(nullptr);
    }
    FuzzSession(const FuzzSession&) = delete;
    FuzzSession& operator=(const FuzzSession&) = delete;

    // Runs a code with `input` in data (cut to what the buffer holds). A
    // fault when a buffer is overrun, a result is left unterminated, a
    // success comes without its envelope, or a command APDU without a byte
    // of its own went to a card.
    int run(const char* code, const std::string& input = {}) {
        Guarded data(dataCapacity(code)), msg(kCallerBuffer);
        const std::size_t n = input.size() < data.size() - 1 ? input.size() : data.size() - 1;
        std::memcpy(data.bytes(), input.data(), n);
        const std::size_t framesBefore = reader.frames().size();
        const int status = ::Run(code, data.text(), msg.text());
        data.check();
        msg.check();
        require(data.terminated() && msg.terminated(), "a result not ended inside its buffer");
        // (2007 answers a file the card map lacks with nothing at all.)
        require(status != 0 || data.text()[0] == '\0' || std::strncmp(data.text(), "<DATA>", 6) == 0 ||
                    std::strncmp(data.text(), "<Data>", 6) == 0,
                "success without its envelope");
        const std::vector<sim::ReceivedFrame>& frames = reader.frames();
        for (std::size_t i = framesBefore < frames.size() ? framesBefore : 0; i < frames.size(); ++i)
            require(!((frames[i].code == 0x72 || frames[i].code == 0x78) && frames[i].body.size() <= 3),
                    "an empty command APDU went to a card");
        return status;
    }

    sim::SimHidBackend devices;
    sim::ReaderSim& reader;
    platform::VirtualClock clock;
};

}  // namespace fuzzing
