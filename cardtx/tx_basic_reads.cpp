// Power-on and the basic reads: the holder's card, the PSAM, the reader's
// serial number and the bank card number.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cardtx/apdu.h"
#include "cardtx/hexconv.h"
#include "cardtx/kestrin.h"
#include "cardtx/session.h"
#include "cardtx/texts.h"
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

constexpr int kFailed = 1;
const char* const kFailureEnvelope = "<DATA>99</DATA>";

int failWithCode(char* msg, int code) {
    std::sprintf(msg, "%d", code);
    return kFailed;
}

void begin() {
    resultText().clear();
    scratchText().clear();
    resultText() = "<DATA>";
}

int finish(char* data) {
    resultText() += "</DATA>";
    putText(data, resultText());
    return 0;
}

void appendItem(int n, const std::string& value) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "C%02d", n);
    resultText() += std::string("<") + tag + ">" + value + "</" + tag + ">";
}

// How a fixed read renders its item from the answer.
enum class Render {
    Text,      // bytes from offset 2 of the response data, up to the first zero
    Bytes,     // bytes from offset 2, zero bytes included
    UpperHex,  // hex digits of the response data from digit 5 on
    LowerHex,
};

struct FixedRead {
    int item;
    std::uint8_t tag;
    std::uint8_t le;
    Render render;
    std::size_t count;  // characters or digits; npos: all there are
};

constexpr std::size_t kAll = std::string::npos;

// The card identification data, as code 2004 renders it.
const FixedRead kCardIdentification[] = {
    {1, 0x01, 0x12, Render::UpperHex, 32}, {2, 0x02, 0x03, Render::Bytes, 1},   {3, 0x03, 0x06, Render::Text, kAll},
    {4, 0x04, 0x0E, Render::UpperHex, 24}, {5, 0x05, 0x06, Render::UpperHex, 8}, {6, 0x06, 0x06, Render::UpperHex, 8},
    {7, 0x07, 0x0B, Render::Text, kAll},
};

// The holder's basic data, as code 2005 renders it: the sex and ethnic
// group as the stored bytes, the place of birth in lower-case hex.
const FixedRead kHolderData[] = {
    {1, 0x08, 0x14, Render::Text, 18},    {2, 0x09, 0x20, Render::Text, 30}, {3, 0x4E, 0x16, Render::Text, 20},
    {4, 0x0A, 0x03, Render::Text, 1},     {5, 0x0B, 0x03, Render::Text, 1},  {6, 0x0C, 0x05, Render::LowerHex, 6},
    {7, 0x0D, 0x06, Render::UpperHex, 8},
};

std::string rendered(const Answer& a, const FixedRead& r) {
    switch (r.render) {
    case Render::Text: return slice(untilZero(a.data()), 2, r.count);
    case Render::Bytes: return slice(a.data(), 2, r.count);
    case Render::UpperHex: return slice(a.dataHex(true), 4, r.count);
    case Render::LowerHex: return slice(a.dataHex(false), 4, r.count);
    }
    return {};
}

// Reads each item in turn; only the first read's failure ends the
// transaction, later ones give an empty value.
template <std::size_t N>
int readFixedItems(const FixedRead (&reads)[N], char* data, char* msg) {
    for (const FixedRead& r : reads) {
        Answer a = sendApdu(kUserSlot, readRecordByTag(r.tag, r.le));
        if (a.result < 0 && &r == &reads[0]) return failWithCode(msg, a.result);
        appendItem(r.item, rendered(a, r));
    }
    return finish(data);
}

bool selectApplication() {
    Answer a = sendApdu(kUserSlot, selectCommand("DDF1"));
    return a.result >= 1 && a.bytes[0] == 0x61;
}

}  // namespace

