// The transaction entry: decimal code in, one handler of the table run.
#include <cstddef>
#include <mutex>

#include "cardtx/call.h"
#include "cardtx/tagged_text.h"
#include "cardtx/texts.h"
#include "cardtx/transactions.h"
#include "cardtx/trelda.h"

namespace trelda {
namespace {

struct Transaction {
    int code;
    TransactionHandler handler;
    std::size_t dataCapacity;  // the caller's data buffer, as trelda.h says
};

const Transaction kTransactions[] = {
    {0, identifyLibrary, kDataCapacity},
    {1000, powerOnUserCard, kDataCapacity},
    {1001, openReader, kDataCapacity},
    {1002, closeReader, kDataCapacity},
    {2000, readPsamData, kDataCapacity},
    {2001, readCardNumber, kDataCapacity},
    {2002, readSocialSecurityNumber, kDataCapacity},
    {2003, readReaderSerial, kDataCapacity},
    {2004, readCardIdentification, kDataCapacity},
    {2005, readHolderData, kDataCapacity},
    {2006, readProtectedItem, kDataCapacity},
    {2007, readProtectedFile, kWholeFileCapacity},
    {2008, checkPinAndRegion, kDataCapacity},
    {3001, writeCardFiles, kDataCapacity},
    {4001, verifyHolderPin, kDataCapacity},
    {4002, changeHolderPin, kDataCapacity},
    {4003, unblockHolderPin, kDataCapacity},
    {4004, enterPadPin, kDataCapacity},
    {5001, readIdCard, kDataCapacity},
    {6001, prepareDebit, kDataCapacity},
    {7001, completeDebit, kDataCapacity},
    {7002, debitWithPsam, kDataCapacity},
    {7003, challengeForHost, kDataCapacity},
    {7004, relayExternalAuthentication, kDataCapacity},
    {7005, reloadHolderPin, kDataCapacity},
    {8001, readBankCardNumber, kDataCapacity},
    {9999, resetHolderPin, kDataCapacity},
};

// One transaction at a time in the process: they share the reader, the
// card's session state and the trace log.
std::mutex runLock;

const Transaction* findTransaction(int code) {
    for (const Transaction& t : kTransactions)
        if (t.code == code) return &t;
    return nullptr;
}

}  // namespace

bool isTransaction(int code) { return findTransaction(code) != nullptr; }

}  // namespace trelda

using namespace trelda;

extern "C" TRELDA_API int TRELDA_CALL Run(const char* code, char* data, char* msg) {
    if (code == nullptr || data == nullptr || msg == nullptr) return kNotATransaction;
    const Transaction* t = findTransaction(decimalValue(code));
    if (t == nullptr) return kNotATransaction;
    try {
        std::lock_guard<std::mutex> serialised(runLock);
        return runCall(t->handler, t->code, t->dataCapacity, data, msg);
    } catch (...) {
        return failInternally(data, msg);  // the lock could not be taken
    }
}
