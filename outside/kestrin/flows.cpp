#include "outside/kestrin/flows.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "outside/kestrin/sample_card.h"

namespace kestrin {
namespace {

// What tells the flows apart in their data sources and machine answers.
struct FlowInfo {
    const char* sourceTag;  // step one's data source
    char authLetter;        // the machine's answer to it
    const char* secondTag;  // step two's secure-message source (PIN flows)
    char messageLetter;     // the machine's secure message (PIN flows)
    const char* done;       // step three's output (PIN flows)
};

const FlowInfo& info(Flow flow) {
    static const FlowInfo kFlows[] = {
        {"RB", 'B', nullptr, 0, nullptr},
        {"RC", 'R', nullptr, 0, nullptr},
        {"WC", 'W', nullptr, 0, nullptr},
        {"RP", 'P', "RQ", 'S', "PIN重置成功"},
        {"UP", 'U', "UQ", 'V', "PIN解锁成功"},
        {"DD", 'D', nullptr, 0, nullptr},
    };
    return kFlows[static_cast<int>(flow)];
}

constexpr std::size_t kMaxItems = 32;
constexpr std::size_t kMaxWriteValue = 64;
constexpr std::size_t kCheckLength = 8;

// Decimal text and back without std::to_string: its digit table is a
// unique symbol, which keeps a library from ever being unloaded on Linux,
// and the transaction library must see a replaced file on its next call.
std::string decimal(long long n) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", n);
    return text;
}

// Digits only, checked by the caller.
long long number(const std::string& digits) {
    long long n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

Reply fail(Result r) { return {r, {}}; }
Reply ok(std::string text) { return {kOk, std::move(text)}; }

bool validType(int type) { return type >= 1 && type <= 4; }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool isDigits(const std::string& s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Fields each ended by "|"; false when text follows the last "|".
bool split(const std::string& text, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t start = 0;
    for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
        fields.push_back(text.substr(start, bar - start));
    }
    return start == text.size();
}

// Binds what the machine answers to the card and to the text it protects:
// FNV-1a over "<identification code>|<text>", eight upper-case hex digits.
std::string check(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : std::string(card::kIdentificationCode) + "|" + text) {
        h = (h ^ c) * 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", h);
    return hex;
}

bool isThisCard(const std::string& cardInfo) {
    std::vector<std::string> f;
    split(cardInfo.substr(0, cardInfo.rfind('|') + 1), f);
    return f.size() >= 2 && f[0] == card::kIdentificationCode && f[1] == card::kNumber;
}

// One file of the card and the items asked of it.
struct Address {
    int file = -1;
    std::vector<std::string> items;
};

// "<DF><EF>|<item>|...|$", e.g. "DDF1EF05|01|02|$".
Result parseAddress(const std::string& text, Address& a) {
    std::vector<std::string> f;
    if (text.size() < 2 || text.back() != '$' || !split(text.substr(0, text.size() - 1), f) || f.size() < 2 ||
        f.size() - 1 > kMaxItems || f[0].size() != 8) {
        return kBadFileAddress;
    }
    for (std::string& field : f) {
        field = upper(field);
        for (char c : field) {
            if (!isHex(c)) return kBadFileAddress;
        }
    }
    for (std::size_t i = 1; i < f.size(); ++i) {
        if (f[i].size() != 2) return kBadFileAddress;
    }
    a.file = card::findFile(f[0].substr(0, 4), f[0].substr(4));
    if (a.file < 0) return kNoSuchItem;
    a.items.assign(f.begin() + 1, f.end());
    std::string value;
    for (const std::string& item : a.items) {
        if (!card::findItem(a.file, item, value)) return kNoSuchItem;
    }
    return kOk;
}

std::string values(const Address& a) {
    std::string out, value;
    for (const std::string& item : a.items) {
        card::findItem(a.file, item, value);
        out += value + "|";
    }
    return out;
}

// One value per item, each ended by "|"; "<n>|" on success.
Reply write(const Address& a, const std::string& data) {
    std::vector<std::string> f;
    if (!split(data, f) || f.size() != a.items.size()) return fail(kBadWriteData);
    for (const std::string& v : f) {
        if (v.size() > kMaxWriteValue) return fail(kBadWriteData);
    }
    return ok(decimal(static_cast<long long>(f.size())) + "|");
}

// "<yuan>[.<jiao>[<fen>]]" in cents.
bool parseAmount(const std::string& text, long long& cents) {
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (!isDigits(whole, 1, 8) || (dot != std::string::npos && !isDigits(frac, 1, 2))) return false;
    cents = number(whole) * 100 + (frac.empty() ? 0 : number(frac) * (frac.size() == 1 ? 10 : 1));
    return true;
}

struct Payment {
    long long cents = 0;
    std::string time;
};

// "<amount>|<total>|<YYYYMMDDhhmmss>|": the amount is debited from the card.
Result parsePayment(const std::string& text, Payment& p) {
    std::vector<std::string> f;
    long long total = 0;
    if (!split(text, f) || f.size() != 3 || !parseAmount(f[0], p.cents) || !parseAmount(f[1], total) ||
        !isDigits(f[2], 14, 14)) {
        return kBadPayInfo;
    }
    p.time = f[2];
    return p.cents > card::kBalanceCents ? kNoBalance : kOk;
}

std::string yuan(long long cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
}

// "<card number>|<amount>|<balance after>|<time>|<TAC>|".
std::string debitRecord(const Payment& p) {
    const std::string amount = yuan(p.cents);
    return std::string(card::kNumber) + "|" + amount + "|" + yuan(card::kBalanceCents - p.cents) + "|" + p.time +
           "|" + check("TAC|" + amount + "|" + p.time) + "|";
}

// The payload of a machine answer "<letter><type><payload><check>", or
// false when it is not one of this flow or fails its check.
bool openAnswer(char letter, const std::string& answer, std::string& payload) {
    if (answer.size() < 2 + kCheckLength || answer[0] != letter || answer[1] < '1' || answer[1] > '4') return false;
    const std::size_t body = answer.size() - kCheckLength;
    if (check(answer.substr(0, body)) != answer.substr(body)) return false;
    payload = answer.substr(2, body - 2);
    return true;
}

std::string sealAnswer(const std::string& answer) { return answer + check(answer); }

// A data source "<tag>|<type>|<identification code>|..." of this flow;
// `rest` gets the fields after the code.
Result openSource(const char* tag, int type, const std::string& source, char& sourceType,
                  std::vector<std::string>& rest) {
    if (type >= 0 && !validType(type)) return kBadCardType;
    std::vector<std::string> f;
    if (!split(source, f) || f.size() < 3 || f[0] != tag || f[1].size() != 1 || f[1][0] < '1' || f[1][0] > '4' ||
        f[2] != card::kIdentificationCode) {
        return kBadSource;
    }
    sourceType = f[1][0];
    if (type >= 0 && sourceType - '0' != type) return kTypeChanged;
    rest.assign(f.begin() + 3, f.end());
    return kOk;
}

}  // namespace

namespace flows {

Reply readBasic(int type) { return validType(type) ? ok(card::basicRecord()) : fail(kBadCardType); }

Reply readCard(int type, int authType, const std::string& cardInfo, const std::string& address) {
    if (!validType(type)) return fail(kBadCardType);
    if (authType != 1 && authType != 2) return fail(kBadAuthType);
    if (!isThisCard(cardInfo)) return fail(kWrongCard);
    Address a;
    const Result r = parseAddress(address, a);
    return r == kOk ? ok(values(a)) : fail(r);
}

Reply writeCard(int type, const std::string& cardInfo, const std::string& address, const std::string& data) {
    if (!validType(type)) return fail(kBadCardType);
    if (!isThisCard(cardInfo)) return fail(kWrongCard);
    Address a;
    const Result r = parseAddress(address, a);
    return r == kOk ? write(a, data) : fail(r);
}

Reply pinCall(int type, const char* done) { return validType(type) ? ok(done) : fail(kBadCardType); }

Reply pinCallOnCard(int type, const std::string& cardInfo, const char* done) {
    if (!validType(type)) return fail(kBadCardType);
    return isThisCard(cardInfo) ? ok(done) : fail(kWrongCard);
}

Reply debit(int type, const std::string& cardInfo, const std::string& payInfo) {
    if (!validType(type)) return fail(kBadCardType);
    if (!isThisCard(cardInfo)) return fail(kWrongCard);
    Payment p;
    const Result r = parsePayment(payInfo, p);
    return r == kOk ? ok(debitRecord(p)) : fail(r);
}

Reply stepOne(Flow flow, int type, const std::string& cardInfo, const std::string& address,
              const std::string& payInfo) {
    if (!validType(type)) return fail(kBadCardType);
    std::string source = std::string(info(flow).sourceTag) + "|" + decimal(type) + "|" +
                         card::kIdentificationCode + "|";
    if (flow == Flow::ReadBasic) return ok(source);
    if (!isThisCard(cardInfo)) return fail(kWrongCard);
    if (flow == Flow::ReadCard || flow == Flow::WriteCard) {
        Address a;
        const Result r = parseAddress(address, a);
        if (r != kOk) return fail(r);
        source += card::fileName(a.file) + "|";
        for (const std::string& item : a.items) source += item + "|";
    } else if (flow == Flow::Debit) {
        Payment p;
        const Result r = parsePayment(payInfo, p);
        if (r != kOk) return fail(r);
        source += decimal(p.cents) + "|" + p.time + "|";
    }
    return ok(source);
}

Reply simulateStepOne(Flow flow, int type, const std::string& source) {
    char sourceType = 0;
    std::vector<std::string> rest;
    const Result r = openSource(info(flow).sourceTag, type, source, sourceType, rest);
    if (r != kOk) return fail(r);
    std::string answer{info(flow).authLetter, sourceType};
    if (flow == Flow::ReadCard || flow == Flow::WriteCard) {
        // The file as its index, then the items: short enough for a
        // 32-byte key field with up to ten items.
        if (rest.empty()) return fail(kBadSource);
        Address a;
        std::string address;
        for (const std::string& field : rest) address += field + "|";
        if (parseAddress(address + "$", a) != kOk) return fail(kBadSource);
        answer += "0123456789ABCDEF"[a.file];
        for (const std::string& item : a.items) answer += item;
    } else if (flow == Flow::Debit) {
        long long cents = 0;
        if (rest.size() != 2 || !isDigits(rest[0], 1, 10) || !isDigits(rest[1], 14, 14)) return fail(kBadSource);
        cents = number(rest[0]);
        if (cents > card::kBalanceCents) return fail(kBadSource);
        char digits[24];
        std::snprintf(digits, sizeof digits, "%010lld", cents);
        answer += digits + rest[1];
    } else if (!rest.empty()) {
        return fail(kBadSource);
    }
    return ok(sealAnswer(answer));
}

Reply stepTwo(Flow flow, const std::string& key, const std::string& writeData) {
    std::string payload;
    if (!openAnswer(info(flow).authLetter, key, payload)) return fail(kBadAuthData);
    const char type = key[1];
    switch (flow) {
        case Flow::ReadBasic:
            return payload.empty() ? ok(card::basicRecord()) : fail(kBadAuthData);
        case Flow::ReadCard:
        case Flow::WriteCard: {
            if (payload.size() < 3 || payload.size() % 2 != 1 || !isHex(payload[0])) return fail(kBadAuthData);
            const int file = payload[0] <= '9' ? payload[0] - '0' : payload[0] - 'A' + 10;
            std::string address = card::fileName(file) + "|";
            for (std::size_t i = 1; i < payload.size(); i += 2) address += payload.substr(i, 2) + "|";
            Address a;
            if (parseAddress(address + "$", a) != kOk) return fail(kBadAuthData);
            return flow == Flow::ReadCard ? ok(values(a)) : write(a, writeData);
        }
        case Flow::ReloadPin:
        case Flow::UnblockPin:
            if (!payload.empty()) return fail(kBadAuthData);
            return ok(std::string(info(flow).secondTag) + "|" + type + "|" + card::kIdentificationCode + "|");
        case Flow::Debit: {
            Payment p;
            if (!isDigits(payload, 24, 24)) return fail(kBadAuthData);
            p.cents = number(payload.substr(0, 10));
            p.time = payload.substr(10);
            return p.cents > card::kBalanceCents ? fail(kBadAuthData) : ok(debitRecord(p));
        }
    }
    return fail(kBadAuthData);
}

Reply simulateStepTwo(Flow flow, const std::string& source) {
    char sourceType = 0;
    std::vector<std::string> rest;
    const Result r = openSource(info(flow).secondTag, -1, source, sourceType, rest);
    if (r != kOk) return fail(r);
    if (!rest.empty()) return fail(kBadSource);
    return ok(sealAnswer(std::string{info(flow).messageLetter, sourceType}));
}

Reply stepThree(Flow flow, const std::string& message) {
    std::string payload;
    if (!openAnswer(info(flow).messageLetter, message, payload) || !payload.empty()) return fail(kBadAuthData);
    return ok(info(flow).done);
}

}  // namespace flows
}  // namespace kestrin
