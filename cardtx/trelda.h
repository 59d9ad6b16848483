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
 *         code as decimal text, e.g. "-20": its meaning is in
 *         vomek_results.h). Caller-owned, TRELDA_MSG_SIZE (255) bytes; the
 *         texts and their meanings are listed in docs/messages.md.
 * Returns
 *   0     success, data holds the envelope
 *   1     failure, msg holds the reason
 *   < 0   a reader library error passed through (opening the reader), or
 *         one of this library's own, TRELDA_E_* below
 *   -1000 the code is not a transaction; neither buffer is written
 *   Codes 2008, 4002, 4003, 7003, 7004 and 9999 have results of their own
 *   (below).
 * Trace log: codes 0 (a line saying it ran), 7003, 7004 and 7005 (the
 * command sent and the result) and a failed 1001 (the system's reason why
 * the reader did not open: not present, or not allowed) append
 * time-stamped lines to "Debugqx.txt" in the process's current directory
 * (GBK, CR LF), opening and closing it per line; the file is never trimmed.
 * A line that cannot be written is dropped.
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
 * 2004  card identification data, <C01>..<C07> (DDF1 EF05):                255
 *         C01 card identification code: 32 hex digits (16 bytes)
 *         C02 card type: 1 byte as stored (may be a zero byte)
 *         C03 standard version: up to 4 characters ("3.00")
 *         C04 issuing organisation: 24 hex digits (12 bytes)
 *         C05 date of issue: 8 digits YYYYMMDD (BCD read as hex)
 *         C06 date of expiry: 8 digits YYYYMMDD
 *         C07 card number: up to 9 characters ("K70315826")
 * 2005  the holder's basic data, <C01>..<C07> (DDF1 EF06):                  255
 *         C01 social security number: up to 18 characters
 *         C02 name: up to 30 bytes, GBK
 *         C03 name, continued: up to 20 bytes, GBK (usually empty)
 *         C04 sex: 1 character, "1" male, "2" female
 *         C05 ethnic group: 1 raw byte, not text: its value is the nation's
 *             code (0x01 Han, as PICC_Reader_ReadIDMsg's list), so it may be
 *             a control byte; read it as a number
 *         C06 place of birth: 6 lower-case hex digits (region code)
 *         C07 date of birth: 8 digits YYYYMMDD
 *       Text values end at the card's first zero byte; an item the card
 *       lacks is empty. 2002, 2004 and 2005 fail with 1 and the text "card
 *       is blank" (kCardBlank in docs/messages.md) when the card does not
 *       hold the application (its first read is refused), as 1000 does;
 *       data stays as it was.
 * 2006  one item named in the input, read after the PIN from the keypad    255
 *       is verified: "<DF01><EF05><C02></C02>" gives "<DATA><DF01><EF05>
 *       <C02>" value "</C02></DATA>" (an item the map or the card lacks:
 *       empty). The longest value is 166 characters, so an input of the
 *       documented form always fits. DF04 verifies the PIN again. 1 when
 *       the entry or a verification fails (msg: why; data as it was)
 * 2007  a whole file named in the input ("<DF04><EF08>"), read after the   1492
 *       PIN is verified: "<DATA><DF04><EF08>" its items or rows
 *       "</EF08></DF04></DATA>", DDF1's files wrapped in <MF>; it ends at
 *       the first read that fails; "" for a file the map lacks. DF04 EF06
 *       and EF08 verify the PIN again. The longest result is DF04 EF08 at
 *       ten rows (1491 characters); failures as 2006
 * 2008  the PIN from the keypad checked in DF04, and the holder's region    255
 *       code: "<DATA><C01>" six digits "</C01></DATA>". -1 the entry
 *       failed (msg: why); 1 the check did not pass (msg: tries left, PIN
 *       locked, application locked or check failed; "<DATA>99</DATA>"),
 *       and the reader is then closed: open it again with 1001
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
 * 5001  resident ID card: "<DATA>" name|sex|nation|birth|address|number|    255
 *       authority|valid from|valid to|"</DATA>" (GBK; sex and nation as
 *       names; the tenth field, for a photo, stays empty; at most 252
 *       bytes). Failure: 1, msg "<DATA>" reader result|message "</DATA>"
 *       (-2 no card, -4 not selected or not read), data as it was
 * 6001  prepare a debit after the PIN is verified (needs 1000 and a PSAM):  255
 *       "<DATA><C01>" card's random number (8 hex digits) "</C01><C02>"
 *       PSAM file 0019 (8) "</C02><C03>" ATR tail (16) "</C03><C04>" region
 *       code (6) "</C04><C05>" terminal number (12) "</C05></DATA>". 1 with
 *       a reader result or a refused answer's length (decimal) in msg
 * 7001  complete a prepared debit with the host's MAC: input "<C01>" 8 hex  255
 *       digits "<C02>" date and time, 14 digits: "<DATA>" 16 hex digits
 *       "</DATA>". 1 with msg: a tag missing, a malformed value (both before
 *       anything is sent), the debit refused
 * 7002  debit with the PSAM after the PIN is verified (needs 1000 and a     255
 *       PSAM): input "<AAD032>" 1 character "<AKA030>" 1 character
 *       "<YKA065>" 8 hex digits "<YKA131>" 8 "<YKA130>" 8 "<AAE036>" date
 *       and time, 14 digits (no closing tags needed); the card's purse
 *       gives up the YKA065 amount: "<DATA>" 8 hex digits "</DATA>". 1 with
 *       msg: a tag missing or a malformed value (before anything is sent),
 *       no PSAM, the PIN, a step's reader result or refused answer's
 *       length, the debit or its MAC check refused
 * 7003  a card challenge for the host: "<DATA><C01>" 16 hex digits          255
 *       "</C01><C02>" ATR tail (16) "</C02><C03>" region code "</C03>
 *       </DATA>". < 0 a reader error, 1 the card refused
 * 7004  sends the host's command "<C01>" hex "</C01>" (its answer is the    255
 *       host's to judge), then a new challenge: "<DATA><C01>" 16 hex
 *       digits "</C01></DATA>". < 0 a reader error, 1 no command given or
 *       the challenge refused
 * 7005  send a prepared PIN reload command "<C01>" hex "</C01>" (2 to 99    255
 *       characters); success is "<Data>00</Data>"
 * 8001  bank card number through the national interface library:            255
 *       "<DATA><YHKH>...</YHKH></DATA>"; -5 when the library is missing
 * 9999  reset the PIN to "<DATA>" six digits "</DATA>" with the outside     255
 *       encryptor library; -1 when it is missing or refuses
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

