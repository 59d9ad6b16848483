// The reader's inside, shared by the transport (reader_sim.cpp) and the
// command rows (commands.cpp). Not for use outside sim/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/cards.h"
#include "sim/frames.h"
#include "sim/idcard.h"
#include "sim/memory_cards.h"
#include "sim/picc_cards.h"
#include "sim/reader_sim.h"

namespace sim {

struct ReaderSim::State {
    // --- Device state the command rows work on ---------------------------
    std::uint8_t rfMode = 0xFF;
    int cancels = 0;
    std::uint8_t lastCancelReason = 0;
    bool dfu = false;
    int resets = 0;
    std::uint8_t readMode = 0;  // ICC_Reader_Auto / SetDeviceReadMode

    // --- Contact slots ---------------------------------------------------
    struct Slot {
        std::unique_ptr<card::Card> card;  // in the slot or beside it
        bool inserted = false;
        bool powered = false;
        bool ppsWindow = false;  // from reset to the first exchange
        std::uint8_t ta1 = 0x11;
        std::uint8_t cpuParams[2] = {0, 0};  // ICC_SetCpupara, passed through
    };
    std::map<std::uint8_t, Slot> slots;  // by reader slot code, bit 7 clear
    ReaderSim::ApduAnswerer hostileCard;  // answers APDUs in place of the cards when set
    std::uint8_t lastApduSlot = 0;
    std::vector<std::uint8_t> lastApdu, lastResponse;
    std::size_t apdus = 0;

    // --- The reader's own data -------------------------------------------
    std::string firmware = "VMK-R3 V2.17 20240510";
    // Longer than one report on purpose: its reply spans two.
    std::string keypad = "VMK-KP16 V1.3.2 secure keypad 20231128";
    std::string serial = "VK3A2405170031";
    std::vector<std::uint8_t> csn = {0x56, 0x4D, 0x4B, 0x03, 0x24, 0x05, 0x17, 0x31};
    std::vector<std::uint8_t> eeprom = std::vector<std::uint8_t>(2048, 0xFF);
    std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(0x10000, 0xFF);
    std::array<std::uint8_t, 4> magMode = {0xA4, 0x00, 0x00, 0x00};
    struct Swipe {
        std::vector<std::uint8_t> data;
        std::uint32_t delayMs = 0;
    };
    std::deque<Swipe> swipes;

    // --- PIN pad, display, sound and lights ---------------------------------
    struct PinPad {
        // What the holder does at the next entries (until scripted again).
        PinPadScript script = PinPadScript::Keys;
        std::vector<std::uint8_t> keys = {1, 2, 3, 4, 5, 6};  // the sample card's PIN as key values
        std::uint8_t abortStatus = 0x01;
        std::uint32_t keyMs = 250;
        // The entry in progress or the last one.
        PinPadInfo::Phase phase = PinPadInfo::Phase::Idle;
        bool singleKey = false;  // 0xEE: one key
        std::uint64_t startMs = 0;
        int polls = 0;
        PinPadInfo info;  // what the host asked for and set, for observation
    };
    PinPad pinpad;

    // --- Resident ID card module -------------------------------------------
    struct IdModule {
        enum class Phase : std::uint8_t { Idle, Found, Selected };
        idcard::Card card = idcard::sampleCard();
        bool present = true;        // the card lies on the antenna
        bool selectFails = false;   // the module cannot select it
        bool ready = true;          // the module's own status
        Phase phase = Phase::Idle;  // switching the field off ends a selection
        std::string moduleNumber = "0501-20180315-0000171032";  // the module's security number
    };
    IdModule idModule;

    // --- Memory cards and the contactless field -------------------------------
    // A memory card in the contact slot; the holder's card is aside meanwhile.
    std::unique_ptr<memory::Card> memoryCard;
    bool memoryPowered = false;
    struct Field {
        std::unique_ptr<picc::FieldCard> card;
        std::uint8_t type = 0x41;  // 0x41 type A, 0x42 type B (PICC_Reader_SetTypeA/B)
        // Keys stored with LoadKey, by key type (0 A, 1 B) and sector;
        // FF x 6 where none was stored.
        std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::uint8_t>> keys;
        std::uint8_t emulationMode = 0;        // 0: not emulating a card
        std::uint8_t emulationParameter = 0;   // of the last PICC_CardEmulation_Read
        std::vector<std::uint8_t> emulated;    // what an outside reader left with it
    };
    Field field;

    // --- Timing ----------------------------------------------------------
    Timing timing;
    platform::Clock* clock = nullptr;
    platform::VirtualClock* wire = nullptr;  // moved on by each report transfer
    std::uint64_t readyAtUs = 0;  // the pending reply answers busy until then
    std::uint64_t heldUntilUs = 0;  // a reply never answered busy holds its first fetch until then
    bool replyTaken = false;      // its first report went out
    ReplyTimes replyTimes;
    std::uint64_t deviceTimeUs = 0;
    std::size_t busyAnswers = 0;

    // One report moved either way.
    void transfer();

    Slot* slot(std::uint8_t code) {
        auto it = slots.find(code & 0x7F);
        return it == slots.end() ? nullptr : &it->second;
    }

    // --- Transport -------------------------------------------------------
    struct Scripted {
        bool raw = false;
        std::vector<Report> reports;  // raw
        std::uint8_t status = 0;      // otherwise laid out as `form`
        std::vector<std::uint8_t> data;
        ReplyForm form = ReplyForm::Long;
    };

    frames::Assembler assembler;
    std::deque<Report> pending;  // reply reports not yet fetched
    Report last{};               // the report handed out last
    int busyArmed = 0;           // busy fetches for the next reply
    int busyLeft = 0;            // busy fetches left before `pending`
    std::deque<Scripted> scripted;
    int failSets = 0;
    int failGets = 0;

    std::vector<ReceivedFrame> frames;
    std::size_t reportsSet = 0;
    std::size_t reportsFetched = 0;
};

}  // namespace sim
