#include "cardtx/encryptor.h"

#include "cardtx/session.h"
#include "platform/system.h"

namespace trelda {

std::string encryptorPath() {
    const std::string& base = encryptorBasePath();
    std::size_t cut = base.find_last_of(platform::kPathSeparator);
    std::string dir = cut == std::string::npos ? std::string() : base.substr(0, cut);
    return dir + platform::kPathSeparator + platform::sharedLibraryFileName("FerrowIcc32ID");
}

bool CallEncryptor(int handle, const std::string& request, const std::string& challengeText,
                   const std::string& atrText, char* io) {
    // Released after every call, whatever the answer.
    platform::LoadedLibrary library(encryptorPath());
    auto encrypt = reinterpret_cast<EncryptWithHsm>(library.symbol("bEncryptWithHSM"));
    if (encrypt == nullptr) return false;
    bool ok = encrypt(handle, request.c_str(), challengeText.c_str(), atrText.c_str(), io) != 0;
    io[kEncryptorTextSize - 1] = '\0';
    return ok;
}

}  // namespace trelda
