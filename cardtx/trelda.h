/* Trelda: social security card transactions on the counter reader.
 *
 * int Run(code, data, msg)
 *   code  decimal transaction code as text ("1001"); leading blanks and a
 *         sign are taken, reading stops at the first non-digit, and text
 *         without digits is code 0.
 *   data  in: the input text of transactions that take one; out: the
 *         result envelope "<DATA>...</DATA>". Caller-owned; 255 bytes
 *         suffice for the transactions available so far.
 *   msg   out, on failure only: the reason (GBK text, or a reader error
 *         code as decimal text).
 * Returns
 *   0     success, data holds the envelope
 *   1     failure, msg holds the reason
 *   < 0   a reader library error passed through (opening the reader), or
 *         -5 when the national interface library cannot be loaded
 *   -1000 the code is not a transaction; neither buffer is written
 *
 * Transactions (input in data where named; results in data):
 *   0     identify: "<DATA>QX</DATA>"
 *   1001  open the reader on port "USB1": "<DATA>100</DATA>", or the open
 *         error (< 0) with "<DATA>99</DATA>"
 *   1002  close the reader: "<DATA>00</DATA>"
 *   1000  power the holder's card: its answer to reset in hex; remembered,
 *         with the card identification code, for the transactions below
 *   2000  PSAM public data (30 hex digits); 2001 card number (after a
 *         reset); 2002 social security number; 2003 "DAZ1" and the
 *         reader's serial number; 2004 card identification data and 2005
 *         the holder's basic data as <C01>..<C07> items
 *   8001  bank card number through the national interface library:
 *         "<DATA><YHKH>...</YHKH></DATA>"; -5 when the library is missing
 *   3001  write items under PSAM key authentication; input
 *         "<DF01><EF07><C1>1</C1></EF07></DF01>"; "<DATA>00</DATA>"
 *   4004  PIN from the keypad: "<DATA>" PIN "</DATA>"
 *   4001  verify the PIN given as "<DATA>" PIN "</DATA>"
 *   4002  change the PIN: input two elements, old then new PIN (six
 *         digits each); status 1..6 attempts left, -1 none left, 105 wrong
 *         card type or refused input
 *   4003  unblock the PIN with the PSAM (104 no PSAM or PUK refused, 105
 *         card or PSAM type, unblock refused)
 *   7005  send a prepared PIN reload command "<C01>" hex "</C01>" (at
 *         most 99 characters); success is "<Data>00</Data>"
 *   9999  reset the PIN to "<DATA>" six digits "</DATA>" with the outside
 *         encryptor library; -1 when it is missing or refuses
 * Codes of the transaction table that are not available yet (2006, 2007,
 * 2008, 5001, 6001, 7001 to 7004) return 1 with a message saying so.
 */
#ifndef TRELDA_H
#define TRELDA_H

#ifdef _WIN32
#define TRELDA_CALL __stdcall
#define TRELDA_API
#else
#define TRELDA_CALL
#define TRELDA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

TRELDA_API int TRELDA_CALL Run(const char* code, char* data, char* msg);

#ifdef __cplusplus
}
#endif

#endif
