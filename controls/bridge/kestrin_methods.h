// The 23 methods of the SSCARD object and how each calls the national
// interface library, Kestrin: the integers first, then the texts, the
// output buffer last. Kestrin is loaded once, from beside the bridge, the
// first time a method needs it, and kept; a failed load is tried again by
// the next call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bridge {

// Argument kinds of a method, in order: 'i' a 32-bit integer, 's' a text of
// at most kTextSize - 1 bytes, 'w' the write data of at most kWriteDataSize - 1.
struct KestrinMethod {
    int dispid;
    const char* name;
    const char* args;
};

constexpr std::size_t kTextSize = 1024;
constexpr std::size_t kWriteDataSize = 4096;
constexpr std::size_t kOutputSize = 4096;

// The method of that name, or nullptr.
const KestrinMethod* findKestrinMethod(const std::string& name);
const std::vector<KestrinMethod>& kestrinMethods();

// What one argument carries: an integer or a GBK text.
struct KestrinArg {
    int number = 0;
    std::string text;
};

struct KestrinOutcome {
    bool bound = false;  // false: Kestrin could not be loaded; nothing was called
    int result = 0;
    std::string out;     // GBK
};

// Calls the method with arguments of its kinds (the caller has checked them
// against the method's list and the sizes above).
KestrinOutcome callKestrin(const KestrinMethod& method, const std::vector<KestrinArg>& args);

}  // namespace bridge
