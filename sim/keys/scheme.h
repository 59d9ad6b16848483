// The key scheme that the simulated card, the simulated PSAM and the
// stand-in encryptor (outside/ferrow) share. Everything cryptographic the
// simulator does is here, in one place.
//
// Cipher: two-key triple DES (16-byte keys K = KL | KR, used as KL KR KL),
// 8-byte blocks, through libgcrypt.
//
// Diversification, div(K, D) for an 8-byte D:
//     div(K, D) = 3DES_K(D) | 3DES_K(D xor FF..FF)
//
// Key levels, from an issuer master key M (named by the PSAM's P1 P2, e.g.
// 48 12):
//     K1      = div(M,  atrTail)          atrTail: last 8 bytes of the card's ATR
//     K2      = div(K1, id6 | "sx")       id6: the first six hex characters of
//                                          the card identification code, upper
//                                          case, as ASCII
//     session = div(K2, challenge)        challenge: 8 bytes from the card's
//                                          GET CHALLENGE, good for one command
// The card holds K2 of each of its keys (derived when its image is loaded);
// the PSAM and the encryptor hold M and derive all three levels.
//
// PSAM commands (in the directory that holds the master keys):
//   BF DE P1 P2 18, atrTail | id6 "sx" | challenge
//                          session key of master P1 P2
//   80 FA 00 00 Lc, data   3DES-ECB of the data (Lc a multiple of 8) with
//                          the session key; 61 Lc, then GET RESPONSE
//   80 FA 05 00 Lc, IV(8) | data
//                          MAC of the data (a multiple of 8, padded by the
//                          caller) with the session key; 61 08, then GET
//                          RESPONSE. The caller keeps the first 4 bytes.
//
// MAC: ISO 9797-1 MAC algorithm 1 with 3DES (CBC-MAC, the whole last
// block), the given IV, no padding added. Whoever builds the data pads it
// with ISO 9797-1 method 2 (80 00 ..).
//
// Card commands and the keys they use (key ids of the card, in the current
// directory; the PIN keys also in the directories above it):
//   EXTERNAL AUTHENTICATE 00 82 00 id 10, cryptogram | plain
//                          cryptogram = 3DES-ECB(session(K2 of key id), plain)
//   PIN UNBLOCK   84 24 00 00 04, MAC(4)
//                          MAC = first 4 bytes of MAC(session(K2 of key 09),
//                          IV = challenge, pad2(84 24 00 00 04))
//   PIN RESET     84 24 00 01 0C, block(8) | MAC(4)
//                          block = 3DES-ECB(session(K2 of key 08),
//                                           len | PIN BCD | 80 00 ..)
//                          MAC as for unblock over pad2(84 24 00 01 0C | block)
//   PIN RELOAD    80 5E 00 00 Lc, PIN BCD (1..6 bytes) | MAC(4)
//                          MAC as for unblock over pad2(80 5E 00 00 Lc | PIN)
// UNBLOCK and RESET also need the rights of the PUK key (06) from an
// EXTERNAL AUTHENTICATE; RELOAD needs only its MAC. Each takes a fresh
// challenge.
//
// Debits (the purse of sim/cards.h). The card's purse key of key index n is
// its key n in the purse's directory, K2 of the PSAM master 70 nn; the card
// reports n as its key version, and the PSAM finds its master by it.
//   card  B0 28 01 01 13, n | amount1 amount2 amount3 (4 each) | terminal(6), Le 16
//         answers balance(4) | 000000 | terminal(6) | n | counter(2) |
//         n | algorithm 00 | random(4)          (offsets 14..21 are what
//                                               the PSAM is handed)
//   PSAM  80 70 01 00 2C, random(4) | counter(2) | the three amounts | 32 |
//         date and time(7) | n 00 | atrTail | id6 "sx", Le 08
//         answers its transaction number(4) | MAC1(4); the number is file
//         0019 of its directory, counted up by one first
//   card  B0 2C 01 00 0F, transaction number(4) | date and time(7) | MAC1, Le 08
//         answers TAC(4) | MAC2(4) and takes amount1 from the balance
//   PSAM  80 72 00 00 04, MAC2: 90 00 when it is the card's
// with
//   session = div(K2, random | transaction number)
//   MAC1    = mac4(session, amounts(12) | 32 | terminal | date and time)
//   MAC2    = mac4(session, amount1)
//   TAC     = mac4(K2, amount1 | 32 | terminal | counter | transaction number
//             | date and time)      (the issuer's proof of the debit)
// where mac4 is the first 4 bytes of MAC(key, zero IV, pad2(data)), the
// terminal the PSAM's own number (file 0016 of its MF) and the counter the
// one the initialisation answered.
//
// Encryptor (bEncryptWithHSM): the request is "b0a6" (encipher) or "b0a1"
// (MAC), then "000000000000000001017302", then the diversification text
// (hex of id6, then 7378 for "sx") and the ATR-tail text (16 hex digits).
// It derives session keys from the master keys below and the challenge text:
// encipher uses master 48 08 (the card's key 08) in 3DES-ECB, MAC uses
// master 48 09 (key 09) with IV = challenge; the in/out text is hex, a
// multiple of 8 bytes, and the answer replaces it in upper-case hex
// (encipher: as long as the input; MAC: the 8-byte block).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::keys {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;
using Block = std::array<std::uint8_t, 8>;

