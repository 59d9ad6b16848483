// The PC/SC slots of one reader (the low 16 bits of a Lun): the holder's
// card first, then SAM slots 1 to 8, by the reader library's slot numbers.
#pragma once

#include <cstddef>

namespace ifd {

constexpr int kReaderSlots[] = {1, 17, 18, 19, 20, 21, 22, 23, 24};
constexpr std::size_t kSlotCount = sizeof kReaderSlots / sizeof kReaderSlots[0];
// The slot whose card the holder's PIN belongs to: the pad serves it only.
constexpr std::size_t kHolderSlot = 0;

}  // namespace ifd
