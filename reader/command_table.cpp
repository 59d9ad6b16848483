// Every command the library sends, one row each, in the order of Cmd.
//
// A row starts as a single-report command whose reply status is its result
// (row(...)); each builder step says how it differs. The reader's quirks are
// named here, each with what the reader does. A memory-card command whose
// body the reader expects closed by an XOR byte, judged by its markers,
// would read:
//   row(Cmd::Imitate102, "ICC_Reader_102_Imitate", 0xC7).takes(1)
//       .closingXor()  // quirk: the length field counts a closing XOR byte; the check byte is 0
//       .headerOr(VOMEK_E_BAD_REPLY),
// and a long one: row(...).takesAny().awaited().
#include "reader/command.h"

namespace vomek {
namespace {

constexpr Command kCommands[] = {
    // ---- transport ------------------------------------------------------
    // The status byte is the answer; the header is not judged.
    row(Cmd::RfControl, "PICC_Reader_RFControl", 0x4E).takes(1),
    row(Cmd::CancelInput, "CancelInput", 0xB3).takes(1).statusOr(VOMEK_E_CANCEL_REFUSED),

    // ---- contact cards and SAM slots ------------------------------------
    // Slot code and reset mode; the answer to reset in the short form.
    row(Cmd::ColdPowerOn, "ICC_Reader_pre_PowerOn", 0x74).takes(2).statusOr(VOMEK_E_POWERON)
        .dataIn(Form::Short).returningLength(),
    row(Cmd::ColdPowerOnKeepField, "ICC_Reader_Zpre_PowerOn", 0x74).takes(2).statusOr(VOMEK_E_POWERON)
        .dataIn(Form::Short).returningLength(),
    row(Cmd::WarmPowerOn, "ICC_Reader_hot_PowerOn", 0x75).takes(2).statusOr(VOMEK_E_POWERON)
        .dataIn(Form::Short).returningLength(),
    row(Cmd::PowerOff, "ICC_Reader_PowerOff", 0x73).takes(1)
        .declaring(1)  // quirk: the reader expects 1 although code and slot code make two bytes
        .headerOr(VOMEK_E_POWEROFF_REPLY),
    // Slot code, 0x00, the APDU.
    row(Cmd::Apdu, "ICC_Reader_Application", 0x72).takesAny().awaited().returningLength(),
    row(Cmd::LongApdu, "ICC_Reader_LongApplication", 0x78).takesAny().awaited().returningLength(),
    row(Cmd::SetCpuParameters, "ICC_SetCpupara", 0x76).takes(3).unanswered(),
    // Slot code, 0x00, TA1 of the answer to reset.
    row(Cmd::SetSlotParameters, "set slot parameters (PPS)", 0x7A).takes(3).unanswered(),
    row(Cmd::Auto, "ICC_Reader_Auto", 0x7C).takes(1).headerOr(VOMEK_E_BAD_REPLY),
    // The beep's reply is fetched to keep the exchange in step, never judged.
    row(Cmd::Beep, "ICC_PosBeep", 0xB2).takes(1).statusIgnored(),
    // Information records: fetched at once, but they may span reports.
    row(Cmd::ContactInfo, "ICC_Reader_ContatctInfo", 0x7F).replyMarkerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_BAD_REPLY).dataIn(Form::Long).returningLength(),
    row(Cmd::ContactlessInfo, "ICC_Reader_NoContatctInfo", 0x8F).replyMarkerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_BAD_REPLY).dataIn(Form::Long).returningLength(),

