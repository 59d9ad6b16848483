// Where the outside photo libraries lie: beside this library. Worked out
// when the library is loaded.
#pragma once

#include <string>

namespace vomek {

const std::string& unpackLibraryPath();    // the photo decoder, UnPack
const std::string& bmpToJpgLibraryPath();  // the JPEG converter, BmpToJpg

}  // namespace vomek
