// Reader exports run by name, for field engineers: one row per export names
// its function and what each argument is (the reader handle, a number, a
// byte, hex data, an output buffer and how much of it to show). One engine
// turns command-line words into the call and prints what came back.
//
// Arguments on the command line, in the order of the export's own, without
// the handle and the output buffers: numbers in decimal or with 0x, a byte
// also as one character (PICC_Reader_Select A), data as hex digits ("-" for
// none); a count that gives the length of the data after it is taken from
// that data.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qxrun {

// How many command-line arguments the export takes; -1 when there is no
// such export in the table.
int callArity(const std::string& name);

class ReaderCalls {
public:
    // The reader is opened on `port` at the first call ("AUTO": the first
    // reader of any identity, which leaves a handle the transaction library
    // opened on USB1 as it is) and closed when this goes.
    explicit ReaderCalls(std::string port) : port_(std::move(port)) {}
    ~ReaderCalls() { close(); }
    ReaderCalls(const ReaderCalls&) = delete;
    ReaderCalls& operator=(const ReaderCalls&) = delete;

    // Runs the export and prints its result and outputs. False when it did
    // not run (unknown name, wrong arguments, no reader) or its result is an
    // error (negative).
    bool call(const std::string& name, const std::vector<std::string>& args, std::FILE* out);
    // The exports with their arguments, or one of them; false when a name
    // is unknown or a row of the table is incomplete.
    static bool list(std::FILE* out, const std::string& only = "");
    // Closes the reader if a call opened it.
    void close();

private:
    std::string port_;
    int handle_ = 0;
};

}  // namespace qxrun
