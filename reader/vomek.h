/* Vomek: the counter reader's device library.
 *
 * Every function returns a 32-bit integer: negative values are errors,
 * zero is success, positive values are data lengths or the reader's own
 * status byte as each function says. Every result has a name in
 * vomek_results.h; the numbers below are those values. Texts are
 * NUL-terminated; buffers belong to the caller, and each function says how
 * much it may write to each of them (the VOMEK_*_MAX sizes below): no
 * function writes more, whatever the reader answers.
 *
 * Error codes shared by all functions:
 *   -11  no reader with the selected identity, or opening it failed
 *   -12  handle rejected (never opened, or closed)
 *   -14  a parameter out of its range (an unknown port name)
 *   -15  moving a feature report to or from the reader failed, or the call
 *        could not be carried out at all (out of memory)
 *   -20  the reader reported a failure, or a wait ran out
 *   -100 the reader's reply is malformed or longer than the command allows
 *   -200 the reader's reply carries a failure status
 *
 * Threads: every function that talks to the reader or opens or closes one
 * holds a single process-wide lock from its start to its end, composite
 * functions (ICC_Reader_PowerOn, ICC_Reader_ApplicationHEX, the PIN entries
 * with their polls and cancel) included. A command frame and its reply are
 * therefore never interleaved with another thread's, on any reader. A PIN
 * or key wait holds the lock for the whole wait (up to about 2.5 times its
 * time-out): no other call reaches a reader meanwhile. HexToStr, StrToHex,
 * ICC_Reader_Libinfo, ICC_Reader_PPS, ICC_Reader_ChangeSlot and
 * ICC_PassSetKeyLen do not talk to the reader and take no lock.
 *
 * No C++ exception leaves a function: a call that cannot be carried out
 * answers with its failure result (-15 unless the function says otherwise).
 */
#ifndef VOMEK_H
#define VOMEK_H

#include "vomek_results.h"

#ifdef _WIN32
#define VOMEK_CALL __stdcall
#define VOMEK_API
#else
#define VOMEK_CALL
#define VOMEK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define VOMEK_NOTHROW noexcept
#else
#define VOMEK_NOTHROW
#endif

/* ---- Sizes of the caller's buffers ------------------------------------ */
#define VOMEK_ATR_MAX 28                /* an answer to reset (one report's short form) */
#define VOMEK_ATR_TEXT_MAX 57           /* the same as hex text with its NUL */
#define VOMEK_APDU_REPLY_MAX 258        /* a card answer: 256 data bytes and SW1 SW2 */
#define VOMEK_APDU_TEXT_MAX 517         /* the same as hex text with its NUL */
#define VOMEK_LONG_APDU_REPLY_MAX 65538 /* an extended answer: 65536 data bytes and SW1 SW2; the
                                           reply's 16-bit length field carries at most 65535 */
#define VOMEK_INFO_MAX 256              /* interface information records */
#define VOMEK_PIN_DATA_MAX 255          /* entered PIN data (its length is one byte) */
#define VOMEK_DEVICE_ID_MAX 28          /* the keypad's device identifier */
#define VOMEK_LIBINFO_SIZE 35           /* library name and version with its NUL */
#define VOMEK_VERSION_TEXT_SIZE 256     /* firmware or keypad version text with its NUL */
#define VOMEK_CSN_MAX 27                /* chip serial number (bytes, no NUL) */
#define VOMEK_SN_TEXT_SIZE 28           /* serial number text with its NUL */
#define VOMEK_CARD_READ_MAX 255         /* the data of a timed card read (Rcard) */

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the reader.
 * port: "AUTO" (the first reader of any known identity; a second "AUTO"
 * returns the same handle) or "USB" and one digit 0..9 (the digit picks the
 * identity and the port slot; a non-digit counts as 0).
 * Returns the reader handle (> 0), or
 *   -11 no such reader, or it cannot be opened (also when the call cannot
 *       be carried out)
 *   -14 the name is neither "AUTO" nor begins with "USB" */
VOMEK_API int VOMEK_CALL ICC_Reader_Open(const char* port) VOMEK_NOTHROW;

/* Closes a handle returned by ICC_Reader_Open.
 * Returns 0, also when the system refuses to close the handle, or
 *   -12 the handle is not open */
VOMEK_API int VOMEK_CALL ICC_Reader_Close(int handle) VOMEK_NOTHROW;

