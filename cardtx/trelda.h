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
 * Transactions available:
 *   0     identify: "<DATA>QX</DATA>"
 *   1001  open the reader on port "USB1": "<DATA>100</DATA>", or the open
 *         error with "<DATA>99</DATA>"
 *   1002  close the reader: "<DATA>00</DATA>"
 * Codes of the transaction table that are not available yet return 1 with
 * a message saying so.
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
