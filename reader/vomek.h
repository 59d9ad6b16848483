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
 * ICC_Reader_Libinfo, ICC_Reader_PPS, ICC_Reader_SetPolling,
 * ICC_Reader_ChangeSlot, ICC_PassSetKeyLen and base64_encode do not talk to
 * the reader and take no lock.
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

/* Resident ID card. Text sizes include the NUL; a card's field of n UCS-2
 * characters gives at most 2n GBK bytes. */
#define VOMEK_ID_REPLY_MAX 2500         /* a read's reply: message and photo 1280, with fingerprint 2304 */
#define VOMEK_ID_UID_MAX 32             /* the card's UID (the module sends 8 bytes) */
#define VOMEK_ID_INFO_MAX 27            /* one report's data: PICC_Reader_IdCard, _ID_N, _SetMsg */
#define VOMEK_SETMSG_BODY_MAX 25        /* PICC_Reader_SetMsg: bytes after the code, so the frame fits one report */
#define VOMEK_ID_NAME_SIZE 31
#define VOMEK_ID_SEX_SIZE 9
#define VOMEK_ID_NATION_SIZE 9
#define VOMEK_ID_DATE_SIZE 17           /* birth, valid from, valid to: 9 for the card's 8 digits */
#define VOMEK_ID_ADDRESS_SIZE 71
#define VOMEK_ID_NUMBER_SIZE 37         /* 19 for the card's 18 digits and letter X */
#define VOMEK_ID_AUTHORITY_SIZE 31
#define VOMEK_ID_MESSAGE_SIZE 40
/* The nine fields as "name|sex|nation|birth|address|number|authority|from|to". */
#define VOMEK_ID_RECORD_SIZE 239
#define VOMEK_ID_PHOTO_SIZE 1024        /* the card's compressed photo */
#define VOMEK_ID_FINGERPRINT_SIZE 1024  /* the card's fingerprint block */
#define VOMEK_ID_BMP_SIZE 38862         /* the photo as a 102 x 126 24-bit BMP file */
#define VOMEK_ID_PHOTO_HEX_SIZE 77725   /* that file as 77724 hex digits and a NUL */
#define VOMEK_ID_JPEG_MAX 4515          /* the JPEG the converter makes of it */
#define VOMEK_ID_PHOTO_BASE64_SIZE 6024 /* that JPEG in base64 (at most 6020 characters) and a NUL */

/* Contactless cards */
#define VOMEK_PICC_UID_MAX 10           /* a card's identifier from anticollision (4, 7 or 10 bytes) */
#define VOMEK_PICC_ATS_MAX 28           /* a type A or B card's answer to its power-on */
#define VOMEK_PICC_APDU_REPLY_MAX 258   /* a contactless card's answer: 256 data bytes and SW1 SW2 */
#define VOMEK_PICC_BLOCK_SIZE 16        /* a MIFARE block, read and written whole */
#define VOMEK_PICC_KEY_SIZE 6           /* a MIFARE key */
#define VOMEK_PICC_REPLY_MAX 28         /* PICC_Reader_M1Rest and the ISO 15693 commands' data */
#define VOMEK_ULTRALIGHT_READ_MAX 27    /* an Ultralight read (the reader sends 16 bytes: four pages) */
#define VOMEK_EMULATION_DATA_MAX 27     /* PICC_CardEmulation_Read's data */
#define VOMEK_USBKEY_COUNT_MAX 16       /* bytes of one block QX_USBkey types */

/* Memory cards */
#define VOMEK_MEMORY_ATR_MAX 28         /* a memory card's power-on data */
#define VOMEK_4442_WRITE_MAX 289        /* data bytes of one ICC_Reader_4442_Write */
#define VOMEK_4442_PROTECT_WRITE_MAX 246 /* data bytes of one ICC_Reader_4442_WriteProtect */
#define VOMEK_MEMORY_WRITE_MAX 1036     /* data bytes of one 4428, 102 or 1604 write or erase, or
                                           4428 protection write */
#define VOMEK_24C_WRITE_MAX 1035        /* data bytes of one ICC_Reader_24c_Write */
#define VOMEK_24C_READ_MAX 1024         /* bytes of one ICC_Reader_24c_Read */
#define VOMEK_1604_SIZE 2048            /* the 1604's memory, zones 1 to 4 included */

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

