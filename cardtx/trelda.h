/* Trelda: social security card transactions on the counter reader.
 *
 * int Run(code, data, msg)
 *   code  decimal transaction code as text ("1001"); leading blanks and a
 *         sign are taken, reading stops at the first non-digit, and text
 *         without digits is code 0.
 *   data  in: the input text of transactions that take one, NUL-terminated;
 *         out: the result envelope "<DATA>...</DATA>". Caller-owned, of the
 *         capacity the table below gives for the code (the terminator
 *         included). A result never runs past it: one that would not fit is
 *         a failure (1, "<DATA>99</DATA>", msg: the result is too long).
 *   msg   out, on failure only: the reason (GBK text, or a reader error
 *         code as decimal text). Caller-owned, 255 bytes.
 * Returns
 *   0     success, data holds the envelope
 *   1     failure, msg holds the reason
 *   < 0   a reader library error passed through (opening the reader), or
 *         -5 when the national interface library cannot be loaded
 *   -1000 the code is not a transaction; neither buffer is written
 *   Codes 4002, 4003 and 9999 have results of their own (below).
 * A transaction that cannot go on (out of memory) answers 1 with
 * "<DATA>99</DATA>" and a message saying so; no C++ exception leaves Run.
 *
 * Run is serialised: it holds one lock of the process for the whole call,
 * so a second thread calling it waits until the first returns (a PIN entry
 * keeps the lock for as long as the holder takes). The reader, the card
 * powered by 1000 and the trace log are shared by all calls.
 *
 * Code  Transaction (input in data where named; results in data)  data bytes
 *    0  identify: "<DATA>QX</DATA>"                                         255
 * 1001  open the reader on port "USB1": "<DATA>100</DATA>", or the          255
 *       open error (< 0) with "<DATA>99</DATA>"
 * 1002  close the reader: "<DATA>00</DATA>"                                 255
 * 1000  power the holder's card: its answer to reset in hex (at most 33     255
 *       bytes); remembered, with the card identification code, for the
 *       transactions below
 * 2000  PSAM public data: 30 hex digits                                     255
 * 2001  card number after a reset: 9 characters                             255
 * 2002  social security number: 18 characters                               255
 * 2003  "DAZ1" and the reader's serial number                               255
 * 2004  card identification data, <C01>..<C07>                              255
 * 2005  the holder's basic data, <C01>..<C07>                               255
 * 2006  one item after PIN verification (not available yet)                 255
 * 2007  a whole file after PIN verification (not available yet)             255
 * 2008  PIN check and region code (not available yet)                       255
 * 3001  write items under PSAM key authentication; input                    255
 *       "<DF01><EF07><C1>1</C1></EF07></DF01>"; "<DATA>00</DATA>"
 * 4001  verify the PIN given as "<DATA>" PIN "</DATA>" or as the bare       255
 *       PIN; any other input is refused (1, "<DATA>99</DATA>", msg: wrong
 *       parameters) before the card sees it
 * 4002  change the PIN: input two elements, old then new PIN (six digits    255
 *       each); status 1..6 attempts left, -1 none left, 105 wrong card
 *       type or refused input
 * 4003  unblock the PIN with the PSAM (104 no PSAM or PUK refused, 105      255
 *       card or PSAM type, unblock refused)
 * 4004  PIN from the keypad: "<DATA>" PIN "</DATA>"                         255
 * 5001  resident ID card (not available yet)                                255
 * 6001  prepare a debit (not available yet)                                 255
 * 7001..7004  debit, debit with the PSAM, card challenge, external          255
 *       authentication (not available yet)
 * 7005  send a prepared PIN reload command "<C01>" hex "</C01>" (2 to 99    255
 *       characters); success is "<Data>00</Data>"
 * 8001  bank card number through the national interface library:            255
 *       "<DATA><YHKH>...</YHKH></DATA>"; -5 when the library is missing
 * 9999  reset the PIN to "<DATA>" six digits "</DATA>" with the outside     255
 *       encryptor library; -1 when it is missing or refuses
 * Codes not available yet return 1 with a message saying so.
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
