// The operator's side of the allow-list: the bridge's console on the desk,
// which no page can reach. Origins that pages tried are shown as pending;
// the operator lets one in with "approve N". Allowed origins live in the
// operator's file (one per line, '#' starts a comment), which approve,
// allow and revoke rewrite.
//
//   pending              numbered origins waiting for the operator
//   approve N|ORIGIN     lets a pending origin in
//   deny N|ORIGIN        forgets a pending origin
//   allow ORIGIN         lets an origin in without waiting for a page
//   revoke ORIGIN        takes an allowed origin out
//   allowed              the allowed origins
//   quit                 stops the bridge
#pragma once

#include <string>

namespace bridge {

class Gate;

class OperatorConsole {
public:
    // originsFile empty: approvals last as long as the bridge runs.
    OperatorConsole(Gate& gate, const std::string& originsFile);

    // Reads the operator's file into the gate; false (with the reason) when
    // it cannot be read or a line is not an origin.
    bool load(std::string& error);

    // One line typed by the operator; the reply to show. quit is set by "quit".
    std::string command(const std::string& line, bool& quit);

private:
    bool save();

    Gate& gate_;
    std::string file_;
};

}  // namespace bridge