/* Switches the contactless field: mode 0 off, 1 on.
 * Returns the reader's status byte (0 done), or -12. */
VOMEK_API int VOMEK_CALL PICC_Reader_RFControl(int handle, unsigned char mode) VOMEK_NOTHROW;

/* Writes len bytes of data as 2*len upper-case hex digits and a NUL into
 * out (2*len + 1 bytes; out untouched when len < 1). Returns 0. */
VOMEK_API int VOMEK_CALL HexToStr(const unsigned char* data, int len, char* out) VOMEK_NOTHROW;

/* Reads len/2 digit pairs of text into out (len/2 bytes; an odd last digit
 * is ignored; characters that are not hex digits count as 0; no NUL is
 * written). Returns 0. */
VOMEK_API int VOMEK_CALL StrToHex(const char* text, int len, unsigned char* out) VOMEK_NOTHROW;

/* ---- Contact cards and SAM slots ------------------------------------
 * slot: 1 user card, 2 second card slot, 17..24 SAM 1..8 (low byte used).
 * Every function below that talks to the reader also returns -12 for a
 * rejected handle (ICC_Reader_GetStatus: -2). */

/* Cold reset; the answer to reset (at most VOMEK_ATR_MAX bytes) goes to atr.
 * Returns its length (0: none), or
 *   -4   the reader reported a failure (no card, mute card)
 *   -1   automatic PPS is on and the card refused the speed
 *   -100 the reply claims a longer answer than a report carries */
VOMEK_API int VOMEK_CALL ICC_Reader_pre_PowerOn(int handle, int slot, unsigned char* atr) VOMEK_NOTHROW;
/* As ICC_Reader_pre_PowerOn, leaving the contactless field as it is. */
VOMEK_API int VOMEK_CALL ICC_Reader_Zpre_PowerOn(int handle, int slot, unsigned char* atr) VOMEK_NOTHROW;
/* Warm reset; results as ICC_Reader_pre_PowerOn. */
VOMEK_API int VOMEK_CALL ICC_Reader_hot_PowerOn(int handle, int slot, unsigned char* atr) VOMEK_NOTHROW;
/* Warm reset, then cold reset when that gives nothing. */
VOMEK_API int VOMEK_CALL ICC_Reader_PowerOn(int handle, int slot, unsigned char* atr) VOMEK_NOTHROW;
/* As ICC_Reader_PowerOn with the answer as hex text (at most
 * VOMEK_ATR_TEXT_MAX bytes); returns its length in bytes. */
VOMEK_API int VOMEK_CALL ICC_Reader_PowerOnHEX(int handle, int slot, char* atrText) VOMEK_NOTHROW;
/* Returns 0, the reader's status (> 0), or -1 (reply header wrong). */
VOMEK_API int VOMEK_CALL ICC_Reader_PowerOff(int handle, int slot) VOMEK_NOTHROW;
/* 0 when a cold reset of the slot succeeds (the card stays powered), else -2. */
VOMEK_API int VOMEK_CALL ICC_Reader_GetStatus(int handle, int slot) VOMEK_NOTHROW;
/* Sends one command APDU of length bytes (0..65532). response receives the
 * answer with SW1 SW2 (at most VOMEK_APDU_REPLY_MAX bytes). No GET RESPONSE
 * is sent.
 * Returns the answer length, or -14 (length out of range), -15, -20,
 * -100 (malformed or over-long answer; nothing copied). */
VOMEK_API int VOMEK_CALL ICC_Reader_Application(int handle, int slot, int length, const unsigned char* apdu,
                                                unsigned char* response) VOMEK_NOTHROW;
/* As ICC_Reader_Application, for the reader's long-command path: the
 * answer may be extended, as long as the reply's length field can say
 * (response: at most VOMEK_LONG_APDU_REPLY_MAX bytes). */
VOMEK_API int VOMEK_CALL ICC_Reader_LongApplication(int handle, int slot, int length, const unsigned char* apdu,
                                                    unsigned char* response) VOMEK_NOTHROW;
/* The APDU and its answer as hex text (responseText: at most
 * VOMEK_APDU_TEXT_MAX bytes); an answer 61xx is followed by GET RESPONSE.
 * Returns the number of hex characters written, an error of the first
 * exchange (-14 for a missing text or one too long for a frame), or twice
 * the error of the GET RESPONSE exchange. */
