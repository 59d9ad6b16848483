// The calls a page makes, as JSON: one request object, one answer object.
//
//   {"object": "Pallum", "member": "Runs", "args": ["2004", ""], "id": 7}
//     -> {"id": 7, "result": 0, "data": "<DATA>...</DATA>", "errMsg": ""}
//   {"object": "SSCARD", "member": "iReadCard", "args": [1, 1, "...", "..."]}
//     -> {"result": 0, "hr": 0, "pOutInfo": "..."}; with Kestrin missing
//        {"result": null, "hr": 1} and no pOutInfo, as the control's S_FALSE
//   {"object": "IDCard", "member": "ReadIDPhoto", "args": []}
//     -> {"result": 0, "photo": "<base64 JPEG>", "name": ..., "message": ""}
//
// Texts are UTF-8 here and GBK towards the libraries. The texts a control
// keeps between calls (Data, ErrMsg, pOutInfo) are kept by the page's
// object, one pair per object as in the controls; the bridge keeps none.
//
// Refused, with {"error": why} and no call made: a request that is not of
// this form, a text too long for its buffer or without a GBK form, a code
// that is not plain decimal digits, and the transactions that move a PIN
// between the page and the card (4001, 4002, 4004, 9999): a PIN is typed on
// the reader's pad, in 2006, 2007, 2008, 6001 and 7002.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cardtx/trelda.h"

namespace bridge {

struct Answer {
    bool refused = false;  // the answer is {"error": ...}
    nlohmann::json body;
    // What the log may show of the call: object.member and, for Runs, the
    // code; never an argument or a result text.
    std::string summary;
};

// Runs one call; only the reader thread calls this.
Answer call(const nlohmann::json& request);

// Result buffers of a Runs call: the longest result trelda.h documents
// (code 2007, 1491 characters) with its NUL, and the message buffer.
constexpr std::size_t kRunDataSize = TRELDA_DATA_SIZE_MAX;
constexpr std::size_t kRunMsgSize = 255;

}  // namespace bridge
