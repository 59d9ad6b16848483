// The outside encryptor library, FerrowIcc32ID, that computes PIN blocks
// and MACs with the keys of a security module. Loaded from beside this
// library for each call.
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
#define ENCRYPTOR_CALL __stdcall
#else
#define ENCRYPTOR_CALL
#endif

namespace trelda {

// bEncryptWithHSM(reader handle, request, challenge text, answer-to-reset
// text, in/out text): the in/out text holds the input block on entry and
// the result as hex text on return; a nonzero result is success.
using EncryptWithHsm = unsigned char(ENCRYPTOR_CALL*)(int handle, const char* request, const char* challenge,
                                                     const char* atr, char* io);

// Room for the longest input block (32 characters) and the answer.
constexpr std::size_t kEncryptorTextSize = 256;

// True when the library was found and answered with success; io (of
// kEncryptorTextSize bytes) then holds its answer.
bool CallEncryptor(int handle, const std::string& request, const std::string& challengeText,
                   const std::string& atrText, char* io);

// Where the library is looked for.
std::string encryptorPath();

}  // namespace trelda
