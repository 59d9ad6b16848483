// The transaction handlers that Run dispatches to, one group per family.
#pragma once

namespace trelda {

// Every handler takes the caller's data buffer (input text in, result out)
// and message buffer, and returns the transaction status.
using TransactionHandler = int (*)(char* data, char* msg);

// Identify the library and open or close the reader.
int identifyLibrary(char* data, char* msg);
int openReader(char* data, char* msg);
int closeReader(char* data, char* msg);

// Power-on and basic reads.
int powerOnUserCard(char* data, char* msg);           // 1000
int readPsamData(char* data, char* msg);              // 2000
int readCardNumber(char* data, char* msg);            // 2001
int readSocialSecurityNumber(char* data, char* msg);  // 2002
int readReaderSerial(char* data, char* msg);          // 2003
int readCardIdentification(char* data, char* msg);    // 2004
int readHolderData(char* data, char* msg);            // 2005
int readBankCardNumber(char* data, char* msg);        // 8001

// Authenticated writes.
int writeCardFiles(char* data, char* msg);  // 3001

// The holder's PIN.
int ReadPadPin(char* data, char* msg);        // 4004
int VerifyPin(char* data, char* msg);         // shared by the PIN-protected transactions
int verifyHolderPin(char* data, char* msg);   // 4001
int changeHolderPin(char* data, char* msg);   // 4002
int unblockHolderPin(char* data, char* msg);  // 4003
int reloadHolderPin(char* data, char* msg);   // 7005
int resetHolderPin(char* data, char* msg);    // 9999

}  // namespace trelda
