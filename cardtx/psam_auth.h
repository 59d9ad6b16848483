// Authenticating to the holder's card with a key the PSAM holds: the card
// issues a challenge, the PSAM diversifies the named key with this card's
// data and the challenge and encrypts, and the card checks the cryptogram.
#pragma once

#include <cstdint>
#include <vector>

namespace trelda {

struct KeyReference {
    std::uint8_t psamP1, psamP2, cardKeyId;
};

// Selects DF01 in the PSAM, where its keys are; true when it answered 90 or 61.
bool selectPsamDf01();

// GET CHALLENGE on the user card; 0 and cardChallenge set, or 1 and
// cardChallenge unchanged.
int GetCardChallenge();

// 0 when the card accepted the cryptogram, -1 otherwise.
int AuthenticateWithPsam(const KeyReference& key);

// The 24 bytes the PSAM diversifies with: the tail of the answer to reset,
// the first six characters of the card identification code, "sx", and the
// card's challenge.
std::vector<std::uint8_t> diversificationData();

}  // namespace trelda
