// Every status Run and the transactions return, and the fixed envelopes.
// The values are the callers' interface (trelda.h lists them per code);
// reader results that a transaction passes on are Vomek's own
// (reader/vomek_results.h).
#pragma once

#include "cardtx/trelda.h"

namespace trelda {

// ---- Every transaction ---------------------------------------------------
constexpr int kOk = TRELDA_OK;
constexpr int kFailed = TRELDA_FAILED;
// Run: the code is not in the table; neither buffer is written.
constexpr int kNotATransaction = TRELDA_E_NOT_A_TRANSACTION;

// ---- National interface library (8001) ---------------------------------
constexpr int kKestrinUnavailable = TRELDA_E_NO_KESTRIN;  // the library or its entry cannot be found

// ---- PIN transactions ----------------------------------------------------
// 4002: 1..6 are the attempts left, the status is their number.
constexpr int kNoAttemptsLeft = TRELDA_E_NO_ATTEMPTS_LEFT;  // 4002: the card answered 63 C0
constexpr int kWrongType = 105;      // 4002, 4003: wrong card or PSAM type, refused input or command
constexpr int kNoPsam = 104;         // 4003: no PSAM, or the PUK key refused
constexpr int kEncryptorFailed = TRELDA_E_ENCRYPTOR; // 9999: the encryptor library missing or refusing

// ---- PIN-protected reads -------------------------------------------------
// 2008: the PIN entry failed before the check (a failed check is kFailed).
constexpr int kPinEntryFailed = TRELDA_E_PIN_ENTRY;
// Codes 7003 and 7004 fail with the reader's own (negative) result when it
// cannot reach the card, and with kFailed when the card refuses.

// ---- Envelopes -----------------------------------------------------------
constexpr const char* kFailureEnvelope = "<DATA>99</DATA>";
constexpr const char* kDoneEnvelope = "<DATA>00</DATA>";
// 7005 answers success in mixed case, as its callers expect.
constexpr const char* kReloadDoneEnvelope = "<Data>00</Data>";
constexpr const char* kOpenedEnvelope = "<DATA>100</DATA>";  // 1001

}  // namespace trelda
