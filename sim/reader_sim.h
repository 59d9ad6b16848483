// A firmware-level model of the reader, seen from the host as 33-byte HID
// feature reports. It reassembles request frames, checks them, runs the
// command through the command table and answers with reply reports. It is
// written from the frame descriptions, not from the library's frame code,
// so that the two check each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Clock;
class VirtualClock;
}  // namespace platform

namespace sim {

namespace card {
class Card;
struct ImageSet;
}  // namespace card
namespace idcard {
struct Card;
}  // namespace idcard
namespace memory {
class Card;
}
namespace picc {
class FieldCard;
}

using Report = std::array<std::uint8_t, 33>;

// A request frame as the reader received it.
struct ReceivedFrame {
    std::uint8_t code = 0;              // first body byte (0 when the body is empty)
    std::uint16_t lengthField = 0;      // the frame's 16-bit length field
    std::vector<std::uint8_t> body;     // the body bytes as the command's row counts them
    std::vector<std::uint8_t> raw;      // every frame byte from the request marker on
    std::size_t reports = 0;            // how many reports carried it
    bool checkOk = false;               // XOR check byte as the row expects
    bool known = false;                 // a row of the command table took it
    std::string command;                // the row's export name, empty when unknown
};

// How the reader lays reply data into reports.
// Reader slot codes of the contact slots (the caller's slot 1 and 17).
constexpr std::uint8_t kUserSlot = 0x0C;
constexpr std::uint8_t kSam1Slot = 0x0D;

// How long the device takes. Only counted, unless the reader has a clock:
// then a reply the card is still working on answers busy until the clock
// reaches the time it is ready (its characters and its processing after the
// request's last report), and a fetch before then costs a report's time
// like any other.
struct Timing {
    std::uint32_t reportUs = 1000;  // one feature report either way (a USB full-speed frame)
    std::uint32_t charUs = 1250;    // one character to or from a card at the reset rate
                                    // (12 etu of 372 clocks at 3.57 MHz); PPS speeds it up
    std::uint32_t commandUs = 0;    // a card's own work on each APDU, beyond its characters
};

// When the last reply was ready, and when its first report went out (device
// clock, microseconds; 0 without a clock).
struct ReplyTimes {
    std::uint64_t readyUs = 0;
    std::uint64_t takenUs = 0;
};

// A contact slot as the reader sees it.
struct SlotInfo {
    bool present = false;  // a card is in the slot
    bool powered = false;
    std::uint8_t ta1 = 0x11;  // transmission rate in use, coded as TA1 (Fi/Di)
};

enum class ReplyForm {
    Long,   // length in bytes 4..5, data from byte 6; multi-report beyond 27 bytes
    Short,  // length in byte 4, data from byte 5; one report
    Apdu,   // contactless APDU answer: data[0..1] are the protocol bytes 6..7,
            // the length in bytes 4..5 counts the response from byte 8 on
};

// What the holder does on the PIN pad when the host starts an entry.
enum class PinPadScript : std::uint8_t {
    Keys,    // types the scripted bytes, one per key time, then the reader delivers them
    Cancel,  // presses cancel after one key time: the entry ends with the abort status
    None,    // types nothing: the keypad stays active until the host cancels
};

// The PIN pad as the host left it.
struct PinPadInfo {
    enum class Phase : std::uint8_t {
        Idle,       // no entry yet, or a key wait finished
        Active,     // keypad active: polls answer busy (0x16)
        Delivered,  // the entry was handed over
        Aborted,    // the holder cancelled
        Cancelled,  // the host sent CancelInput while it was active
        Abandoned,  // another command came while it was active
    };
    std::uint8_t timeout = 0, mode1 = 0, mode2 = 0;  // of the last start (0x6C, 0x68)
    std::vector<std::uint8_t> block;                 // the 12 bytes of the last 0x68
    std::uint8_t displayPos1 = 0, displayPos2 = 0;
    std::vector<std::uint8_t> display;  // the last text shown (as sent: GBK)
    int sounds = 0;                     // sounds played
    std::uint8_t sound = 0, soundParam = 0;  // the last one
    bool lightsOn = false;
    std::uint8_t keypadMode = 0;                             // ICC_PassSetDES
    std::array<std::uint8_t, 4> deviceId = {0x17, 0x05, 0x24, 0x20};  // memory order
};

class ReaderSim {
public:
    // A new reader holds the built-in sample card in the user slot and the
    // sample PSAM in SAM slot 1, both unpowered.
    ReaderSim();
    ~ReaderSim();
    ReaderSim(const ReaderSim&) = delete;
    ReaderSim& operator=(const ReaderSim&) = delete;

