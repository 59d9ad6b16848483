// What to do about a negative result, for the person at the command line:
// one row per result and the codes it is seen after.
#pragma once

#include <string>

// The hint for this result of this transaction code; empty when there is none.
std::string hintFor(const std::string& code, int result);
