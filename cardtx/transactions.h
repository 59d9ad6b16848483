// The transaction handlers that Run dispatches to, one group per family.
// Each reads its input from the call and composes its result and message in
// it (cardtx/call.h), and returns the transaction status.
#pragma once

#include "cardtx/call.h"

namespace trelda {

// Whether Run has a transaction of this code (tools refuse the others by name).
bool isTransaction(int code);

// Identify the library and open or close the reader.
int identifyLibrary(Call& call);  // 0
int openReader(Call& call);       // 1001
int closeReader(Call& call);      // 1002

// Power-on and basic reads.
int powerOnUserCard(Call& call);           // 1000
int readPsamData(Call& call);              // 2000
int readCardNumber(Call& call);            // 2001
int readSocialSecurityNumber(Call& call);  // 2002
int readReaderSerial(Call& call);          // 2003
int readCardIdentification(Call& call);    // 2004
int readHolderData(Call& call);            // 2005
int readBankCardNumber(Call& call);        // 8001

// Authenticated writes.
int writeCardFiles(Call& call);  // 3001

// The holder's PIN.
int enterPadPin(Call& call);       // 4004
int verifyHolderPin(Call& call);   // 4001
int changeHolderPin(Call& call);   // 4002
int unblockHolderPin(Call& call);  // 4003
int reloadHolderPin(Call& call);   // 7005
int resetHolderPin(Call& call);    // 9999

// PIN-protected reads.
int readProtectedItem(Call& call);  // 2006
int readProtectedFile(Call& call);  // 2007
int checkPinAndRegion(Call& call);  // 2008

// Debits, challenges and external authentication.
int prepareDebit(Call& call);                 // 6001
int completeDebit(Call& call);                // 7001
int debitWithPsam(Call& call);                // 7002
int challengeForHost(Call& call);             // 7003
int relayExternalAuthentication(Call& call);  // 7004
// The resident ID card.
int readIdCard(Call& call);  // 5001

}  // namespace trelda
