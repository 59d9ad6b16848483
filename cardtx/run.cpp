// The transaction entry: decimal code in, one handler of the table run.
#include <climits>
#include <cstddef>
#include <mutex>

#include "cardtx/call.h"
#include "cardtx/texts.h"
#include "cardtx/transactions.h"
#include "cardtx/trelda.h"

namespace trelda {
namespace {

int notAvailable(Call& call) { return call.failLeavingData(text::notAvailable(call.code())); }

struct Transaction {
    int code;
    TransactionHandler handler;
    std::size_t dataCapacity;  // the caller's data buffer, as trelda.h says
};

// Handlers not built yet answer that they are not available.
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
    {2006, notAvailable, kDataCapacity},  // one item after PIN verification
    {2007, notAvailable, kDataCapacity},  // one file after PIN verification
    {2008, notAvailable, kDataCapacity},  // PIN check and region code
    {3001, writeCardFiles, kDataCapacity},
    {4001, verifyHolderPin, kDataCapacity},
    {4002, changeHolderPin, kDataCapacity},
    {4003, unblockHolderPin, kDataCapacity},
    {4004, enterPadPin, kDataCapacity},
    {5001, notAvailable, kDataCapacity},  // resident ID card
    {6001, notAvailable, kDataCapacity},  // prepare a debit
    {7001, notAvailable, kDataCapacity},  // debit
    {7002, notAvailable, kDataCapacity},  // debit with PSAM authentication
    {7003, notAvailable, kDataCapacity},  // card challenge
    {7004, notAvailable, kDataCapacity},  // external authentication
    {7005, reloadHolderPin, kDataCapacity},
    {8001, readBankCardNumber, kDataCapacity},
    {9999, resetHolderPin, kDataCapacity},
};

// One transaction at a time in the process: they share the reader, the
// card's session state and the trace log.
std::mutex runLock;

// Blanks, a sign, then digits up to the first non-digit; no digits is 0.
// A value beyond the int range saturates, which no code of the table uses.
int decimalValue(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

const Transaction* findTransaction(int code) {
    for (const Transaction& t : kTransactions)
        if (t.code == code) return &t;
    return nullptr;
}

}  // namespace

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
