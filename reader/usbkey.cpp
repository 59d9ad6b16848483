// The keyboard wedge: the first bytes of a MIFARE block typed as hex digits
// into the window that has the focus, once per card while it stays on the
// reader.
#include <cstring>

#include "platform/keystrokes.h"
#include "reader/boundary.h"
#include "reader/command.h"
#include "reader/contactless.h"
#include "reader/hextext.h"
#include "reader/vomek.h"

namespace vomek {
namespace {

constexpr std::uint8_t kKeyMode = 0;
constexpr int kBlocksPerSector = 4;
constexpr std::uint8_t kBeep = 16;
constexpr int kRefusedBeeps = 3;

// The card typed last (process-wide, under the reader lock): a card that
// stays on the reader is typed once.
struct SeenCard {
    std::size_t length = 0;
    std::uint8_t uid[VOMEK_PICC_UID_MAX] = {};

    bool is(const std::uint8_t* other, std::size_t n) const {
        return n == length && std::memcmp(uid, other, n) == 0;
    }
    void remember(const std::uint8_t* other, std::size_t n) {
        length = n;
        std::memcpy(uid, other, n);
    }
};
SeenCard lastCard;

void beep(int handle, int times) {
    for (int i = 0; i < times; ++i) run(handle, Cmd::Beep, {kBeep});
}

bool type(platform::KeystrokeSink& keys, const std::uint8_t* data, int count) {
    char text[2 * VOMEK_USBKEY_COUNT_MAX + 1];
    writeHex(data, static_cast<std::size_t>(count), text);
    for (int i = 0; i < 2 * count; ++i) {
        const auto key = static_cast<std::uint8_t>(text[i]);
        if (!keys.key(key, true) || !keys.key(key, false)) return false;
    }
    return true;
}

int typeBlock(int handle, int block, int count) {
    if (int r = checkCall(handle)) return r;
    if (block < 0 || block > 0xFF || count < 0 || count > VOMEK_USBKEY_COUNT_MAX) return VOMEK_E_OUT_OF_RANGE;
    // Before the card is touched: a card whose keys cannot go anywhere
    // must not count as typed.
    platform::KeystrokeSink& keys = platform::keystrokes();
    if (!keys.ready()) return VOMEK_E_USBKEY_NO_KEYBOARD;

    if (run(handle, Cmd::Request) != VOMEK_OK) return VOMEK_E_USBKEY;
    std::uint8_t uid[VOMEK_PICC_UID_MAX];
    std::size_t n = 0;
    CallOptions options;
    options.received = &n;
    if (run(handle, Cmd::Anticollision, {}, Output(uid, sizeof uid), options) != VOMEK_OK) return VOMEK_E_USBKEY;
    // A card that fails to answer is not remembered: it is tried again.
    if (selectCard(handle, 'A') != VOMEK_OK) return VOMEK_E_USBKEY;
    if (lastCard.is(uid, n)) return VOMEK_E_USBKEY;
    lastCard.remember(uid, n);

    // A card the key does not open is refused once, with three beeps.
    const auto sector = static_cast<std::uint8_t>(block / kBlocksPerSector);
    if (authenticateWithHeldKey(handle, kKeyMode, sector) != VOMEK_OK) {
        beep(handle, kRefusedBeeps);
        return VOMEK_E_USBKEY;
    }
    std::uint8_t data[VOMEK_PICC_BLOCK_SIZE];
    if (readMifareBlock(handle, static_cast<std::uint8_t>(block), data) != VOMEK_OK) {
        lastCard = SeenCard{};
        return VOMEK_E_USBKEY;
    }
    if (!type(keys, data, count)) {
        lastCard = SeenCard{};
        return VOMEK_E_USBKEY_NO_KEYBOARD;
    }
    beep(handle, 1);
    return VOMEK_OK;
}

}  // namespace

void forgetLastWedgeCard() { lastCard = SeenCard{}; }

}  // namespace vomek

using namespace vomek;

extern "C" {

VOMEK_API int VOMEK_CALL QX_USBkey(int handle, int block, int count) noexcept {
    return serialised(VOMEK_E_USBKEY, [&] { return typeBlock(handle, block, count); });
}

}  // extern "C"