/* Why the last ICC_Reader_Open of this process failed, in words, for a
 * diagnostic (an addition to the reader's command set): the device path and
 * the system's reason ("/dev/hidraw3 (072F:90D5): Permission denied"), or
 * that no device reports the identity and which could not be asked. Text in
 * the system's code page. reason: size bytes (VOMEK_OPEN_ERROR_SIZE has
 * room for the usual reasons), NUL-terminated, cut to fit; untouched when
 * size < 1.
 * Returns the whole reason's length; 0 when the last open succeeded or
 * none was tried. */
#define VOMEK_OPEN_ERROR_SIZE 512
VOMEK_API int VOMEK_CALL ICC_Reader_GetOpenError(char* reason, int size) VOMEK_NOTHROW;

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

/* Sets how long every reply wait pauses: firstWaitMs before the first fetch
 * of a reply (1..100), busyPollMs between fetches while the reader answers
 * busy (1..200). 100 and 200 are the reader protocol's own pace and the
 * default; shorter pauses take each reply sooner after the reader has it,
 * at the cost of more fetches. Nothing sent to the reader changes, and no
 * wait limit gets shorter: a limit is time on the clock, not a number of
 * polls (Rcard's seconds, the minute a busy reader is given). The PIN
 * pad's waits for the holder and the pauses after switching the field off
 * keep their pace. The setting is process-wide; at load the library takes
 * it from the environment variable VOMEK_POLLING ("FIRST,POLL", e.g.
 * "5,2"), ignoring a value that does not parse or is out of range.
 * Returns 0, or
 *   -14 a value out of its range (the setting stays as it was) */
VOMEK_API int VOMEK_CALL ICC_Reader_SetPolling(int firstWaitMs, int busyPollMs) VOMEK_NOTHROW;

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

/* ---- Resident ID card -------------------------------------------------
 * The module reads the card over the contactless field. The four reading
 * functions below do the whole read; the others are its steps and the
 * module's own commands. The photo is decoded by the outside libraries
 * UnPack (entry Unpack) and BmpToJpg (entry BToJ), loaded for each photo
 * from this library's own directory; the pictures pass through files of
 * their own in the user's temporary directory, removed before the call
 * returns. Texts are GBK; a null output is skipped.
 *
 * The steps return -12 for a rejected handle (after a 70 ms pause for a
 * handle below 1: PICC_Reader_ID_Request, _ID_Select, _ID_Read,
 * PICC_GetMoudleStatus). */

/* Finds a card. Returns 0, or -2 (none answered; the field is switched off). */
VOMEK_API int VOMEK_CALL PICC_Reader_ID_Request(int handle) VOMEK_NOTHROW;
/* Selects the card found. Returns 0, or -2 (the module reported status 1,
 * not selected; the field is switched off). Any other status counts as
 * selected. */
VOMEK_API int VOMEK_CALL PICC_Reader_ID_Select(int handle) VOMEK_NOTHROW;
/* Reads the identity message (256 bytes) and the photo (1024) into out (at
 * most VOMEK_ID_REPLY_MAX bytes), then switches the field off.
 * Returns the data length, or -15, -20, -100 (a longer reply; nothing copied). */
VOMEK_API int VOMEK_CALL PICC_Reader_ID_Read(int handle, unsigned char* out) VOMEK_NOTHROW;
/* The card's UID as the module reports it (at most VOMEK_ID_UID_MAX bytes).
 * Returns its length, or -15, -20, -100. */
VOMEK_API int VOMEK_CALL PICC_Reader_ID_ReadUID(int handle, unsigned char* out) VOMEK_NOTHROW;
/* Returns 0 when the ID card module is ready, else -2. */
VOMEK_API int VOMEK_CALL PICC_GetMoudleStatus(int handle) VOMEK_NOTHROW;
/* The module's answers to its commands 0x18 and 0xE0, passed through (at
 * most VOMEK_ID_INFO_MAX bytes).
 * PICC_Reader_IdCard returns 0, the module's status (> 0), or -100 (reply
 * header wrong, or longer than a report).
 * PICC_Reader_ID_N returns the data length, -100, or -200 (failure status). */
