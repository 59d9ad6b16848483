#include "sim/reader_sim.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "sim/card_image.h"
#include "sim/commands.h"
#include "sim/frames.h"
#include "sim/handlers.h"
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
void answer(ReaderSim::State& s, std::uint8_t status, const std::vector<std::uint8_t>& data, ReplyForm form,
            std::uint64_t workUs = 0, std::uint64_t readyUs = 0) {
    s.deviceTimeUs += workUs;
    s.readyAtUs = s.clock ? s.clock->nowUs() + readyUs : 0;
    // Work the reply is not answered busy for (a power-on's answer to
    // reset) holds the host's fetch instead.
    s.heldUntilUs = s.clock && workUs > readyUs ? s.clock->nowUs() + workUs : 0;
    s.replyTaken = false;
    s.replyTimes = {s.readyAtUs, 0};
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

// Reader slot codes of every contact slot.
const std::uint8_t kSlotCodes[] = {0x0C, 0x11, 0x0D, 0x0E, 0x0F, 0x10, 0x12, 0x13, 0x14, 0x15};

}  // namespace

ReaderSim::ReaderSim() : state_(std::make_unique<State>()) {
    for (std::uint8_t code : kSlotCodes) state_->slots[code];
    insertImages(card::sampleImages());
}

ReaderSim::~ReaderSim() = default;

bool ReaderSim::setFeature(const std::uint8_t* report) {
    State& s = *state_;
    if (s.failSets > 0) {
        --s.failSets;
        return false;
    }
    ++s.reportsSet;
    s.transfer();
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
    handlers::frameArrives(s, d.frame.code);
    Reply reply{kStatusRejected, {}};
    ReplyForm form = ReplyForm::Long;
    if (d.row && d.frame.checkOk) {
        reply = d.row->handler(s, d.frame);
        form = d.row->reply;
    }
    record(s, std::move(d.frame));
    answer(s, reply.status, reply.data, form, reply.workUs, reply.readyUs);
    return true;
}

bool ReaderSim::getFeature(std::uint8_t* report) {
    State& s = *state_;
    if (s.failGets > 0) {
        --s.failGets;
        return false;
    }
    ++s.reportsFetched;
    // An active PIN entry answers the host's polls by itself.
    if (s.pending.empty() && s.pinpad.phase == PinPadInfo::Phase::Active) {
        const std::vector<Report> reports = handlers::pollPinPad(s);
        s.pending.assign(reports.begin(), reports.end());
    }
    if (!s.pending.empty()) {
        std::uint64_t now = s.clock ? s.clock->nowUs() : 0;
        if (s.busyLeft > 0) {
            --s.busyLeft;
            s.last = frames::busyReport();
            ++s.busyAnswers;
        } else if (s.clock && now < s.readyAtUs) {
            // The card is still working on it.
            s.last = frames::busyReport();
            ++s.busyAnswers;
        } else {
            if (s.wire && now < s.heldUntilUs) {
                s.wire->advanceUs(s.heldUntilUs - now);
                now = s.heldUntilUs;
            }
            s.heldUntilUs = 0;
            if (!s.replyTaken) s.replyTimes.takenUs = now;
            s.replyTaken = true;
            s.last = s.pending.front();
            s.pending.pop_front();
        }
    }
    // The reader answers with what it has when the fetch comes; the
    // transfer takes its time after that.
    s.transfer();
    // With nothing pending the reader hands out its last report again.
    std::memcpy(report, s.last.data(), s.last.size());
    return true;
}

void ReaderSim::answerBusy(int fetches) { state_->busyArmed = std::max(0, fetches); }

void ReaderSim::answerApdusWith(ApduAnswerer answerer) { state_->hostileCard = std::move(answerer); }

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
    s.apdus = 0;
    s.lastApduSlot = 0;
    s.lastApdu.clear();
    s.lastResponse.clear();
    s.deviceTimeUs = 0;
    s.busyAnswers = 0;
}

// --- Cards ------------------------------------------------------------------

void ReaderSim::insertImages(const card::ImageSet& images) {
    auto put = [&](std::uint8_t code, std::unique_ptr<card::Card> c) {
        State::Slot& slot = *state_->slot(code);
        slot.card = std::move(c);
        slot.inserted = true;
        slot.powered = false;
        slot.ppsWindow = false;
        slot.ta1 = 0x11;
    };
    if (images.card) put(kUserSlot, std::make_unique<card::SocialSecurityCard>(*images.card));
    if (images.psam) put(kSam1Slot, std::make_unique<card::Psam>(*images.psam));
}

bool ReaderSim::loadImageFile(const std::string& path, std::string& error) {
    card::ImageSet images;
    card::LoadError e;
    if (!card::loadImageFile(path, images, e)) {
        error = e.message();
        return false;
    }
    insertImages(images);
    return true;
}

bool ReaderSim::loadImageText(const std::string& text, std::string& error) {
    card::ImageSet images;
    card::LoadError e;
    if (!card::parseImage(text, images, e)) {
        error = e.message();
        return false;
    }
    insertImages(images);
    return true;
}

void ReaderSim::removeCard(std::uint8_t code) {
    if (State::Slot* slot = state_->slot(code)) {
        slot->inserted = false;
        slot->powered = false;
        slot->ppsWindow = false;
    }
}

bool ReaderSim::insertCard(std::uint8_t code) {
    State::Slot* slot = state_->slot(code);
    if (!slot || !slot->card) return false;
    if (code == kUserSlot) insertMemoryCard(nullptr);
    if (!slot->inserted) {
        slot->inserted = true;
        slot->powered = false;
    }
    return true;
}

