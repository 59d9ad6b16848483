// Stand-in for the encryptor library FerrowIcc32ID: the host security module
// that computes the PIN RESET block and MAC. It holds the issuer's master
// keys and computes exactly what the simulated card checks; the scheme and
// the request format are in sim/keys/scheme.h.
#include <cstring>
#include <string>

#include "sim/keys/scheme.h"

#ifdef _WIN32
#define FERROW_CALL __stdcall
#define FERROW_API
#else
#define FERROW_CALL
#define FERROW_API __attribute__((visibility("default")))
#endif

namespace {

// Longer texts than any request or block the transactions send.
constexpr std::size_t kMaxText = 512;

// The text, or false when it is missing or longer than kMaxText.
bool bounded(const char* p, std::string& out) {
    if (p == nullptr) return false;
    std::size_t n = 0;
    while (n <= kMaxText && p[n] != '\0') ++n;
    if (n > kMaxText) return false;
    out.assign(p, n);
    return true;
}

}  // namespace

extern "C" {

// handle: the reader's (unused: the module needs no card); atr: the whole
// answer to reset as hex (unused: the request carries its tail). Nonzero on
// success, with io replaced by the answer in upper-case hex.
FERROW_API unsigned char FERROW_CALL bEncryptWithHSM(int handle, const char* request, const char* challenge,
                                                     const char* atr, char* io) {
    std::string req, chal, text;
    if (!bounded(request, req) || !bounded(challenge, chal) || !bounded(io, text)) return 0;
    const std::size_t room = text.size();
    if (!sim::keys::hsmCompute(req, chal, text) || text.size() > room) return 0;
    // Never longer than what was there, so it fits the caller's buffer.
    std::memcpy(io, text.c_str(), text.size() + 1);
    return 1;
}

}  // extern "C"
