#include "calls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cardtx/trelda.h"
#include "kestrin_methods.h"
#include "platform/text.h"
#include "reader/vomek.h"

namespace bridge {

namespace {

using nlohmann::json;

Answer refuse(const std::string& why, const std::string& summary) {
    Answer a;
    a.refused = true;
    a.body = {{"error", why}};
    a.summary = summary;
    return a;
}

// A page's text as GBK for the libraries; false when some character has no
// GBK form (it would arrive as '?') or it does not fit `size` with its NUL.
bool toGbk(const json& value, std::size_t size, std::string& gbk) {
    if (value.is_null()) {
        gbk.clear();  // a null text counts as empty, as a null BSTR does
        return true;
    }
    if (!value.is_string()) return false;
    return platform::utf8ToGbk(value.get<std::string>(), gbk) && gbk.size() < size &&
           gbk.find('\0') == std::string::npos;
}

std::string fromGbk(const char* gbk) { return platform::gbkToUtf8(gbk); }

// Transactions whose input or result is a PIN: over the bridge the PIN
// would pass through the page.
bool movesPin(int code) { return code == 4001 || code == 4002 || code == 4004 || code == 9999; }

Answer runs(const json& args) {
    std::string summary = "Pallum.Runs";
    if (!args.is_array() || args.size() != 2) return refuse("Runs takes Flag and Data", summary);
    if (!args[0].is_string()) return refuse("Flag is the transaction code as text", summary);
    const std::string flag = args[0].get<std::string>();
    if (flag.empty() || flag.size() > 9 || !std::all_of(flag.begin(), flag.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return refuse("Flag must be the code in plain decimal digits", summary);
    const int code = std::stoi(flag);
    summary += " " + std::to_string(code);
    if (movesPin(code))
        return refuse("code " + std::to_string(code) +
                          " moves a PIN through the page; the bridge takes PINs on the reader's pad only "
                          "(2006, 2007, 2008, 6001, 7002)",
                      summary);
    std::string input;
    if (!toGbk(args[1], kRunDataSize, input))
        return refuse("Data must be a text of at most " + std::to_string(kRunDataSize - 1) + " GBK bytes", summary);

    std::vector<char> data(kRunDataSize, '\0'), msg(kRunMsgSize, '\0');
    std::memcpy(data.data(), input.data(), input.size());
    const int status = Run(flag.c_str(), data.data(), msg.data());
    data.back() = msg.back() = '\0';
    Answer a;
    a.summary = summary + " -> " + std::to_string(status);
    // As the control: a failure keeps the message, a success empties it.
    a.body = {{"result", status}, {"data", fromGbk(data.data())}, {"errMsg", status == 0 ? "" : fromGbk(msg.data())}};
    return a;
}

Answer sscard(const std::string& member, const json& args) {
    const KestrinMethod* method = findKestrinMethod(member);
    // The log names only methods that exist: the member text is the page's.
    if (!method) return refuse("SSCARD has no such method", "SSCARD.?");
    std::string summary = std::string("SSCARD.") + method->name;
    const std::size_t count = std::strlen(method->args);
    if (!args.is_array() || args.size() != count)
        return refuse(member + " takes " + std::to_string(count) + " arguments", summary);
    std::vector<KestrinArg> converted(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char kind = method->args[i];
        if (kind == 'i') {
            if (!args[i].is_number_integer() || args[i].get<long long>() < INT32_MIN ||
                args[i].get<long long>() > INT32_MAX)
                return refuse("argument " + std::to_string(i + 1) + " of " + member + " is a 32-bit integer", summary);
            converted[i].number = args[i].get<int>();
        } else {
            const std::size_t size = kind == 'w' ? kWriteDataSize : kTextSize;
            if (!toGbk(args[i], size, converted[i].text))
                return refuse("argument " + std::to_string(i + 1) + " of " + member + " must be a text of at most " +
                                  std::to_string(size - 1) + " GBK bytes",
                              summary);
        }
    }
    KestrinOutcome outcome = callKestrin(*method, converted);
    Answer a;
    if (!outcome.bound) {
        a.summary = summary + " -> Kestrin missing";
        a.body = {{"result", nullptr}, {"hr", 1}};
        return a;
    }
    a.summary = summary + " -> " + std::to_string(outcome.result);
    a.body = {{"result", outcome.result}, {"hr", 0}, {"pOutInfo", fromGbk(outcome.out.c_str())}};
    return a;
}

// The ID card with its photo, on a handle of its own so that the
// transaction library's session stays as it is.
Answer readIdPhoto(const json& args) {
    std::string summary = "IDCard.ReadIDPhoto";
    if (!args.is_array() || !args.empty()) return refuse("ReadIDPhoto takes no arguments", summary);
    const int handle = ICC_Reader_Open("AUTO");
    Answer a;
    if (handle < 0) {
        a.summary = summary + " -> " + std::to_string(handle);
        a.body = {{"result", handle}};
        return a;
    }
    std::vector<char> photo(VOMEK_ID_PHOTO_BASE64_SIZE, '\0');
    char name[VOMEK_ID_NAME_SIZE] = {}, sex[VOMEK_ID_SEX_SIZE] = {}, nation[VOMEK_ID_NATION_SIZE] = {},
         birth[VOMEK_ID_DATE_SIZE] = {}, address[VOMEK_ID_ADDRESS_SIZE] = {}, number[VOMEK_ID_NUMBER_SIZE] = {},
         authority[VOMEK_ID_AUTHORITY_SIZE] = {}, from[VOMEK_ID_DATE_SIZE] = {}, to[VOMEK_ID_DATE_SIZE] = {},
         message[VOMEK_ID_MESSAGE_SIZE] = {};
    const int result = PICC_Reader_ReadIDPhotoInfo(handle, photo.data(), name, sex, nation, birth, address, number,
                                                   authority, from, to, message);
    ICC_Reader_Close(handle);
    photo.back() = '\0';
    a.summary = summary + " -> " + std::to_string(result);
    a.body = {{"result", result},       {"photo", photo.data()},       {"name", fromGbk(name)},
              {"sex", fromGbk(sex)},    {"nation", fromGbk(nation)},   {"birth", fromGbk(birth)},
              {"address", fromGbk(address)}, {"number", fromGbk(number)}, {"authority", fromGbk(authority)},
              {"validFrom", fromGbk(from)},  {"validTo", fromGbk(to)},   {"message", fromGbk(message)}};
    return a;
}

}  // namespace

Answer call(const json& request) {
    if (!request.is_object() || !request.contains("object") || !request["object"].is_string() ||
        !request.contains("member") || !request["member"].is_string())
        return refuse("a call is {\"object\", \"member\", \"args\"}", "malformed");
    const std::string object = request["object"].get<std::string>();
    const std::string member = request["member"].get<std::string>();
    const json args = request.contains("args") ? request["args"] : json::array();
    Answer a;
    if (object == "Pallum" && member == "Runs") a = runs(args);
    else if (object == "SSCARD") a = sscard(member, args);
    else if (object == "IDCard" && member == "ReadIDPhoto") a = readIdPhoto(args);
    else a = refuse("no such member", "unknown member");
    if (request.contains("id")) a.body["id"] = request["id"];
    return a;
}

}  // namespace bridge