// Card key ids with a fixed role.
constexpr std::uint8_t kPukKey = 0x06;        // rights for PIN UNBLOCK and PIN RESET
constexpr std::uint8_t kPinCipherKey = 0x08;  // enciphers the PIN block of PIN RESET
constexpr std::uint8_t kPinMacKey = 0x09;     // MACs of PIN UNBLOCK, RESET and RELOAD
// PSAM masters of the purse keys: 70 nn for key index n.
constexpr std::uint16_t kDebitMasterBase = 0x7000;
// The transaction type byte of a debit, in MAC1 and the TAC.
constexpr std::uint8_t kDebitType = 0x32;
// The masters the encryptor uses for them.
constexpr std::uint16_t kPinCipherMaster = 0x4808;
constexpr std::uint16_t kPinMacMaster = 0x4809;

// --- Primitives ---------------------------------------------------------------
// 3DES-ECB; `data` must be a multiple of 8 bytes (else empty is returned).
Bytes encrypt(const Key& key, const Bytes& data);
Bytes decrypt(const Key& key, const Bytes& data);
// ISO 9797-1 algorithm 1 with 3DES; `data` a non-empty multiple of 8 bytes
// (else empty is returned). The whole last block.
Bytes mac(const Key& key, const Block& iv, const Bytes& data);
// ISO 9797-1 padding method 2: 80, then zeros up to a multiple of 8.
Bytes pad(Bytes data);

// --- Key levels ---------------------------------------------------------------
Key diversify(const Key& key, const Block& data);
// id6 | "sx" from the card identification code's first three bytes.
Block idBlock(const std::uint8_t* cardId3);
// K2 of a card from a master key.
Key cardKey(const Key& master, const Block& atrTail, const Block& idBlock);
Key sessionKey(const Key& cardKey, const Block& challenge);

// --- The issuer's master keys -------------------------------------------------
// What the encryptor knows, by PSAM P1 P2; false when there is no such key.
// The sample PSAM (sim/cards/sample.card) holds the same values.
bool masterKey(std::uint16_t id, Key& out);

// --- Host-side helpers ----------------------------------------------------------
// MAC of a PIN management command (header and data, unpadded) as the card
// checks it: the first 4 bytes.
Bytes commandMac(const Key& cardPinMacKey, const Block& challenge, const Bytes& header);
// A complete PIN RELOAD command for a PIN of decimal digits (even count,
// 2..12), from the card's K2 of key 09 and its current challenge; empty for a
// PIN it cannot carry.
Bytes pinReloadCommand(const Key& cardPinMacKey, const Block& challenge, const std::string& digits);

// The first 4 bytes of MAC(key, zero IV, pad2(data)): the debits' MACs.
Bytes mac4(const Key& key, const Bytes& data);
// MAC1 of a debit: what the card checks and the PSAM computes, from the
// session key and the debit's amounts (12 bytes), terminal (6) and date and
// time (7).
Bytes debitMac1(const Key& session, const Bytes& amounts, const Bytes& terminal, const Bytes& dateTime);

// The encryptor's computation: false (and `io` untouched) for a request it
// does not take. `io` holds hex text on entry and the answer on success.
bool hsmCompute(const std::string& request, const std::string& challengeText, std::string& io);

// Hex helpers shared by the simulator, the encryptor and tests. appendHex
// adds the digit pairs of text to out (false for an odd count or a
// non-digit); fromHex replaces out, and leaves it untouched on failure.
bool appendHex(const std::string& text, Bytes& out);
bool fromHex(const std::string& text, Bytes& out);
std::string toHex(const Bytes& bytes);

}  // namespace sim::keys
