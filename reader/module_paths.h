// Where the outside photo decoder lies: beside this library. Worked out
// when the library is loaded.
#pragma once

#include <string>

namespace vomek {

const std::string& unpackLibraryPath();

}  // namespace vomek