VOMEK_API int VOMEK_CALL ICC_Reader_ApplicationHEX(int handle, int slot, const char* apduText,
                                                   char* responseText) VOMEK_NOTHROW;
/* Turns automatic PPS after each power-on on (non-zero) or off. Returns the flag byte. */
VOMEK_API int VOMEK_CALL ICC_Reader_PPS(int flag) VOMEK_NOTHROW;
/* Passes two protocol parameter bytes to slot 1, 2 or 17..20. Returns 0. */
VOMEK_API int VOMEK_CALL ICC_SetCpupara(int handle, int slot, unsigned char p1, unsigned char p2) VOMEK_NOTHROW;
/* Sets the reader's automatic mode. Returns the reader's status, or -100. */
VOMEK_API int VOMEK_CALL ICC_Reader_Auto(int handle, unsigned char mode) VOMEK_NOTHROW;
/* Kept for old callers; does nothing. Returns 0. One entry, two names. */
VOMEK_API int VOMEK_CALL ICC_Reader_ChangeSlot(int a, int b) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_PassSetKeyLen(int a, int b) VOMEK_NOTHROW;
/* Sounds the buzzer. Returns 0. */
VOMEK_API int VOMEK_CALL ICC_PosBeep(int handle, unsigned char parameter) VOMEK_NOTHROW;
/* The reader's information records on its contact / contactless interface
 * (at most VOMEK_INFO_MAX bytes). Returns their length, or -100. */
