// The holder's PIN: read it from the PIN pad, verify, change, unblock with
// the PSAM, reload with a prepared command, reset with the encryptor.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardtx/apdu.h"
#include "cardtx/cardmap.h"
#include "cardtx/encryptor.h"
#include "cardtx/hexconv.h"
#include "cardtx/item_reads.h"
#include "cardtx/pin.h"
#include "cardtx/psam_auth.h"
#include "cardtx/session.h"
#include "cardtx/status_words.h"
#include "cardtx/tagged_text.h"
#include "cardtx/texts.h"
#include "cardtx/tracelog.h"
#include "cardtx/transactions.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "reader/vomek.h"
#include "reader/vomek_results.h"

namespace trelda {
namespace {

constexpr int kPinPadSeconds = 60;
constexpr std::size_t kPinBufferSize = 20;
constexpr std::size_t kMaxReloadCommand = 99;
const KeyReference kPukKey{0x48, 0x10, 0x06};

bool isSixDigits(const std::string& pin) {
    if (pin.size() != 6) return false;
    for (char c : pin)
        if (c < '0' || c > '9') return false;
    return true;
}

// VERIFY packs each pair of characters c1 c2 as (c1 x 16 + c2 - 48) mod 256:
// the BCD byte for digits, whatever it makes of other characters. An odd
// last character is dropped.
std::vector<std::uint8_t> packPinDigits(const std::string& pin) {
    std::vector<std::uint8_t> packed;
    for (std::size_t i = 0; i + 1 < pin.size(); i += 2)
        packed.push_back(static_cast<std::uint8_t>((pin[i] * 16 + pin[i + 1] - 48) & 0xFF));
    return packed;
}

// The card's last 8 bytes of a fresh answer to reset replace atrTail.
void refreshAtrTail() {
    std::uint8_t atr[256] = {};
    int n = ICC_Reader_pre_PowerOn(session().readerHandle, kUserSlot, atr);
    if (n >= 8 && n <= static_cast<int>(sizeof atr)) std::memcpy(session().atrTail, atr + n - 8, 8);
}

// Reads the card identification code again, in lower-case hex as the
// unblock and reset computations take it (code 1000 keeps it upper-case).
bool refreshCardIdCode() {
    sendApdu(kUserSlot, selectCommand("EF05"));
    const SimpleItem& id = mapItem("DDF1", "EF05", 1);
    Answer a = readItemRecord(id, id.single);
    if (!accepted(a, Expect::Done)) return false;
    session().cardIdCode = itemValue(a, id.single, Shown::LowerHex);
    return true;
}

// CHANGE PIN takes the first six characters of a PIN as three hex digit pairs.
std::vector<std::uint8_t> bytesOfHex(const std::string& hex, std::size_t n) {
    std::string digits = hex.substr(0, 2 * n);
    digits.resize(2 * n, '0');
    std::vector<std::uint8_t> b(n);
    HexToBytes(b.data(), digits.c_str(), static_cast<int>(digits.size()));
    return b;
}

}  // namespace

PadEntry ReadPadPin(std::string& pin) {
    int handle = session().readerHandle;
    ICC_DispSound(handle, 4, 1);
    platform::sleepMs(200);
    // The reader may hand over more than a PIN; only the PIN buffer's worth
    // is kept.
    std::uint8_t entered[256] = {};
    unsigned char length = 0;
    switch (ICC_GetInputPass(handle, kPinPadSeconds, &length, 1, 0, entered)) {
    case VOMEK_OK:
        if (length == 0) return PadEntry::Cancelled;  // an entry that delivered nothing
        break;
    case VOMEK_E_PIN_ABORTED: return PadEntry::Cancelled;  // the holder cancelled on the keypad
    case VOMEK_E_BAD_HANDLE: return PadEntry::NotConnected;
    case VOMEK_E_PIN_TIMEOUT: return PadEntry::TimedOut;
    case VOMEK_E_PIN_FAILED: return PadEntry::SendFailed;
    default: return PadEntry::Failed;
    }
    char pinBuffer[kPinBufferSize + 1] = {};
    std::size_t n = length < kPinBufferSize ? length : kPinBufferSize;
    std::memcpy(pinBuffer, entered, n);
    // ASCII digits are taken as they are; key values 0..9 become digits.
    pin.clear();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(pinBuffer[i]);
        if (b >= 11 && b <= 63) {
            pin = pinBuffer;
            break;
        }
        pin += std::to_string(b);
    }
    return PadEntry::Delivered;
}

const char* padEntryMessage(PadEntry entry) {
    switch (entry) {
    case PadEntry::Cancelled: return text::kPinCancelled;
    case PadEntry::NotConnected: return text::kReaderNotConnected;
    case PadEntry::TimedOut: return text::kPinTimeout;
    case PadEntry::SendFailed: return text::kPinSendFailed;
    case PadEntry::Delivered:
    case PadEntry::Failed: break;
    }
    return text::kPinFailed;
}

