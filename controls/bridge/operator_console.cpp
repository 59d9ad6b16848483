#include "operator_console.h"

#include <sstream>
#include <vector>

#include "gate.h"
#include "platform/system.h"

namespace bridge {

namespace {

constexpr std::size_t kFileLimit = 64 * 1024;

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string listed(const std::vector<std::string>& items, bool numbered) {
    if (items.empty()) return "(none)";
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!out.empty()) out += "\n";
        out += numbered ? std::to_string(i + 1) + "  " + items[i] : items[i];
    }
    return out;
}

}  // namespace

OperatorConsole::OperatorConsole(Gate& gate, const std::string& originsFile) : gate_(gate), file_(originsFile) {}

bool OperatorConsole::load(std::string& error) {
    if (file_.empty()) return true;
    std::vector<unsigned char> bytes;
    if (!platform::readFile(file_, bytes, kFileLimit)) {
        // No file yet: the operator starts with an empty list.
        if (!platform::writeFile(file_, "", 0)) {
            error = "cannot read or create " + file_;
            return false;
        }
        return true;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (!gate_.allow(line)) {
            error = file_ + ":" + std::to_string(number) + ": not an origin (scheme://host[:port])";
            return false;
        }
    }
    return true;
}

bool OperatorConsole::save() {
    if (file_.empty()) return true;
    std::string text = "# Page origins allowed to use the reader through the bridge.\n";
    for (const std::string& o : gate_.allowed()) text += o + "\n";
    return platform::writeFile(file_, text.data(), text.size());
}

std::string OperatorConsole::command(const std::string& line, bool& quit) {
    std::string text = trimmed(line);
    std::string verb = text.substr(0, text.find(' '));
    std::string arg = trimmed(text.size() > verb.size() ? text.substr(verb.size()) : "");
    const char* unsaved = "; could not write the origins file";
    if (verb == "pending") return listed(gate_.pending(), true);
    if (verb == "allowed") return listed(gate_.allowed(), false);
    if (verb == "approve") {
        std::string origin = gate_.approve(arg);
        if (origin.empty()) return "no pending origin " + arg + " (see: pending)";
        return "allowed " + origin + (save() ? "" : unsaved);
    }
    if (verb == "deny") return gate_.deny(arg) ? "forgotten" : "no pending origin " + arg;
    if (verb == "allow") {
        if (!gate_.allow(arg)) return "not an origin: " + arg + " (scheme://host[:port], as the browser sends it)";
        return "allowed " + arg + (save() ? "" : unsaved);
    }
    if (verb == "revoke") {
        if (!gate_.revoke(arg)) return "not allowed: " + arg;
        return "revoked " + arg + (save() ? "" : unsaved);
    }
    if (verb == "quit") {
        quit = true;
        return "stopping";
    }
    if (verb.empty()) return "";
    return "commands: pending, approve N|ORIGIN, deny N|ORIGIN, allow ORIGIN, revoke ORIGIN, allowed, quit";
}

}  // namespace bridge
