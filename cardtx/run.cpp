// The transaction entry: decimal code in, one handler of the table run.
#include <climits>
#include <cstdio>

#include "cardtx/transactions.h"
#include "cardtx/texts.h"
#include "cardtx/trelda.h"

namespace trelda {
namespace {

struct Transaction {
    int code;
    TransactionHandler handler;  // nullptr: in the table, not available yet
};

const Transaction kTransactions[] = {
    {0, identifyLibrary},
    {1000, powerOnUserCard},
    {1001, openReader},
    {1002, closeReader},
    {2000, readPsamData},
    {2001, readCardNumber},
    {2002, readSocialSecurityNumber},
    {2003, readReaderSerial},
    {2004, readCardIdentification},
    {2005, readHolderData},
    {2006, nullptr},  // one item after PIN verification
    {2007, nullptr},  // one file after PIN verification
    {2008, nullptr},  // PIN check and region code
    {3001, writeCardFiles},
    {4001, verifyHolderPin},
    {4002, changeHolderPin},
    {4003, unblockHolderPin},
    {4004, ReadPadPin},
    {5001, nullptr},  // resident ID card
    {6001, nullptr},  // prepare a debit
    {7001, nullptr},  // debit
    {7002, nullptr},  // debit with PSAM authentication
    {7003, nullptr},  // card challenge
    {7004, nullptr},  // external authentication
    {7005, reloadHolderPin},
    {8001, readBankCardNumber},
    {9999, resetHolderPin},
};

constexpr int kNotATransaction = -1000;
constexpr int kFailed = 1;

int notAvailable(char* msg, int code) {
    std::sprintf(msg, text::kNotAvailable, code);
    return kFailed;
}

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
    int value = decimalValue(code);
    const Transaction* t = findTransaction(value);
    if (t == nullptr) return kNotATransaction;
    if (t->handler == nullptr) return notAvailable(msg, value);
    return t->handler(data, msg);
}
