// Power-on and the basic reads: the holder's card, the PSAM, the reader's
// serial number and the bank card number. Tags, lengths and how values are
// shown come from the card file map; every value is cut at its length there.
#include <algorithm>
#include <cstring>
#include <string>

#include "cardtx/apdu.h"
#include "cardtx/cardmap.h"
#include "cardtx/hexconv.h"
#include "cardtx/item_reads.h"
#include "cardtx/kestrin.h"
#include "cardtx/session.h"
#include "cardtx/status_words.h"
#include "cardtx/texts.h"
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

// ISO 7816-3 answers to reset hold at most 33 bytes.
constexpr int kMaxAtrLength = 33;

// The first read of 2002, 2004 and 2005 decides: a reader error is passed on,
// an answer without SW1 90 means a card without the application (its DDF1
// select failed, or the file is empty), which 1000 calls blank too. Empty
// values reported as success would be stored as the holder's data.
// Returns kOk when the read may be used.
int judgeFirstRead(Call& call, const Answer& a) {
    if (a.result < 0) return call.failWithResult(a.result);
    if (!accepted(a, Expect::Done)) return call.failLeavingData(text::kCardBlank);
    return kOk;
}

// Codes 2004 and 2005: every item of a DDF1 file, as the map shows it. Only
// the first read can end the transaction; a later one that fails gives an
// empty value.
int readDdf1File(Call& call, const char* ef) {
    TextBuilder& data = call.data();
    data.set("<DATA>");
    for (const ItemChoice& c : wholeFileOrder("DDF1", ef)) {
        const SimpleItem& item = *c.simple;
        Answer a = readItemRecord(item, item.single);
        if (c.number == 1) {
            int judged = judgeFirstRead(call, a);
            if (judged != kOk) {
                data.reset();
                return judged;
            }
        }
        data.element(itemElementName(item.item), itemValue(a, item.single, item.shown));
    }
    data.append("</DATA>");
    return kOk;
}

}  // namespace

int powerOnUserCard(Call& call) {
    std::uint8_t answer[256] = {};
    int n = ICC_Reader_pre_PowerOn(session().readerHandle, kUserSlot, answer);
    if (n < 0) return call.fail(std::to_string(n));
    n = std::min(n, kMaxAtrLength);
    SessionState& s = session();
    // A short answer fills what it can; the rest stays zero.
    std::memset(s.atrTail, 0, sizeof s.atrTail);
    int tail = n < 8 ? n : 8;
    std::memcpy(s.atrTail, answer + (n - tail), static_cast<std::size_t>(tail));
    s.atrHex = hexText(answer, static_cast<std::size_t>(n));

    if (!selectApplication()) return kFailed;  // silently, as callers expect
    sendApdu(kUserSlot, selectCommand("EF05"));
    const SimpleItem& id = mapItem("DDF1", "EF05", 1);
    Answer a = readItemRecord(id, id.single);
    if (!accepted(a, Expect::Done)) return call.failLeavingData(text::kCardBlank);
    s.cardIdCode = itemValue(a, id.single);
    call.data().set("<DATA>").append(s.atrHex).append("</DATA>");
    return kOk;
}

int readPsamData(Call& call) {
    std::uint8_t answer[256] = {};
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, answer) < 0) return call.fail(text::kInsertPsam);
    sendApdu(kPsamSlot, {0x00, 0xA4, 0x00, 0x00, 0x02, kPsamPublicFile[0], kPsamPublicFile[1]});
    Answer pub = sendApdu(kPsamSlot, {0x00, 0xB0, 0x00, 0x00, kPsamPublicLength});
    if (!accepted(pub, Expect::Done)) return call.failLeavingData(text::kPsamBlank);
    call.data().set("<DATA>").append(slice(pub.dataHex(true), 0, 2 * kPsamPublicLength)).append("</DATA>");
    return kOk;
}

int readCardNumber(Call& call) {
    std::uint8_t answer[256] = {};
    if (ICC_Reader_PowerOn(session().readerHandle, kUserSlot, answer) <= 0) {
        // A failed reset answers with this text in data, as callers expect.
        call.data().set("Data =<DATA></DATA>");
        return call.failLeavingData(text::kCardResetFailed);
    }
    if (!selectApplication()) return kFailed;
    sendApdu(kUserSlot, selectCommand("EF05"));
    const SimpleItem& number = mapItem("DDF1", "EF05", 7);
    Answer a = readItemRecord(number, number.single);
    if (a.result < 0) return call.failWithResult(a.result);
    // The number goes out as stored, zero bytes included.
    call.data().set("<DATA>").append(itemValue(a, number.single, Shown::StoredBytes)).append("</DATA>");
    return kOk;
}

int readSocialSecurityNumber(Call& call) {
    sendApdu(kUserSlot, selectCommand("DDF1"));
    sendApdu(kUserSlot, selectCommand("EF06"));
    const SimpleItem& number = mapItem("DDF1", "EF06", 1);
    Answer a = readItemRecord(number, number.single);
    if (int judged = judgeFirstRead(call, a); judged != kOk) return judged;
    call.data().set("<DATA>").append(itemValue(a, number.single)).append("</DATA>");
    return kOk;
}

int readReaderSerial(Call& call) {
    char serial[30] = {};
    if (ICC_Reader_GetDeviceSN(session().readerHandle, serial) < 0)
        return call.failLeavingData(kFailureEnvelope);  // the failure envelope goes to msg
    serial[sizeof serial - 1] = '\0';
    call.data().set("<DATA>DAZ1").append(serial).append("</DATA>");
    return kOk;
}

int readCardIdentification(Call& call) {
    sendApdu(kUserSlot, selectCommand("DDF1"));
    sendApdu(kUserSlot, selectCommand("EF05"));
    return readDdf1File(call, "EF05");
}

int readHolderData(Call& call) {
    sendApdu(kUserSlot, selectCommand("DDF1"));
    // This transaction selects the holder's file with P1 02, code 2002 with 00.
    sendApdu(kUserSlot, selectCommand("EF06", 0x02));
    return readDdf1File(call, "EF06");
}

int readBankCardNumber(Call& call) {
    kestrin::Library library;
    if (!library.loaded()) return kKestrinUnavailable;
    char number[50] = {};
    kestrin::ModeOut read = library.find(kestrin::iReadBankNO);
    // A library without the entry fails like one that refuses; the failure
    // envelope goes to msg.
    if (read == nullptr || read(1, number) != 0) return call.failLeavingData(kFailureEnvelope);
    number[sizeof number - 1] = '\0';
    call.data().set("<DATA><YHKH>").append(number).append("</YHKH></DATA>");
    return kOk;
}

}  // namespace trelda