    // ---- PIN pad, display, sound and lights -----------------------------
    // Time-out, mode 1, mode 2; the reply is judged by the PIN entry itself.
    row(Cmd::StartPinEntry, "ICC_GetInputPass", 0x6C).takes(3)
        .declaring(3)  // quirk: the reader expects 3 for the four body bytes
        .dataIn(Form::SingleReport),
    // Time-out, mode 1, mode 2, the caller's 12-byte block.
    row(Cmd::StartIdentifiedPinEntry, "ICC_GetInputPassID", 0x68).takes(15)
        .declaring(15)  // quirk: the reader expects 15 for the sixteen body bytes
        .dataIn(Form::Short),
    // 0 starts the wait, 1 ends it.
    row(Cmd::KeyWait, "ICC_GetInputPass_UP", 0xEE).takes(1)
        .declaring(3),  // quirk: the reader expects 3 for the two body bytes
    row(Cmd::SetKeypadMode, "ICC_PassSetDES", 0x66).takes(1),
    // The identifier's four bytes in memory order.
    row(Cmd::SetDeviceId, "ICC_PassSetDevID", 0x65).takes(4),
    row(Cmd::GetDeviceId, "ICC_PassGetDevID", 0x64).dataIn(Form::Short),
    // Two position bytes and the text; it must fit one report.
    row(Cmd::ShowText, "ICC_DispInfo", 0x69).takesAny(),
    row(Cmd::Sound, "ICC_DispSound", 0x6B).takes(2).statusOr(VOMEK_E_READER),
    row(Cmd::LightStatus, "ICC_CtlLight", 0x6A),
    row(Cmd::LightsOn, "ICC_ChangeLight", 0x6D).unanswered(),
    row(Cmd::LightsOff, "ICC_ChangeLight", 0x6E).unanswered(),

