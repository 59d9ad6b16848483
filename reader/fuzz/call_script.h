// How the reply fuzzers read their input: a few calls, each an export
// number and one parameter byte, then the reader's replies (fuzz_hid.h).
// The library is put back to its defaults for every input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "reader/device.h"
#include "reader/fuzz/fuzz_hid.h"
#include "reader/vomek.h"

namespace fuzzing {

using Call = void (*)(int handle, int number, std::uint8_t parameter);

inline int runCallScript(const std::uint8_t* data, std::size_t size, int numbers, Call call) {
    static platform::VirtualClock virtualClock;
    if (size < 3) return 0;
    const std::size_t calls = data[0] % 4 + 1;
    const std::size_t script = 1 + 2 * calls;
    if (size < script) return 0;
    FuzzHid device(data + script, size - script);
    platform::setClock(&virtualClock);
    platform::setHidBackend(&device);
    vomek::forgetAllHandles();
    ICC_Reader_PPS(0);
    ICC_Reader_SetPolling(100, 200);
    const int h = ICC_Reader_Open("USB1");
    if (h > 0)
        for (std::size_t i = 0; i < calls; ++i) call(h, data[1 + 2 * i] % numbers, data[2 + 2 * i]);
    platform::setHidBackend(nullptr);
    platform::setClock(nullptr);
    return 0;
}

}  // namespace fuzzing
