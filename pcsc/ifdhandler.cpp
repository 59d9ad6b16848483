// The IFD handler pcscd loads (API version 3): thin C entry points over the
// readers in the registry. A Lun's high 16 bits pick the reader, its low 16
// bits the slot (pcsc/slots.h); every slot of a reader shares its device.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "pcsc/device_names.h"
#include "pcsc/reader.h"
#include "platform/hid.h"

extern "C" {
#pragma GCC visibility push(default)
#include <PCSC/ifdhandler.h>
#include <PCSC/reader.h>
#pragma GCC visibility pop
}

namespace {

using ifd::Result;

// Readers one pcscd can have at once.
constexpr std::size_t kMaxReaders = 16;
// The PIN pad's control codes, in the range PC/SC part 10 readers use.
constexpr DWORD kClass2Ioctl = 0x330000;
constexpr DWORD kVerifyPinDirect = SCARD_CTL_CODE(FEATURE_VERIFY_PIN_DIRECT + kClass2Ioctl);
constexpr DWORD kModifyPinDirect = SCARD_CTL_CODE(FEATURE_MODIFY_PIN_DIRECT + kClass2Ioctl);

struct Entry {
    std::shared_ptr<ifd::Reader> reader;
    bool open[ifd::kSlotCount] = {};
};

std::mutex registryLock;
Entry registry[kMaxReaders];

std::size_t readerOf(DWORD lun) { return lun >> 16; }
std::size_t slotOf(DWORD lun) { return lun & 0xFFFF; }
bool validLun(DWORD lun) { return readerOf(lun) < kMaxReaders && slotOf(lun) < ifd::kSlotCount; }

// The reader of an open slot, null when the Lun is not open.
std::shared_ptr<ifd::Reader> find(DWORD lun) {
    if (!validLun(lun)) return nullptr;
    std::lock_guard<std::mutex> hold(registryLock);
    const Entry& e = registry[readerOf(lun)];
    return e.open[slotOf(lun)] ? e.reader : nullptr;
}

RESPONSECODE code(Result r) { return static_cast<RESPONSECODE>(r); }

// No exception leaves the driver: pcscd is a C program.
template <typename Body>
RESPONSECODE guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return IFD_COMMUNICATION_ERROR;
    }
}

RESPONSECODE putByte(PDWORD length, PUCHAR value, UCHAR byte) {
    if (*length < 1) return IFD_ERROR_INSUFFICIENT_BUFFER;
    value[0] = byte;
    *length = 1;
    return IFD_SUCCESS;
}

// Tag, length 4, the control code big-endian: one feature.
void putFeature(PUCHAR out, DWORD& at, UCHAR feature, DWORD control) {
    out[at++] = feature;
    out[at++] = 4;
    for (int shift = 24; shift >= 0; shift -= 8) out[at++] = static_cast<UCHAR>(control >> shift);
}

}  // namespace

