// The contactless steps the keyboard wedge is made of; each checks the
// handle and answers as its export does.
#pragma once

#include <cstdint>

namespace vomek {

int selectCard(int handle, std::uint8_t cardType);
int authenticateWithHeldKey(int handle, std::uint8_t keyMode, std::uint8_t sector);
int readMifareBlock(int handle, std::uint8_t block, std::uint8_t* data);

}  // namespace vomek

namespace vomek {

// Forgets the card the keyboard wedge typed last (tests start afresh, as a
// new process would).
void forgetLastWedgeCard();

}  // namespace vomek
