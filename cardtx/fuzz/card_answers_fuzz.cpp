// Fuzzes the transactions with a hostile card and PSAM: every APDU that
// reaches either is answered with fuzz bytes (the simulator's hostile card),
// and so may be their answers to reset and what the PIN pad delivers.
//
// Input: the code (an index into the built codes), flags, then chunks of
// bytes, each a length byte (255: 255 plus the next byte) and that many
// bytes. The flags say which chunks come first: the answer to reset of both
// cards, the keys the PIN pad delivers, and whether code 1000 runs before
// the code (it fills the session the authenticated codes rely on). Every
// further chunk answers one APDU; when they run out the cards answer 90 00.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cardtx/fuzz/fuzz_session.h"
#include "reader/vomek.h"
#include "sim/cards.h"

namespace {

struct Code {
    const char* code;
    const char* input;  // a well-formed input, for the codes that take one
};

const Code kCodes[] = {
    {"0", ""},
    {"1000", ""},
    {"1001", ""},
    {"1002", ""},
    {"2000", ""},
    {"2001", ""},
    {"2002", ""},
    {"2003", ""},
    {"2004", ""},
    {"2005", ""},
    {"3001", "<DF01><EF05><C1>12</C1><C2>ab</C2><C3>0102</C3></EF05></DF01>"},
    {"3001", "<MF><EF05><C7>K70315826</C7></EF05><EF06><C2>ZHANG SAN</C2></EF06></MF>"},
    {"3001", "<DF03><EF19><C1><C12118>abc</C12118><C12119>010203</C12119></C1></EF19></DF03>"},
    {"4001", "<DATA>123456</DATA>"},
    {"4002", "<OLD>123456</OLD><NEW>654321</NEW>"},
    {"4003", ""},
    {"4004", ""},
    {"7005", "<C01>805E000007123456AABBCCDD</C01>"},
    {"8001", ""},
    {"9999", "<DATA>654321</DATA>"},
    // Added later: the corpus names codes by their index, so new ones go last.
    {"2006", "<DF01><EF05><C02></C02>"},
    {"2006", "<DF04><EF05><C06></C06>"},
    {"2007", "<DF04><EF08>"},
    {"2007", "<MF><EF05>"},
    {"2008", ""},
    {"5001", ""},
    {"6001", ""},
    {"7001", "<C01>1A2B3C4D</C01><C02>20260102030405</C02>"},
    {"7002", "<AAD032>1<AKA030>1<YKA065>00000064<YKA131>00000001<YKA130>00000002<AAE036>20260102030405"},
    {"7003", ""},
    {"7004", "<C01>0082000308AABBCCDDEEFF0011</C01>"},
};
constexpr std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];

enum Flags : std::uint8_t {
    kPowerOnFirst = 0x01,  // code 1000 before the code
    kAnswerToReset = 0x02,  // the first chunk is both cards' answer to reset
    kPinPadKeys = 0x04,     // the next chunk is what the PIN pad delivers
};

class Chunks {
public:
    Chunks(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool next(std::vector<std::uint8_t>& out) {
        if (at_ >= size_) return false;
        std::size_t n = data_[at_++];
        if (n == 255 && at_ < size_) n += data_[at_++];
        if (n > size_ - at_) n = size_ - at_;
        out.assign(data_ + at_, data_ + at_ + n);
        at_ += n;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Code& code = kCodes[data[0] % kCodeCount];
    const std::uint8_t flags = data[1];
    Chunks chunks(data + 2, size - 2);

    fuzzing::FuzzSession s;
    std::vector<std::uint8_t> chunk;
    if ((flags & kAnswerToReset) && chunks.next(chunk)) {
        if (chunk.size() > 33) chunk.resize(33);
        for (std::uint8_t slot : {sim::kUserSlot, sim::kSam1Slot}) s.reader.card(slot)->setAnswerToReset(chunk);
    }
    if ((flags & kPinPadKeys) && chunks.next(chunk)) {
        if (chunk.size() > 255) chunk.resize(255);
        s.reader.scriptPinPad(sim::PinPadScript::Keys, chunk);
    }
    std::vector<std::uint8_t> verifyAnswer;  // the card's answer to the last VERIFY
    s.reader.answerApdusWith([&](std::uint8_t, const std::vector<std::uint8_t>& apdu) {
        std::vector<std::uint8_t> answer;
        if (!chunks.next(answer)) answer = {0x90, 0x00};
        if (apdu.size() >= 2 && apdu[0] == 0x00 && apdu[1] == 0x20) verifyAnswer = answer;
        return answer;
    });

    s.run("1001");
    // Both cards powered, as a counter session leaves them, for the codes
    // that do not power them themselves.
    unsigned char atr[VOMEK_ATR_MAX];
    ICC_Reader_pre_PowerOn(trelda::session().readerHandle, 1, atr);
    ICC_Reader_pre_PowerOn(trelda::session().readerHandle, 17, atr);
    if (flags & kPowerOnFirst) s.run("1000");
    const int status = s.run(code.code, code.input);
    // Only a card that answers VERIFY with 90 has checked the PIN.
    if (std::string(code.code) == "4001")
        fuzzing::require(status != 0 || (!verifyAnswer.empty() && verifyAnswer[0] == 0x90),
                         "a PIN check the card did not pass reported as success");
    return 0;
}
