// Debits from the card's purse with the PSAM's MACs: the preparation whose
// MAC a host computes (6001), the debit that completes it (7001), the whole
// debit at the counter (7002); and the host's own card authentication, a
// challenge (7003) and its external authentication relayed (7004).
#include <string>
#include <vector>

#include "cardtx/apdu.h"
#include "cardtx/cardmap.h"
#include "cardtx/hexconv.h"
#include "cardtx/item_reads.h"
#include "cardtx/pin.h"
#include "cardtx/session.h"
#include "cardtx/status_words.h"
#include "cardtx/tagged_text.h"
#include "cardtx/texts.h"
#include "cardtx/tracelog.h"
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a debit gathers from the card and the PSAM before the PIN.
struct DebitData {
    std::string region;     // the card identification code's first three bytes, 6 hex digits
    Bytes terminal;         // the PSAM's terminal number, 6 bytes
    std::uint8_t keyIndex = 0x01;
    Bytes psamSerial;       // the PSAM's file 0019, 4 bytes
};

enum class Keep : std::uint8_t { Nothing, Region, Terminal, KeyIndex, PsamSerial };

struct Step {
    int slot;
    Bytes apdu;
    Keep keep;
};

// n data bytes of an answer from `from` on, zeros where it has fewer: the
// fields a command is built from keep their places whatever came back.
Bytes dataBytes(const Answer& a, std::size_t from, std::size_t n) {
    const std::string data = a.data();
    Bytes out(n, 0x00);
    for (std::size_t i = 0; i < n && from + i < data.size(); ++i) out[i] = static_cast<std::uint8_t>(data[from + i]);
    return out;
}

std::string hexOf(const Bytes& b) { return hexText(b.data(), b.size()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The card identification record, for the region code.
std::vector<Step> cardSteps() {
    const SimpleItem& id = mapItem("DDF1", "EF05", 1);
    return {{kUserSlot, selectCommand("DDF1"), Keep::Nothing},
            {kUserSlot, selectCommand("EF05"), Keep::Nothing},
            {kUserSlot, readRecordByTag(id.tag, static_cast<std::uint8_t>(id.single.length + 2)), Keep::Region}};
}

// The PSAM's terminal number, its key index (6001 only) and file 0019.
std::vector<Step> psamSteps(bool keyIndex) {
    std::vector<Step> steps{{kPsamSlot, selectCommand("3F00"), Keep::Nothing},
                            {kPsamSlot, {0x00, 0xB0, 0x96, 0x00, 0x06}, Keep::Terminal},
                            {kPsamSlot, selectCommand("DF01"), Keep::Nothing}};
    if (keyIndex) steps.push_back({kPsamSlot, {0x00, 0xB0, 0x9C, 0x00, 0x01}, Keep::KeyIndex});
    steps.push_back({kPsamSlot, selectCommand("0019"), Keep::Nothing});
    steps.push_back({kPsamSlot, {0x00, 0xB0, 0x00, 0x00, 0x04}, Keep::PsamSerial});
    return steps;
}

// The purse's directory on the card; the PSAM's directory of its keys.
std::vector<Step> selectPurse() { return {{kUserSlot, selectCommand("DF04"), Keep::Nothing}}; }
std::vector<Step> selectPsamKeys() { return {{kPsamSlot, selectCommand("DF01"), Keep::Nothing}}; }

// Runs the steps in order; each answer must be there and say 90 or 61. The
// first that is not ends the call with its exchange result as decimal text.
bool runSteps(Call& call, const std::vector<Step>& steps, DebitData& d) {
    for (const Step& s : steps) {
        Answer a = sendApdu(s.slot, s.apdu);
        if (!accepted(a, Expect::DoneOrMore)) {
            call.failWithResult(a.result);
            return false;
        }
        switch (s.keep) {
        case Keep::Region: d.region = slice(a.dataHex(), 4, 6); break;
        case Keep::Terminal: d.terminal = dataBytes(a, 0, 6); break;
        case Keep::KeyIndex: d.keyIndex = dataBytes(a, 0, 1)[0]; break;
        case Keep::PsamSerial: d.psamSerial = dataBytes(a, 0, 4); break;
        case Keep::Nothing: break;
        }
    }
    return true;
}

bool psamPowered() {
    std::uint8_t atr[256];
    return ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr) >= 0;
}

// B0 28: key index, the three amounts (12 bytes), the terminal number, Le 16.
Bytes debitInitialisation(std::uint8_t keyIndex, const Bytes& amounts, const Bytes& terminal, bool byteAfterLe) {
    Bytes c = Bytes{0xB0, 0x28, 0x01, 0x01, 0x13, keyIndex} + amounts + terminal;
    c.push_back(0x16);
    // 6001 has always sent one 00 byte after Le; the card ignores it.
    if (byteAfterLe) c.push_back(0x00);
    return c;
}

// B0 2C: the PSAM's transaction number, date and time (7 bytes), MAC1, Le 08.
Bytes debitCommand(const Bytes& transaction, const Bytes& dateTime, const Bytes& mac1) {
    Bytes c = Bytes{0xB0, 0x2C, 0x01, 0x00, 0x0F} + transaction + dateTime + mac1;
    c.push_back(0x08);
    return c;
}

// --- Input ------------------------------------------------------------------

enum class Form : std::uint8_t { Unused, Hex, Decimal };

// An input value: its tag, its length in characters and what it must hold.
struct Field {
    const char* tag;
    std::size_t length;
    Form form;
};

// 7002: the two categories are required but not used; three amounts of 4
// bytes and the date and time (YYYYMMDDhhmmss, 7 BCD bytes).
const Field kDebitFields[] = {
    {"<AAD032>", 1, Form::Unused}, {"<AKA030>", 1, Form::Unused}, {"<YKA065>", 8, Form::Hex},
    {"<YKA131>", 8, Form::Hex},    {"<YKA130>", 8, Form::Hex},    {"<AAE036>", 14, Form::Decimal},
};
// 7001: the host's MAC1 and the date and time.
const Field kPreparedDebitFields[] = {{"<C01>", 8, Form::Hex}, {"<C02>", 14, Form::Decimal}};

bool wellFormed(const std::string& value, const Field& f) {
    if (f.form == Form::Unused) return true;
    if (value.size() != f.length) return false;
    for (char c : value) {
        bool digit = c >= '0' && c <= '9';
        bool hexLetter = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit && !(f.form == Form::Hex && hexLetter)) return false;
    }
    return true;
}