card::Card* ReaderSim::card(std::uint8_t code) {
    State::Slot* slot = state_->slot(code);
    return slot ? slot->card.get() : nullptr;
}

SlotInfo ReaderSim::slot(std::uint8_t code) const {
    SlotInfo info;
    if (const State::Slot* slot = state_->slot(code)) {
        info.present = slot->card && slot->inserted;
        info.powered = info.present && slot->powered;
        info.ta1 = slot->ta1;
    }
    return info;
}

// --- Memory cards and the contactless field -------------------------------------

void ReaderSim::insertMemoryCard(std::unique_ptr<memory::Card> card) {
    State& s = *state_;
    if (card) removeCard(kUserSlot);
    s.memoryCard = std::move(card);
    s.memoryPowered = false;
}

memory::Card* ReaderSim::memoryCard() { return state_->memoryCard.get(); }
bool ReaderSim::memoryCardPowered() const { return state_->memoryCard && state_->memoryPowered; }

void ReaderSim::placeInField(std::unique_ptr<picc::FieldCard> card) { state_->field.card = std::move(card); }

picc::FieldCard* ReaderSim::fieldCard() { return state_->field.card.get(); }

void ReaderSim::emulationReceives(std::vector<std::uint8_t> data) { state_->field.emulated = std::move(data); }

std::uint8_t ReaderSim::emulationMode() const { return state_->field.emulationMode; }
std::uint8_t ReaderSim::emulationParameter() const { return state_->field.emulationParameter; }

// --- The reader's own data ----------------------------------------------------

void ReaderSim::setFirmwareVersion(const std::string& text) { state_->firmware = text; }
void ReaderSim::setKeypadVersion(const std::string& text) { state_->keypad = text; }
void ReaderSim::setSerialNumber(const std::string& text) { state_->serial = text; }
void ReaderSim::setCsn(std::vector<std::uint8_t> csn) { state_->csn = std::move(csn); }
const std::vector<std::uint8_t>& ReaderSim::eeprom() const { return state_->eeprom; }
const std::vector<std::uint8_t>& ReaderSim::flash() const { return state_->flash; }
std::uint8_t ReaderSim::readMode() const { return state_->readMode; }
std::array<std::uint8_t, 4> ReaderSim::magCardMode() const { return state_->magMode; }

void ReaderSim::scriptSwipe(std::vector<std::uint8_t> data, std::uint32_t delayMs) {
    state_->swipes.push_back({std::move(data), delayMs});
}

// --- PIN pad --------------------------------------------------------------------

void ReaderSim::scriptPinPad(PinPadScript script, std::vector<std::uint8_t> keys, std::uint8_t abortStatus) {
    State::PinPad& p = state_->pinpad;
    p.script = script;
    p.keys = std::move(keys);
    p.abortStatus = abortStatus;
}

void ReaderSim::setPinPadKeyTime(std::uint32_t keyMs) { state_->pinpad.keyMs = keyMs; }
PinPadInfo::Phase ReaderSim::pinPadPhase() const { return state_->pinpad.phase; }
const PinPadInfo& ReaderSim::pinPad() const { return state_->pinpad.info; }

// --- Resident ID card -----------------------------------------------------------

void ReaderSim::setIdCard(const idcard::Card& card) {
    state_->idModule.card = card;
    state_->idModule.present = true;
    state_->idModule.phase = State::IdModule::Phase::Idle;
}
const idcard::Card& ReaderSim::idCard() const { return state_->idModule.card; }
void ReaderSim::removeIdCard() {
    state_->idModule.present = false;
    state_->idModule.phase = State::IdModule::Phase::Idle;
}
void ReaderSim::insertIdCard() { state_->idModule.present = true; }
void ReaderSim::setIdSelectFails(bool fails) { state_->idModule.selectFails = fails; }
void ReaderSim::setIdModuleReady(bool ready) { state_->idModule.ready = ready; }
bool ReaderSim::idCardSelected() const { return state_->idModule.phase == State::IdModule::Phase::Selected; }

// --- Timing -------------------------------------------------------------------

void ReaderSim::setTiming(const Timing& timing) { state_->timing = timing; }
Timing ReaderSim::timing() const { return state_->timing; }
void ReaderSim::setClock(platform::Clock* clock) {
    state_->clock = clock;
    state_->wire = nullptr;
    state_->readyAtUs = 0;
}
void ReaderSim::setWireClock(platform::VirtualClock* clock) {
    setClock(clock);
    state_->wire = clock;
}
std::uint64_t ReaderSim::deviceTimeUs() const { return state_->deviceTimeUs; }
std::size_t ReaderSim::busyAnswers() const { return state_->busyAnswers; }
ReplyTimes ReaderSim::lastReplyTimes() const { return state_->replyTimes; }

void ReaderSim::State::transfer() {
    deviceTimeUs += timing.reportUs;
    if (wire) wire->advanceUs(timing.reportUs);
}

// --- Observation ----------------------------------------------------------------

std::uint8_t ReaderSim::rfMode() const { return state_->rfMode; }
int ReaderSim::cancelCount() const { return state_->cancels; }
std::uint8_t ReaderSim::lastCancelReason() const { return state_->lastCancelReason; }
bool ReaderSim::inDfu() const { return state_->dfu; }
int ReaderSim::resetCount() const { return state_->resets; }
std::uint8_t ReaderSim::lastApduSlot() const { return state_->lastApduSlot; }
const std::vector<std::uint8_t>& ReaderSim::lastApdu() const { return state_->lastApdu; }
const std::vector<std::uint8_t>& ReaderSim::lastResponse() const { return state_->lastResponse; }
std::size_t ReaderSim::apduCount() const { return state_->apdus; }

}  // namespace sim
