#include "controls/kestrinocx/kestrin_binding.h"

#include <string>

namespace kestrinocx {
namespace {

constexpr int kEntries = static_cast<int>(Entry::kCount);

const char* const kNames[kEntries] = {
    "iReadCard",
    "iWriteCard",
    "iReadCardBas",
    "iVerifyPIN",
    "iChangePIN",
    "iReloadPIN",
    "iUnblockPIN",
    "iDoDebit",
    "iReadDebitRecord",
    "iReadCardBas_HSM_Step1",
    "iReadCardBas_HSM_Step2",
    "iReadCard_HSM_Step1",
    "iReadCard_HSM_Step2",
    "iWriteCard_HSM_Step1",
    "iWriteCard_HSM_Step2",
    "iReloadPIN_HSM_Step1",
    "iReloadPIN_HSM_Step2",
    "iReloadPIN_HSM_Step3",
    "iUnblockPIN_HSM_Step1",
    "iUnblockPIN_HSM_Step2",
    "iUnblockPIN_HSM_Step3",
    "iDoDebit_HSM_Step1",
    "iDoDebit_HSM_Step2",
};

HMODULE library = nullptr;
FARPROC entries[kEntries] = {};

bool bind() {
    if (library) return true;
    // ".\Kestrin.dll" in the current directory, spelled out in full: wine
    // would look in the program's directory first.
    char directory[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, directory);
    if (n == 0 || n >= MAX_PATH) return false;
    const std::string path = std::string(directory) + (directory[n - 1] == '\\' ? "" : "\\") + "Kestrin.dll";
    HMODULE loaded = LoadLibraryA(path.c_str());
    if (!loaded) return false;
    for (int i = 0; i < kEntries; ++i) entries[i] = GetProcAddress(loaded, kNames[i]);
    library = loaded;
    return true;
}

}  // namespace

FARPROC kestrinEntry(Entry entry) { return bind() ? entries[static_cast<int>(entry)] : nullptr; }

}  // namespace kestrinocx
