// The PIN-protected reads: one item (2006) or a whole file (2007) named in
// the input, read after the holder's PIN has been verified, and the PIN
// check that answers the holder's region code (2008). Files, items, their
// order and DF04's second PIN check come from the card file map.
#include <cstring>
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
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

// A record number is one byte, and 0 names no record.
bool isRecordNumber(int n) { return n >= 1 && n <= 0xFF; }

// Appends what one number of a file names: a simple item's value (in the
// single-item or the whole-file layout), a composite's sub-item elements,
// or a row's element. False when the read failed; out is then unchanged.
bool readChoice(const char* ef, const ItemChoice& c, bool wholeFile, std::string& out) {
    if (c.simple) {
        const Layout& l = wholeFile ? c.simple->whole : c.simple->single;
        std::string value;
        if (ReadItem(ef, c.simple->tag, l.length, l.encoding, value) != 0) return false;
        out += value;
        return true;
    }
    if (c.composite)
        return ReadCompositeItem(ef, c.composite->tag, c.composite->totalLength, c.composite->subItems,
                                 c.composite->subItemCount, out) == 0;
    if (c.rows && isRecordNumber(c.number))
        return ReadRow(ef, c.number, c.rows->recordLength, c.rows->fields, c.rows->fieldCount, out) == 0;
    return false;
}

// The holder's PIN from the PIN pad, verified as code 4001 does it.
bool holderPinVerified(Call& call, std::string& pin) {
    if (!padPinStep(call, pin)) return false;
    SelectFile("DDF1");
    return verifyPinStep(call, pin);
}

// Selects the directory an input names: DDF1 ("MF" or "DDF1"), or DDF1 and
// then DF01..DF04. Any other name selects nothing and gives nullptr. The
// selects' answers are not judged: a directory the card lacks makes the
// reads in it fail.
const Directory* enterDirectory(const std::string& name) {
    const Directory* dir = findDirectory(name.c_str());
    if (dir == nullptr) return nullptr;
    SelectFile("DDF1");
    if (std::strcmp(dir->name, "DDF1") != 0) SelectFile(dir->name);
    return dir;
}

// What code 2008 tells the caller when the check did not pass.
std::string pinCheckMessage(const PinCheckVerdict& v) {
    switch (v.kind) {
    case PinCheckVerdict::TriesLeft: return text::pinTriesLeft(v.triesLeft);
    case PinCheckVerdict::Locked: return text::kPinLocked;
    case PinCheckVerdict::ApplicationLocked: return text::kApplicationLocked;
    case PinCheckVerdict::Passed:
    case PinCheckVerdict::Failed: break;
    }
    return text::kPinCheckFailed;
}

// Code 2008's PIN check: VERIFY in DF04, then the holder's region code: the
// card type record of DF04 EF05 when it holds six digits that are not all
// F, else the first six digits of the issuing organisation.
PinCheckVerdict checkPinForRegion(const std::string& pin, std::string& region) {
    for (const char* name : {"3F00", "DDF1", "EF05"})
        if (sendApdu(kUserSlot, selectCommand(name)).result < 0) return {PinCheckVerdict::Failed, 0};
    const SimpleItem& organisation = mapItem("DDF1", "EF05", 4);
    Answer org = sendApdu(kUserSlot, readRecordByNumber(4, organisation.single.length + 2));
    const std::string orgDigits = itemValue(org, organisation.single);
    sendApdu(kUserSlot, selectCommand("DF04"));

    // Two characters make a byte, as digit pairs; the length is one byte.
    std::vector<std::uint8_t> verify{0x00, 0x20, 0x00, 0x00, static_cast<std::uint8_t>(pin.size() / 2)};
    verify.resize(verify.size() + pin.size() / 2);
    HexToBytes(verify.data() + 5, pin.c_str(), static_cast<int>(pin.size() / 2 * 2));
    PinCheckVerdict verdict = judgePinCheck(sendApdu(kUserSlot, verify));
    if (verdict.kind != PinCheckVerdict::Passed) return verdict;

    sendApdu(kUserSlot, selectCommand("EF05"));
    Answer type = sendApdu(kUserSlot, readRecordByNumber(2, 0x03));
    // Three bytes after the tag and length, from an answer the card gave.
    const std::string typeDigits = accepted(type, Expect::Done) ? slice(type.dataHex(), 4, 6) : std::string();
    if (typeDigits.size() == 6 && typeDigits != "FFFFFF")
        region = typeDigits;
    else
        region = orgDigits.size() == 24 ? orgDigits.substr(0, 6) : std::string();
    return verdict;
}

}  // namespace

int readProtectedItem(Call& call) {
    const ItemPath path = itemPathOf(call.input());
    std::string pin;
    if (!holderPinVerified(call, pin)) return kFailed;
    std::string value;
    if (const Directory* dir = enterDirectory(path.df)) {
        if (dir->pinAgain && !verifyPinStep(call, pin)) return kFailed;
        // A failed read, or a name the map lacks, leaves the value empty.
        readChoice(path.ef.c_str(), chooseSingleItem(dir->name, path.ef.c_str(), path.item), false, value);
    }
    // The input comes back with the value right after the item's tag.
    std::string result = "<DATA>" + call.input() + "</DATA>";
    std::size_t item = result.find("<C");
    std::size_t end = item == std::string::npos ? item : result.find('>', item);
    if (end != std::string::npos) result.insert(end + 1, value);
    call.data().set(result);
    return kOk;
}

int readProtectedFile(Call& call) {
    const ItemPath path = itemPathOf(call.input());
    std::string pin;
    if (!holderPinVerified(call, pin)) return kFailed;
    const Directory* dir = enterDirectory(path.df);
    const std::vector<ItemChoice> order =
        dir != nullptr ? wholeFileOrder(dir->name, path.ef.c_str()) : std::vector<ItemChoice>();
    TextBuilder& data = call.data();
    if (order.empty()) {
        data.set("");  // a file the map does not know
        return kOk;
    }
    const CardFile* file = findFile(dir->name, path.ef.c_str());
    if (file != nullptr && file->pinAgain && !verifyPinStep(call, pin)) return kFailed;

    const std::string wrapper = std::strcmp(dir->name, "DDF1") == 0 ? "MF" : dir->name;
    data.set("<DATA><" + wrapper + "><" + path.ef + ">");
    for (const ItemChoice& c : order) {
        std::string part;
        // The file ends at its first read that fails.
        if (!readChoice(path.ef.c_str(), c, true, part)) break;
        if (c.rows)
            data.append(part);
        else
            data.element(itemElementName(c.number), part);
    }
    data.append("</" + path.ef + "></" + wrapper + "></DATA>");
    return kOk;
}

int checkPinAndRegion(Call& call) {
    std::string pin;
    PadEntry entry = ReadPadPin(pin);
    if (entry != PadEntry::Delivered) return call.failLeavingData(padEntryMessage(entry), kPinEntryFailed);
    std::string region;
    PinCheckVerdict verdict = checkPinForRegion(pin, region);
    if (verdict.kind != PinCheckVerdict::Passed) {
        // A check that did not pass closes the reader, as it always has; the
        // handle keeps its value, so what follows fails until 1001. The
        // caller learns why, never the PIN.
        ICC_Reader_Close(session().readerHandle);
        return call.fail(pinCheckMessage(verdict));
    }
    call.data().set("<DATA>").element("C01", region).append("</DATA>");
    return kOk;
}

}  // namespace trelda
