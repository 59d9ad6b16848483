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
