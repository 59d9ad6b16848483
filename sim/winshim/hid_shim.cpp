// Test-only hid.dll: the four HidD_ functions the reader library imports,
// answered by the simulator daemon (sim/wire.h) instead of a device driver.
// Also owns the process's one connection to the daemon, which setupapi.dll
// borrows through QxSimList, and QxSimControl for test programs.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim/winshim/device_files.h"
#include "sim/wire.h"

namespace {

namespace wire = sim::wire;

constexpr std::size_t kReportSize = 33;
constexpr DWORD kConnectTimeoutMs = 3000;
// The daemon answers at once; a busy reader is a status byte, not a wait.
constexpr DWORD kIoTimeoutMs = 5000;

// {4D1E55B2-F16F-11CF-88CB-001111000030}, the HID device interface class.
constexpr GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

struct HiddAttributes {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};
static_assert(sizeof(HiddAttributes) == 12, "HIDD_ATTRIBUTES of 32-bit Windows");

struct Answer {
    bool ok = false;
    std::vector<std::uint8_t> payload;
};

class Connection {
public:
    // One request and its answer; reconnects once when the connection broke.
    // False when the daemon cannot be reached or answers garbage.
    bool transact(char op, std::uint8_t device, const void* payload, std::size_t size, Answer& answer) {
        if (size > wire::kMaxPayload) return false;
        AcquireSRWLockExclusive(&lock_);
        bool done = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            if (sock_ == INVALID_SOCKET && !connectToDaemon()) break;
            done = exchange(op, device, payload, size, answer);
            if (!done) disconnect();
        }
        ReleaseSRWLockExclusive(&lock_);
        return done;
    }

private:
    bool connectToDaemon() {
        if (!wsaStarted_) {
            WSADATA data;
            if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
            wsaStarted_ = true;
        }
        char address[256] = {};
        DWORD n = GetEnvironmentVariableA(wire::kAddressVariable, address, sizeof(address));
        if (n == 0 || n >= sizeof(address)) return false;
        std::string text(address, n);
        std::string host = "127.0.0.1", port = text;
        std::size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;

        SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        bool connected = false;
        if (s != INVALID_SOCKET) {
            // Non-blocking connect, so an address nobody answers costs a bounded wait.
            u_long nonBlocking = 1;
            ioctlsocket(s, FIONBIO, &nonBlocking);
            int rc = connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen));
            if (rc == 0) {
                connected = true;
            } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                timeval tv{static_cast<long>(kConnectTimeoutMs / 1000), static_cast<long>(kConnectTimeoutMs % 1000) * 1000};
                if (select(0, nullptr, &writable, &failed, &tv) == 1 && FD_ISSET(s, &writable)) {
                    int error = 0;
                    int len = sizeof(error);
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
                    connected = error == 0;
                }
            }
            nonBlocking = 0;
            ioctlsocket(s, FIONBIO, &nonBlocking);
        }
        freeaddrinfo(found);
        if (!connected) {
            if (s != INVALID_SOCKET) closesocket(s);
            return false;
        }
        DWORD timeout = kIoTimeoutMs;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        // Every exchange is one small request and one small answer.
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
        sock_ = s;
        return true;
    }

    void disconnect() {
        if (sock_ != INVALID_SOCKET) closesocket(sock_);
        sock_ = INVALID_SOCKET;
    }

    bool sendAll(const std::uint8_t* p, std::size_t size) {
        while (size > 0) {
            int n = send(sock_, reinterpret_cast<const char*>(p), static_cast<int>(size), 0);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool receiveAll(std::uint8_t* p, std::size_t size) {
        while (size > 0) {
            int n = recv(sock_, reinterpret_cast<char*>(p), static_cast<int>(size), 0);
            if (n <= 0) return false;  // closed, or the receive timeout ran out
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool exchange(char op, std::uint8_t device, const void* payload, std::size_t size, Answer& answer) {
        std::vector<std::uint8_t> request(wire::kRequestHeader + size);
        request[0] = static_cast<std::uint8_t>(op);
        request[1] = device;
        request[2] = static_cast<std::uint8_t>(size & 0xFF);
        request[3] = static_cast<std::uint8_t>(size >> 8);
        if (size) std::memcpy(request.data() + wire::kRequestHeader, payload, size);
        if (!sendAll(request.data(), request.size())) return false;

        std::uint8_t header[wire::kAnswerHeader];
        if (!receiveAll(header, sizeof(header))) return false;
        if (header[0] > 1) return false;
        std::size_t length = header[1] | (header[2] << 8);
        if (length > wire::kMaxPayload) return false;
        answer.ok = header[0] == 1;
        answer.payload.assign(length, 0);
        return length == 0 || receiveAll(answer.payload.data(), length);
    }

    SRWLOCK lock_ = SRWLOCK_INIT;
    SOCKET sock_ = INVALID_SOCKET;
    bool wsaStarted_ = false;
};

Connection& daemon() {
    static Connection c;
    return c;
}

// The device a handle was opened on, from the name of the file behind it.
int deviceOf(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return -1;
    char path[1024] = {};
    DWORD n = GetFinalPathNameByHandleA(h, path, sizeof(path), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= sizeof(path)) return -1;
    return winshim::deviceIndexFromPath(path);
}

int controlAt(int device, const char* line, char* reply, int capacity) {
    if (reply && capacity > 0) reply[0] = '\0';
    if (!line || device < 0 || device > 255) return -1;
    std::size_t length = strnlen(line, wire::kMaxPayload + 1);
    if (length > wire::kMaxPayload) return -1;
    Answer answer;
    if (!daemon().transact(wire::kControl, static_cast<std::uint8_t>(device), line, length, answer)) return -1;
    if (reply && capacity > 0) {
        std::size_t n = answer.payload.size() < static_cast<std::size_t>(capacity - 1) ? answer.payload.size()
                                                                                      : static_cast<std::size_t>(capacity - 1);
        if (n) std::memcpy(reply, answer.payload.data(), n);
        reply[n] = '\0';
    }
    return answer.ok ? 1 : 0;
}

}  // namespace

extern "C" {

__stdcall void HidD_GetHidGuid(GUID* guid) {
    if (guid) *guid = kHidGuid;
}

__stdcall BOOLEAN HidD_GetAttributes(HANDLE device, HiddAttributes* attributes) {
    int index = deviceOf(device);
    if (index < 0 || !attributes) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Asked afresh each time: a device the simulator unplugged must fail.
    Answer answer;
    if (!daemon().transact(wire::kList, 0, nullptr, 0, answer) || !answer.ok || answer.payload.empty() ||
        index >= answer.payload[0] || answer.payload.size() < 1u + 4u * (index + 1)) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    const std::uint8_t* ids = answer.payload.data() + 1 + 4 * index;
    attributes->Size = sizeof(HiddAttributes);
    attributes->VendorID = static_cast<USHORT>(ids[0] | (ids[1] << 8));
    attributes->ProductID = static_cast<USHORT>(ids[2] | (ids[3] << 8));
    attributes->VersionNumber = 0x0100;
    return TRUE;
}

// The reader's feature report is 33 bytes with its id; the driver refuses
// any other length, and so does this stand-in.
__stdcall BOOLEAN HidD_SetFeature(HANDLE device, void* report, ULONG length) {
    int index = deviceOf(device);
    if (index < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!report || length != kReportSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Answer answer;
    if (!daemon().transact(wire::kSetFeature, static_cast<std::uint8_t>(index), report, length, answer) || !answer.ok) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}

__stdcall BOOLEAN HidD_GetFeature(HANDLE device, void* report, ULONG length) {
    int index = deviceOf(device);
    if (index < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!report || length != kReportSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Answer answer;
    if (!daemon().transact(wire::kGetFeature, static_cast<std::uint8_t>(index), nullptr, 0, answer) || !answer.ok) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    auto* out = static_cast<std::uint8_t*>(report);
    std::memset(out, 0, length);
    std::size_t n = answer.payload.size() < length ? answer.payload.size() : length;
    if (n) std::memcpy(out, answer.payload.data(), n);
    return TRUE;
}

// Sends a control line to the simulator for device 0 and copies its reply
// (cut to capacity - 1 characters, NUL-terminated). Returns 1 when the
// simulator understood the line, 0 when not, -1 when it cannot be reached.
__stdcall int QxSimControl(const char* line, char* reply, int capacity) {
    return controlAt(0, line, reply, capacity);
}

// As QxSimControl, for the device of that enumeration index.
__stdcall int QxSimControlAt(int device, const char* line, char* reply, int capacity) {
    return controlAt(device, line, reply, capacity);
}

// For setupapi.dll: the simulated devices as vendor, product pairs.
// Returns their number (at most maxDevices are stored), or -1.
__stdcall int QxSimList(USHORT* ids, int maxDevices) {
    Answer answer;
    if (!daemon().transact(wire::kList, 0, nullptr, 0, answer) || !answer.ok || answer.payload.empty()) return -1;
    int count = answer.payload[0];
    if (answer.payload.size() < 1u + 4u * count) return -1;
    for (int i = 0; i < count && i < maxDevices && ids; ++i) {
        const std::uint8_t* p = answer.payload.data() + 1 + 4 * i;
        ids[2 * i] = static_cast<USHORT>(p[0] | (p[1] << 8));
        ids[2 * i + 1] = static_cast<USHORT>(p[2] | (p[3] << 8));
    }
    return count;
}

}  // extern "C"
