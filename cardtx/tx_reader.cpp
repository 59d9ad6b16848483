// Identify the library, open and close the reader.
#include "cardtx/session.h"
#include "cardtx/texts.h"
#include "cardtx/tracelog.h"
#include "cardtx/transactions.h"
#include "reader/vomek.h"

namespace trelda {

int identifyLibrary(char* data, char*) {
    resultText() = "<DATA>";
    WriteLog(text::kIdentifyLogged);
    resultText() += "QX</DATA>";
    putText(data, resultText());
    return 0;
}

int openReader(char* data, char*) {
    resultText() = "<DATA>";
    int handle = ICC_Reader_Open("USB1");
    session().readerHandle = handle;
    if (handle < 0) {
        putText(data, "<DATA>99</DATA>");
        return handle;
    }
    putText(data, "<DATA>100</DATA>");
    return 0;
}

int closeReader(char* data, char*) {
    resultText() = "<DATA>";
    ICC_Reader_Close(session().readerHandle);
    session().readerHandle = -1;
    putText(data, "<DATA>00</DATA>");
    return 0;
}

}  // namespace trelda
