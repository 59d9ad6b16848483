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

}  // namespace trelda
