// Fuzzes the input texts of the transactions that parse one, against the
// simulated sample card and PSAM (fresh for every input, so PIN tries and
// written records never carry over). Input: the code (an index into the
// codes below), then the text as the caller puts it into data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cardtx/fuzz/fuzz_session.h"
#include "sim/cards.h"

namespace {

// The corpus names codes by their index: new ones go last.
const char* const kCodes[] = {"3001", "4001", "4002", "7005", "9999", "2006", "2007", "7001", "7002", "7004"};
constexpr std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char* code = kCodes[data[0] % kCodeCount];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    fuzzing::FuzzSession s;
    s.run("1001");
    s.run("1000");
    const auto* card = dynamic_cast<const sim::card::SocialSecurityCard*>(s.reader.card(sim::kUserSlot));
    const int triesBefore = card->pinTriesLeft();
    s.run(code, input);
    // A PIN is a text without ">" and "<", or the value between the first
    // ">" and the "<" after it; any other text is refused before it costs
    // the holder a try.
    const std::string text = input.substr(0, input.find('\0'));
    const std::size_t gt = text.find('>');
    const bool pinForm = gt == std::string::npos ? text.find('<') == std::string::npos
                                                 : text.find('<', gt) != std::string::npos;
    if (std::string(code) == "4001" && !pinForm)
        fuzzing::require(card->pinTriesLeft() == triesBefore, "a malformed PIN input cost a try");
    return 0;
}
