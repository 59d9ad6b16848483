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
#include "cardtx/psam_auth.h"
#include "cardtx/session.h"
#include "cardtx/tagged_text.h"
#include "cardtx/texts.h"
#include "cardtx/tracelog.h"
#include "cardtx/transactions.h"
#include "platform/clock.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

constexpr int kFailed = 1;
constexpr int kNoPsam = 104;
constexpr int kWrongType = 105;
const char* const kFailureEnvelope = "<DATA>99</DATA>";
const char* const kSuccessEnvelope = "<DATA>00</DATA>";
constexpr int kPinPadSeconds = 60;
constexpr std::size_t kPinBufferSize = 20;
constexpr std::size_t kMaxReloadCommand = 99;
const KeyReference kPukKey{0x48, 0x10, 0x06};

int fail(char* data, char* msg, const std::string& message, int status = kFailed) {
    putText(msg, message);
    putText(data, kFailureEnvelope);
    return status;
}

bool firstByteIs(const Answer& a, std::uint8_t b) { return a.result >= 1 && a.bytes[0] == b; }
bool accepted(const Answer& a) { return a.result >= 2 && a.bytes[0] == 0x90; }

bool isSixDigits(const std::string& pin) {
    if (pin.size() != 6) return false;
    for (char c : pin)
        if (c < '0' || c > '9') return false;
    return true;
}

// The card's last 8 bytes of a fresh answer to reset replace atrTail.
void powerOnUserCard() {
    std::uint8_t atr[256] = {};
    int n = ICC_Reader_pre_PowerOn(session().readerHandle, kUserSlot, atr);
    if (n >= 8) std::memcpy(session().atrTail, atr + n - 8, 8);
}

bool selectApplication() { return firstByteIs(sendApdu(kUserSlot, selectCommand("DDF1")), 0x61); }

// Reads the card identification code again, in lower-case hex as the
// unblock and reset computations take it.
bool refreshCardIdCode() {
    sendApdu(kUserSlot, selectCommand("EF05"));
    Answer id = sendApdu(kUserSlot, readRecordByTag(0x01, 0x12));
    if (!id.ok()) return false;
    session().cardIdCode = slice(id.dataHex(false), 4, 32);
    return true;
}

std::vector<std::uint8_t> bytesOfHex(const std::string& hex, std::size_t n) {
    std::string digits = hex.substr(0, 2 * n);
    digits.resize(2 * n, '0');
    std::vector<std::uint8_t> b(n);
    HexToBytes(b.data(), digits.c_str(), static_cast<int>(digits.size()));
    return b;
}

}  // namespace

int ReadPadPin(char* data, char* msg) {
    int handle = session().readerHandle;
    ICC_DispSound(handle, 4, 1);
    platform::sleepMs(200);
    // The reader may hand over more than a PIN; only the PIN buffer's worth
    // is kept.
    std::uint8_t entered[256] = {};
    unsigned char length = 0;
    int r = ICC_GetInputPass(handle, kPinPadSeconds, &length, 1, 0, entered);
    // The holder cancelling on the keypad (-5) and an entry that delivered
    // nothing are both a cancelled operation.
    if ((r == 0 && length == 0) || r == -5) r = -13;
    if (r != 0) {
        const char* m = r == -13 ? text::kPinCancelled
                        : r == -12 ? text::kReaderNotConnected
                        : r == -2  ? text::kPinTimeout
                        : r == -1  ? text::kPinSendFailed
                                   : text::kPinFailed;
        std::strcpy(msg, m);
        return kFailed;
    }
    char pinBuffer[kPinBufferSize + 1] = {};
    std::size_t n = length < kPinBufferSize ? length : kPinBufferSize;
    std::memcpy(pinBuffer, entered, n);
    // ASCII digits are taken as they are; key values 0..9 become digits.
    std::string pin;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(pinBuffer[i]);
        if (b >= 11 && b <= 63) {
            pin = pinBuffer;
            break;
        }
        pin += std::to_string(b);
    }
    putText(data, "<DATA>" + pin + "</DATA>");
    return 0;
}

