// Contact card models: each answers command APDUs from its card image with
// ISO 7816-4 status words, as a T=0 card behind the reader does. One class
// per card kind; the file commands they share live in Card.
//
// Shared commands (CLA 00):
//   SELECT       A4  P1 04: DF by name; P1 00: MF, DF or EF by file id in
//                    the current DF (its DFs' siblings too); P1 02: EF only.
//                    P2 00. A DF answers 61 xx (its FCI waits for GET
//                    RESPONSE), an EF 90 00 and keeps the current DF.
//   READ RECORD  B2  P2 = SFI << 3 | mode; mode 0: the record whose tag is
//                    P1, mode 4: record number P1. The answer is the record
//                    as stored (tlv: tag, length, value). Le must be its
//                    length exactly, else 6C xx with the right length.
//   READ BINARY  B0  P1 bit 8 set: SFI in P1's low five bits, offset P2;
//                    else offset P1 P2 in the current EF. Le up to what is
//                    left (Le 00 asks 256); more gives 6C xx.
//   GET RESPONSE C0  the FCI of the last SELECT, only right after it.
// Status words:
//   90 00 done; 61 xx xx bytes wait; 6C xx wrong Le, xx is right;
//   67 00 APDU too short, Lc not matching the bytes, extended length;
//   6A 82 no such file; 6A 83 no such record; 6A 86 P1/P2 not taken;
//   69 81 command does not fit the file kind; 69 85 nothing to get;
//   69 86 no current EF; 6B 00 offset beyond the file;
//   6D 00 instruction unknown in its class; 6E 00 class unknown.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/card_image.h"

namespace sim::card {

struct Apdu {
    std::uint8_t cla = 0, ins = 0, p1 = 0, p2 = 0;
    Bytes data;
    bool hasLe = false;
    std::size_t le = 0;  // 1..256 (Le 00 asks 256)
};

class Card {
public:
    explicit Card(const Image& image);
    virtual ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    virtual const char* kind() const = 0;
    const Bytes& answerToReset() const { return image_.atr; }
    void setAnswerToReset(Bytes atr) { image_.atr = std::move(atr); }
    Pps ppsMode() const { return image_.pps; }
    const Bytes& ppsAnswer() const { return image_.ppsAnswer; }
    void setPps(Pps mode, Bytes answer = {});

    // Power-on: back at the MF, nothing selected, security state cleared.
    virtual void reset();
    // One command APDU in, the response APDU (data, SW1, SW2) out.
    Bytes transmit(const Bytes& apdu);

    const Image& image() const { return image_; }
    // Label of the current directory and EF ("" when no EF is selected).
    std::string currentDf() const;
    std::string currentEf() const;

protected:
    // Every APDU passes here first, before any check of it.
    virtual void commandArrives() {}
    // A command this card takes with one byte more after Le (that byte is
    // dropped before the command is read).
    virtual bool takesByteAfterLe(const Bytes&) const { return false; }
    // Whether the file may be read now (69 82 otherwise).
    virtual bool mayRead(const Node&) const { return true; }
    // The current directory is about to change to another one.
    virtual void leavingDirectory() {}
    // Hands `data` to the GET RESPONSE that follows: answers 61 xx.
    Bytes respondLater(Bytes data);
    int currentDfNode() const { return df_; }
    int currentEfNode() const { return ef_; }
    // The EF of the current DF with this short file identifier becomes the
    // current EF; false when there is none.
    bool selectBySfi(std::uint8_t sfi);

    virtual bool knownClass(std::uint8_t cla) const = 0;
    // Commands of this kind of card beyond the shared ones; false when the
    // instruction is not one of them.
    virtual bool handles(std::uint8_t cla, std::uint8_t ins) const { return false; }
    virtual Bytes command(const Apdu&) { return sw(0x6D, 0x00); }

    static Bytes sw(std::uint8_t sw1, std::uint8_t sw2) { return {sw1, sw2}; }

    Image image_;

private:
    Bytes select(const Apdu&);
    Bytes readRecord(const Apdu&);
    Bytes readBinary(const Apdu&);
    Bytes getResponse(const Apdu&);
    Bytes selectDf(int node);
    int efBySfi(std::uint8_t sfi) const;

    int df_ = 0;   // node index of the current DF
    int ef_ = -1;  // node index of the current EF, -1 none
    Bytes waiting_;  // what GET RESPONSE hands out
};

// The holder's social security card: the shared commands plus the ones
// below. Keys, MACs and ciphers follow sim/keys/scheme.h; key ids are the
// card's (the image's `key` lines of the current directory).
//   VERIFY        00 20 00 00 Lc PIN (BCD, F-padded): 90 00, 63 Cx with x
//                 tries left, 69 83 blocked; Lc 0 asks the tries (63 Cx);
//                 6A 88 when the card has no PIN
//   GET CHALLENGE 00 84 00 00 Le (4 or 8): random bytes, 90 00. A challenge
//                 serves the very next command only, pass or fail.
//   EXTERNAL AUTHENTICATE 00 82 00 ID 10, cryptogram(8) | plain(8): 90 00
//                 grants the rights of key ID (of the current directory)
//                 until another directory is selected, the card is reset or
//                 an authentication fails; 63 00 wrong cryptogram, 6A 88 no
//                 such key, 69 85 no 8-byte challenge just before. Every
//                 failure drops all rights.
//   UPDATE RECORD 00 DC P1 04 (or SFI << 3 | 4) Lc data, in the current EF:
//                 tlv files: the record whose tag is the data's first byte
//                 (P1, the writer's item number, only has to be non-zero);
//                 the data is that record whole: tag, length, value. Row
//                 files: row P1, the row whole. 69 82 without the rights of
//                 the file's write key (or when it has none), 6A 83 no such
//                 record, 67 00 a length other than the record's, 6A 80 data
//                 that is no TLV, 69 81 a binary file, 69 86 no current EF.
//   CHANGE PIN    80 5E 01 00 07 old(3) FF new(3): 90 00; 63 Cx / 69 83 as
//                 VERIFY for a wrong old PIN; 6A 80 malformed (no try spent)
//   PIN RELOAD    80 5E 00 00 Lc PIN(1..6 bytes BCD) MAC(4): sets the PIN
//                 and its tries; 69 88 wrong MAC
//   PIN UNBLOCK   84 24 00 00 04 MAC(4): restores the tries
//   PIN RESET     84 24 00 01 0C block(8) MAC(4): sets the PIN from the
//                 enciphered block (len | BCD | 80 00 ..) and its tries
//                 UNBLOCK and RESET need the PUK key's rights (69 82); all
//                 three need the challenge (69 85), the PIN keys (6A 88) and
//                 a right MAC (69 88); a bad block is 6A 80.
// VERIFY's rights, like a key's, hold in the directory where the PIN was
// presented: files marked read-pin there can be read until another
// directory is selected or the card is reset.
// The purse (the image's `purse`, in its directory; keys and MACs of the
// debit in sim/keys/scheme.h):
//   DEBIT INITIALISATION B0 28 01 01 13, key index | amounts(12) |
//                 terminal(6), Le 16: balance, counter, random and the rest
//                 (22 bytes), 90 00. The card takes the command with one 00
//                 byte after Le too, as counter software sends it. Needs the
//                 PIN verified in the purse's directory (69 82) and the key
//                 of that index (6A 88); 69 85 outside the purse's directory
//                 or with the counter at FFFF.
//   DEBIT         B0 2C 01 00 0F, transaction number(4) | date and time(7) |
//                 MAC1(4), Le 08: takes the first amount from the balance and
//                 counts the debit: TAC(4) | MAC2(4), 90 00. 93 02 wrong
//                 MAC1, 94 01 balance too low, both leaving the purse as it
//                 was; 69 85 without a pending initialisation (another
//                 directory, a reset or a debit, passed or failed, ends it).
class SocialSecurityCard : public Card {
public:
    explicit SocialSecurityCard(const Image& image);
    const char* kind() const override { return "social security card"; }
    void reset() override;

    bool pinVerified() const { return verified_; }
    int pinTriesLeft() const { return image_.pinTries; }
    const std::string& pin() const { return image_.pin; }
    const Bytes& lastChallenge() const { return challenge_; }
    // Key ids whose rights the card grants now, in the current directory.
    std::vector<std::uint8_t> rights() const;
    // A PIN RELOAD command the card takes as its next command: built with
    // the challenge just handed out and the card's own PIN MAC key (what an
    // issuer's host would compute). Empty without either, or for a PIN that
    // is not 2..12 digits of even count.
    Bytes pinReloadCommand(const std::string& digits) const;
    const Purse& purse() const { return image_.purse; }
    // MAC1 of a debit of the pending initialisation with this transaction
    // number (4 bytes) and date and time (7), from the card's own purse key
    // (what an issuer's host computes for a debit prepared by 6001). Empty
    // without a pending initialisation.
    Bytes debitMac1(const Bytes& transactionNumber, const Bytes& dateTime) const;

protected:
    void commandArrives() override;
    void leavingDirectory() override;
    bool takesByteAfterLe(const Bytes& raw) const override;
    bool mayRead(const Node& file) const override { return !file.readPin || verified_; }
    bool knownClass(std::uint8_t cla) const override;
    bool handles(std::uint8_t cla, std::uint8_t ins) const override;
    Bytes command(const Apdu&) override;

private:
    Bytes verify(const Apdu&);
    Bytes getChallenge(const Apdu&);
    Bytes externalAuthenticate(const Apdu&);
    Bytes updateRecord(const Apdu&);
    Bytes changePin(const Apdu&);
    Bytes reloadPin(const Apdu&);
    Bytes pinManagement(const Apdu&);
    Bytes initialiseDebit(const Apdu&);
    Bytes debit(const Apdu&);
    std::uint8_t randomByte();
    // The card's K2 of key `id`: in the current directory, or (`upward`)
    // also in the directories above it; nullptr when there is none.
    const Bytes* cardKey(std::uint8_t id, bool upward) const;
    bool checkMac(const Bytes& header, const Bytes& mac, Bytes& sw);
    Bytes wrongPin();
    void setPin(const std::string& digits);

    int pinMax_;
    bool verified_ = false;
    Bytes challenge_;  // the last one handed out
    Bytes armed_;      // handed out by the command just before
    Bytes usable_;     // for the command now running
    std::bitset<256> rights_;
    std::uint32_t random_ = 0x2545F491;
    // The debit initialisation that the next debit completes.
    struct PendingDebit {
        bool armed = false;
        Bytes amounts, terminal, random;
        std::uint16_t counter = 0;
        Bytes key;  // K2 of the purse key
    } debit_;
};

// The PSAM in SAM slot 1: files, and the key commands of sim/keys/scheme.h
// with the master keys of its current directory:
//   BF DE P1 P2 18 data(24)   session key of master P1 P2: 90 00; 6A 88 no
//                             such key; 67 00 not 24 bytes
//   80 FA 00 00 Lc data       encrypt: 61 Lc, then GET RESPONSE
//   80 FA 05 00 Lc IV | data  MAC: 61 08, then GET RESPONSE
//                             69 85 before a BF DE; 67 00 not whole blocks
//   80 70 01 00 2C data(44) 08  debit initialisation: its transaction number
//                             and MAC1, 90 00; 6A 88 no master for the key
//                             version, 6A 82 no file 0019 here or 0016 in
//                             the MF, 6A 80 a type other than 32, 67 00 any
//                             other length (the 36-byte form without the
//                             card's region code included)
//   80 72 00 00 04 MAC2       checks the card's MAC2 of that debit: 90 00,
//                             93 02 wrong; 69 85 without an 80 70 before
// A reset or another directory forgets the session key and the debit.
class Psam : public Card {
public:
    explicit Psam(const Image& image) : Card(image) {}
    const char* kind() const override { return "PSAM"; }
    void reset() override;

protected:
    void leavingDirectory() override;
    bool knownClass(std::uint8_t cla) const override { return cla == 0x00 || cla == 0x80 || cla == 0xBF; }
    bool handles(std::uint8_t cla, std::uint8_t ins) const override;
    Bytes command(const Apdu&) override;

private:
    Bytes diversify(const Apdu&);
    Bytes cipher(const Apdu&);
    Bytes initialiseDebit(const Apdu&);
    Bytes checkDebitMac(const Apdu&);
    // A binary file of at least `size` bytes: `fid` of the directory `df`.
    Node* binaryFile(int df, std::uint16_t fid, std::size_t size);

    bool haveSession_ = false;
    std::uint8_t session_[16] = {};
    // The debit whose MAC2 the PSAM checks next.
    bool haveDebit_ = false;
    Bytes debitSession_, debitAmount_;
};

}  // namespace sim::card