/* Capacities of the caller's buffers in bytes, the terminator included:
 * data of every code but 2007, data of 2007, and msg. */
#define TRELDA_DATA_SIZE 255
#define TRELDA_WHOLE_FILE_SIZE 1492
#define TRELDA_MSG_SIZE 255
/* The data buffer of a caller that runs any code (the largest above). */
#define TRELDA_DATA_SIZE_MAX TRELDA_WHOLE_FILE_SIZE

/* ---- Results of Run: this library's own ------------------------------ */
#define TRELDA_OK 0
#define TRELDA_FAILED 1
#define TRELDA_E_NOT_A_TRANSACTION (-1000) /* any: the code is not a transaction; neither buffer is written */
#define TRELDA_E_NO_KESTRIN (-5)           /* 8001: the national interface library cannot be loaded or lacks the entry */
#define TRELDA_E_PIN_ENTRY (-1)            /* 2008: the PIN entry on the keypad failed before the check */
#define TRELDA_E_NO_ATTEMPTS_LEFT (-1)     /* 4002: no PIN attempts left, the PIN is blocked */
#define TRELDA_E_ENCRYPTOR (-1)            /* 9999: the encryptor library is missing or refuses */

TRELDA_API int TRELDA_CALL Run(const char* code, char* data, char* msg);

