// Code 3001: write items into the card's files, each file (or, under DDF1,
// the whole call) authenticated with a PSAM key first. Files, keys and
// layouts come from the card file map.
#include <cstdlib>
#include <string>

#include "cardtx/apdu.h"
#include "cardtx/cardmap.h"
#include "cardtx/item_reads.h"
#include "cardtx/psam_auth.h"
#include "cardtx/record_writers.h"
#include "cardtx/session.h"
#include "cardtx/tagged_text.h"
#include "cardtx/texts.h"
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

KeyReference keyOf(const WriteKey& k) { return {k.psamP1, k.psamP2, k.cardKeyId}; }

enum class Written { Yes, Failed, BadItem };

Written outcome(int writerResult) { return writerResult == 0 ? Written::Yes : Written::Failed; }

// Walks the items of a mixed file's block: item records one by one,
// composite records with their sub-items.
Written writeMixed(const CardFile& f, const std::string& block) {
    std::size_t pos = 0;
    std::string name;
    while (true) {
        std::size_t at = block.find("<C", pos);
        if (at == std::string::npos) return Written::Yes;
        std::size_t open = at;
        if (!nextElement(block, open, name)) return Written::Yes;
        int number = std::atoi(name.c_str() + 1);
        std::string closing = "</" + name + ">";
        std::size_t end = block.find(closing, open);
        std::size_t next = end == std::string::npos ? block.size() : end + closing.size();
        if (const CompositeItem* composite = findCompositeItem(f.df, f.ef, number)) {
            std::string inner = block.substr(open, (end == std::string::npos ? block.size() : end) - open);
            if (WriteCompositeRecord(f.ef, number, *composite, inner) != 0) return Written::Failed;
        } else if (findWritableItem(f.df, f.ef, number) != nullptr) {
            if (WriteItemRecords(f, block.substr(at, next - at)) != 0) return Written::Failed;
        } else {
            return Written::BadItem;
        }
        pos = next;
    }
}

Written writeFile(const CardFile& f, const std::string& block) {
    if (const RecordFile* record = findRecordFile(f.df, f.ef)) return outcome(WriteFixedRecord(f.ef, *record, block));
    if (findComposite(f.df, f.ef) != nullptr) return writeMixed(f, block);
    return outcome(WriteItemRecords(f, block));
}

}  // namespace

int writeCardFiles(Call& call) {
    const std::string& input = call.input();
    std::size_t pos = 0;
    std::string dirName;
    nextElement(input, pos, dirName);

    std::uint8_t atr[256];
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr) < 0)
        return call.failLeavingData(text::kInsertPsam);
    const Directory* dir = findDirectory(dirName.c_str());
    if (dir == nullptr) return call.fail(text::kBadParameters);

    if (dir->key.label != nullptr) {
        SelectFile("DDF1");
        if (AuthenticateWithPsam(keyOf(dir->key)) != 0) return call.failLeavingData(text::authFailed(dir->key.label));
    } else {
        SelectFile(dir->name);
    }

    while (input.find("<C", pos) != std::string::npos) {
        std::string fileName;
        if (!nextElement(input, pos, fileName)) break;
        const CardFile* file = findFile(dir->name, fileName.c_str());
        if (file == nullptr || file->writing == Writing::Not) return call.fail(dir->unknownFile);
        if (file->writing == Writing::Refused) return call.fail(file->refusal);
        if (file->writing == Writing::OwnKey && AuthenticateWithPsam(keyOf(file->key)) != 0)
            return call.fail(text::authFailed(file->key.label));

        // The block runs to the file's closing element, so a following
        // block is written too.
        std::size_t end = input.find("</EF", pos);
        std::string block = input.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        Written written = writeFile(*file, block);
        if (written == Written::BadItem) return call.fail(text::kBadParameters);
        if (written == Written::Failed) return call.fail(text::writeFailed(fileName));

        if (end == std::string::npos) break;
        std::size_t close = input.find('>', end);
        pos = close == std::string::npos ? input.size() : close + 1;
    }
    call.data().set(kDoneEnvelope);
    return kOk;
}

}  // namespace trelda
