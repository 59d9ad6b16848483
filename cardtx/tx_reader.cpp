// Identify the library, open and close the reader.
#include <string>

#include "cardtx/results.h"
#include "cardtx/session.h"
#include "cardtx/texts.h"
#include "cardtx/tracelog.h"
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {

int identifyLibrary(Call& call) {
    WriteLog(text::kIdentifyLogged);
    call.data().set("<DATA>QX</DATA>");
    return kOk;
}

int openReader(Call& call) {
    int handle = ICC_Reader_Open("USB1");
    session().readerHandle = handle;
    if (handle < 0) {
        // The result alone cannot tell a reader that is not plugged in from
        // one the user may not open; the log keeps the system's reason.
        char reason[VOMEK_OPEN_ERROR_SIZE] = {};
        ICC_Reader_GetOpenError(reason, sizeof reason);
        WriteLog(("1001 USB1 " + std::to_string(handle) + ": " + reason).c_str());
        call.data().set(kFailureEnvelope);
        return handle;  // the reader library's result, passed on
    }
    call.data().set(kOpenedEnvelope);
    return kOk;
}

int closeReader(Call& call) {
    ICC_Reader_Close(session().readerHandle);
    session().readerHandle = -1;
    call.data().set(kDoneEnvelope);
    return kOk;
}

}  // namespace trelda