extern "C" {

RESPONSECODE IFDHCreateChannelByName(DWORD Lun, LPSTR DeviceName) {
    return guarded([&]() -> RESPONSECODE {
        if (!validLun(Lun) || DeviceName == nullptr) return IFD_COMMUNICATION_ERROR;
        std::lock_guard<std::mutex> hold(registryLock);
        Entry& e = registry[readerOf(Lun)];
        if (!e.reader) {
            std::string path = ifd::devicePath(DeviceName);
            if (path.empty()) return IFD_NO_SUCH_DEVICE;
            platform::HidBackend& hid = platform::hid();
            platform::HidHandle h = hid.open(path);
            if (h == platform::kNoHidHandle) return IFD_NO_SUCH_DEVICE;
            platform::HidIdentity id;
            if (!hid.identity(h, id)) {
                hid.close(h);
                return IFD_NO_SUCH_DEVICE;
            }
            e.reader = std::make_shared<ifd::Reader>(hid, h);
        }
        e.open[slotOf(Lun)] = true;
        return IFD_SUCCESS;
    });
}

// Channels by number are the serial readers' way; this reader is named.
RESPONSECODE IFDHCreateChannel(DWORD, DWORD) { return IFD_NOT_SUPPORTED; }

RESPONSECODE IFDHCloseChannel(DWORD Lun) {
    return guarded([&]() -> RESPONSECODE {
        if (!validLun(Lun)) return IFD_COMMUNICATION_ERROR;
        std::shared_ptr<ifd::Reader> last;
        {
            std::lock_guard<std::mutex> hold(registryLock);
            Entry& e = registry[readerOf(Lun)];
            e.open[slotOf(Lun)] = false;
            bool any = false;
            for (bool o : e.open) any = any || o;
            if (!any) last = std::move(e.reader);
        }
        // The device closes with the last slot, once no call uses it.
        return IFD_SUCCESS;
    });
}

RESPONSECODE IFDHGetCapabilities(DWORD Lun, DWORD Tag, PDWORD Length, PUCHAR Value) {
    return guarded([&]() -> RESPONSECODE {
        if (Length == nullptr || Value == nullptr) return IFD_COMMUNICATION_ERROR;
        switch (Tag) {
        case TAG_IFD_SLOTS_NUMBER: return putByte(Length, Value, static_cast<UCHAR>(ifd::kSlotCount));
        case TAG_IFD_SIMULTANEOUS_ACCESS: return putByte(Length, Value, static_cast<UCHAR>(kMaxReaders));
        // Readers in parallel, but the slots of one reader one at a time.
        case TAG_IFD_THREAD_SAFE: return putByte(Length, Value, 1);
        case TAG_IFD_SLOT_THREAD_SAFE: return putByte(Length, Value, 0);
        case TAG_IFD_ATR:
        case SCARD_ATTR_ATR_STRING: {
            auto reader = find(Lun);
            if (!reader) return IFD_COMMUNICATION_ERROR;
            std::vector<std::uint8_t> atr = reader->atr(slotOf(Lun));
            if (atr.size() > *Length) return IFD_ERROR_INSUFFICIENT_BUFFER;
            if (!atr.empty()) std::memcpy(Value, atr.data(), atr.size());
            *Length = static_cast<DWORD>(atr.size());
            return IFD_SUCCESS;
        }
        default: return IFD_ERROR_TAG;
        }
    });
}

RESPONSECODE IFDHSetCapabilities(DWORD, DWORD, DWORD, PUCHAR) { return IFD_ERROR_TAG; }

// The reader speaks the card's protocol itself; T=0 and T=1 are both fine.
RESPONSECODE IFDHSetProtocolParameters(DWORD Lun, DWORD Protocol, UCHAR, UCHAR, UCHAR, UCHAR) {
    return guarded([&]() -> RESPONSECODE {
        if (!find(Lun)) return IFD_COMMUNICATION_ERROR;
        return Protocol == SCARD_PROTOCOL_T0 || Protocol == SCARD_PROTOCOL_T1 ? IFD_SUCCESS
                                                                              : IFD_PROTOCOL_NOT_SUPPORTED;
    });
}

RESPONSECODE IFDHPowerICC(DWORD Lun, DWORD Action, PUCHAR Atr, PDWORD AtrLength) {
    return guarded([&]() -> RESPONSECODE {
        auto reader = find(Lun);
        if (!reader || AtrLength == nullptr) return IFD_COMMUNICATION_ERROR;
        ifd::Power action;
        switch (Action) {
        case IFD_POWER_UP: action = ifd::Power::Up; break;
        case IFD_POWER_DOWN: action = ifd::Power::Down; break;
        case IFD_RESET: action = ifd::Power::Reset; break;
        default: return IFD_NOT_SUPPORTED;
        }
        unsigned long length = *AtrLength;
        RESPONSECODE r = code(reader->power(slotOf(Lun), action, Atr, &length));
        *AtrLength = r == IFD_SUCCESS ? static_cast<DWORD>(length) : 0;
        return r;
    });
}

RESPONSECODE IFDHTransmitToICC(DWORD Lun, SCARD_IO_HEADER, PUCHAR TxBuffer, DWORD TxLength, PUCHAR RxBuffer,
                               PDWORD RxLength, PSCARD_IO_HEADER) {
    return guarded([&]() -> RESPONSECODE {
        auto reader = find(Lun);
        if (!reader || RxLength == nullptr) return IFD_COMMUNICATION_ERROR;
        unsigned long length = *RxLength;
        RESPONSECODE r = code(reader->transmit(slotOf(Lun), TxBuffer, TxLength, RxBuffer, &length));
        *RxLength = static_cast<DWORD>(length);
        return r;
    });
}

RESPONSECODE IFDHICCPresence(DWORD Lun) {
    return guarded([&]() -> RESPONSECODE {
        auto reader = find(Lun);
        return reader ? code(reader->presence(slotOf(Lun))) : IFD_COMMUNICATION_ERROR;
    });
}

RESPONSECODE IFDHControl(DWORD Lun, DWORD dwControlCode, PUCHAR TxBuffer, DWORD TxLength, PUCHAR RxBuffer,
                         DWORD RxLength, LPDWORD pdwBytesReturned) {
    return guarded([&]() -> RESPONSECODE {
        if (pdwBytesReturned) *pdwBytesReturned = 0;
        auto reader = find(Lun);
        if (!reader || pdwBytesReturned == nullptr || (RxLength > 0 && RxBuffer == nullptr))
            return IFD_COMMUNICATION_ERROR;
        const bool holderSlot = slotOf(Lun) == ifd::kHolderSlot;
        if (dwControlCode == CM_IOCTL_GET_FEATURE_REQUEST) {
            // The pad serves the holder's card only.
            if (!holderSlot) return IFD_SUCCESS;
            if (RxLength < 12) return IFD_ERROR_INSUFFICIENT_BUFFER;
            DWORD at = 0;
            putFeature(RxBuffer, at, FEATURE_VERIFY_PIN_DIRECT, kVerifyPinDirect);
            putFeature(RxBuffer, at, FEATURE_MODIFY_PIN_DIRECT, kModifyPinDirect);
            *pdwBytesReturned = at;
            return IFD_SUCCESS;
        }
        if (!holderSlot || (dwControlCode != kVerifyPinDirect && dwControlCode != kModifyPinDirect))
            return IFD_ERROR_NOT_SUPPORTED;
        ifd::PinRequest request;
        ifd::Parse parsed = dwControlCode == kVerifyPinDirect ? ifd::parseVerify(TxBuffer, TxLength, request)
                                                              : ifd::parseModify(TxBuffer, TxLength, request);
        // A structure whose lengths disagree is not one; one this reader
        // cannot build is answered as a reader answers it.
        if (parsed == ifd::Parse::BadSize) return IFD_NOT_SUPPORTED;
        if (RxLength < 2) return IFD_ERROR_INSUFFICIENT_BUFFER;
        unsigned long length = RxLength;
        if (parsed == ifd::Parse::Refused) {
            RxBuffer[0] = ifd::kSwBadStructure[0];
            RxBuffer[1] = ifd::kSwBadStructure[1];
            *pdwBytesReturned = 2;
            return IFD_SUCCESS;
        }
        RESPONSECODE r = code(reader->enterAndSend(slotOf(Lun), std::move(request), RxBuffer, &length));
        *pdwBytesReturned = r == IFD_SUCCESS ? static_cast<DWORD>(length) : 0;
        return r;
    });
}

}  // extern "C"
