// Code 5001: the resident ID card read by the reader library, its text
// fields in one line.
#include <string>

#include "cardtx/results.h"
#include "cardtx/session.h"
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

// The reader library's texts fit these, whatever the card holds.
constexpr std::size_t kFieldBuffer = 100;
constexpr std::size_t kAddressBuffer = 200;
constexpr std::size_t kMessageBuffer = 200;
static_assert(VOMEK_ID_NAME_SIZE <= kFieldBuffer && VOMEK_ID_SEX_SIZE <= kFieldBuffer &&
                  VOMEK_ID_NATION_SIZE <= kFieldBuffer && VOMEK_ID_DATE_SIZE <= kFieldBuffer &&
                  VOMEK_ID_NUMBER_SIZE <= kFieldBuffer && VOMEK_ID_AUTHORITY_SIZE <= kFieldBuffer &&
                  VOMEK_ID_ADDRESS_SIZE <= kAddressBuffer && VOMEK_ID_MESSAGE_SIZE <= kMessageBuffer,
              "buffers as large as the reader library writes");

// The longest line: every field as long as the reader library makes it,
// nine bars, the envelope; trelda.h promises it fits the caller's data.
constexpr std::size_t kLongestLine = (sizeof "<DATA>" - 1) + (VOMEK_ID_NAME_SIZE - 1) + (VOMEK_ID_SEX_SIZE - 1) +
                                     (VOMEK_ID_NATION_SIZE - 1) + 3 * (VOMEK_ID_DATE_SIZE - 1) +
                                     (VOMEK_ID_ADDRESS_SIZE - 1) + (VOMEK_ID_NUMBER_SIZE - 1) +
                                     (VOMEK_ID_AUTHORITY_SIZE - 1) + 9 + (sizeof "</DATA>" - 1);
static_assert(kLongestLine == 252 && kLongestLine < kDataCapacity, "trelda.h gives 252 bytes as the longest line");

}  // namespace

int readIdCard(Call& call) {
    char name[kFieldBuffer] = {}, sex[kFieldBuffer] = {}, nation[kFieldBuffer] = {}, birth[kFieldBuffer] = {},
         number[kFieldBuffer] = {}, authority[kFieldBuffer] = {}, validFrom[kFieldBuffer] = {},
         validTo[kFieldBuffer] = {}, address[kAddressBuffer] = {}, message[kMessageBuffer] = {};
    // No photo is asked for: the line's tenth field, reserved for it, stays empty.
    int r = PICC_Reader_ReadIDPhotoInfo(session().readerHandle, nullptr, name, sex, nation, birth, address, number,
                                        authority, validFrom, validTo, message);
    if (r < 0) {
        call.msg().set("<DATA>").append(std::to_string(r)).append("|").append(message).append("</DATA>");
        return kFailed;
    }
    TextBuilder& line = call.data();
    line.set("<DATA>");
    for (const char* field : {name, sex, nation, birth, address, number, authority, validFrom, validTo})
        line.append(field).append("|");
    line.append("</DATA>");
    return kOk;
}

}  // namespace trelda
