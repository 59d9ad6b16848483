// HID backends that stand between the library and the simulated reader:
// one that rewrites the cards' answers, and one that makes every card
// answer as long as the reader lets it be.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "sim/frames.h"
#include "sim/reader_sim.h"

namespace cardtest {

// Every answer of the card or the PSAM to an APDU passes through `rewrite`
// (the APDU and the card's answer, status words included) before the
// library sees it; the card has acted on the APDU as it came. Answers the
// reader itself failed, and answers without status words, pass as they are.
class RewrittenAnswers : public platform::HidBackend {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Rewrite = std::function<Bytes(const Bytes& apdu, const Bytes& answer)>;

    RewrittenAnswers(platform::HidBackend& inner, const sim::ReaderSim& reader, Rewrite rewrite)
        : inner_(inner), reader_(reader), rewrite_(std::move(rewrite)) {}

    int rewritten() const { return rewritten_; }

    std::vector<std::string> enumerate() override { return inner_.enumerate(); }
    platform::HidHandle open(const std::string& path) override { return inner_.open(path); }
    bool identity(platform::HidHandle h, platform::HidIdentity& out) override { return inner_.identity(h, out); }
    bool close(platform::HidHandle h) override { return inner_.close(h); }

    bool setFeature(platform::HidHandle h, const std::uint8_t* report) override {
        bool ok = inner_.setFeature(h, report);
        pending_.clear();
        // The last report of a frame; 0x72 carries an APDU to a card.
        if (ok && report[1] == sim::frames::kLastReport) {
            const auto& frames = reader_.frames();
            rewrite_next_ = !frames.empty() && frames.back().code == 0x72 && frames.back().body.size() >= 3;
            if (rewrite_next_) apdu_.assign(frames.back().body.begin() + 3, frames.back().body.end());
        }
        return ok;
    }

    bool getFeature(platform::HidHandle h, std::uint8_t* report) override {
        if (!pending_.empty()) return handOut(report);
        if (!rewrite_next_) return inner_.getFeature(h, report);
        sim::Report first{};
        if (!inner_.getFeature(h, first.data())) return false;
        const std::uint8_t status = first[3];
        const std::size_t length = first[4] | (first[5] << 8);
        if (status != 0 || length < 2) {
            // Busy, a reader error, or no status words: as it comes.
            if (status != sim::frames::kStatusBusy) rewrite_next_ = false;
            std::memcpy(report, first.data(), first.size());
            return true;
        }
        rewrite_next_ = false;
        Bytes answer(first.begin() + 6, first.begin() + 6 + std::min<std::size_t>(length, 27));
        for (sim::Report next = first; next[1] == sim::frames::kMoreReports;) {
            if (!inner_.getFeature(h, next.data())) return false;
            const std::size_t rest = length - answer.size();
            answer.insert(answer.end(), next.begin() + 2, next.begin() + 2 + std::min<std::size_t>(rest, 31));
        }
        for (const sim::Report& r : sim::frames::layReply(status, rewrite_(apdu_, answer), sim::ReplyForm::Long))
            pending_.push_back(r);
        ++rewritten_;
        return handOut(report);
    }

private:
    bool handOut(std::uint8_t* report) {
        std::memcpy(report, pending_.front().data(), pending_.front().size());
        pending_.pop_front();
        return true;
    }

    platform::HidBackend& inner_;
    const sim::ReaderSim& reader_;
    Rewrite rewrite_;
    bool rewrite_next_ = false;
    Bytes apdu_;
    std::deque<sim::Report> pending_;
    int rewritten_ = 0;
};

// Every answer of the card or the PSAM to an APDU comes back 258 bytes long,
// the most the reader passes on: the card's own data, filler, then the
// card's own status words (an answer of status words alone starts with SW1,
// as before). Every check of the transactions sees what it saw before, and
// every value is followed by as many bytes as a hostile card can put there.
class LongAnswers : public RewrittenAnswers {
public:
    LongAnswers(platform::HidBackend& inner, const sim::ReaderSim& reader)
        : RewrittenAnswers(inner, reader, [](const Bytes&, const Bytes& answer) {
              Bytes longer(answer.begin(), answer.end() - 2);
              if (longer.empty()) longer.push_back(answer[answer.size() - 2]);
              longer.resize(256, 'Z');
              longer.insert(longer.end(), answer.end() - 2, answer.end());
              return longer;
          }) {}

    int lengthened() const { return rewritten(); }
};

}  // namespace cardtest
