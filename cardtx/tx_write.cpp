// Code 3001: write items into the card's files, each file (or, under DDF1,
// the whole call) authenticated with a PSAM key first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardtx/apdu.h"
#include "cardtx/psam_auth.h"
#include "cardtx/record_writers.h"
#include "cardtx/session.h"
#include "cardtx/tagged_text.h"
#include "cardtx/texts.h"
#include "cardtx/transactions.h"
#include "cardtx/write_tables.h"
#include "reader/vomek.h"

namespace trelda {
namespace {

constexpr int kFailed = 1;
const char* const kFailureEnvelope = "<DATA>99</DATA>";

int fail(char* data, char* msg, const std::string& message) {
    putText(msg, message);
    putText(data, kFailureEnvelope);
    return kFailed;
}

KeyReference keyOf(const WriteKey& k) { return {k.psamP1, k.psamP2, k.cardKeyId}; }

// Walks the items of a mixed file's block: item records one by one,
// composite records with their sub-items. 0, 1 (write failed) or -1 (an
// item number the file does not have).
int writeMixed(const WritableFile& f, const std::string& block) {
    std::size_t pos = 0;
    std::string name;
    while (true) {
        std::size_t at = block.find("<C", pos);
        if (at == std::string::npos) return 0;
        std::size_t open = at;
        if (!nextElement(block, open, name)) return 0;
        int number = std::atoi(name.c_str() + 1);
        std::string closing = "</" + name + ">";
        std::size_t end = block.find(closing, open);
        std::size_t next = end == std::string::npos ? block.size() : end + closing.size();
        if (number >= f.compositeFirst && number <= f.compositeLast && f.subItemCount > 0) {
            std::string inner = block.substr(open, (end == std::string::npos ? block.size() : end) - open);
            if (WriteCompositeRecord(f.ef, number, f.compositeLength, f.subItems, f.subItemCount, inner,
                                     f.compositeTag) != 0)
                return 1;
        } else if (findWritableItem(f.items, f.itemCount, number) != nullptr) {
            if (WriteItemRecords(f.ef, f.items, f.itemCount, block.substr(at, next - at)) != 0) return 1;
        } else {
            return -1;
        }
        pos = next;
    }
}

// 0, 1 (write failed), -1 (bad item number).
int writeFile(const WritableFile& f, const std::string& block) {
    switch (f.method) {
    case WriteMethod::ItemRecords: return WriteItemRecords(f.ef, f.items, f.itemCount, block);
    case WriteMethod::FixedRecord: return WriteFixedRecord(f.ef, f.fixedLength, f.items, f.itemCount, block);
    case WriteMethod::Mixed: return writeMixed(f, block);
    case WriteMethod::Refused: return 1;
    }
    return 1;
}

}  // namespace

int writeCardFiles(char* data, char* msg) {
    inputText() = data;
    const std::string& input = inputText();
    std::size_t pos = 0;
    std::string dirName;
    nextElement(input, pos, dirName);

    std::uint8_t atr[256];
    if (ICC_Reader_pre_PowerOn(session().readerHandle, kPsamSlot, atr) < 0) {
        std::strcpy(msg, text::kInsertPsam);
        return kFailed;
    }
    const WritableDirectory* dir = findWritableDirectory(dirName.c_str());
    if (dir == nullptr) return fail(data, msg, text::kBadParameters);

    if (!dir->perFileKeys) {
        SelectFile("DDF1");
        if (AuthenticateWithPsam(keyOf(dir->key)) != 0) {
            std::strcpy(msg, dir->key.failure);
            return kFailed;
        }
    } else {
        SelectFile(dir->name);
    }

    while (input.find("<C", pos) != std::string::npos) {
        std::string fileName;
        if (!nextElement(input, pos, fileName)) break;
        const WritableFile* file = findWritableFile(*dir, fileName.c_str());
        if (file == nullptr) return fail(data, msg, dir->unknownFile);
        if (file->method == WriteMethod::Refused) return fail(data, msg, file->refusal);
        if (dir->perFileKeys && AuthenticateWithPsam(keyOf(file->key)) != 0)
            return fail(data, msg, file->key.failure);

        // The block runs to the file's closing element, so a following
        // block is written too.
        std::size_t end = input.find("</EF", pos);
        std::string block = input.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        int r = writeFile(*file, block);
        if (r < 0) return fail(data, msg, text::kBadParameters);
        if (r != 0) return fail(data, msg, text::writeFailed(fileName));

        if (end == std::string::npos) break;
        std::size_t close = input.find('>', end);
        pos = close == std::string::npos ? input.size() : close + 1;
    }
    putText(data, "<DATA>00</DATA>");
    return 0;
}

}  // namespace trelda