int VerifyPin(char* data, char* msg) {
    std::string input = data;
    // The text between the first ">" and the first "<" from the third
    // character on; a bare PIN is taken whole.
    std::string pin = input;
    std::size_t gt = input.find('>');
    std::size_t lt = input.size() > 2 ? input.find('<', 2) : std::string::npos;
    if (gt != std::string::npos && lt != std::string::npos && lt > gt) pin = input.substr(gt + 1, lt - gt - 1);
    std::size_t n = pin.size() / 2;
    if (n > 0xFF) return fail(data, msg, text::kBadParameters);
    std::vector<std::uint8_t> verify{0x00, 0x20, 0x00, 0x00, static_cast<std::uint8_t>(n)};
    for (std::size_t i = 0; i < n; ++i)
        verify.push_back(static_cast<std::uint8_t>((pin[2 * i] * 16 + pin[2 * i + 1] - 48) & 0xFF));
    Answer a = sendApdu(kUserSlot, verify);
    if (a.result < 0) return fail(data, msg, std::to_string(a.result));
    if (firstByteIs(a, 0x90) || (a.result >= 2 && a.bytes[1] == 0x00)) {
        putText(data, kSuccessEnvelope);
        return 0;
    }
    if (a.result >= 2 && (a.bytes[1] & 0xF0) == 0xC0) return fail(data, msg, text::pinAttemptsLeft(a.bytes[1] & 0x0F));
    return fail(data, msg, text::kPinLocked);
}

int verifyHolderPin(char* data, char* msg) {
    SelectFile("DDF1");
    return VerifyPin(data, msg);
}

int changeHolderPin(char* data, char* msg) {
    std::vector<std::string> values = elementValues(data);
    // Six digits each; other PINs are not sent to the card. Statuses 1 to 6
    // mean attempts left, so the refusal answers as a wrong card would.
    if (values.size() < 2 || !isSixDigits(values[0]) || !isSixDigits(values[1]))
        return fail(data, msg, text::kBadParameters, kWrongType);
    powerOnUserCard();
    if (!selectApplication()) return fail(data, msg, text::kWrongCardType, kWrongType);
    std::vector<std::uint8_t> change{0x80, 0x5E, 0x01, 0x00, 0x07};
    std::vector<std::uint8_t> oldPin = bytesOfHex(values[0], 3), newPin = bytesOfHex(values[1], 3);
    change.insert(change.end(), oldPin.begin(), oldPin.end());
    change.push_back(0xFF);
    change.insert(change.end(), newPin.begin(), newPin.end());
    Answer a = sendApdu(kUserSlot, change);
    if (firstByteIs(a, 0x90)) {
        putText(data, kSuccessEnvelope);
        return 0;
    }
    std::uint8_t sw2 = a.result >= 2 ? a.bytes[1] : 0;
    if (sw2 >= 0xC1 && sw2 <= 0xC6) {
        putText(msg, text::changeAttemptsLeft(sw2 & 0x0F));
        return sw2 & 0x0F;
    }
    if (sw2 == 0xC0) {
        putText(msg, text::changeAttemptsLeft(0));
        return -1;
    }
    return kWrongType;
}

int unblockHolderPin(char* data, char* msg) {
    powerOnUserCard();
    std::uint8_t atr[256];
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr) < 0)
        return fail(data, msg, text::kPlacePsam, kNoPsam);
    if (!selectApplication()) return fail(data, msg, text::kWrongCardType, kWrongType);
    if (!refreshCardIdCode()) return fail(data, msg, text::kCardBlank);
    if (AuthenticateWithPsam(kPukKey) != 0) return fail(data, msg, text::kPukAuthFailed, kNoPsam);
    GetCardChallenge();

    const SessionState& s = session();
    Answer a = sendApdu(kPsamSlot, {0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01});
    bool ok = a.result >= 2 && (a.sw1() == 0x90 || a.sw1() == 0x61);
    if (ok) {
        std::vector<std::uint8_t> diversify{0xBF, 0xDE, 0x48, 0x09, 0x18};
        std::vector<std::uint8_t> d = diversificationData();
        diversify.insert(diversify.end(), d.begin(), d.end());
        a = sendApdu(kPsamSlot, diversify);
        ok = a.result >= 2 && a.sw1() == 0x90;
    }
    if (ok) {
        std::vector<std::uint8_t> mac{0x80, 0xFA, 0x05, 0x00, 0x10};
        mac.insert(mac.end(), s.cardChallenge, s.cardChallenge + 8);
        for (std::uint8_t b : {0x84, 0x24, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00}) mac.push_back(b);
        a = sendApdu(kPsamSlot, mac);
        ok = a.result >= 2 && a.sw1() == 0x61;
    }
    if (ok) {
        a = sendApdu(kPsamSlot, {0x00, 0xC0, 0x00, 0x00, 0x08});
        ok = a.result >= 6 && a.sw1() == 0x90;
    }
    if (!ok) return fail(data, msg, text::kWrongPsamType, kWrongType);

    std::vector<std::uint8_t> unblock{0x84, 0x24, 0x00, 0x00, 0x04, a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]};
    if (!accepted(sendApdu(kUserSlot, unblock))) return fail(data, msg, text::kUnblockFailed, kWrongType);
    putText(data, kSuccessEnvelope);
    return 0;
}

