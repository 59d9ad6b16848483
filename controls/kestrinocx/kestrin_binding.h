// The process's one binding to the outside Kestrin library: loaded from the
// current directory (".\Kestrin.dll") on first need, never unloaded, its 23
// functions resolved by name. A failed load leaves it unbound, and the next
// call tries again; a function it lacks answers as if it were missing. Unguarded: calls come from the
// apartment's thread, and a second load of the same file only adds a
// reference to it.
#pragma once

#include <windows.h>

namespace kestrinocx {

// The functions, in the order in which the binding resolves them.
enum class Entry {
    iReadCard,
    iWriteCard,
    iReadCardBas,
    iVerifyPIN,
    iChangePIN,
    iReloadPIN,
    iUnblockPIN,
    iDoDebit,
    iReadDebitRecord,
    iReadCardBas_HSM_Step1,
    iReadCardBas_HSM_Step2,
    iReadCard_HSM_Step1,
    iReadCard_HSM_Step2,
    iWriteCard_HSM_Step1,
    iWriteCard_HSM_Step2,
    iReloadPIN_HSM_Step1,
    iReloadPIN_HSM_Step2,
    iReloadPIN_HSM_Step3,
    iUnblockPIN_HSM_Step1,
    iUnblockPIN_HSM_Step2,
    iUnblockPIN_HSM_Step3,
    iDoDebit_HSM_Step1,
    iDoDebit_HSM_Step2,
    kCount
};

// The function's address; nullptr when Kestrin cannot be loaded or lacks it.
FARPROC kestrinEntry(Entry entry);

}  // namespace kestrinocx