VOMEK_API int VOMEK_CALL ICC_Reader_ContatctInfo(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_NoContatctInfo(int handle, unsigned char* out) VOMEK_NOTHROW;

/* ---- PIN pad, display, sound and lights ------------------------------
 * Every function below also returns -12 for a rejected handle. */

/* Collects a PIN on the keypad. seconds is the caller's budget; the reader
 * is polled every 500 ms and each poll is charged 200 ms, so the holder has
 * about 2.5 x seconds. length (one byte) receives the entered length, data
 * the bytes as the reader delivers them (at most VOMEK_PIN_DATA_MAX).
 * Returns 0 (delivered; length 0 means the entry ended empty), -1 (the
 * start or a poll failed, or the call could not be carried out), -2
 * (time-out; the entry is cancelled on the reader), -5 (aborted on the
 * keypad), -14, -100. */
VOMEK_API int VOMEK_CALL ICC_GetInputPass(int handle, unsigned char seconds, unsigned char* length,
                                          unsigned char mode1, unsigned char mode2,
                                          unsigned char* data) VOMEK_NOTHROW;
/* As ICC_GetInputPass with a 12-byte block for the reader (block: 12 bytes
 * read; data: at most VOMEK_PIN_DATA_MAX bytes); polls every 200 ms, each
 * poll charged 200 ms, against seconds x 1000 ms. Returns 0 only with
 * data (never empty), -1..-4 (start refused with status A1..A4; -1 also for
 * other refusals, failed transfers and calls that could not be carried
 * out), -2 (time-out, cancelled on the reader), -5 (aborted, or the reader
 * ended the entry without data: length then receives 0), -14, -100. */
VOMEK_API int VOMEK_CALL ICC_GetInputPassID(int handle, unsigned char seconds, unsigned char* length,
                                            unsigned char mode1, unsigned char mode2, const unsigned char* block,
                                            unsigned char* data) VOMEK_NOTHROW;
/* Waits for one key (at most 60 s). key (one byte) receives its value.
 * Returns 0, or -2 when no key came (the wait is ended on the reader). When
 * the reader does not start waiting, 0 is returned with key untouched. */
VOMEK_API int VOMEK_CALL ICC_GetInputPass_UP(int handle, int unused, unsigned char* key) VOMEK_NOTHROW;
/* Sets the keypad's encryption mode. Returns the reader's status. */
VOMEK_API int VOMEK_CALL ICC_PassSetDES(int handle, unsigned char mode) VOMEK_NOTHROW;
/* Sets (id: one 32-bit value read) / reads (out: at most
 * VOMEK_DEVICE_ID_MAX bytes) the keypad's device identifier.
 * Return the reader's status (0 done), -14, or -100. */
VOMEK_API int VOMEK_CALL ICC_PassSetDevID(int handle, const unsigned int* id) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_PassGetDevID(int handle, unsigned char* out) VOMEK_NOTHROW;
/* Shows text (at most 23 bytes before its NUL) at a position. Returns the
 * reader's status, or -14 for a longer text (nothing sent). */
VOMEK_API int VOMEK_CALL ICC_DispInfo(int handle, unsigned char row, unsigned char column,
                                      const char* text) VOMEK_NOTHROW;
/* Plays a sound. Returns 0, or -20. */
VOMEK_API int VOMEK_CALL ICC_DispSound(int handle, unsigned char sound, unsigned char parameter) VOMEK_NOTHROW;
/* Returns the lights' status byte. */
VOMEK_API int VOMEK_CALL ICC_CtlLight(int handle) VOMEK_NOTHROW;
/* Lights on (low byte non-zero) or off. Returns 0. */
VOMEK_API int VOMEK_CALL ICC_ChangeLight(int handle, int on) VOMEK_NOTHROW;

/* ---- Device management ----------------------------------------------
 * Every function below that takes a handle also returns -12 for a rejected
 * one (Rcard: -5). */

/* The library's name and version (at most VOMEK_LIBINFO_SIZE bytes with
 * the NUL). Returns 0. */
VOMEK_API int VOMEK_CALL ICC_Reader_Libinfo(char* out) VOMEK_NOTHROW;
/* Firmware / keypad version text (at most VOMEK_VERSION_TEXT_SIZE bytes
 * with the NUL). Returns its length, or -100. */
VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceVersion(int handle, char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_GetKeybordVersion(int handle, char* out) VOMEK_NOTHROW;
/* Chip serial number (at most VOMEK_CSN_MAX bytes) / serial number text (at
 * most VOMEK_SN_TEXT_SIZE bytes with the NUL). Returns the length, the
 * reader's status (> 0), or -100. */
VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceCSN(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_GetDeviceSN(int handle, char* out) VOMEK_NOTHROW;
/* Reads length bytes at offset (offset 0..1024, length 0..1025) into out
 * (at most length bytes).
 * ReadEEPROM returns the data length, ReadFlash 0; or -14, -15, -20,
 * -100 (the reader sent more than asked for; nothing copied). */
VOMEK_API int VOMEK_CALL ICC_Reader_ReadEEPROM(int handle, int offset, int length, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_ReadFlash(int handle, int offset, int length, unsigned char* out) VOMEK_NOTHROW;
/* Writes length bytes of data at offset. Returns 0, or -14 (offset or
 * length do not fit 16 bits), -15, -20, -100. */
VOMEK_API int VOMEK_CALL ICC_Reader_WriteEEPROM(int handle, int offset, int length,
                                                const unsigned char* data) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_WriteFlash(int handle, int offset, int length,
                                               const unsigned char* data) VOMEK_NOTHROW;
/* Firmware-update mode on / off, reset. Return the reader's status (0 done). */
VOMEK_API int VOMEK_CALL ICC_Reader_EnterDFU(int handle) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_LeaveDFU(int handle) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Machine_Reset(int handle) VOMEK_NOTHROW;
/* Sets the reader's read mode. Returns the reader's status. */
VOMEK_API int VOMEK_CALL ICC_Reader_SetDeviceReadMode(int handle, unsigned char mode) VOMEK_NOTHROW;
/* Magnetic-card mode 1 or 2 with three parameters. Returns 0, or
 * -14 (another mode; nothing sent), -100, -200. */
VOMEK_API int VOMEK_CALL ICC_Reader_SetMagCardMode(int handle, int mode, unsigned char p1, unsigned char p2,
                                                   unsigned char p3) VOMEK_NOTHROW;
/* mode (an int) receives 1, 2, or 0 (unknown; the parameters untouched);
 * p1..p3 (16 bits each) receive the three parameter bytes. A null output is
 * skipped. Returns 0, -100, -200. */
VOMEK_API int VOMEK_CALL ICC_Reader_GetMagCardMode(int handle, int* mode, unsigned short* p1, unsigned short* p2,
                                                   unsigned short* p3) VOMEK_NOTHROW;
/* Waits up to seconds for a card of kind 1..4 and reads it: length (one
 * byte) receives the data length, data the data (at most
 * VOMEK_CARD_READ_MAX bytes). Returns 0, or -5 (handle or kind), -14, -15,
 * -20 (time-out: the wait is cancelled on the reader; or a failure status), -100. */
VOMEK_API int VOMEK_CALL Rcard(int handle, int seconds, int kind, unsigned char* length,
                               unsigned char* data) VOMEK_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
