#include "hints.h"

#include <cstring>

namespace {

struct Hint {
    int result;
    // Codes the hint is for, blank-separated; "" is every code, "!..." every
    // code but these.
    const char* codes;
    const char* text;
};

// The card's files are read without powering the card; these codes power a
// card or a PSAM themselves, or do not touch the card.
constexpr const char* kNotReads = "!1000 1001 1002 2000 2001 2003 5001 8001";

const Hint kHints[] = {
    {-11, "1001", "no reader found, or it cannot be opened: qxrun --doctor says why; --sim uses the simulated reader"},
    {-12, "", "the reader is not open: run 1001 first"},
    {-15, "", "the reader stopped answering: is it still plugged in?"},
    {-20, "1000", "is a card in the slot, the right way round?"},
    {-20, kNotReads, "did 1000 power the card?"},
    {-5, "8001", "the national interface library (Kestrin) is looked for beside the transaction library"},
    {-1000, "", "not a transaction code: trelda.h lists them"},
};

bool listed(const char* codes, const std::string& code) {
    if (*codes == '\0') return true;
    const bool except = *codes == '!';
    const std::string list = std::string(" ") + (except ? codes + 1 : codes) + " ";
    const bool in = list.find(" " + code + " ") != std::string::npos;
    return except ? !in : in;
}

}  // namespace

std::string hintFor(const std::string& code, int result) {
    for (const Hint& h : kHints)
        if (h.result == result && listed(h.codes, code)) return h.text;
    return "";
}