// The values of the fields in order; false with the reason in msg. Amounts
// and dates reach the card's purse, so a malformed one is never sent.
template <std::size_t N>
bool readFields(Call& call, const Field (&fields)[N], std::vector<Bytes>& values) {
    for (const Field& f : fields)
        if (call.input().find(f.tag) == std::string::npos) {
            call.failLeavingData(text::kTagMissing);
            return false;
        }
    for (const Field& f : fields) {
        std::string value;
        valueAfterTag(call.input(), f.tag, f.length, value);
        if (!wellFormed(value, f)) {
            call.failLeavingData(text::kTagValueWrong);
            return false;
        }
        Bytes bytes(value.size() / 2);
        HexToBytes(bytes.data(), value.c_str(), static_cast<int>(value.size()));
        values.push_back(f.form == Form::Unused ? Bytes() : bytes);
    }
    return true;
}

// GET CHALLENGE for the host: false with the reason in msg and the status in
// `status` (the reader's own result when it could not reach the card).
bool hostChallenge(Call& call, Bytes& challenge, int& status) {
    Answer a = sendApdu(kUserSlot, {0x00, 0x84, 0x00, 0x00, 0x08});
    // A refused challenge is no challenge: the host would compute over bytes
    // the card never gave.
    if (!accepted(a, Expect::Done) || a.length() < 10) {
        status = call.failLeavingData(text::kHostChallengeFailed, a.result < 0 ? a.result : kFailed);
        return false;
    }
    challenge = dataBytes(a, 0, 8);
    return true;
}

}  // namespace

int prepareDebit(Call& call) {
    DebitData d;
    if (!runSteps(call, cardSteps(), d)) return kFailed;
    if (!psamPowered()) return call.failLeavingData(text::kInsertPsam);
    if (!runSteps(call, psamSteps(true), d) || !runSteps(call, selectPurse(), d)) return kFailed;
    std::string pin;
    if (!padPinStep(call, pin) || !verifyPinStep(call, pin)) return kFailed;

    // Without amounts: the host computes the debit's MAC from what this returns.
    Answer init = sendApdu(kUserSlot, debitInitialisation(d.keyIndex, Bytes(12, 0x00), d.terminal, true));
    // An initialisation the card refused prepares nothing.
    if (!accepted(init, Expect::DoneOrMore)) return call.failWithResult(init.result);
    call.data()
        .set("<DATA>")
        .element("C01", slice(init.dataHex(), 2 * 18, 8))  // the card's random number
        .element("C02", hexOf(d.psamSerial))
        .element("C03", hexText(session().atrTail, 8))
        .element("C04", d.region)
        .element("C05", hexOf(d.terminal))
        .append("</DATA>");
    return kOk;
}