int reloadHolderPin(char* data, char* msg) {
    std::string command = textBetween(data, "<C01>", "</C01>");
    if (command.size() > kMaxReloadCommand) return fail(data, msg, text::kReloadFailed);
    std::vector<std::uint8_t> bytes(command.size() / 2 + 1);
    int n = HexToBytes(bytes.data(), command.c_str(), static_cast<int>(command.size()));
    bytes.resize(static_cast<std::size_t>(n));

    // The command carries the new PIN: the log gets its header and length
    // only, the data masked.
    WriteLog(text::kReloadSent);
    std::string logged = slice(command, 0, 10) + std::string(command.size() > 10 ? command.size() - 10 : 0, '*') +
                         " (" + std::to_string(n) + " bytes)";
    WriteLog(logged.c_str());

    Answer a = sendApdu(kUserSlot, bytes);
    int status;
    if (accepted(a)) {
        putText(data, "<Data>00</Data>");
        status = 0;
    } else {
        status = fail(data, msg, text::kReloadFailed);
    }
    WriteLog(text::kReloadResult);
    WriteLog(data);
    return status;
}

int resetHolderPin(char* data, char* msg) {
    // Six digits; other PINs are refused before anything reaches the card.
    std::string pin = textBetween(data, "<DATA>", "</DATA>");
    if (!isSixDigits(pin)) return fail(data, msg, text::kBadParameters);
    SelectFile("DDF1");
    if (!refreshCardIdCode()) return fail(data, msg, text::kCardBlank);
    std::uint8_t atr[256];
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr) < 0)
        return fail(data, msg, text::kPsamPowerFailed);
    if (AuthenticateWithPsam(kPukKey) != 0) return fail(data, msg, text::kPukAuthError);
    if (GetCardChallenge() != 0) return fail(data, msg, text::kChallengeFailed);

    const SessionState& s = session();
    std::string id6 = s.cardIdCode.substr(0, 6);
    std::string diversification = hexText(id6.data(), id6.size()) + "7378";
    std::string atrTailText = hexText(s.atrTail, 8);
    std::string challengeText = hexText(s.cardChallenge, 8);

    char io[kEncryptorTextSize] = {};
    std::snprintf(io, sizeof io, "03%s80000000", pin.c_str());
    if (!CallEncryptor(s.readerHandle, "b0a6000000000000000001017302" + diversification + atrTailText,
                       challengeText, s.atrHex, io))
        return fail(data, msg, text::kMacFailed, -1);
    std::string block = slice(io, 0, 16);

    std::memset(io, 0, sizeof io);
    std::snprintf(io, sizeof io, "842400010C%s800000", block.c_str());
    if (!CallEncryptor(s.readerHandle, "b0a1000000000000000001017302" + diversification + atrTailText,
                       challengeText, s.atrHex, io))
        return fail(data, msg, text::kMacFailed, -1);
    std::string mac = slice(io, 0, 8);

    std::vector<std::uint8_t> reset{0x84, 0x24, 0x00, 0x01, 0x0C};
    std::vector<std::uint8_t> b = bytesOfHex(block, 8), m = bytesOfHex(mac, 4);
    reset.insert(reset.end(), b.begin(), b.end());
    reset.insert(reset.end(), m.begin(), m.end());
    if (!accepted(sendApdu(kUserSlot, reset))) return fail(data, msg, text::kResetFailed);
    putText(data, kSuccessEnvelope);
    return 0;
}

}  // namespace trelda