    // --- HID side -------------------------------------------------------
    // A frame is taken when its last report (marker 0x02) arrives; its reply
    // replaces any reply not yet fetched. A frame the reader refuses (see
    // kStatusRejected in sim/commands.h) is answered with status 0x01.
    bool setFeature(const std::uint8_t* report);
    // With no reply pending the reader hands out its last report again
    // (zeros before the first), as the device does.
    bool getFeature(std::uint8_t* report);

    // --- Scripting for tests --------------------------------------------
    // The next `fetches` fetches of the next reply answer busy (status 0x16)
    // before the real reply comes.
    void answerBusy(int fetches);
    // The next command is answered with this status and data instead of its
    // own reply (the command still acts). Scripted replies, raw or not, queue
    // up and answer the following commands in order.
    void scriptReply(std::uint8_t status, std::vector<std::uint8_t> data, ReplyForm form = ReplyForm::Long);
    // The next command is answered with exactly these reports, e.g. a
    // malformed or hostile reply.
    void scriptRawReports(std::vector<Report> reports);
    // The next n set or get calls fail as a broken transfer would: the
    // report is lost (set) or stays pending and the buffer untouched (get).
    // Failed calls do not count in reportsSet()/reportsFetched().
    void failSets(int n);
    void failGets(int n);

    // --- Cards ------------------------------------------------------------
    // Puts the card and/or PSAM of an image set into their slots (fresh,
    // unpowered); a slot the set says nothing about keeps its card.
    void insertImages(const card::ImageSet& images);
    // The same from an image file or text; false with a message naming the
    // line and the reason when the image is not good, the slots unchanged.
    bool loadImageFile(const std::string& path, std::string& error);
    bool loadImageText(const std::string& text, std::string& error);
    // A hostile card in every slot: each APDU that reaches a powered card
    // (PPS requests aside) is answered by `answerer` with any bytes at all,
    // and the card never sees it. nullptr gives the slots their cards back.
    // For fuzzing what the host makes of card answers.
    using ApduAnswerer =
        std::function<std::vector<std::uint8_t>(std::uint8_t slotCode, const std::vector<std::uint8_t>& apdu)>;
    void answerApdusWith(ApduAnswerer answerer);
    // Takes the card out of the slot; it waits beside the reader, keeping
    // its state (PIN tries and so on), until insertCard puts it back.
    void removeCard(std::uint8_t slot = kUserSlot);
    // False when the slot never had a card.
    bool insertCard(std::uint8_t slot = kUserSlot);
    // The card of a slot, in it or beside it; nullptr when none.
    card::Card* card(std::uint8_t slot = kUserSlot);
    SlotInfo slot(std::uint8_t slot) const;

    // --- Memory cards and the contactless field ---------------------------
    // Puts a memory card (sim/memory_cards.h) in the contact slot,
    // unpowered; the holder's card waits beside the reader until
    // insertCard() puts it back, which takes the memory card out. nullptr
    // takes the memory card out.
    void insertMemoryCard(std::unique_ptr<memory::Card> card);
    memory::Card* memoryCard();
    bool memoryCardPowered() const;
    // Puts a card (sim/picc_cards.h) in the contactless field, idle;
    // nullptr empties the field.
    void placeInField(std::unique_ptr<picc::FieldCard> card);
    picc::FieldCard* fieldCard();
    // What an outside reader leaves with the card the reader emulates; the
    // next PICC_CardEmulation_Read hands it over.
    void emulationReceives(std::vector<std::uint8_t> data);
    // The emulation mode and the parameter of the last emulation read.
    std::uint8_t emulationMode() const;
    std::uint8_t emulationParameter() const;