int completeDebit(Call& call) {
    std::vector<Bytes> v;
    if (!readFields(call, kPreparedDebitFields, v)) return kFailed;
    // The transaction number is 1: the host's, not a PSAM's.
    Answer a = sendApdu(kUserSlot, debitCommand({0x00, 0x00, 0x00, 0x01}, v[1], v[0]));
    if (!accepted(a, Expect::Done)) return call.failLeavingData(text::kDebitFailed);
    call.data().set("<DATA>").append(slice(a.dataHex(), 0, 16)).append("</DATA>");
    return kOk;
}

int debitWithPsam(Call& call) {
    std::vector<Bytes> v;
    if (!readFields(call, kDebitFields, v)) return kFailed;
    const Bytes amounts = v[2] + v[3] + v[4], dateTime = v[5];
    if (!psamPowered()) return call.failLeavingData(text::kInsertPsam);
    DebitData d;
    if (!runSteps(call, cardSteps(), d) || !runSteps(call, psamSteps(false), d) || !runSteps(call, selectPurse(), d))
        return kFailed;
    std::string pin;
    if (!padPinStep(call, pin) || !verifyPinStep(call, pin)) return kFailed;

    Answer init = sendApdu(kUserSlot, debitInitialisation(0x01, amounts, d.terminal, false));
    if (!accepted(init, Expect::DoneOrMore)) return call.failWithResult(init.result);
    if (!runSteps(call, selectPsamKeys(), d)) return kFailed;

    // MAC1 from the PSAM: the card's random number and counter, the amounts,
    // the debit's type 32, the date and time, the card's key version and
    // algorithm, and the card's own data the PSAM derives the card's key
    // from: the tail of its answer to reset, its region code and "sx". A
    // PSAM that refuses this gets no second try with the 36-byte form without
    // the region code: a key derived without the card's data is not the
    // card's, and a retry would only spend another transaction number.
    std::string region = d.region;
    region.resize(6, '\0');
    Bytes mac1Request = Bytes{0x80, 0x70, 0x01, 0x00, 0x2C} + dataBytes(init, 18, 4) + dataBytes(init, 14, 2) +
                        amounts + Bytes{0x32} + dateTime + dataBytes(init, 16, 2) +
                        Bytes(session().atrTail, session().atrTail + 8) + Bytes(region.begin(), region.end()) +
                        Bytes{'s', 'x', 0x08};
    Answer psam = sendApdu(kPsamSlot, mac1Request);
    if (!accepted(psam, Expect::DoneOrMore)) return call.failWithResult(psam.result);

    Answer debit = sendApdu(kUserSlot, debitCommand(dataBytes(psam, 0, 4), dateTime, dataBytes(psam, 4, 4)));
    if (!accepted(debit, Expect::Done)) return call.failLeavingData(text::kDebitFailed);
    Answer check = sendApdu(kPsamSlot, Bytes{0x80, 0x72, 0x00, 0x00, 0x04} + dataBytes(debit, 4, 4));
    if (!accepted(check, Expect::Done)) return call.failLeavingData(text::kDebitFailed);
    call.data().set("<DATA>").append(slice(debit.dataHex(), 0, 8)).append("</DATA>");
    return kOk;
}

int challengeForHost(Call& call) {
    Bytes challenge;
    int status = kOk;
    if (!hostChallenge(call, challenge, status)) return status;
    const SessionState& s = session();
    call.data()
        .set("<DATA>")
        .element("C01", hexOf(challenge))
        .element("C02", hexText(s.atrTail, 8))
        .element("C03", s.cardIdCode.substr(0, 6))
        .append("</DATA>");
    WriteLog(text::kChallengeLogged);
    WriteLog(call.data().text().c_str());
    return kOk;
}

int relayExternalAuthentication(Call& call) {
    std::string command = textBetween(call.input(), "<C01>", "</C01>");
    // Without a command byte there is nothing to send.
    if (command.size() < 2) return call.failLeavingData(text::kBadParameters);
    Bytes bytes(command.size() / 2);
    HexToBytes(bytes.data(), command.c_str(), static_cast<int>(command.size()));
    WriteLog(text::kExternalAuthSent);
    WriteLog(command.c_str());
    // The card's status words are the host's to judge from its next step: a
    // new challenge follows whatever the card said.
    Answer a = sendApdu(kUserSlot, bytes);
    if (a.result < 0) return call.failLeavingData(text::kExternalAuthFailed, a.result);
    Bytes challenge;
    int status = kOk;
    if (!hostChallenge(call, challenge, status)) return status;
    call.data().set("<DATA>").element("C01", hexOf(challenge)).append("</DATA>");
    WriteLog(text::kExternalAuthResult);
    WriteLog(call.data().text().c_str());
    return kOk;
}

}  // namespace trelda
