// The resident ID card module: it finds and selects the card on the
// antenna, reads its message, photo and fingerprint, and answers with the
// card's UID and serial number and its own security number.
#include "sim/handlers.h"
#include "sim/state.h"

namespace sim::handlers {
namespace {

using Phase = State::IdModule::Phase;

// The module's statuses beyond the reader's.
constexpr std::uint8_t kStatusNotSelected = 0x01;  // the card did not answer the selection
constexpr std::uint8_t kStatusModuleFault = 0x07;  // the module does not work

// The module takes this long to read a card, with and without the fingerprint.
constexpr std::uint64_t kReadUs = 600000;
constexpr std::uint64_t kReadWithFingerprintUs = 900000;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

Reply idRequest(State& s, const Frame&) {
    State::IdModule& m = s.idModule;
    if (!m.ready) return {kStatusModuleFault, {}};
    if (!m.present) return {kStatusNoCard, {}};
    m.phase = Phase::Found;
    return {};
}

Reply idSelect(State& s, const Frame&) {
    State::IdModule& m = s.idModule;
    if (!m.ready || !m.present || m.phase == Phase::Idle || m.selectFails) return {kStatusNotSelected, {}};
    m.phase = Phase::Selected;
    return {};
}

// 0xB4: message and photo; 0xB5 (its body carries 0x01): the fingerprint
// block after them.
Reply idRead(State& s, const Frame& f) {
    State::IdModule& m = s.idModule;
    if (!m.ready) return {kStatusModuleFault, {}};
    if (!m.present || m.phase != Phase::Selected) return {kStatusNoCard, {}};
    Reply r;
    std::string error;
    // A card set up with fields the message cannot hold reads as blanks.
    if (!idcard::encodeMessage(m.card.identity, r.data, error)) idcard::encodeMessage({}, r.data, error);
    const std::vector<std::uint8_t> photo = idcard::encodePhoto(m.card.photo);
    r.data.insert(r.data.end(), photo.begin(), photo.end());
    const bool withFingerprint = f.code == 0xB5;
    if (withFingerprint) r.data.insert(r.data.end(), m.card.fingerprint.begin(), m.card.fingerprint.end());
    r.workUs = r.readyUs = withFingerprint ? kReadWithFingerprintUs : kReadUs;
    return r;
}

Reply idModuleStatus(State& s, const Frame&) { return {s.idModule.ready ? kStatusOk : kStatusModuleFault, {}}; }

Reply idUid(State& s, const Frame&) {
    if (!s.idModule.present) return {kStatusNoCard, {}};
    return {kStatusOk, s.idModule.card.uid};
}

Reply idSerial(State& s, const Frame&) {
    if (!s.idModule.present) return {kStatusNoCard, {}};
    return {kStatusOk, bytesOf(s.idModule.card.serial)};
}

Reply idModuleNumber(State& s, const Frame&) {
    if (!s.idModule.ready) return {kStatusModuleFault, {}};
    return {kStatusOk, bytesOf(s.idModule.moduleNumber)};
}

void idFieldOff(State& s) { s.idModule.phase = Phase::Idle; }

}  // namespace sim::handlers