/* ---- The national social-security-card interface ----------------------
 * The functions of the outside library Kestrin under their own names, for
 * applications that link this library alone. Each loads Kestrin from this
 * library's directory, calls its function of the same name with the
 * arguments as given, releases it, and returns its result unchanged (0
 * success). out is the caller's buffer, passed on: Kestrin's contract says
 * how much each function writes.
 *   -5  Kestrin cannot be loaded, or lacks the function; nothing is written
 * Forwarded calls take no lock of this library.
 * iType: 1 contact, 2 contactless, 3 search contact first, 4 search
 * contactless first; iAuthType: 1 PIN verification, 2 key authentication.
 * Texts are GBK. */
TRELDA_API int TRELDA_CALL iReadCardBas(int iType, char* out);
TRELDA_API int TRELDA_CALL iReadCardBas_HSM_Step1(int iType, char* out);
TRELDA_API int TRELDA_CALL iReadCardBas_HSM_Step2(const char* pKey, char* out);
TRELDA_API int TRELDA_CALL iReadCard(int iType, int iAuthType, const char* pCardInfo, const char* pFileAddr,
                                     char* out);
TRELDA_API int TRELDA_CALL iReadCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out);
TRELDA_API int TRELDA_CALL iReadCard_HSM_Step2(const char* pKey, char* out);
TRELDA_API int TRELDA_CALL iWriteCard(int iType, const char* pCardInfo, const char* pFileAddr,
                                      const char* pWriteData, char* out);
TRELDA_API int TRELDA_CALL iWriteCard_HSM_Step1(int iType, const char* pCardInfo, const char* pFileAddr, char* out);
TRELDA_API int TRELDA_CALL iWriteCard_HSM_Step2(const char* pKey, const char* pWriteData, char* out);
TRELDA_API int TRELDA_CALL iVerifyPIN(int iType, char* out);
TRELDA_API int TRELDA_CALL iChangePIN(int iType, char* out);
TRELDA_API int TRELDA_CALL iReloadPIN(int iType, const char* pCardInfo, char* out);
TRELDA_API int TRELDA_CALL iReloadPIN_HSM_Step1(int iType, const char* pCardInfo, char* out);
TRELDA_API int TRELDA_CALL iReloadPIN_HSM_Step2(const char* pKey, char* out);
TRELDA_API int TRELDA_CALL iReloadPIN_HSM_Step3(const char* pKey, char* out);
TRELDA_API int TRELDA_CALL iUnblockPIN(int iType, const char* pCardInfo, char* out);
TRELDA_API int TRELDA_CALL iUnblockPIN_HSM_Step1(int iType, const char* pCardInfo, char* out);
TRELDA_API int TRELDA_CALL iUnblockPIN_HSM_Step2(const char* pKey, char* out);
TRELDA_API int TRELDA_CALL iUnblockPIN_HSM_Step3(const char* pKey, char* out);
TRELDA_API int TRELDA_CALL iDoDebit(int iType, const char* pCardInfo, const char* pPayInfo, char* out);
TRELDA_API int TRELDA_CALL iDoDebit_HSM_Step1(int iType, const char* pCardInfo, const char* pPayInfo, char* out);
TRELDA_API int TRELDA_CALL iDoDebit_HSM_Step2(const char* pKey, char* out);
TRELDA_API int TRELDA_CALL iReadDebitRecord(int iType, char* out);
TRELDA_API int TRELDA_CALL iReadSFZ(char* out);

/* The reader family "DAZ1" followed by Kestrin's device information (read
 * into a 256-byte buffer of this library), whatever Kestrin's result:
 * out receives at most TRELDA_DEVICE_INFO_SIZE bytes with the NUL. -5 (out
 * untouched) as above. */
#define TRELDA_DEVICE_INFO_SIZE 260
TRELDA_API int TRELDA_CALL iGetDeviceInfo(char* out);

#ifdef __cplusplus
}
#endif

#endif