int powerOnUserCard(char* data, char* msg) {
    begin();
    std::uint8_t answer[256] = {};
    int n = ICC_Reader_pre_PowerOn(session().readerHandle, kUserSlot, answer);
    if (n < 0) {
        putText(data, kFailureEnvelope);
        return failWithCode(msg, n);
    }
    SessionState& s = session();
    // A short answer fills what it can; the rest stays zero.
    std::memset(s.atrTail, 0, sizeof s.atrTail);
    int tail = n < 8 ? n : 8;
    std::memcpy(s.atrTail, answer + (n - tail), static_cast<std::size_t>(tail));
    char atrHex[2 * sizeof answer + 1] = {};
    BytesToHex(atrHex, answer, n);
    s.atrHex = atrHex;

    if (!selectApplication()) return kFailed;  // silently, as callers expect
    sendApdu(kUserSlot, selectCommand("EF05"));
    Answer id = sendApdu(kUserSlot, readRecordByTag(0x01, 0x12));
    if (!id.ok()) {
        std::strcpy(msg, text::kCardBlank);
        return kFailed;
    }
    s.cardIdCode = slice(id.dataHex(true), 4, 32);
    resultText() += s.atrHex;
    return finish(data);
}

int readPsamData(char* data, char* msg) {
    begin();
    std::uint8_t answer[256] = {};
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, answer) < 0) {
        putText(data, kFailureEnvelope);
        std::strcpy(msg, text::kInsertPsam);
        return kFailed;
    }
    sendApdu(kPsamSlot, {0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x15});
    Answer pub = sendApdu(kPsamSlot, {0x00, 0xB0, 0x00, 0x00, 0x0F});
    if (!pub.ok()) {
        std::strcpy(msg, text::kPsamBlank);
        return kFailed;
    }
    resultText() += pub.dataHex(true);
    return finish(data);
}

int readCardNumber(char* data, char* msg) {
    begin();
    std::uint8_t answer[256] = {};
    if (ICC_Reader_PowerOn(session().readerHandle, kUserSlot, answer) <= 0) {
        std::strcpy(msg, text::kCardResetFailed);
        putText(data, "Data =<DATA></DATA>");
        return kFailed;
    }
    if (!selectApplication()) return kFailed;
    sendApdu(kUserSlot, selectCommand("EF05"));
    Answer a = sendApdu(kUserSlot, readRecordByTag(0x07, 0x0B));
    if (a.result < 0) return failWithCode(msg, a.result);
    scratchText().assign(reinterpret_cast<const char*>(a.bytes), static_cast<std::size_t>(a.length()));
    resultText() += slice(a.data(), 2, 9);
    return finish(data);
}

int readSocialSecurityNumber(char* data, char* msg) {
    begin();
    sendApdu(kUserSlot, selectCommand("DDF1"));
    sendApdu(kUserSlot, selectCommand("EF06"));
    Answer a = sendApdu(kUserSlot, readRecordByTag(0x08, 0x14));
    if (a.result < 0) return failWithCode(msg, a.result);
    resultText() += slice(untilZero(a.data()), 2, 18);
    return finish(data);
}

int readReaderSerial(char* data, char* msg) {
    begin();
    char serial[30] = {};
    if (ICC_Reader_GetDeviceSN(session().readerHandle, serial) < 0) {
        std::strcpy(msg, kFailureEnvelope);
        return kFailed;
    }
    serial[sizeof serial - 1] = '\0';
    resultText() += std::string("DAZ1") + serial;
    return finish(data);
}

int readCardIdentification(char* data, char* msg) {
    begin();
    sendApdu(kUserSlot, selectCommand("DDF1"));
    sendApdu(kUserSlot, selectCommand("EF05"));
    return readFixedItems(kCardIdentification, data, msg);
}

int readHolderData(char* data, char* msg) {
    begin();
    sendApdu(kUserSlot, selectCommand("DDF1"));
    sendApdu(kUserSlot, selectCommand("EF06", 0x02));
    return readFixedItems(kHolderData, data, msg);
}

int readBankCardNumber(char* data, char* msg) {
    kestrin::Library library;
    if (!library.loaded()) return kestrin::kUnavailable;
    char number[50] = {};
    kestrin::ModeOut read = library.find(kestrin::iReadBankNO);
    // A library without the entry fails like one that refuses.
    if (read == nullptr || read(1, number) != 0) {
        std::strcpy(msg, kFailureEnvelope);
        return kFailed;
    }
    number[sizeof number - 1] = '\0';
    putText(data, std::string("<DATA><YHKH>") + number + "</YHKH></DATA>");
    return 0;
}

}  // namespace trelda
