// The directory that clients may load card images from. A control line
// comes from any local client of the daemon, so a name it gives must not
// reach any other file its user can read (nor tell whether one exists).
#pragma once

#include <string>

namespace sim::card {

// The regular file `name` names inside `dir` (relative to it, or absolute),
// with every symbolic link resolved. False, with a message that says
// nothing of any file, when the name leads anywhere else: outside the
// directory (by "..", an absolute path or a link), to something that is not
// a regular file, or nowhere.
bool cardFileIn(const std::string& dir, const std::string& name, std::string& path, std::string& error);

}  // namespace sim::card