VOMEK_API int VOMEK_CALL PICC_Reader_IdCard(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_ID_N(int handle, unsigned char* out) VOMEK_NOTHROW;
/* Sends a single-report command: the code and length bytes of body (at most
 * VOMEK_SETMSG_BODY_MAX), and puts the reply's data into out (at most
 * VOMEK_ID_INFO_MAX bytes). Returns the data length, -14 (body too long or
 * missing; nothing sent), -100, -200. */
VOMEK_API int VOMEK_CALL PICC_Reader_SetMsg(int handle, unsigned char code, const unsigned char* body, int length,
                                            unsigned char* out) VOMEK_NOTHROW;

/* The whole read: request, select, read, then the identity message decoded
 * into the text outputs (sizes VOMEK_ID_*_SIZE): name, address and
 * authority cut at their first blank; sex "male", "female" or "unknown" for
 * the codes 1, 2 and anything else; the nation's name for its code (01 to
 * 57, the last being "other"; any other code gives an empty text); dates and
 * number as the card holds them. The texts, and the messages below, are
 * the system's fixed Chinese texts in GBK. Each returns
 *   0   read; the text outputs are written. A photo that could not be
 *       decoded says so in message (below); the result stays 0.
 *   -2  no card answered (message "no card")
 *   -4  the card could not be selected ("card selection failed") or read
 *       ("reading the ID card failed": also a reply too short to hold the
 *       message and the photo, or a call that could not be carried out)
 * message (VOMEK_ID_MESSAGE_SIZE) is written only when something failed.
 * Photo messages: "photo data decoding failed, UnPack.dll missing" or
 * "..., BmpToJpg.dll missing" (the library, or its entry, is missing);
 * "photo data decoding did not succeed" (no JPEG of at most
 * VOMEK_ID_JPEG_MAX bytes came, or the BMP file could not be written). */

/* bmpPath (or null): the photo is written there as a BMP file of
 * VOMEK_ID_BMP_SIZE bytes. A photo that cannot be decoded or written is
 * passed over silently. */
VOMEK_API int VOMEK_CALL PICC_Reader_ReadIDMsg(int handle, const char* bmpPath, char* name, char* sex, char* nation,
                                               char* birth, char* address, char* number, char* authority,
                                               char* validFrom, char* validTo, char* message) VOMEK_NOTHROW;
/* Reads with the module's fingerprint command. photoHex (or null): the BMP
 * file image as hex text (VOMEK_ID_PHOTO_HEX_SIZE); a photo that cannot be
 * decoded is passed over silently. Only "no card" is written to message; a
 * failed selection or read returns -4 without a message. */
VOMEK_API int VOMEK_CALL PICC_Reader_ReadIDInfo(int handle, char* photoHex, char* name, char* sex, char* nation,
                                                char* birth, char* address, char* number, char* authority,
                                                char* validFrom, char* validTo, char* message) VOMEK_NOTHROW;
/* photoBase64 (or null): the photo as a base64 JPEG
 * (VOMEK_ID_PHOTO_BASE64_SIZE); with null the photo is not decoded. */
VOMEK_API int VOMEK_CALL PICC_Reader_ReadIDPhotoInfo(int handle, char* photoBase64, char* name, char* sex,
                                                     char* nation, char* birth, char* address, char* number,
                                                     char* authority, char* validFrom, char* validTo,
                                                     char* message) VOMEK_NOTHROW;
/* The fields as one record (VOMEK_ID_RECORD_SIZE). mode 1 reads with the
 * fingerprint command and copies the fingerprint block to fingerprint
 * (VOMEK_ID_FINGERPRINT_SIZE); the photo is then not decoded. Any other
 * mode decodes the photo into bmpPath, photoHex and photoBase64, each as
 * above and each only when not null. rawPhoto (or null) receives the
 * card's VOMEK_ID_PHOTO_SIZE photo bytes in both modes. */
VOMEK_API int VOMEK_CALL PICC_Reader_ID_ReadMsgEx(int handle, int mode, const char* bmpPath, char* record,
                                                  char* photoHex, char* photoBase64, unsigned char* fingerprint,
                                                  unsigned char* rawPhoto, char* message) VOMEK_NOTHROW;

/* Standard base64 (RFC 4648, "=" padding, no line breaks) of length bytes,
 * with its NUL: out takes 4 * ceil(length / 3) + 1 bytes. Returns the text
 * length; 0 for a length below 1 (out receives an empty text). */
VOMEK_API int VOMEK_CALL base64_encode(const unsigned char* in, int length, char* out) VOMEK_NOTHROW;

/* ---- Contactless cards ----------------------------------------------
 * Type A and B cards (ISO 14443, APDUs over ISO 14443-4), MIFARE Classic
 * sectors and value blocks, MIFARE Ultralight pages, ISO 15693 vicinity
 * cards, card emulation. The reader runs the card protocols; key modes and
 * the parameters of the ISO 15693 and emulation commands are the reader's.
 * Every function below also returns -12 for a rejected handle, and -14
 * for a missing buffer (nothing sent). "status" is the reader's status
 * byte: 0 done, positive the reader's failure. */

/* Reader mode for type A / type B cards. Returns the status, or -1 (reply
 * header wrong). */
VOMEK_API int VOMEK_CALL PICC_Reader_SetTypeA(int handle) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_SetTypeB(int handle) VOMEK_NOTHROW;
/* Wakes a type A card in the field. Returns the status, or -100. */
VOMEK_API int VOMEK_CALL PICC_Reader_Request(int handle) VOMEK_NOTHROW;
/* The card's identifier (at most VOMEK_PICC_UID_MAX bytes) to uid.
 * Returns 0, the status, or -100 (also for a longer identifier). */
VOMEK_API int VOMEK_CALL PICC_Reader_anticoll(int handle, unsigned char* uid) VOMEK_NOTHROW;
/* Selects the card: type 'A' (0x41), or any other value for other types.
 * Returns the status, or -100. */
VOMEK_API int VOMEK_CALL PICC_Reader_Select(int handle, unsigned char cardType) VOMEK_NOTHROW;
/* Powers a type A / type B CPU card; its answer (at most VOMEK_PICC_ATS_MAX
 * bytes) goes to out. Returns the answer's length, or -1 (reply header
 * wrong), -20 (no card, or it refused), -100 (longer answer). */
VOMEK_API int VOMEK_CALL PICC_Reader_PowerOnTypeA(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_PowerOnTypeB(int handle, unsigned char* out) VOMEK_NOTHROW;
/* Sends one command APDU of length bytes (1..65532) to the powered card;
 * response receives the answer with SW1 SW2 (at most
 * VOMEK_PICC_APDU_REPLY_MAX bytes). A card that asks for more time
 * (waiting-time extension) is granted it, up to 64 times per command.
 * Returns the answer's length without SW1 SW2 (the status words stand at
 * response[result] and response[result + 1]), or -14 (length), -15, -20
 * (reader failure, reader busy for over a minute, or a card still asking
 * for time after 64 extensions), -100 (malformed or over-long answer, or one
 * without status words; nothing copied). */
VOMEK_API int VOMEK_CALL PICC_Reader_Application(int handle, int length, const unsigned char* apdu,
                                                 unsigned char* response) VOMEK_NOTHROW;
/* Authenticates a MIFARE sector (0..39) with the key the reader holds for
 * it / with key (VOMEK_PICC_KEY_SIZE bytes). LoadKey stores a key in the
 * reader. Return the status, or -1 (reply header wrong), -14 (sector 40
 * or more: nothing sent). */
VOMEK_API int VOMEK_CALL PICC_Reader_Authentication(int handle, unsigned char keyMode,
                                                    unsigned char sector) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_Authentication_Pass(int handle, unsigned char keyMode, unsigned char sector,
                                                         const unsigned char* key) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_LoadKey(int handle, unsigned char keyMode, unsigned char sector,
                                             const unsigned char* key) VOMEK_NOTHROW;
/* Reads / writes one block (VOMEK_PICC_BLOCK_SIZE bytes). Return 0, the
 * status, or -100 (also for a read that is not one block). */
VOMEK_API int VOMEK_CALL PICC_Reader_Read(int handle, unsigned char block, unsigned char* data) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_Write(int handle, unsigned char block, const unsigned char* data) VOMEK_NOTHROW;
/* Value blocks: value, its inverse, value, address, its inverse, address,
 * its inverse. Readval checks that form and writes the value (a 32-bit
 * int) to value; Initval writes the block for value; Increment and
 * Decrement change it by amount on the card. Return 0, or -1 (reply header
 * wrong), -14 (refused by the reader or the card, or a damaged value
 * block), -100 (Readval: not one block). */
VOMEK_API int VOMEK_CALL PICC_Reader_Readval(int handle, unsigned char block, int* value) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_Initval(int handle, unsigned char block, int value) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_Increment(int handle, unsigned char block, int amount) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_Decrement(int handle, unsigned char block, int amount) VOMEK_NOTHROW;
/* Resets the card in the field; what the reader answers (at most
 * VOMEK_PICC_REPLY_MAX bytes) goes to out. Returns its length, the status,
 * or -100. */
VOMEK_API int VOMEK_CALL PICC_Reader_M1Rest(int handle, unsigned char* out) VOMEK_NOTHROW;
/* ISO 15693 vicinity cards. What the reader answers (at most
 * VOMEK_PICC_REPLY_MAX bytes) goes to out; its length is the reader's.
 * The write sends four data bytes; API and DSFID take two parameter bytes
 * and send the second only when the first is 0. Return 0, the status, or
 * -100 (a longer answer). */
VOMEK_API int VOMEK_CALL PICC_Reader_Inventory(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_15693_Read(int handle, unsigned char block, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_15693_Write(int handle, unsigned char block, const unsigned char* data,
                                                 unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_API(int handle, const unsigned char* parameter, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_DSFID(int handle, const unsigned char* parameter,
                                           unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_LockDataBlock(int handle, unsigned char block, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Reader_SystemInfor(int handle, unsigned char* out) VOMEK_NOTHROW;
/* MIFARE Ultralight: reads from page (at most VOMEK_ULTRALIGHT_READ_MAX
 * bytes; the reader sends four pages) / writes four bytes to page. Read
 * returns the data length; both return 0, -100, -200 (status non-zero). */
VOMEK_API int VOMEK_CALL PICC_Ultralight_Read(int handle, unsigned char page, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_Ultralight_Write(int handle, unsigned char page,
                                               const unsigned char* data) VOMEK_NOTHROW;
/* The reader acting as a card: mode as the reader defines it; Read fetches
 * what the outside reader left (length: an int; data: at most
 * VOMEK_EMULATION_DATA_MAX bytes). Return 0, -100, -200. */
VOMEK_API int VOMEK_CALL PICC_CardEmulation(int handle, unsigned char mode) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL PICC_CardEmulation_Read(int handle, unsigned char parameter, int* length,
                                                 unsigned char* data) VOMEK_NOTHROW;
/* Keyboard wedge: reads block of a MIFARE card (key mode 0, the key the
 * reader holds for its sector) and types its first count bytes (0..16) as
 * upper-case hex digits into the window that has the focus, then beeps.
 * A card is typed once while it stays on the reader. Returns 0, or
 *   -1  no card, selection, authentication (three beeps) or read failed,
 *       or the same card as last time
 *   -2  the keystrokes cannot be typed (Linux: /dev/uinput cannot be
 *       opened); checked before the card is touched
 *   -14 count outside 0..16 (nothing sent) */
VOMEK_API int VOMEK_CALL QX_USBkey(int handle, int block, int count) VOMEK_NOTHROW;

/* ---- Memory cards -----------------------------------------------------
 * 4442 (256 bytes, 3-byte code, protection bits for bytes 0..31), 4428
 * (1024 bytes, 2-byte code, a protection bit per byte), 24C serial
 * memories (type byte passed to the reader), 102 and 1604 (codes, erase
 * keys, zones). The reader runs the card protocol; which code was
 * presented and how many attempts remain live in the card.
 * Every function below also returns -12 for a rejected handle, and -14
 * for a missing buffer or an address or count that does not fit its
 * field or the family's bounds below (nothing sent). "status" is the
 * reader's status byte: 0 done, positive the reader's or card's refusal.
 * Results of the long commands (reads, writes, erases): -15 a report
 * could not be moved, -20 the reader reported a failure (wrong code
 * state, protected byte, outside the card), -100 a malformed reply or one
 * longer than asked for (nothing copied). Single-report commands: -100
 * when the reply's markers are wrong. */

/* Power on: the card's power-on data (at most VOMEK_MEMORY_ATR_MAX bytes)
 * to out. The 4442 returns its length, the others 0; or the status.
 * Power off returns the status. */
VOMEK_API int VOMEK_CALL ICC_Reader_4442_PowerOn(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4442_PowerOff(int handle) VOMEK_NOTHROW;
/* Reads count (0..256) bytes at address (0..255) into out (count bytes).
 * Returns 0. */
VOMEK_API int VOMEK_CALL ICC_Reader_4442_Read(int handle, int address, int count, unsigned char* out) VOMEK_NOTHROW;
/* Writes count (0..VOMEK_4442_WRITE_MAX) bytes at address (0..255).
 * Returns 0. */
VOMEK_API int VOMEK_CALL ICC_Reader_4442_Write(int handle, int address, int count,
                                               const unsigned char* data) VOMEK_NOTHROW;
/* Presents / changes the 3-byte security code. Return the status. */
VOMEK_API int VOMEK_CALL ICC_Reader_4442_Verify(int handle, const unsigned char* code) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4442_Change(int handle, const unsigned char* code) VOMEK_NOTHROW;
/* Protection bits of addresses start .. start+count-1, one byte each (0 or
 * 1; 0 = protected), to out (count bytes). start + count at most 32 (the
 * map) when count > 0. Returns 0, -1 (status non-zero), -100 (also for a
 * map too short for the range). */
VOMEK_API int VOMEK_CALL ICC_Reader_4442_ReadProtect(int handle, int start, int count,
                                                     unsigned char* out) VOMEK_NOTHROW;
/* Protects count (0..VOMEK_4442_PROTECT_WRITE_MAX) bytes at address
 * (0..255); data must equal what they hold. Returns the reply's data
 * length (0 for an empty reply). */
VOMEK_API int VOMEK_CALL ICC_Reader_4442_WriteProtect(int handle, int address, int count,
                                                      const unsigned char* data) VOMEK_NOTHROW;
/* The error counter as the card keeps it (0x07: three attempts left), or
 * -1 (status non-zero), -100. */
VOMEK_API int VOMEK_CALL ICC_Reader_4442_ReadCount(int handle) VOMEK_NOTHROW;

/* The 4428: as the 4442, with 2-byte codes, addresses (0..1024; reads:
 * count 0..1025; protection reads: start 0..1023, count 0..1024, start +
 * count at most 1024 when count > 0) and write bounds of
 * VOMEK_MEMORY_WRITE_MAX. Power on returns 0; ReadProtect returns 0, or
 * -15, -20, -100 (a map too short for the range); WriteProtect returns 0,
 * -100, or -20 (status non-zero). */
VOMEK_API int VOMEK_CALL ICC_Reader_4428_PowerOn(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_PowerOff(int handle) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_Read(int handle, int address, int count, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_Write(int handle, int address, int count,
                                               const unsigned char* data) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_Verify(int handle, const unsigned char* code) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_Change(int handle, const unsigned char* code) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_ReadProtect(int handle, int start, int count,
                                                     unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_WriteProtect(int handle, int address, int count,
                                                      const unsigned char* data) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_4428_ReadCount(int handle) VOMEK_NOTHROW;

/* 24C serial memories; type is passed to the reader unchanged. Power on
 * returns 0 or the status; power off the status. Read: count (0..
 * VOMEK_24C_READ_MAX) bytes at address (0..65535) into out (count bytes),
 * returns the number copied. Write: count (0..VOMEK_24C_WRITE_MAX) bytes,
 * returns the reply's data length. */
VOMEK_API int VOMEK_CALL ICC_Reader_24c_PowerOn(int handle, unsigned char* out, unsigned char type) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_24c_PowerOff(int handle, unsigned char type) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_24c_Read(int handle, int address, int count, unsigned char* out,
                                             unsigned char type) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_24c_Write(int handle, int address, int count, const unsigned char* data,
                                              unsigned char type) VOMEK_NOTHROW;

/* The 102: power on (returns 0 or the status) and off; read count
 * (0..1025) bytes at address (0..1024) into out (count bytes); write and
 * erase (to FF) count (0..VOMEK_MEMORY_WRITE_MAX) bytes at address
 * (0..65535); these return 0. Verify presents the 2-byte security code,
 * VerifyBrush a zone's 2-byte erase key; Imitate passes a mode; Personal
 * ends the issuer's personalisation. These return the status. */
VOMEK_API int VOMEK_CALL ICC_Reader_102_PowerOn(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_PowerOff(int handle) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_Read(int handle, int address, int count, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_Write(int handle, int address, int count,
                                              const unsigned char* data) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_BrushCard(int handle, int address, int count) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_Verify(int handle, const unsigned char* code) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_VerifyBrush(int handle, unsigned char zone,
                                                    const unsigned char* key) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_Imitate(int handle, unsigned char mode) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_Personal(int handle) VOMEK_NOTHROW;
/* Operations on the 102's fixed bytes, made of reads and writes. Change
 * writes the 2-byte security code (at 10); ChangeBrushKey writes the
 * erase key of zone type 1 (6 bytes at 86) or 2 (4 bytes at 156), its
 * third argument unused; ClearRead / ClearWrite clear the low / high four
 * bits of zone type 1's or 2's flag byte (at 22 or 92). Another type
 * returns 0 and sends nothing. Return 0, or -15 (a read or write failed). */
VOMEK_API int VOMEK_CALL ICC_Reader_102_Change(int handle, const unsigned char* code) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_ChangeBrushKey(int handle, int type, int unused,
                                                       const unsigned char* key) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_ClearRead(int handle, int type) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_ClearWrite(int handle, int type) VOMEK_NOTHROW;
/* Attempts left at the security code (0..4; counter byte at 12), and the
 * sum of the 16 erase counter bytes at 160 (0..4080). Or -15. */
VOMEK_API int VOMEK_CALL ICC_Reader_102_PassCount(int handle) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_102_BrushPassCount(int handle) VOMEK_NOTHROW;

/* The 1604: power on (returns 0 or the status) and off. Read count bytes at
 * address into out (count bytes), address + count at most VOMEK_1604_SIZE,
 * in transfers of at most 1000 bytes; returns 0 or the failing transfer's
 * error. Write and erase as the 102's. Verify presents zone's 2-byte code
 * (zone 0: the security code), VerifyBrush zone's erase key; Imitate and
 * Personal as the 102's. These return the status. */
VOMEK_API int VOMEK_CALL ICC_Reader_1604_PowerOn(int handle, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_PowerOff(int handle) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_Read(int handle, int address, int count, unsigned char* out) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_Write(int handle, int address, int count,
                                               const unsigned char* data) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_BrushCard(int handle, int address, int count) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_Verify(int handle, unsigned char zone, const unsigned char* code) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_VerifyBrush(int handle, unsigned char zone,
                                                     const unsigned char* key) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_Imitate(int handle, unsigned char mode) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_Personal(int handle) VOMEK_NOTHROW;
/* Operations on the 1604's zone bytes, made of reads and writes; type n is
 * zone n. Change writes a 2-byte code: type 0 the security code (at 10),
 * 1..4 the zone's (21, 1222, 1483, 1744). ChangeBrushKey writes zone 1..4's
 * erase key (24, 1224, 1485, 1746). ClearRead / ClearWrite clear the low /
 * high four bits of zone 1..4's flag byte (27, 1227, 1488, 1749). Another
 * type returns 0 and sends nothing. Return 0, or -15. */
VOMEK_API int VOMEK_CALL ICC_Reader_1604_Change(int handle, int type, const unsigned char* code) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_ChangeBrushKey(int handle, int type, const unsigned char* key) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_ClearRead(int handle, int type) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_ClearWrite(int handle, int type) VOMEK_NOTHROW;
/* Attempts left (0..8): selector 0 at the security code (counter at 12), 1
 * at zone 1's code (at 23); BrushPassCount at zone 1..4's erase key
 * (counters at 26, 1226, 1487, 1748). Another selector or type returns 0
 * and reads nothing. Or -15. */
VOMEK_API int VOMEK_CALL ICC_Reader_1604_PassCount(int handle, int selector) VOMEK_NOTHROW;
VOMEK_API int VOMEK_CALL ICC_Reader_1604_BrushPassCount(int handle, int type) VOMEK_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif
