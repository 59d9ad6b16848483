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

#include <cstdint>
#include <memory>
#include <string>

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

// The holder's social security card: the shared commands plus
//   VERIFY        00 20 00 00 Lc PIN (BCD, F-padded): 90 00, 63 Cx with x
//                 tries left, 69 83 blocked; Lc 0 asks the tries (63 Cx);
//                 6A 88 when the card has no PIN
//   GET CHALLENGE 00 84 00 00 Le (4 or 8): random bytes, 90 00
// Classes 80, 84 and B0 are its own (debit, PIN management); their
// instructions are not modelled yet and answer 6D 00.
class SocialSecurityCard : public Card {
public:
    explicit SocialSecurityCard(const Image& image);
    const char* kind() const override { return "social security card"; }
    void reset() override;

    bool pinVerified() const { return verified_; }
    int pinTriesLeft() const { return image_.pinTries; }
    const Bytes& lastChallenge() const { return challenge_; }

protected:
    bool knownClass(std::uint8_t cla) const override;
    bool handles(std::uint8_t cla, std::uint8_t ins) const override;
    Bytes command(const Apdu&) override;

private:
    Bytes verify(const Apdu&);
    Bytes getChallenge(const Apdu&);

    int pinMax_;
    bool verified_ = false;
    Bytes challenge_;
    std::uint32_t random_ = 0x2545F491;
};

// The PSAM in SAM slot 1: files only so far. Its classes 80 and BF carry the
// key commands (diversification, encryption, MACs), not modelled yet.
class Psam : public Card {
public:
    explicit Psam(const Image& image) : Card(image) {}
    const char* kind() const override { return "PSAM"; }

protected:
    bool knownClass(std::uint8_t cla) const override { return cla == 0x00 || cla == 0x80 || cla == 0xBF; }
};

}  // namespace sim::card
