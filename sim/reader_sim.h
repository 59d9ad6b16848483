// A firmware-level model of the reader, seen from the host as 33-byte HID
// feature reports. It reassembles request frames, checks them, runs the
// command through the command table and answers with reply reports. It is
// written from the frame descriptions, not from the library's frame code,
// so that the two check each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

using Report = std::array<std::uint8_t, 33>;

// A request frame as the reader received it.
struct ReceivedFrame {
    std::uint8_t code = 0;              // first body byte (0 when the body is empty)
    std::uint16_t lengthField = 0;      // the frame's 16-bit length field
    std::vector<std::uint8_t> body;     // the body bytes as the command's row counts them
    std::vector<std::uint8_t> raw;      // every frame byte from the request marker on
    std::size_t reports = 0;            // how many reports carried it
    bool checkOk = false;               // XOR check byte as the row expects
    bool known = false;                 // a row of the command table took it
    std::string command;                // the row's export name, empty when unknown
};

// How the reader lays reply data into reports.
enum class ReplyForm {
    Long,   // length in bytes 4..5, data from byte 6; multi-report beyond 27 bytes
    Short,  // length in byte 4, data from byte 5; one report
    Apdu,   // contactless APDU answer: data[0..1] are the protocol bytes 6..7,
            // the length in bytes 4..5 counts the response from byte 8 on
};

class ReaderSim {
public:
    ReaderSim();
    ~ReaderSim();
    ReaderSim(const ReaderSim&) = delete;
    ReaderSim& operator=(const ReaderSim&) = delete;

    // --- HID side -------------------------------------------------------
    // A frame is taken when its last report (marker 0x02) arrives; its reply
    // replaces any reply not yet fetched. A frame the reader refuses (see
    // kStatusRejected in sim/commands.h) is answered with status 0x01.
    bool setFeature(const std::uint8_t* report);
    // With no reply pending the reader hands out its last report again
    // (zeros before the first), as the device does.
    bool getFeature(std::uint8_t* report);

    // --- Scripting for tests --------------------------------------------
    // The next `fetches` fetches of the next reply answer busy (status 0x16)
    // before the real reply comes.
    void answerBusy(int fetches);
    // The next command is answered with this status and data instead of its
    // own reply (the command still acts). Scripted replies, raw or not, queue
    // up and answer the following commands in order.
    void scriptReply(std::uint8_t status, std::vector<std::uint8_t> data, ReplyForm form = ReplyForm::Long);
    // The next command is answered with exactly these reports, e.g. a
    // malformed or hostile reply.
    void scriptRawReports(std::vector<Report> reports);
    // The next n set or get calls fail as a broken transfer would: the
    // report is lost (set) or stays pending and the buffer untouched (get).
    // Failed calls do not count in reportsSet()/reportsFetched().
    void failSets(int n);
    void failGets(int n);

    // --- Observation ----------------------------------------------------
    // Frames received, good and bad, oldest first; a long-running reader
    // keeps only the latest few thousand (older ones go in batches of 1024).
    const std::vector<ReceivedFrame>& frames() const;
    std::size_t reportsSet() const;
    std::size_t reportsFetched() const;
    // Forgets frames, report counts and cancel counts; the reader's state
    // (RF mode, DFU mode) stays.
    void clearObservations();

    std::uint8_t rfMode() const;             // last RF control mode, 0xFF before any
    int cancelCount() const;                 // CancelInput requests seen
    std::uint8_t lastCancelReason() const;
    bool inDfu() const;                      // between EnterDFU and LeaveDFU
    int resetCount() const;                  // machine resets (0xA2 outside DFU mode)

    struct State;  // defined by the implementation; command rows work on it

private:
    std::unique_ptr<State> state_;
};

}  // namespace sim
