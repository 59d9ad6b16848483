// Where the library lies, worked out when the process loads it: the
// national interface library is looked for beside it.
#include <string>

#include "cardtx/session.h"
#include "platform/system.h"

namespace trelda {
namespace {

struct ModulePaths {
    std::string dir;
    std::string kestrin;
    std::string encryptorBase;

    ModulePaths() noexcept {
        try {
            std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&kestrinPath));
            std::size_t cut = self.find_last_of(platform::kPathSeparator);
            dir = cut == std::string::npos ? std::string() : self.substr(0, cut);
            kestrin = dir + platform::kPathSeparator + platform::sharedLibraryFileName("Kestrin");
            encryptorBase = kestrin;
        } catch (...) {
            // Loading goes on without the paths: the outside libraries are then not found.
            dir.clear();
            kestrin.clear();
            encryptorBase.clear();
        }
    }
};

// Built when the library is loaded, like the entry point's work on Windows.
const ModulePaths paths;

}  // namespace

const std::string& moduleDir() { return paths.dir; }
const std::string& kestrinPath() { return paths.kestrin; }
const std::string& encryptorBasePath() { return paths.encryptorBase; }

}  // namespace trelda
