// The reader's inside, shared by the transport (reader_sim.cpp) and the
// command rows (commands.cpp). Not for use outside sim/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sim/frames.h"
#include "sim/reader_sim.h"

namespace sim {

struct ReaderSim::State {
    // --- Device state the command rows work on ---------------------------
    std::uint8_t rfMode = 0xFF;
    int cancels = 0;
    std::uint8_t lastCancelReason = 0;
    bool dfu = false;
    int resets = 0;
    std::uint8_t readMode = 0;  // ICC_Reader_Auto / SetDeviceReadMode

    // --- Transport -------------------------------------------------------
    struct Scripted {
        bool raw = false;
        std::vector<Report> reports;  // raw
        std::uint8_t status = 0;      // otherwise laid out as `form`
        std::vector<std::uint8_t> data;
        ReplyForm form = ReplyForm::Long;
    };

    frames::Assembler assembler;
    std::deque<Report> pending;  // reply reports not yet fetched
    Report last{};               // the report handed out last
    int busyArmed = 0;           // busy fetches for the next reply
    int busyLeft = 0;            // busy fetches left before `pending`
    std::deque<Scripted> scripted;
    int failSets = 0;
    int failGets = 0;

    std::vector<ReceivedFrame> frames;
    std::size_t reportsSet = 0;
    std::size_t reportsFetched = 0;
};

}  // namespace sim
