#include "sim/commands.h"

#include <algorithm>
#include <optional>

#include "sim/frames.h"
#include "sim/handlers.h"
#include "sim/state.h"

namespace sim {
namespace {

// --- Handlers ---------------------------------------------------------------
// Rows without behaviour of their own answer a plain success with no data in
// their reply form, so that every export can run its happy path.

Reply plainSuccess(ReaderSim::State&, const ReceivedFrame&) { return {}; }

// Contactless APDU: protocol bytes 00 00, then the response.
Reply contactlessApdu(ReaderSim::State&, const ReceivedFrame&) { return {kStatusOk, {0x00, 0x00, 0x90, 0x00}}; }

Reply rfControl(ReaderSim::State& s, const ReceivedFrame& f) {
    s.rfMode = f.body[1];
    if (s.rfMode == 0) handlers::idFieldOff(s);
    return {};
}

Reply readMode(ReaderSim::State& s, const ReceivedFrame& f) {
    s.readMode = f.body[1];
    return {};
}

Reply enterDfu(ReaderSim::State& s, const ReceivedFrame&) {
    s.dfu = true;
    return {};
}

// LeaveDFU and Machine_Reset send the same frame: in firmware-update mode it
// ends that mode, otherwise it resets the reader.
Reply leaveDfuOrReset(ReaderSim::State& s, const ReceivedFrame&) {
    if (s.dfu)
        s.dfu = false;
    else
        ++s.resets;
    return {};
}

namespace h = handlers;
using L = Length;
using B = Body;
using T = Trailer;
constexpr ReplyForm Long = ReplyForm::Long;
constexpr ReplyForm Short = ReplyForm::Short;
constexpr ReplyForm Apdu = ReplyForm::Apdu;

// code, export(s), length field, body, trailer, reply form, handler
const std::vector<CommandRow> kTable = {
    // --- Transport helpers -------------------------------------------------
    {0x4E, "PICC_Reader_RFControl", L::body(), B::fixed(2), T::check(), Long, rfControl},
    {0xB3, "CancelInput", L::body(), B::fixed(2), T::check(), Long, h::cancelInput},

    // --- Contact CPU cards and SAM slots -------------------------------------
    // Zpre differs only in bit 7 of the slot code.
    {0x74, "ICC_Reader_pre_PowerOn / ICC_Reader_Zpre_PowerOn", L::body(), B::fixed(3), T::check(), Short, h::powerOn},
    {0x75, "ICC_Reader_hot_PowerOn", L::body(), B::fixed(3), T::check(), Short, h::powerOn},
    // Length field 1 although code and slot code make two bytes.
    {0x73, "ICC_Reader_PowerOff", L::constant(1), B::fixed(2), T::check(), Long, h::powerOff},
    {0x72, "ICC_Reader_Application", L::body(), B::atLeast(3), T::check(), Long, h::contactApdu},
    {0x78, "ICC_Reader_LongApplication", L::body(), B::atLeast(3), T::check(), Long, h::contactApdu},
    {0x76, "ICC_SetCpupara", L::body(), B::fixed(4), T::check(), Long, h::setCpuParams},
    {0x7A, "set slot parameters (PPS)", L::body(), B::fixed(4), T::check(), Long, h::setSlotParams},
    // One frame for two exports; both pass the mode byte through, so one
    // reader setting.
    {0x7C, "ICC_Reader_Auto / ICC_Reader_SetDeviceReadMode", L::body(), B::fixed(2), T::check(), Long, readMode},
    {0xB2, "ICC_PosBeep", L::body(), B::fixed(2), T::check(), Long, plainSuccess},
    {0x7F, "ICC_Reader_ContatctInfo", L::body(), B::fixed(1), T::check(), Long, h::contactInfo},
    {0x8F, "ICC_Reader_NoContatctInfo", L::body(), B::fixed(1), T::check(), Long, h::contactlessInfo},

    // --- PIN pad, display, sound and lights ----------------------------------
    // Length field 3 for code, time-out and two mode bytes (four bytes).
    // The start answers busy (keypad active); polls then only fetch.
    {0x6C, "ICC_GetInputPass", L::constant(3), B::fixed(4), T::check(), Long, h::startPinEntry},
    // Length field 15 for a sixteen-byte body; 0x68 with length 1 is the 4428 counter read.
    {0x68, "ICC_GetInputPassID", L::constant(15), B::fixed(16), T::check(), Short, h::startPinEntry},
    // Length field 3 for a two-byte body.
    {0xEE, "ICC_GetInputPass_UP", L::constant(3), B::fixed(2), T::check(), Long, h::keyWait},
    {0x66, "ICC_PassSetDES", L::body(), B::fixed(2), T::check(), Long, h::setKeypadMode},
    {0x65, "ICC_PassSetDevID", L::body(), B::fixed(5), T::check(), Long, h::setDeviceId},
    {0x64, "ICC_PassGetDevID", L::body(), B::fixed(1), T::check(), Short, h::getDeviceId},
    {0x69, "ICC_DispInfo", L::body(), B::atLeast(3), T::check(), Long, h::display},
    {0x6B, "ICC_DispSound", L::body(), B::fixed(3), T::check(), Long, h::sound},
    {0x6A, "ICC_CtlLight", L::body(), B::fixed(1), T::check(), Long, h::lightStatus},
    {0x6D, "ICC_ChangeLight", L::body(), B::fixed(1), T::check(), Long, h::lightsOn},
    {0x6E, "ICC_ChangeLight", L::body(), B::fixed(1), T::check(), Long, h::lightsOff}, 

    // --- Contactless cards ---------------------------------------------------
    // Parameter 0x41 selects type A, 0x42 type B.
    {0x87, "PICC_Reader_SetTypeA / PICC_Reader_SetTypeB", L::body(), B::fixed(2), T::check(), Long, plainSuccess},
    {0x41, "PICC_Reader_Request", L::body(), B::fixed(1), T::check(), Long, plainSuccess},
    {0x42, "PICC_Reader_anticoll", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    {0x43, "PICC_Reader_Select", L::body(), B::fixed(1), T::check(), Long, plainSuccess},  // type A
    {0x8A, "PICC_Reader_Select", L::body(), B::fixed(1), T::check(), Long, plainSuccess},  // other types
    {0x85, "PICC_Reader_PowerOnTypeA", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    {0x88, "PICC_Reader_PowerOnTypeB", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    // 86 00 00 APDU, or 86 00 and the two bytes of a waiting-time extension answer.
    {0x86, "PICC_Reader_Application", L::body(), B::atLeast(3), T::check(), Apdu, contactlessApdu},
    // Told apart by length: 3 uses a loaded key, 9 carries the key.
    {0x44, "PICC_Reader_Authentication", L::body(), B::fixed(3), T::check(), Long, plainSuccess},
    {0x44, "PICC_Reader_Authentication_Pass", L::body(), B::fixed(9), T::check(), Long, plainSuccess},
    {0x4C, "PICC_Reader_LoadKey", L::body(), B::fixed(9), T::check(), Long, plainSuccess},
    // Block read and value read are one frame; the value check is the host's.
    {0x46, "PICC_Reader_Read / PICC_Reader_Readval", L::body(), B::fixed(2), T::check(), Short, plainSuccess},
    {0x47, "PICC_Reader_Write / PICC_Reader_Initval", L::body(), B::fixed(18), T::check(), Long, plainSuccess},
    {0x48, "PICC_Reader_Increment", L::body(), B::fixed(6), T::check(), Long, plainSuccess},
    {0x49, "PICC_Reader_Decrement", L::body(), B::fixed(6), T::check(), Long, plainSuccess},
    {0x4D, "PICC_Reader_M1Rest", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    // ISO 15693: length field 1 whatever the body holds.
    {0x90, "PICC_Reader_Inventory", L::constant(1), B::fixed(1), T::check(), Short, plainSuccess},
    {0x91, "PICC_Reader_15693_Read", L::constant(1), B::fixed(2), T::check(), Short, plainSuccess},
    {0x92, "PICC_Reader_15693_Write", L::constant(1), B::fixed(6), T::check(), Short, plainSuccess},
    {0x93, "PICC_Reader_API", L::constant(1), B::iso15693Param(), T::check(), Short, plainSuccess},
    {0x94, "PICC_Reader_DSFID", L::constant(1), B::iso15693Param(), T::check(), Short, plainSuccess},
    {0x95, "PICC_Reader_LockDataBlock", L::constant(1), B::fixed(2), T::check(), Short, plainSuccess},
    {0x96, "PICC_Reader_SystemInfor", L::constant(1), B::fixed(1), T::check(), Short, plainSuccess},
    // Told apart by length: E1 00 page reads, E1 01 page and four bytes write.
    {0xE1, "PICC_Ultralight_Read", L::body(), B::fixed(3), T::check(), Long, plainSuccess},
    {0xE1, "PICC_Ultralight_Write", L::body(), B::fixed(7), T::check(), Long, plainSuccess},
    {0xE2, "PICC_CardEmulation", L::body(), B::fixed(2), T::check(), Long, plainSuccess},
    {0xE3, "PICC_CardEmulation_Read", L::body(), B::fixed(2), T::check(), Long, plainSuccess},

    // --- Memory cards: 4442 ----------------------------------------------------
    {0x50, "ICC_Reader_4442_PowerOn", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    {0x51, "ICC_Reader_4442_PowerOff", L::body(), B::fixed(1), T::check(), Long, plainSuccess},
    {0x52, "ICC_Reader_4442_Read", L::body(), B::fixed(4), T::check(), Long, plainSuccess},
    {0x53, "ICC_Reader_4442_Write", L::body(), B::counted(4, 2, 2), T::check(), Long, plainSuccess},
    {0x54, "ICC_Reader_4442_Verify", L::body(), B::fixed(4), T::check(), Long, plainSuccess},
    {0x55, "ICC_Reader_4442_Change", L::body(), B::fixed(4), T::check(), Long, plainSuccess},
    {0x56, "ICC_Reader_4442_ReadProtect", L::body(), B::fixed(3), T::check(), Long, plainSuccess},
    // One-byte count; the host writes only the low length byte, byte 5 stays 0.
    {0x57, "ICC_Reader_4442_WriteProtect", L::lowByte(), B::counted(3, 2, 1), T::check(), Long, plainSuccess},
    {0x58, "ICC_Reader_4442_ReadCount", L::body(), B::fixed(1), T::check(), Short, plainSuccess},

    // --- Memory cards: 4428 (0x64..0x66 and 0x68 shared with the PIN pad) --
    {0x60, "ICC_Reader_4428_PowerOn", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    {0x61, "ICC_Reader_4428_PowerOff", L::body(), B::fixed(1), T::check(), Long, plainSuccess},
    {0x62, "ICC_Reader_4428_Read", L::body(), B::fixed(5), T::check(), Long, plainSuccess},
    {0x63, "ICC_Reader_4428_Write", L::body(), B::counted(5, 3, 2), T::check(), Long, plainSuccess},
    {0x64, "ICC_Reader_4428_Verify", L::body(), B::fixed(3), T::check(), Long, plainSuccess},
    {0x65, "ICC_Reader_4428_Change", L::body(), B::fixed(3), T::check(), Long, plainSuccess},
    {0x66, "ICC_Reader_4428_ReadProtect", L::body(), B::fixed(3), T::check(), Long, plainSuccess},
    {0x67, "ICC_Reader_4428_WriteProtect", L::body(), B::counted(5, 3, 2), T::check(), Long, plainSuccess},
    {0x68, "ICC_Reader_4428_ReadCount", L::body(), B::fixed(1), T::check(), Short, plainSuccess},

    // --- Memory cards: 24C -----------------------------------------------------
    {0xC9, "ICC_Reader_24c_PowerOn", L::body(), B::fixed(2), T::check(), Short, plainSuccess},
    {0xCA, "ICC_Reader_24c_PowerOff", L::body(), B::fixed(2), T::check(), Long, plainSuccess},
    {0xCB, "ICC_Reader_24c_Read", L::body(), B::fixed(6), T::check(), Long, plainSuccess},
    {0xCD, "ICC_Reader_24c_Write", L::body(), B::counted(6, 4, 2), T::check(), Long, plainSuccess},

    // --- Memory cards: 102 -----------------------------------------------------
    {0xC0, "ICC_Reader_102_PowerOn", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    {0xC1, "ICC_Reader_102_PowerOff", L::body(), B::fixed(1), T::check(), Long, plainSuccess},
    {0xC2, "ICC_Reader_102_Read", L::body(), B::fixed(5), T::check(), Long, plainSuccess},
    {0xC4, "ICC_Reader_102_Write", L::body(), B::counted(5, 3, 2), T::check(), Long, plainSuccess},
    // Erase: length count + 5; from count 1 on the body is address, count,
    // a closing XOR byte and count - 1 zeros, and the check byte is 0.
    {0xC3, "ICC_Reader_102_BrushCard", L::body(), B::counted(5, 3, 2), T::closingXor(5), Long, plainSuccess},
    {0xC5, "ICC_Reader_102_Verify", L::body(), B::fixed(3), T::check(), Long, plainSuccess},
    // The same frame for both card families.
    {0xC6, "ICC_Reader_102_VerifyBrush / ICC_Reader_1604_VerifyBrush", L::body(), B::fixed(4), T::check(), Long, plainSuccess},
    // Mode, then a closing XOR byte; the check byte is 0.
    {0xC7, "ICC_Reader_102_Imitate", L::body(), B::fixed(3), T::closingXor(2), Long, plainSuccess},
    // A closing XOR byte alone; the check byte is 0.
    {0xC8, "ICC_Reader_102_Personal", L::body(), B::fixed(2), T::closingXor(1), Long, plainSuccess},

    // --- Memory cards: 1604 ----------------------------------------------------
    {0xDA, "ICC_Reader_1604_PowerOn", L::body(), B::fixed(1), T::check(), Short, plainSuccess},
    {0xDB, "ICC_Reader_1604_PowerOff", L::body(), B::fixed(1), T::check(), Long, plainSuccess},
    {0xDC, "ICC_Reader_1604_Read", L::body(), B::fixed(5), T::check(), Long, plainSuccess},
    {0xD4, "ICC_Reader_1604_Write", L::body(), B::counted(5, 3, 2), T::check(), Long, plainSuccess},
    // Erase, as the 102 erase.
    {0xD3, "ICC_Reader_1604_BrushCard", L::body(), B::counted(5, 3, 2), T::closingXor(5), Long, plainSuccess},
    {0xD5, "ICC_Reader_1604_Verify", L::body(), B::fixed(4), T::check(), Long, plainSuccess},
    {0xD7, "ICC_Reader_1604_Imitate", L::body(), B::fixed(3), T::closingXor(2), Long, plainSuccess},
    {0xD8, "ICC_Reader_1604_Personal", L::body(), B::fixed(2), T::closingXor(1), Long, plainSuccess},

    // --- Resident ID card ----------------------------------------------------
    {0xB0, "PICC_Reader_ID_Request", L::body(), B::fixed(1), T::check(), Long, h::idRequest},
    {0xB1, "PICC_Reader_ID_Select", L::body(), B::fixed(1), T::check(), Long, h::idSelect},
    {0xB4, "PICC_Reader_ID_Read", L::body(), B::fixed(1), T::check(), Long, h::idRead},
    // Fixed frame 08 00 01 00 B5 01: length 1, then 0x01 where a check byte
    // would stand; the reader takes it as code and parameter with no check.
    {0xB5, "PICC_Reader_ReadIDInfo / PICC_Reader_ID_ReadMsgEx", L::constant(1), B::fixed(2), T::fixedOne(), Long, h::idRead},
    {0xB6, "PICC_GetMoudleStatus", L::body(), B::fixed(1), T::check(), Long, h::idModuleStatus},
    {0x12, "PICC_Reader_ID_ReadUID", L::body(), B::fixed(1), T::check(), Long, h::idUid},
    {0x18, "PICC_Reader_IdCard", L::body(), B::fixed(1), T::check(), Long, h::idSerial},
    {0xE0, "PICC_Reader_ID_N", L::body(), B::fixed(1), T::check(), Long, h::idModuleNumber},

    // --- Device management -----------------------------------------------------
    {0x10, "ICC_Reader_GetDeviceVersion", L::body(), B::fixed(1), T::check(), Long, h::firmwareVersion},
    // Told apart by length: 1 asks for the keypad version, 5 + n writes flash.
    {0x15, "ICC_Reader_GetKeybordVersion", L::body(), B::fixed(1), T::check(), Long, h::keypadVersion},
    {0x15, "ICC_Reader_WriteFlash", L::body(), B::counted(5, 3, 2), T::check(), Long, h::writeFlash},
    {0x11, "ICC_Reader_GetDeviceCSN", L::body(), B::fixed(1), T::check(), Long, h::csn},
    {0x14, "ICC_Reader_GetDeviceSN", L::body(), B::fixed(1), T::check(), Long, h::serialNumber},
    {0xA3, "ICC_Reader_ReadEEPROM", L::body(), B::fixed(5), T::check(), Long, h::readEeprom},
    {0xA4, "ICC_Reader_WriteEEPROM", L::body(), B::counted(5, 3, 2), T::check(), Long, h::writeEeprom},
    {0x16, "ICC_Reader_ReadFlash", L::body(), B::fixed(5), T::check(), Long, h::readFlash},
    {0xA1, "ICC_Reader_EnterDFU", L::body(), B::fixed(1), T::check(), Long, enterDfu},
    {0xA2, "ICC_Reader_LeaveDFU / ICC_Machine_Reset", L::body(), B::fixed(1), T::check(), Long, leaveDfuOrReset},
    {0x3F, "ICC_Reader_SetMagCardMode", L::body(), B::fixed(5), T::check(), Long, h::setMagMode},
    {0x3E, "ICC_Reader_GetMagCardMode", L::body(), B::fixed(1), T::check(), Long, h::getMagMode},
    {0x30, "Rcard", L::body(), B::fixed(3), T::check(), Long, h::timedCardRead},
};

std::size_t countOf(const Body& body, const std::vector<std::uint8_t>& f) {
    const std::size_t at = 6 + body.countAt;
    std::size_t n = at < f.size() ? f[at] : 0;
    if (body.countWidth == 2 && at + 1 < f.size()) n |= static_cast<std::size_t>(f[at + 1]) << 8;
    return n;
}

// The body size the row reads from the frame itself, without the length field.
std::optional<std::size_t> sizeFromBody(const Body& body, const std::vector<std::uint8_t>& f) {
    switch (body.kind) {
    case Body::Kind::Fixed:
        return body.size;
    case Body::Kind::Counted:
        return body.size + countOf(body, f);
    case Body::Kind::Iso15693Param:
        return f[7] == 0 ? 3 : 2;
    case Body::Kind::AtLeast:
        break;
    }
    return std::nullopt;  // only the length field can size it
}

// The body size when this row takes the frame, else nothing.
std::optional<std::size_t> bodySizeFor(const CommandRow& row, const std::vector<std::uint8_t>& f) {
    const std::size_t field = f[4] | (f[5] << 8);
    switch (row.length.kind) {
    case Length::Kind::Body:
        if (row.body.kind == Body::Kind::AtLeast) {
            if (field < row.body.size) return std::nullopt;
            return field;
        }
        if (row.body.kind == Body::Kind::Counted && field < row.body.size) return std::nullopt;
        if (sizeFromBody(row.body, f) != field) return std::nullopt;
        return field;
    case Length::Kind::Constant:
        if (field != row.length.value) return std::nullopt;
        return sizeFromBody(row.body, f);
    case Length::Kind::LowByte: {
        auto n = sizeFromBody(row.body, f);
        if (!n || f[4] != (*n & 0xFF) || f[5] != 0) return std::nullopt;
        return n;
    }
    }
    return std::nullopt;
}

bool trailerOk(const Trailer& t, const std::vector<std::uint8_t>& f, std::size_t n) {
    switch (t.kind) {
    case Trailer::Kind::FixedOne:
        return f[7] == 0x01;
    case Trailer::Kind::ClosingXor:
        if (n > t.at) {
            const std::size_t at = 6 + t.at;
            if (f[at] != frames::xorOf(f.data() + 2, at - 2)) return false;
            if (!std::all_of(f.begin() + static_cast<std::ptrdiff_t>(at + 1),
                             f.begin() + static_cast<std::ptrdiff_t>(6 + n), [](std::uint8_t b) { return b == 0; }))
                return false;
        }
        [[fallthrough]];
    case Trailer::Kind::Check:
        return f[6 + n] == frames::xorOf(f.data() + 2, 4 + n);
    }
    return false;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& f, std::size_t from, std::size_t to) {
    to = std::min(to, f.size());
    if (from >= to) return {};
    return {f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace

const std::vector<CommandRow>& commandTable() { return kTable; }

Decoded decode(const std::vector<std::uint8_t>& f, std::size_t reports) {
    Decoded d;
    ReceivedFrame& fr = d.frame;
    fr.reports = reports;
    if (f.size() < frames::kReportSize) {  // not a frame at all
        fr.raw = slice(f, 2, f.size());
        return d;
    }
    fr.lengthField = static_cast<std::uint16_t>(f[4] | (f[5] << 8));
    const std::size_t field = fr.lengthField;
    // Without a row, the length field is all there is to measure the frame by.
    fr.code = field > 0 ? f[6] : 0;
    fr.body = slice(f, 6, 6 + field);
    fr.raw = slice(f, 2, 7 + field);
    if (f[2] != frames::kRequestMarker || f[3] != 0x00 || field == 0) return d;

    for (const CommandRow& row : kTable) {
        if (row.code != f[6]) continue;
        const auto n = bodySizeFor(row, f);
        if (!n) continue;
        d.row = &row;
        fr.known = true;
        fr.command = row.names;
        const std::size_t end = 6 + *n + (row.trailer.kind == Trailer::Kind::FixedOne ? 0 : 1);
        fr.body = slice(f, 6, 6 + *n);
        fr.raw = slice(f, 2, end);
        // A frame cut short by its reports is not taken.
        fr.checkOk = end <= f.size() && trailerOk(row.trailer, f, *n);
        return d;
    }
    return d;
}

}  // namespace sim
