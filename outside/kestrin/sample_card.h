// The one card the stand-in answers for, as data: its basic record, its
// files and items, its balance. Texts are UTF-8 here and GBK at the exports.
#pragma once

#include <string>

namespace kestrin::card {

// The two fields of pCardInfo, "<identification code>|<card number>|".
extern const char* const kIdentificationCode;
extern const char* const kNumber;

// The basic information record, fields each ended by "|".
std::string basicRecord();

// A file of the card by its directory and elementary file ("DDF1", "EF05");
// -1 when the card has none.
int findFile(const std::string& df, const std::string& ef);
// The directory and file names of a file index; empty for no file.
std::string fileName(int file);
// The value of an item ("01") of a file; false when the file lacks it.
bool findItem(int file, const std::string& item, std::string& value);

// Balance of the card's medical account, in cents.
constexpr long long kBalanceCents = 100000;

// The debit records iReadDebitRecord returns.
std::string debitRecords();
// The identity card text iReadSFZ returns.
std::string idCardRecord();
// What iGetDeviceInfo returns.
std::string deviceInfo();
// The bank card number linked to the card.
extern const char* const kBankNumber;

}  // namespace kestrin::card
