#include "sim/reader_sim.h"

#include <algorithm>
#include <cstring>

#include "sim/commands.h"
#include "sim/frames.h"
#include "sim/state.h"

namespace sim {
namespace {

// A long-running daemon must not keep every frame it ever saw.
constexpr std::size_t kKeptFrames = 4096;
constexpr std::size_t kDroppedAtOnce = 1024;

void record(ReaderSim::State& s, ReceivedFrame frame) {
    if (s.frames.size() >= kKeptFrames)
        s.frames.erase(s.frames.begin(), s.frames.begin() + static_cast<std::ptrdiff_t>(kDroppedAtOnce));
    s.frames.push_back(std::move(frame));
}

// Queues the reply of the frame just taken; a scripted reply, if any, goes
// out in its place. Any reply not yet fetched is dropped: the reader answers
// only its last command.
void answer(ReaderSim::State& s, std::uint8_t status, const std::vector<std::uint8_t>& data, ReplyForm form) {
    std::vector<Report> reports;
    if (!s.scripted.empty()) {
        ReaderSim::State::Scripted next = std::move(s.scripted.front());
        s.scripted.pop_front();
        reports = next.raw ? std::move(next.reports) : frames::layReply(next.status, next.data, next.form);
    } else {
        reports = frames::layReply(status, data, form);
    }
    s.pending.assign(reports.begin(), reports.end());
    s.busyLeft = s.busyArmed;
    s.busyArmed = 0;
}

}  // namespace

ReaderSim::ReaderSim() : state_(std::make_unique<State>()) {}
ReaderSim::~ReaderSim() = default;

bool ReaderSim::setFeature(const std::uint8_t* report) {
    State& s = *state_;
    if (s.failSets > 0) {
        --s.failSets;
        return false;
    }
    ++s.reportsSet;
    switch (s.assembler.feed(report)) {
    case frames::Assembler::Step::More:
        return true;
    case frames::Assembler::Step::Broken: {
        ReceivedFrame frame;
        const auto& f = s.assembler.frame();
        frame.reports = s.assembler.reports();
        frame.raw.assign(f.begin() + 2, f.end());
        record(s, std::move(frame));
        s.assembler.reset();
        answer(s, kStatusRejected, {}, ReplyForm::Long);
        return true;
    }
    case frames::Assembler::Step::Complete:
        break;
    }
    Decoded d = decode(s.assembler.frame(), s.assembler.reports());
    s.assembler.reset();
    Reply reply{kStatusRejected, {}};
    ReplyForm form = ReplyForm::Long;
    if (d.row && d.frame.checkOk) {
        reply = d.row->handler(s, d.frame);
        form = d.row->reply;
    }
    record(s, std::move(d.frame));
    answer(s, reply.status, reply.data, form);
    return true;
}

bool ReaderSim::getFeature(std::uint8_t* report) {
    State& s = *state_;
    if (s.failGets > 0) {
        --s.failGets;
        return false;
    }
    ++s.reportsFetched;
    if (!s.pending.empty()) {
        if (s.busyLeft > 0) {
            --s.busyLeft;
            s.last = frames::busyReport();
        } else {
            s.last = s.pending.front();
            s.pending.pop_front();
        }
    }
    // With nothing pending the reader hands out its last report again.
    std::memcpy(report, s.last.data(), s.last.size());
    return true;
}

void ReaderSim::answerBusy(int fetches) { state_->busyArmed = std::max(0, fetches); }

void ReaderSim::scriptReply(std::uint8_t status, std::vector<std::uint8_t> data, ReplyForm form) {
    State::Scripted s;
    s.status = status;
    s.data = std::move(data);
    s.form = form;
    state_->scripted.push_back(std::move(s));
}

void ReaderSim::scriptRawReports(std::vector<Report> reports) {
    State::Scripted s;
    s.raw = true;
    s.reports = std::move(reports);
    state_->scripted.push_back(std::move(s));
}

void ReaderSim::failSets(int n) { state_->failSets = std::max(0, n); }
void ReaderSim::failGets(int n) { state_->failGets = std::max(0, n); }

const std::vector<ReceivedFrame>& ReaderSim::frames() const { return state_->frames; }
std::size_t ReaderSim::reportsSet() const { return state_->reportsSet; }
std::size_t ReaderSim::reportsFetched() const { return state_->reportsFetched; }

void ReaderSim::clearObservations() {
    State& s = *state_;
    s.frames.clear();
    s.reportsSet = 0;
    s.reportsFetched = 0;
    s.cancels = 0;
    s.lastCancelReason = 0;
}

std::uint8_t ReaderSim::rfMode() const { return state_->rfMode; }
int ReaderSim::cancelCount() const { return state_->cancels; }
std::uint8_t ReaderSim::lastCancelReason() const { return state_->lastCancelReason; }
bool ReaderSim::inDfu() const { return state_->dfu; }
int ReaderSim::resetCount() const { return state_->resets; }

}  // namespace sim
