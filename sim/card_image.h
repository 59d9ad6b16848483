// Card images: what a card holds (answer to reset, files, records, PIN,
// keys), read from a text file. The card models (sim/cards.h) answer APDUs
// from an image.
//
// File format: UTF-8 text, one statement per line, '#' starts a comment
// (outside quotes). Words are separated by blanks; a quoted word ("...",
// with \" and \\) is text, stored in GBK. Numbers are decimal; HEX is hex
// digits, two per byte, and may be split over several words.
//
//   [card]                  the social security card (user slot) follows
//   [psam]                  the PSAM (SAM slot 1) follows
//
// In either section:
//   atr HEX                 answer to reset (checked against its T0/TDi)
//   pps echo|refuse|mute    how the card answers a PPS request (default echo;
//   pps answer HEX            refuse: FF 00 FF, keeping the default rate;
//                             mute: no answer; answer: exactly these bytes)
//   pin DIGITS [tries N]    the holder's PIN (2..12 digits) and its tries (1..15,
//                           default 3)
//   df LABEL [fid XXXX] [name VALUE] [in PARENT]
//                           a directory, under PARENT (a label; default MF,
//                           which always exists as 3F00). Without fid, a
//                           4-hex-digit LABEL without a name is its own fid
//                           ("df DF01 in DDF1"); with a name it is selected
//                           by name ("df DDF1 name "sx1.sh.社会保障"").
//   ef LABEL [fid XXXX] [sfi XX] KIND [write-key ID]
//                           an elementary file in the directory declared
//                           last. LABEL is the fid unless given. The short
//                           file identifier defaults to the fid's low byte
//                           when that is 01..1E. KIND is one of
//     tlv                   records addressed by tag (and by position)
//     rows [LEN...]         fixed-length rows; the field lengths, or the
//                           card's file map when omitted
//     binary [SIZE]         transparent data; SIZE pads with zeros
//   key ID HEX              a key of the directory declared last (ID one or
//                           two bytes hex): a PSAM's master key (ID = the P1 P2
//                           that names it), or a card's own key (K2 of the
//                           key scheme, sim/keys/scheme.h) used as it is
//   key ID from P1P2        [card] only: the card's key ID derived from the
//                           PSAM master key P1P2 (of this file's PSAM, else
//                           the built-in sample PSAM), the card's ATR tail and
//                           its identification code (DDF1 EF05 record 01), so
//                           that card and PSAM always agree. Key ids 06, 08
//                           and 09 have fixed roles (PUK, PIN cipher, PIN MAC)
//   ef ... write-key ID     UPDATE RECORD needs the rights of key ID of the
//                           file's directory; a file without one is not
//                           writable
//   ef ... read-pin         READ RECORD and READ BINARY need the PIN verified
//                           in the file's directory
//   purse BALANCE [counter N]
//                           [card] only, once: the purse of the directory
//                           declared last, its balance in fen (0 to
//                           4294967295) and its transaction counter (0 to
//                           65535, default 0); debits change both (see
//                           sim/cards.h)
//
// Contents of the file declared last:
//   rec TAG[/LEN] VALUE     tlv: record TAG (hex) with a value of LEN bytes
//                           (decimal; default: the card's file map, else the
//                           length of a hex value). Text is padded with
//                           zeros; hex alone must fill the record. A value
//                           has at most 254 bytes.
//   rec TAG[/LEN] composite tlv: a composite record; its sub-items follow,
//   sub CODE[/LEN] VALUE      each tag CODE, LEN as for rec; the record's
//                             length, if known, must come out right
//   row N FIELD...          rows: row N (1, 2, ... in order), one word per
//                           field: text padded, hex exact
//   data VALUE              binary: appended
// A VALUE is one or more words, text and hex mixed.
//
// Example:
//   [card]
//   atr 3B 69 00 00 80 56 4D 53 53 43 31 32 30
//   pin 123456
//   df DDF1 name "sx1.sh.社会保障"
//   ef EF05 tlv
//   rec 07 "K70315826"
//   rec 50/4 "ab"           # a tag the file map does not know
//   df DF04 in DDF1
//   ef EF15 rows
//   row 1 0101 "1"
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim::card {

using Bytes = std::vector<std::uint8_t>;

// How a card answers a PPS request.
enum class Pps : std::uint8_t { Echo, Refuse, Mute, Answer };

struct Record {
    std::uint8_t tag = 0;  // tlv files: the record's tag; rows: 0
    Bytes bytes;           // tlv: tag, length, value; rows: the row
};

struct Node {
    enum class Kind : std::uint8_t { Df, Tlv, Rows, Binary };
    Kind kind = Kind::Df;
    std::string label;
    bool hasFid = false;
    std::uint16_t fid = 0;
    std::uint8_t sfi = 0;      // 0: none
    Bytes dfName;              // DFs selected by name
    int parent = -1;           // index in Image::nodes; -1 for the MF
    std::vector<int> children;
    // Elementary files
    std::vector<Record> records;
    std::size_t rowLength = 0;
    Bytes data;
    int writeKey = -1;  // key guarding updates; -1 none
    bool readPin = false;  // reads need the PIN verified in the directory
    // Directories
    std::map<std::uint16_t, Bytes> keys;

    bool isDf() const { return kind == Kind::Df; }
};

// The card's purse: what its debits take money from.
struct Purse {
    int df = -1;  // node index of its directory; -1: the card has none
    std::uint32_t balance = 0;  // in fen
    std::uint16_t counter = 0;  // debits made
};

struct Image {
    Bytes atr;
    Pps pps = Pps::Echo;
    Bytes ppsAnswer;
    std::string pin;  // ASCII digits; empty: the card has no PIN
    int pinTries = 3;
    std::vector<Node> nodes;  // nodes[0] is the MF (3F00)
    Purse purse;
};

// What one file or text holds: a card, a PSAM, or both.
struct ImageSet {
    std::shared_ptr<const Image> card;
    std::shared_ptr<const Image> psam;
};

struct LoadError {
    int line = 0;  // 0: not about one line (e.g. the file cannot be read)
    std::string reason;
    // "line 12: ..." or the reason alone.
    std::string message() const;
};

// Parses image text; on failure `out` is left as it was.
bool parseImage(const std::string& text, ImageSet& out, LoadError& error);
// Reads and parses a file (at most 1 MiB).
bool loadImageFile(const std::string& path, ImageSet& out, LoadError& error);

// The image built into the simulator (sim/cards/sample.card), text and parsed.
const std::string& sampleImageText();
const ImageSet& sampleImages();

// TA1 of an answer to reset, when T0 announces it.
bool atrTa1(const Bytes& atr, std::uint8_t& ta1);

}  // namespace sim::card
