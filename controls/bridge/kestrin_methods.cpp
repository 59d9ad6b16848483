#include "kestrin_methods.h"

#include <cstring>

#include "platform/system.h"

#ifdef _WIN32
#define KESTRIN_CALL __stdcall
#else
#define KESTRIN_CALL
#endif

namespace bridge {

namespace {

// Shapes of the entries, named by their argument kinds.
using I = int(KESTRIN_CALL*)(int, char*);
using S = int(KESTRIN_CALL*)(const char*, char*);
using IS = int(KESTRIN_CALL*)(int, const char*, char*);
using ISS = int(KESTRIN_CALL*)(int, const char*, const char*, char*);
using IIS = int(KESTRIN_CALL*)(int, int, const char*, const char*, char*);
using ISSS = int(KESTRIN_CALL*)(int, const char*, const char*, const char*, char*);
using SS = int(KESTRIN_CALL*)(const char*, const char*, char*);

const std::vector<KestrinMethod> kMethods = {
    {1, "iReadCardBas", "i"},
    {2, "iReadCardBas_HSM_Step1", "i"},
    {3, "iReadCardBas_HSM_Step2", "s"},
    {4, "iReadCard", "iiss"},
    {5, "iReadCard_HSM_Step1", "iss"},
    {6, "iReadCard_HSM_Step2", "s"},
    {7, "iWriteCard", "issw"},
    {8, "iWriteCard_HSM_Step1", "iss"},
    {9, "iWriteCard_HSM_Step2", "sw"},
    {10, "iVerifyPIN", "i"},
    {11, "iChangePIN", "i"},
    {12, "iReloadPIN", "is"},
    {13, "iReloadPIN_HSM_Step1", "is"},
    {14, "iReloadPIN_HSM_Step2", "s"},
    {15, "iReloadPIN_HSM_Step3", "s"},
    {16, "iUnblockPIN", "is"},
    {17, "iUnblockPIN_HSM_Step1", "is"},
    {18, "iUnblockPIN_HSM_Step2", "s"},
    {19, "iUnblockPIN_HSM_Step3", "s"},
    {20, "iDoDebit", "iss"},
    {21, "iDoDebit_HSM_Step1", "iss"},
    {22, "iDoDebit_HSM_Step2", "s"},
    {23, "iReadDebitRecord", "i"},
};

// The library, loaded once for the life of the process. Only the reader
// thread calls methods, so the binding needs no lock.
void* library = nullptr;

bool bind() {
    if (library) return true;
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&bind));
    std::size_t cut = self.find_last_of(platform::kPathSeparator);
    std::string dir = cut == std::string::npos ? std::string(".") : self.substr(0, cut);
    library = platform::loadLibrary(dir + platform::kPathSeparator + platform::sharedLibraryFileName("Kestrin"));
    return library != nullptr;
}

}  // namespace

const std::vector<KestrinMethod>& kestrinMethods() { return kMethods; }

const KestrinMethod* findKestrinMethod(const std::string& name) {
    for (const KestrinMethod& m : kMethods)
        if (name == m.name) return &m;
    return nullptr;
}

KestrinOutcome callKestrin(const KestrinMethod& method, const std::vector<KestrinArg>& a) {
    KestrinOutcome outcome;
    if (!bind()) return outcome;
    outcome.bound = true;
    void* entry = platform::findSymbol(library, method.name);
    // A library that lacks the entry answers as the forwarders of the
    // transaction library do.
    constexpr int kMissingEntry = -5;
    if (!entry) {
        outcome.result = kMissingEntry;
        return outcome;
    }
    std::vector<char> out(kOutputSize, '\0');
    const std::string shape = method.args;
    auto t = [&](std::size_t i) { return a[i].text.c_str(); };
    if (shape == "i") outcome.result = reinterpret_cast<I>(entry)(a[0].number, out.data());
    else if (shape == "s") outcome.result = reinterpret_cast<S>(entry)(t(0), out.data());
    else if (shape == "is") outcome.result = reinterpret_cast<IS>(entry)(a[0].number, t(1), out.data());
    else if (shape == "iss") outcome.result = reinterpret_cast<ISS>(entry)(a[0].number, t(1), t(2), out.data());
    else if (shape == "iiss")
        outcome.result = reinterpret_cast<IIS>(entry)(a[0].number, a[1].number, t(2), t(3), out.data());
    else if (shape == "issw")
        outcome.result = reinterpret_cast<ISSS>(entry)(a[0].number, t(1), t(2), t(3), out.data());
    else if (shape == "sw") outcome.result = reinterpret_cast<SS>(entry)(t(0), t(1), out.data());
    out.back() = '\0';
    outcome.out = out.data();
    return outcome;
}

}  // namespace bridge
