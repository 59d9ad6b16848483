// A tiny line vocabulary to script and observe a simulated reader, for tests
// and for the daemon's control op. One line in, one reply text out; `ok` is
// false when the line was not understood (the reply then says why).
//
// Numbers are decimal unless said otherwise; hex is two digits per byte,
// upper or lower case, and may be split over several words.
//
//   busy N                  the next N fetches of the next reply answer busy (0x16)
//   reply long SS HEX...    the next command is answered with status SS (hex)
//   reply short SS HEX...     and these data bytes, in the long, short or
//   reply apdu SS HEX...      APDU form (apdu: the first two bytes are the
//                             protocol bytes); no data is allowed
//   raw R [R...]            the next command is answered with exactly these
//                           reports, 66 hex digits (33 bytes) each
//   fail-set N              the next N set-report calls fail
//   fail-get N              the next N get-report calls fail
//   clear                   forgets frames, report, cancel and APDU counts,
//                           the last APDU and the device time
//
// Cards ("card" is the user slot, "psam" SAM slot 1):
//   load-card PATH          puts the card and/or PSAM of an image file into
//                           their slots (sim/card_image.h); the reply names
//                           the line and the reason when the image is bad.
//                           Only files in the card directory (PATH relative
//                           to it, or absolute inside it; see sim/card_dir.h)
//                           are read; without a card directory the line is
//                           refused
//   load-sample             the built-in sample card and PSAM, fresh
//   remove-card / insert-card   takes the card out / puts it back (it keeps
//   remove-psam / insert-psam     its state meanwhile)
//   atr card|psam HEX       the answer to reset the card gives from now on
//   pps card|psam echo|refuse|mute
//   pps card|psam answer HEX    how the card answers a PPS request
//
// Memory cards and the contactless field (sim/memory_cards.h,
// sim/picc_cards.h), fresh cards as those headers describe them:
//   memory-card 4442|4428|24c|102|1604   a memory card in the contact slot,
//                           unpowered; the holder's card goes aside until
//                           insert-card puts it back
//   memory-card none        takes the memory card out
//   picc mifare|ultralight|15693|cpu-a|cpu-b|none   the card in the field
//   picc-wtx N [HEX]        the CPU card in the field asks N times for more
//                           time before each answer (parameter HEX, default 01)
//   emulation-write HEX     what an outside reader leaves with the card the
//                           reader emulates (at most 27 bytes)
//
// The reader's own data:
//   firmware TEXT           version texts and serial number (the rest of
//   keypad TEXT               the line, at most 200 characters)
//   serial TEXT
//   csn HEX                 the chip serial number
//   swipe MS HEX...         the next timed card read (Rcard) sees a card MS
//                           milliseconds after it starts, with these bytes
//   timing REPORT_US CHAR_US    time of one report and one card character
//
// The PIN pad: what the holder does at the next entries (it stays until
// scripted again; a new reader types 1 2 3 4 5 6 as key values):
//   pinpad digits DIGITS    types these keys, delivered as key values 0..9
//   pinpad ascii TEXT       types these keys, delivered as ASCII
//   pinpad raw [HEX]        delivers exactly these bytes (none: an empty entry)
//   pinpad cancel [01|03|22]    presses cancel: the entry ends with this
//                           abort status (default 01)
//   pinpad none             types nothing until the host cancels
//   pinpad key-ms N         time per key on the reader's clock (default 250);
//                           without a clock each poll finds one key typed
//
// The resident ID card on the ID card module's antenna (a new reader has
// the sample card there, sim/idcard.h):
//   idcard remove / idcard insert   takes it off the antenna / puts it back
//   idcard sample           the sample card, selectable, the module ready
//   idcard select fail|ok   the module cannot / can select the card
//   idcard module fault|ready   the module reports a fault / works
//   idcard photo N          the sample portrait in colour variant N
//   idcard widest           every field but sex and nation full to its width
//                           with 一, which takes two bytes in GBK
//   idcard set FIELD TEXT   one field as the card holds it (UTF-8, at most the
//                           field's width; blanks kept): name sex nation birth
//                           address number authority from to; sex and nation
//                           as codes ("1", "01")
//
// Questions (no change to the reader):
//   rf?           last RF control mode, decimal: "0", "1", "255" before any
//   cancels?      "COUNT REASON": cancel requests seen and the last reason
//   frames?       number of frames received (good and bad)
//   last-frame?   hex of the last frame from the request marker on, "" if none
//   last-command? export name(s) of the last frame, "-" if no row took it
//   reports?      "SET FETCHED": reports received and handed out
//   dfu?          "1" in firmware-update mode, else "0"
//   idcard?       "selected" while an ID card is selected, else "not selected"
//   resets?       machine resets seen
//   slot? card|psam|XX   "empty", "present" or "powered", then TA1 in use
//                        (hex): "powered 11"; XX is a reader slot code in hex
//   selected?     current DF and EF of the card, "DDF1 EF05" ("-" for no EF)
//   pin?          "TRIES VERIFIED" of the card's PIN: "3 0"
//   apdus?        APDUs that reached a card
//   last-apdu?    "SLOT HEX" of the last of them: "0C 00A4040000", "" if none
//   last-response?  hex of the card's answer to it, status words included
//   eeprom? OFFSET LENGTH   hex of the EEPROM bytes there
//   mag?          magnetic card mode and parameters: "A4 000000"
//   read-mode?    the last read mode byte, hex
//   device-time?  device time spent, microseconds
//   pinpad?       "PHASE TIMEOUT MODE1 MODE2" of the last entry: PHASE is idle,
//                 active, delivered, aborted, cancelled (CancelInput) or
//                 abandoned (another command came); the rest hex: "delivered 3C 01 00"
//   display?      "P1 P2 TEXT" of the last text shown (positions hex, text as sent)
//   sound?        "NUMBER PARAM COUNT" of the last sound (hex, hex, decimal); "- - 0"
//   lights?       "on" or "off"
//   keypad-mode?  the keypad mode byte (ICC_PassSetDES), hex
//   device-id?    the keypad's device identifier, hex in memory order
//   pin-code?     the card's PIN digits now (after CHANGE, RESET, RELOAD)
//   rights?       key ids (hex) whose rights the card grants now: "06", "" for none
//   challenge?    hex of the card's last challenge
//   record? DF EF XX    hex of a record of the card: the tag XX of a tlv file,
//                 row XX (hex) of a row file: "record? DF01 EF07 29" -> "290131"
//   memory?       the memory card: "4442 on 3" (name, on or off, attempts left
//                 at its security code, "-" where it has none); "none"
//   memory-bytes? OFFSET LENGTH   hex of the memory card's bytes as stored
//   picc?         the card in the field: "mifare selected 3" (kind, phase
//                 idle/ready/identified/selected, the MIFARE sector open or
//                 "-"); "none"
//   picc-block? N hex of MIFARE block N, Ultralight pages N..N+3 or ISO 15693
//                 block N, as stored
//   emulation?    "MODE PARAM" (hex) of card emulation
//   pin-reload? DIGITS  hex of a PIN RELOAD command the card takes as its next
//                 command (its last challenge, its PIN MAC key); fails when
//                 the card has not just handed out a challenge
//   purse?        "BALANCE COUNTER" of the card's purse, decimal (balance in fen)
//   debit-mac? TXN DATETIME  hex of MAC1 for the card's pending debit
//                 initialisation with this transaction number (8 hex digits)
//                 and date and time (14 digits), from the card's own purse
//                 key (what an issuer's host computes); fails without one
//
// Commands answer "ok".
#pragma once

#include <string>

#include "sim/reader_sim.h"

namespace sim {

struct ControlOptions {
    // Where load-card may read images from; empty: nowhere.
    std::string cardDir;
};

std::string control(ReaderSim& reader, const std::string& line, bool& ok, const ControlOptions& options = {});

}  // namespace sim
