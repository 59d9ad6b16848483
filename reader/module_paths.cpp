#include "reader/module_paths.h"

#include "platform/system.h"

namespace vomek {
namespace {

std::string besideThisLibrary(const char* library) {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&unpackLibraryPath));
    std::size_t cut = self.find_last_of(platform::kPathSeparator);
    std::string dir = cut == std::string::npos ? std::string() : self.substr(0, cut);
    return dir + platform::kPathSeparator + platform::sharedLibraryFileName(library);
}

// Built when the library is loaded, as the entry point does on Windows. The
// decoder's file is UnPack.dll (libUnPack.so): on a file system that minds
// case, "Unpack" would not find it.
const std::string unpackPath = besideThisLibrary("UnPack");
const std::string bmpToJpgPath = besideThisLibrary("BmpToJpg");

}  // namespace

const std::string& unpackLibraryPath() { return unpackPath; }
const std::string& bmpToJpgLibraryPath() { return bmpToJpgPath; }

}  // namespace vomek
