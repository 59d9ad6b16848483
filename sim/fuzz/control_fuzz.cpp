// Fuzzes the control lines: each line of the input goes to a fresh reader
// in turn, then the host sends a round of frames, so that what the lines
// scripted (replies, raw reports, busy answers, failures) is played out.
// load-card reads from a card directory holding the sample image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim/card_image.h"
#include "sim/control.h"
#include "sim/reader_sim.h"

namespace {

sim::ControlOptions options;

// One request frame in one report: 00 02 08 00 L 00 body check.
sim::Report request(std::vector<std::uint8_t> body) {
    sim::Report r{};
    r[1] = 0x02;
    r[2] = 0x08;
    r[4] = static_cast<std::uint8_t>(body.size());
    std::uint8_t x = r[2] ^ r[4];
    for (std::size_t i = 0; i < body.size(); ++i) {
        r[6 + i] = body[i];
        x ^= body[i];
    }
    r[6 + body.size()] = x;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/qx-control-fuzz.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::ofstream(std::string(dir) + "/sample.card") << sim::card::sampleImageText();
    options.cardDir = dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::ReaderSim reader;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        bool ok = false;
        sim::control(reader, text.substr(start, end - start), ok, options);
        start = end + 1;
    }
    // Power-on, an APDU, a version read that spans reports, PIN entry.
    for (const auto& body : std::vector<std::vector<std::uint8_t>>{
             {0x74, 0x0C, 0x13}, {0x72, 0x0C, 0x00, 0x00, 0x84, 0x00, 0x00, 0x08}, {0x15}, {0x6C, 0x05, 0x01, 0x00}}) {
        reader.setFeature(request(body).data());
        sim::Report reply{};
        for (int i = 0; i < 4; ++i) reader.getFeature(reply.data());
    }
    return 0;
}
