#include "sim/card_dir.h"

#include <filesystem>
#include <system_error>

namespace sim::card {

namespace fs = std::filesystem;

bool cardFileIn(const std::string& dir, const std::string& name, std::string& path, std::string& error) {
    // One answer for every refusal: a client learns nothing of what lies
    // outside the directory, not even whether it exists.
    error = "no card image '" + name + "' in the card directory";
    if (dir.empty() || name.empty()) return false;
    std::error_code ec;
    const fs::path base = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(base, ec)) {
        error = "the card directory cannot be read";
        return false;
    }
    const fs::path real = fs::canonical(base / fs::path(name), ec);
    if (ec) return false;
    const fs::path inside = real.lexically_relative(base);
    if (inside.empty() || inside == "." || *inside.begin() == "..") return false;
    if (!fs::is_regular_file(real, ec) || ec) return false;
    path = real.string();
    return true;
}

}  // namespace sim::card