bool pinOfInput(const std::string& input, std::string& pin) {
    std::size_t gt = input.find('>');
    if (gt == std::string::npos && input.find('<') == std::string::npos) {
        pin = input;
    } else {
        std::size_t lt = gt == std::string::npos ? std::string::npos : input.find('<', gt + 1);
        if (lt == std::string::npos) return false;
        pin = input.substr(gt + 1, lt - gt - 1);
    }
    // Two characters make a byte, and VERIFY's length is one byte.
    return pin.size() >= 2 && pin.size() / 2 <= 0xFF;
}

int VerifyPin(Call& call, const std::string& pin) {
    std::vector<std::uint8_t> packed = packPinDigits(pin);
    std::vector<std::uint8_t> verify{0x00, 0x20, 0x00, 0x00, static_cast<std::uint8_t>(packed.size())};
    platform::appendBytes(verify, packed.begin(), packed.end());
    Answer a = sendApdu(kUserSlot, verify);
    if (a.result < 0) return call.fail(std::to_string(a.result));
    PinVerdict verdict = judgeVerify(a);
    switch (verdict.kind) {
    case PinVerdict::Verified: call.data().set(kDoneEnvelope); return kOk;
    case PinVerdict::TriesLeft: return call.fail(text::pinTriesLeft(verdict.triesLeft));
    case PinVerdict::Locked: break;
    }
    return call.fail(text::kPinLocked);
}

bool padPinStep(Call& call, std::string& pin) {
    PadEntry entry = ReadPadPin(pin);
    if (entry == PadEntry::Delivered) return true;
    call.failLeavingData(padEntryMessage(entry));
    return false;
}

bool verifyPinStep(Call& call, const std::string& pin) {
    Call step(std::string(), call.code());
    if (VerifyPin(step, pin) == kOk) return true;
    call.failLeavingData(step.msg().text());
    return false;
}

int enterPadPin(Call& call) {
    std::string pin;
    PadEntry entry = ReadPadPin(pin);
    if (entry != PadEntry::Delivered) return call.failLeavingData(padEntryMessage(entry));
    call.data().set("<DATA>").append(pin).append("</DATA>");
    return kOk;
}

int verifyHolderPin(Call& call) {
    // Any other input is refused before the card sees it: a VERIFY of it
    // would cost the holder a try.
    std::string pin;
    if (!pinOfInput(call.input(), pin)) return call.fail(text::kBadParameters);
    SelectFile("DDF1");
    return VerifyPin(call, pin);
}

int changeHolderPin(Call& call) {
    std::vector<std::string> values = elementValues(call.input());
    // Six digits each; other PINs are not sent to the card. Statuses 1 to 6
    // mean attempts left, so the refusal answers as a wrong card would.
    if (values.size() < 2 || !isSixDigits(values[0]) || !isSixDigits(values[1]))
        return call.fail(text::kBadParameters, kWrongType);
    refreshAtrTail();
    if (!selectApplication()) return call.fail(text::kWrongCardType, kWrongType);
    std::vector<std::uint8_t> change{0x80, 0x5E, 0x01, 0x00, 0x07};
    std::vector<std::uint8_t> oldPin = bytesOfHex(values[0], 3), newPin = bytesOfHex(values[1], 3);
    change.insert(change.end(), oldPin.begin(), oldPin.end());
    change.push_back(0xFF);
    change.insert(change.end(), newPin.begin(), newPin.end());
    ChangeVerdict verdict = judgeChangePin(sendApdu(kUserSlot, change));
    switch (verdict.kind) {
    case ChangeVerdict::Changed: call.data().set(kDoneEnvelope); return kOk;
    case ChangeVerdict::TriesLeft:
        return call.failLeavingData(text::changeTriesLeft(verdict.triesLeft), verdict.triesLeft);
    case ChangeVerdict::NoneLeft: return call.failLeavingData(text::changeTriesLeft(0), kNoAttemptsLeft);
    case ChangeVerdict::Refused: break;
    }
    return kWrongType;  // neither buffer written
}