    // ---- device management ----------------------------------------------
    row(Cmd::FirmwareVersion, "ICC_Reader_GetDeviceVersion", 0x10).replyMarkerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_BAD_REPLY).dataIn(Form::Long).returningLength(),
    row(Cmd::KeypadVersion, "ICC_Reader_GetKeybordVersion", 0x15).replyMarkerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_BAD_REPLY).dataIn(Form::Long).returningLength(),
    row(Cmd::ChipSerial, "ICC_Reader_GetDeviceCSN", 0x11).headerOr(VOMEK_E_BAD_REPLY)
        .dataIn(Form::SingleReport).returningLength(),
    row(Cmd::SerialNumber, "ICC_Reader_GetDeviceSN", 0x14).headerOr(VOMEK_E_BAD_REPLY)
        .dataIn(Form::SingleReport).returningLength(),
    // Offset and length, two bytes each.
    row(Cmd::ReadEeprom, "ICC_Reader_ReadEEPROM", 0xA3).takes(4).awaited().returningLength(),
    row(Cmd::WriteEeprom, "ICC_Reader_WriteEEPROM", 0xA4).takesAny().awaited(),
    row(Cmd::ReadFlash, "ICC_Reader_ReadFlash", 0x16).takes(4).awaited(),
    row(Cmd::WriteFlash, "ICC_Reader_WriteFlash", 0x15).takesAny().awaited(),
    row(Cmd::EnterDfu, "ICC_Reader_EnterDFU", 0xA1),
    // Ends firmware-update mode, and resets the reader outside it.
    row(Cmd::LeaveDfu, "ICC_Reader_LeaveDFU", 0xA2),
    row(Cmd::MachineReset, "ICC_Machine_Reset", 0xA2),
    // The same command as ICC_Reader_Auto, without the header test.
    row(Cmd::SetReadMode, "ICC_Reader_SetDeviceReadMode", 0x7C).takes(1),
    // Mode (0xA4 or 0xA5) and three parameter bytes.
    row(Cmd::SetMagCardMode, "ICC_Reader_SetMagCardMode", 0x3F).takes(4).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_REPLY_STATUS),
    row(Cmd::GetMagCardMode, "ICC_Reader_GetMagCardMode", 0x3E).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_REPLY_STATUS).dataIn(Form::SingleReport),
    // Kind and time-out; the reader answers when a card came or the time ran out.
    row(Cmd::TimedCardRead, "Rcard", 0x30).takes(2).timed().returningLength(),

    // ---- resident ID card -----------------------------------------------
    // The module's status byte alone; the export switches the field off when
    // no card answered.
    row(Cmd::IdRequest, "PICC_Reader_ID_Request", 0xB0).statusOr(VOMEK_E_ID_NO_CARD),
    // The status is the answer: the module reports a failed selection as 1.
    row(Cmd::IdSelect, "PICC_Reader_ID_Select", 0xB1),
    // Identity message and photo: 1280 bytes, over many reports.
    row(Cmd::IdRead, "PICC_Reader_ID_Read", 0xB4).awaited().returningLength(),
    // Message, photo and fingerprint: 2304 bytes.
    row(Cmd::IdReadWithFingerprint, "PICC_Reader_ReadIDInfo", 0xB5).takes(1)
        .declaring(1)         // quirk: the length field counts the code alone,
        .withoutCheckByte()   // and the byte 0x01 stands where the check byte would
        .awaited().returningLength(),
    row(Cmd::IdModuleStatus, "PICC_GetMoudleStatus", 0xB6).statusOr(VOMEK_E_ID_MODULE),
    row(Cmd::IdReadUid, "PICC_Reader_ID_ReadUID", 0x12).awaited().returningLength(),
    // The module's own answers, passed through from one report.
    row(Cmd::IdCardInfo, "PICC_Reader_IdCard", 0x18).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::SingleReport),
    row(Cmd::IdModuleInfo, "PICC_Reader_ID_N", 0xE0).headerOr(VOMEK_E_BAD_REPLY).statusOr(VOMEK_E_REPLY_STATUS)
        .dataIn(Form::SingleReport).returningLength(),
    // The caller names the code (run with the row completed) and the bytes after it.
    row(Cmd::SetMsg, "PICC_Reader_SetMsg", 0x00).takesAny().headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_REPLY_STATUS).dataIn(Form::SingleReport).returningLength(),

    // ---- contactless cards ----------------------------------------------
    // 0x41 type A, 0x42 type B.
    row(Cmd::SetPiccType, "PICC_Reader_SetTypeA / PICC_Reader_SetTypeB", 0x87).takes(1)
        .headerOr(VOMEK_E_PICC_REPLY),
    row(Cmd::Request, "PICC_Reader_Request", 0x41).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Anticollision, "PICC_Reader_anticoll", 0x42).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short),
    row(Cmd::SelectTypeA, "PICC_Reader_Select", 0x43).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::SelectOtherType, "PICC_Reader_Select", 0x8A).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::PowerOnTypeA, "PICC_Reader_PowerOnTypeA", 0x85).headerOr(VOMEK_E_PICC_REPLY).statusOr(VOMEK_E_READER)
        .dataIn(Form::Short).returningLength(),
    row(Cmd::PowerOnTypeB, "PICC_Reader_PowerOnTypeB", 0x88).headerOr(VOMEK_E_PICC_REPLY).statusOr(VOMEK_E_READER)
        .dataIn(Form::Short).returningLength(),
    // 0x00, then 0x00 and the APDU, or the two bytes of a waiting-time
    // extension answer. The reply is fetched at once, with no pause.
    row(Cmd::PiccApdu, "PICC_Reader_Application", 0x86).takesAny().polled().dataIn(Form::Apdu).returningLength(),
    // Key mode and sector; with the key itself, or with one the reader holds.
    row(Cmd::Authenticate, "PICC_Reader_Authentication", 0x44).takes(2).headerOr(VOMEK_E_PICC_REPLY),
    row(Cmd::AuthenticateWithKey, "PICC_Reader_Authentication_Pass", 0x44).takes(8).headerOr(VOMEK_E_PICC_REPLY),
    row(Cmd::LoadKey, "PICC_Reader_LoadKey", 0x4C).takes(8).headerOr(VOMEK_E_PICC_REPLY),
    // A block is read and written whole; the value forms judge the same
    // frames with the value family's results.
    row(Cmd::ReadBlock, "PICC_Reader_Read", 0x46).takes(1).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short),
    row(Cmd::WriteBlock, "PICC_Reader_Write", 0x47).takes(17).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::ReadValue, "PICC_Reader_Readval", 0x46).takes(1).headerOr(VOMEK_E_PICC_REPLY).statusOr(VOMEK_E_VALUE)
        .dataIn(Form::Short),
    row(Cmd::InitValue, "PICC_Reader_Initval", 0x47).takes(17).headerOr(VOMEK_E_PICC_REPLY).statusOr(VOMEK_E_VALUE),
    // Block and the amount, four bytes little-endian.
    row(Cmd::Increment, "PICC_Reader_Increment", 0x48).takes(5).headerOr(VOMEK_E_PICC_REPLY).statusOr(VOMEK_E_VALUE),
    row(Cmd::Decrement, "PICC_Reader_Decrement", 0x49).takes(5).headerOr(VOMEK_E_PICC_REPLY).statusOr(VOMEK_E_VALUE),
    row(Cmd::M1Reset, "PICC_Reader_M1Rest", 0x4D).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short).returningLength(),
    // Vicinity cards: no header test, the status byte is the result.
    row(Cmd::Inventory, "PICC_Reader_Inventory", 0x90)
        .declaring(1)  // quirk: the vicinity commands declare 1 whatever the body holds
        .dataIn(Form::Short),
    row(Cmd::ReadVicinityBlock, "PICC_Reader_15693_Read", 0x91).takes(1).declaring(1).dataIn(Form::Short),
    row(Cmd::WriteVicinityBlock, "PICC_Reader_15693_Write", 0x92).takes(5).declaring(1).dataIn(Form::Short),
    // One parameter byte; a 0 brings the second.
    row(Cmd::VicinityAfi, "PICC_Reader_API", 0x93).takesAny().declaring(1).dataIn(Form::Short),
    row(Cmd::VicinityDsfid, "PICC_Reader_DSFID", 0x94).takesAny().declaring(1).dataIn(Form::Short),
    row(Cmd::LockVicinityBlock, "PICC_Reader_LockDataBlock", 0x95).takes(1).declaring(1).dataIn(Form::Short),
    row(Cmd::VicinitySystemInfo, "PICC_Reader_SystemInfor", 0x96).declaring(1).dataIn(Form::Short),
    // 0x00 and the page reads, 0x01, the page and four bytes write.
    row(Cmd::UltralightRead, "PICC_Ultralight_Read", 0xE1).takes(2).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_REPLY_STATUS).dataIn(Form::SingleReport).returningLength(),
    row(Cmd::UltralightWrite, "PICC_Ultralight_Write", 0xE1).takes(6).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_REPLY_STATUS),
    row(Cmd::CardEmulation, "PICC_CardEmulation", 0xE2).takes(1).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_REPLY_STATUS),
    row(Cmd::CardEmulationRead, "PICC_CardEmulation_Read", 0xE3).takes(1).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_REPLY_STATUS).dataIn(Form::SingleReport),

    // ---- memory cards -----------------------------------------------------
    // Two shapes: single-report commands judged by their markers (status as
    // result), and long ones sent with SendFrame and fetched with ReadReply.
    // Addresses and counts are little-endian, one or two bytes as each
    // family has them.
    row(Cmd::PowerOn4442, "ICC_Reader_4442_PowerOn", 0x50).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short)
        .returningLength(),
    row(Cmd::PowerOff4442, "ICC_Reader_4442_PowerOff", 0x51).headerOr(VOMEK_E_BAD_REPLY),
    // Address (1), count (2).
    row(Cmd::Read4442, "ICC_Reader_4442_Read", 0x52).takes(3).awaited(),
    row(Cmd::Write4442, "ICC_Reader_4442_Write", 0x53).takesAny().awaited(),
    row(Cmd::Verify4442, "ICC_Reader_4442_Verify", 0x54).takes(3).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Change4442, "ICC_Reader_4442_Change", 0x55).takes(3).headerOr(VOMEK_E_BAD_REPLY),
    // Start and the low byte of the count; the map comes from byte 6.
    row(Cmd::ReadProtect4442, "ICC_Reader_4442_ReadProtect", 0x56).takes(2).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_MEMORY_STATUS).dataIn(Form::SingleReport),
    // Address (1), count (1), data: the length field's high byte stays 0,
    // which the longest write the library takes keeps true.
    row(Cmd::WriteProtect4442, "ICC_Reader_4442_WriteProtect", 0x57).takesAny().awaited().returningLength(),
    row(Cmd::ReadCount4442, "ICC_Reader_4442_ReadCount", 0x58).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_MEMORY_STATUS).dataIn(Form::Short),

    row(Cmd::PowerOn4428, "ICC_Reader_4428_PowerOn", 0x60).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short),
    row(Cmd::PowerOff4428, "ICC_Reader_4428_PowerOff", 0x61).headerOr(VOMEK_E_BAD_REPLY),
    // Address (2), count (2).
    row(Cmd::Read4428, "ICC_Reader_4428_Read", 0x62).takes(4).awaited(),
    row(Cmd::Write4428, "ICC_Reader_4428_Write", 0x63).takesAny().awaited(),
    row(Cmd::Verify4428, "ICC_Reader_4428_Verify", 0x64).takes(2).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Change4428, "ICC_Reader_4428_Change", 0x65).takes(2).headerOr(VOMEK_E_BAD_REPLY),
    // Quirk: start and count go as their low bytes; the reader answers with
    // the whole map of 1024 bits, in the long form.
    row(Cmd::ReadProtect4428, "ICC_Reader_4428_ReadProtect", 0x66).takes(2).awaited().sentOnce(),
    // Split as SendFrame splits, the reply fetched at once.
    row(Cmd::WriteProtect4428, "ICC_Reader_4428_WriteProtect", 0x67).takesAny().sentSplit()
        .headerOr(VOMEK_E_BAD_REPLY).statusOr(VOMEK_E_READER),
    row(Cmd::ReadCount4428, "ICC_Reader_4428_ReadCount", 0x68).headerOr(VOMEK_E_BAD_REPLY)
        .statusOr(VOMEK_E_MEMORY_STATUS).dataIn(Form::Short),

    // Every 24C command begins with the caller's type byte.
    row(Cmd::PowerOn24c, "ICC_Reader_24c_PowerOn", 0xC9).takes(1).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short),
    row(Cmd::PowerOff24c, "ICC_Reader_24c_PowerOff", 0xCA).takes(1).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Read24c, "ICC_Reader_24c_Read", 0xCB).takes(5).awaited().returningLength(),
    row(Cmd::Write24c, "ICC_Reader_24c_Write", 0xCD).takesAny().awaited().returningLength(),

    row(Cmd::PowerOn102, "ICC_Reader_102_PowerOn", 0xC0).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short),
    row(Cmd::PowerOff102, "ICC_Reader_102_PowerOff", 0xC1).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Read102, "ICC_Reader_102_Read", 0xC2).takes(4).awaited(),
    row(Cmd::Write102, "ICC_Reader_102_Write", 0xC4).takesAny().awaited(),
    // Address and count; the call passes the count as its closing bytes.
    row(Cmd::Erase102, "ICC_Reader_102_BrushCard", 0xC3).takes(4)
        .closingXor()  // quirk: count + 5 declared: a closing XOR byte and count - 1 zeros; the check byte is 0
        .awaited(),
    row(Cmd::Verify102, "ICC_Reader_102_Verify", 0xC5).takes(2).headerOr(VOMEK_E_BAD_REPLY),
    // Zone and two key bytes; one command for the 102 and the 1604.
    row(Cmd::VerifyEraseKey, "ICC_Reader_102_VerifyBrush / ICC_Reader_1604_VerifyBrush", 0xC6).takes(3)
        .headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Imitate102, "ICC_Reader_102_Imitate", 0xC7).takes(1)
        .closingXor()  // quirk: the length field counts a closing XOR byte; the check byte is 0
        .headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Personalise102, "ICC_Reader_102_Personal", 0xC8)
        .closingXor()  // quirk: the closing XOR byte alone after the code; the check byte is 0
        .headerOr(VOMEK_E_BAD_REPLY),

    row(Cmd::PowerOn1604, "ICC_Reader_1604_PowerOn", 0xDA).headerOr(VOMEK_E_BAD_REPLY).dataIn(Form::Short),
    row(Cmd::PowerOff1604, "ICC_Reader_1604_PowerOff", 0xDB).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Read1604, "ICC_Reader_1604_Read", 0xDC).takes(4).awaited(),
    row(Cmd::Write1604, "ICC_Reader_1604_Write", 0xD4).takesAny().awaited(),
    row(Cmd::Erase1604, "ICC_Reader_1604_BrushCard", 0xD3).takes(4)
        .closingXor()  // quirk: as the 102 erase
        .awaited(),
    // Zone and two code bytes.
    row(Cmd::Verify1604, "ICC_Reader_1604_Verify", 0xD5).takes(3).headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Imitate1604, "ICC_Reader_1604_Imitate", 0xD7).takes(1)
        .closingXor()  // quirk: as the 102 imitate
        .headerOr(VOMEK_E_BAD_REPLY),
    row(Cmd::Personalise1604, "ICC_Reader_1604_Personal", 0xD8)
        .closingXor()  // quirk: as the 102 personalisation
        .headerOr(VOMEK_E_BAD_REPLY),
};

constexpr bool inOrder() {
    std::size_t i = 0;
    for (const Command& c : kCommands)
        if (static_cast<std::size_t>(c.id) != i++) return false;
    return i == static_cast<std::size_t>(Cmd::Count);
}
static_assert(inOrder(), "one row per Cmd, in the order of Cmd");

}  // namespace

const Command& command(Cmd id) { return kCommands[static_cast<std::size_t>(id)]; }

}  // namespace vomek
