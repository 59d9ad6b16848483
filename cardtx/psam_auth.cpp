#include "cardtx/psam_auth.h"

#include <cstring>

#include "cardtx/apdu.h"
#include "cardtx/session.h"
#include "cardtx/status_words.h"
#include "platform/bytes.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

const std::vector<std::uint8_t> kPsamSelectDf01{0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01};
const std::uint8_t kFixedBlock[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

}  // namespace

std::vector<std::uint8_t> diversificationData() {
    const SessionState& s = session();
    std::vector<std::uint8_t> d(s.atrTail, s.atrTail + 8);
    std::string id = s.cardIdCode.substr(0, 6);
    id.resize(6, '\0');
    d.insert(d.end(), id.begin(), id.end());
    d.push_back('s');
    d.push_back('x');
    d.insert(d.end(), s.cardChallenge, s.cardChallenge + 8);
    return d;
}

bool selectPsamDf01() { return accepted(sendApdu(kPsamSlot, kPsamSelectDf01), Expect::DoneOrMore); }

int GetCardChallenge() {
    Answer a = sendApdu(kUserSlot, {0x00, 0x84, 0x00, 0x00, 0x08});
    // The eight challenge bytes must be there, not just the status words.
    if (!accepted(a, Expect::Done) || a.length() < 10) return 1;
    std::memcpy(session().cardChallenge, a.bytes, 8);
    return 0;
}

int AuthenticateWithPsam(const KeyReference& key) {
    if (GetCardChallenge() != 0) return -1;
    // Powered again so the PSAM starts from its reset state; a PSAM that does
    // not answer fails the select below.
    std::uint8_t atr[256];
    ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr);

    if (!selectPsamDf01()) return -1;

    std::vector<std::uint8_t> diversify{0xBF, 0xDE, key.psamP1, key.psamP2, 0x18};
    std::vector<std::uint8_t> data = diversificationData();
    diversify.insert(diversify.end(), data.begin(), data.end());
    if (!accepted(sendApdu(kPsamSlot, diversify), Expect::Done)) return -1;

    std::vector<std::uint8_t> encrypt{0x80, 0xFA, 0x00, 0x00, 0x08};
    encrypt.insert(encrypt.end(), kFixedBlock, kFixedBlock + 8);
    if (!accepted(sendApdu(kPsamSlot, encrypt), Expect::MoreWaiting)) return -1;

    Answer cryptogram = sendApdu(kPsamSlot, {0x00, 0xC0, 0x00, 0x00, 0x08});
    if (!accepted(cryptogram, Expect::Done) || cryptogram.length() < 10) return -1;

    std::vector<std::uint8_t> authenticate{0x00, 0x82, 0x00, key.cardKeyId, 0x10};
    platform::appendBytes(authenticate, cryptogram.bytes, cryptogram.bytes + 8);
    authenticate.insert(authenticate.end(), kFixedBlock, kFixedBlock + 8);
    return accepted(sendApdu(kUserSlot, authenticate), Expect::Accepted) ? 0 : -1;
}

}  // namespace trelda