int unblockHolderPin(Call& call) {
    refreshAtrTail();
    std::uint8_t atr[256];
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr) < 0)
        return call.fail(text::kPlacePsam, kNoPsam);
    if (!selectApplication()) return call.fail(text::kWrongCardType, kWrongType);
    if (!refreshCardIdCode()) return call.fail(text::kCardBlank);
    if (AuthenticateWithPsam(kPukKey) != 0) return call.fail(text::kPukAuthFailed, kNoPsam);
    GetCardChallenge();

    const SessionState& s = session();
    bool ok = selectPsamDf01();
    Answer a;
    if (ok) {
        std::vector<std::uint8_t> diversify{0xBF, 0xDE, 0x48, 0x09, 0x18};
        std::vector<std::uint8_t> d = diversificationData();
        diversify.insert(diversify.end(), d.begin(), d.end());
        ok = accepted(sendApdu(kPsamSlot, diversify), Expect::Done);
    }
    if (ok) {
        std::vector<std::uint8_t> mac{0x80, 0xFA, 0x05, 0x00, 0x10};
        platform::appendBytes(mac, s.cardChallenge, s.cardChallenge + 8);
        for (std::uint8_t b : {0x84, 0x24, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00}) mac.push_back(b);
        ok = accepted(sendApdu(kPsamSlot, mac), Expect::MoreWaiting);
    }
    if (ok) {
        a = sendApdu(kPsamSlot, {0x00, 0xC0, 0x00, 0x00, 0x08});
        ok = accepted(a, Expect::Done) && a.result >= 6;
    }
    if (!ok) return call.fail(text::kWrongPsamType, kWrongType);

    std::vector<std::uint8_t> unblock{0x84, 0x24, 0x00, 0x00, 0x04, a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]};
    if (!accepted(sendApdu(kUserSlot, unblock), Expect::Accepted))
        return call.fail(text::kUnblockFailed, kWrongType);
    call.data().set(kDoneEnvelope);
    return kOk;
}

int reloadHolderPin(Call& call) {
    std::string command = textBetween(call.input(), "<C01>", "</C01>");
    // Without a command byte there is nothing to send.
    if (command.size() < 2) return call.fail(text::kBadParameters);
    if (command.size() > kMaxReloadCommand) return call.fail(text::kReloadFailed);
    std::vector<std::uint8_t> bytes(command.size() / 2 + 1);
    int n = HexToBytes(bytes.data(), command.c_str(), static_cast<int>(command.size()));
    bytes.resize(static_cast<std::size_t>(n));

    // The command carries the new PIN: the log gets its header and length
    // only, the data masked.
    WriteLog(text::kReloadSent);
    std::string logged = slice(command, 0, 10) + std::string(command.size() > 10 ? command.size() - 10 : 0, '*') +
                         " (" + std::to_string(n) + " bytes)";
    WriteLog(logged.c_str());

    int status = kOk;
    if (accepted(sendApdu(kUserSlot, bytes), Expect::Accepted))
        call.data().set(kReloadDoneEnvelope);
    else
        status = call.fail(text::kReloadFailed);
    WriteLog(text::kReloadResult);
    WriteLog(call.data().text().c_str());
    return status;
}

int resetHolderPin(Call& call) {
    // Six digits; other PINs are refused before anything reaches the card.
    std::string pin = textBetween(call.input(), "<DATA>", "</DATA>");
    if (!isSixDigits(pin)) return call.fail(text::kBadParameters);
    SelectFile("DDF1");
    if (!refreshCardIdCode()) return call.fail(text::kCardBlank);
    std::uint8_t atr[256];
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr) < 0)
        return call.fail(text::kPsamPowerFailed);
    if (AuthenticateWithPsam(kPukKey) != 0) return call.fail(text::kPukAuthError);
    if (GetCardChallenge() != 0) return call.fail(text::kChallengeFailed);

    const SessionState& s = session();
    std::string id6 = s.cardIdCode.substr(0, 6);
    std::string diversification = hexText(id6.data(), id6.size()) + "7378";
    std::string atrTailText = hexText(s.atrTail, 8);
    std::string challengeText = hexText(s.cardChallenge, 8);

    char io[kEncryptorTextSize] = {};
    std::snprintf(io, sizeof io, "03%s80000000", pin.c_str());
    if (!CallEncryptor(s.readerHandle, "b0a6000000000000000001017302" + diversification + atrTailText,
                       challengeText, s.atrHex, io))
        return call.fail(text::kMacFailed, kEncryptorFailed);
    std::string block = slice(io, 0, 16);

    std::memset(io, 0, sizeof io);
    std::snprintf(io, sizeof io, "842400010C%s800000", block.c_str());
    if (!CallEncryptor(s.readerHandle, "b0a1000000000000000001017302" + diversification + atrTailText,
                       challengeText, s.atrHex, io))
        return call.fail(text::kMacFailed, kEncryptorFailed);
    std::string mac = slice(io, 0, 8);

    std::vector<std::uint8_t> reset{0x84, 0x24, 0x00, 0x01, 0x0C};
    std::vector<std::uint8_t> b = bytesOfHex(block, 8), m = bytesOfHex(mac, 4);
    reset.insert(reset.end(), b.begin(), b.end());
    reset.insert(reset.end(), m.begin(), m.end());
    if (!accepted(sendApdu(kUserSlot, reset), Expect::Accepted)) return call.fail(text::kResetFailed);
    call.data().set(kDoneEnvelope);
    return kOk;
}

}  // namespace trelda
