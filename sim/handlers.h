// Command rows with behaviour of their own, by family; the table in
// commands.cpp names them. Not for use outside sim/.
#pragma once

#include "sim/commands.h"
#include "sim/state.h"

namespace sim::handlers {

using State = ReaderSim::State;
using Frame = ReceivedFrame;

// Contact slots (slot_commands.cpp).
Reply powerOn(State&, const Frame&);          // 0x74 cold, 0x75 hot
Reply powerOff(State&, const Frame&);         // 0x73
Reply contactApdu(State&, const Frame&);      // 0x72, 0x78
Reply setCpuParams(State&, const Frame&);     // 0x76
Reply setSlotParams(State&, const Frame&);    // 0x7A
Reply contactInfo(State&, const Frame&);      // 0x7F
Reply contactlessInfo(State&, const Frame&);  // 0x8F

// The reader's own data (device_commands.cpp).
Reply firmwareVersion(State&, const Frame&);  // 0x10
Reply keypadVersion(State&, const Frame&);    // 0x15, length 1
Reply csn(State&, const Frame&);              // 0x11
Reply serialNumber(State&, const Frame&);     // 0x14
Reply readEeprom(State&, const Frame&);       // 0xA3
Reply writeEeprom(State&, const Frame&);      // 0xA4
Reply readFlash(State&, const Frame&);        // 0x16
Reply writeFlash(State&, const Frame&);       // 0x15, length 5 + n
Reply setMagMode(State&, const Frame&);       // 0x3F
Reply getMagMode(State&, const Frame&);       // 0x3E
Reply timedCardRead(State&, const Frame&);    // 0x30

// PIN pad, display, sound and lights (pinpad_commands.cpp).
Reply startPinEntry(State&, const Frame&);    // 0x6C, 0x68
Reply keyWait(State&, const Frame&);          // 0xEE
Reply cancelInput(State&, const Frame&);      // 0xB3
Reply setKeypadMode(State&, const Frame&);    // 0x66, length 2
Reply setDeviceId(State&, const Frame&);      // 0x65, length 5
Reply getDeviceId(State&, const Frame&);      // 0x64, length 1
Reply display(State&, const Frame&);          // 0x69
Reply sound(State&, const Frame&);            // 0x6B
Reply lightStatus(State&, const Frame&);      // 0x6A
Reply lightsOn(State&, const Frame&);         // 0x6D
Reply lightsOff(State&, const Frame&);        // 0x6E
// The reports a fetch gets while an entry is active and no reply waits:
// busy while the holder types, then the entry's end.
std::vector<Report> pollPinPad(State&);
// Any frame but CancelInput ends an active entry.
void frameArrives(State&, std::uint8_t code);

// Resident ID card module (idcard_commands.cpp).
Reply idRequest(State&, const Frame&);      // 0xB0
Reply idSelect(State&, const Frame&);       // 0xB1
Reply idRead(State&, const Frame&);         // 0xB4, 0xB5 (with the fingerprint)
Reply idModuleStatus(State&, const Frame&); // 0xB6
Reply idUid(State&, const Frame&);          // 0x12
Reply idSerial(State&, const Frame&);       // 0x18
Reply idModuleNumber(State&, const Frame&); // 0xE0
// The field going off (RF control 0) ends the card's selection.
void idFieldOff(State&);

// Time of n characters to or from the card in a slot at its rate.
std::uint64_t cardCharsUs(const State&, const State::Slot&, std::size_t n);

}  // namespace sim::handlers