    // --- The reader's own data ------------------------------------------
    void setFirmwareVersion(const std::string& text);
    void setKeypadVersion(const std::string& text);
    void setSerialNumber(const std::string& text);
    void setCsn(std::vector<std::uint8_t> csn);
    const std::vector<std::uint8_t>& eeprom() const;  // 2048 bytes
    const std::vector<std::uint8_t>& flash() const;   // 64 KiB
    std::uint8_t readMode() const;                    // last 0x7C mode byte
    // 0xA4 or 0xA5, then the three parameter bytes.
    std::array<std::uint8_t, 4> magCardMode() const;
    // The next timed card read (Rcard) sees a card `delayMs` after it starts,
    // and answers with `data`. Reads without a scripted card run out.
    void scriptSwipe(std::vector<std::uint8_t> data, std::uint32_t delayMs);

    // --- PIN pad -----------------------------------------------------------
    // The holder's script for the next entries; it stays until replaced. A
    // new reader types the sample card's PIN as key values 1 2 3 4 5 6.
    // With a clock each key takes `keyMs`; without one, each poll one key.
    void scriptPinPad(PinPadScript script, std::vector<std::uint8_t> keys = {}, std::uint8_t abortStatus = 0x01);
    void setPinPadKeyTime(std::uint32_t keyMs);
    PinPadInfo::Phase pinPadPhase() const;
    const PinPadInfo& pinPad() const;

    // --- Resident ID card ---------------------------------------------------
    // The card on the ID card module's antenna (sim/idcard.h); a new reader
    // has the sample card there. Setting a card puts it on the antenna.
    void setIdCard(const idcard::Card& card);
    const idcard::Card& idCard() const;
    void removeIdCard();  // takes it off the antenna, as insertIdCard puts it back
    void insertIdCard();
    // The module cannot select the card (it answers the selection with 1).
    void setIdSelectFails(bool fails);
    // The module reports a fault to its status command and to every read.
    void setIdModuleReady(bool ready);
    // A card found and selected, and the field not switched off since.
    bool idCardSelected() const;

    // --- Timing ----------------------------------------------------------
    void setTiming(const Timing& timing);
    Timing timing() const;
    // The device clock that busy answers are measured on; nullptr (the
    // default) answers every reply at once. The caller keeps ownership.
    void setClock(platform::Clock* clock);
    // As setClock with a virtual clock that the transfers themselves move
    // on, by the report time of each report set or fetched: the host's
    // clock then shows what a call takes on the wire, sleeps and transfers.
    void setWireClock(platform::VirtualClock* clock);
    // Device time spent so far: report transfers, card characters, waits.
    std::uint64_t deviceTimeUs() const;
    // Fetches answered busy so far (scripted or while the card worked).
    std::size_t busyAnswers() const;
    ReplyTimes lastReplyTimes() const;

    // --- Observation ----------------------------------------------------
    // Frames received, good and bad, oldest first; a long-running reader
    // keeps only the latest few thousand (older ones go in batches of 1024).
    const std::vector<ReceivedFrame>& frames() const;
    std::size_t reportsSet() const;
    std::size_t reportsFetched() const;
    // Forgets frames, report, cancel, APDU and busy counts, the last APDU
    // and the device time; the reader's state (RF mode, DFU mode, cards) stays.
    void clearObservations();

    std::uint8_t rfMode() const;             // last RF control mode, 0xFF before any
    int cancelCount() const;                 // CancelInput requests seen
    std::uint8_t lastCancelReason() const;
    bool inDfu() const;                      // between EnterDFU and LeaveDFU
    int resetCount() const;                  // machine resets (0xA2 outside DFU mode)
    // The last APDU that reached a card, its slot code and the card's answer.
    std::uint8_t lastApduSlot() const;
    const std::vector<std::uint8_t>& lastApdu() const;
    const std::vector<std::uint8_t>& lastResponse() const;
    std::size_t apduCount() const;

    struct State;  // defined by the implementation; command rows work on it

private:
    std::unique_ptr<State> state_;
};

}  // namespace sim
