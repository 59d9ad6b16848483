#include "reader_calls.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <utility>

#include "reader/vomek.h"

namespace qxrun {
namespace {

// ---- What an argument is -------------------------------------------------------

enum class Kind : std::uint8_t {
    Missing,  // a row with fewer arguments than its function: a fault of the table
    Handle,   // the reader handle, opened by the tool
    Number,   // an int from the command line
    Byte,     // an unsigned char from the command line
    Count,    // an int: the length of the data argument after it
    Data,     // bytes from hex digits (size: exactly that many, 0 any)
    Out,      // a buffer of `size` bytes for the export to fill
    OutInt,   // an int for the export to fill
};

// How much of an output buffer to show.
enum class Show : std::uint8_t {
    All,          // the whole buffer: the export does not say how much it wrote
    Result,       // as many bytes as the result, when positive
    ResultAndSw,  // the result and the two status words after it
    ArgValue,     // as many as the value of argument `from`
};

struct Arg {
    Kind kind = Kind::Missing;
    const char* name = "";
    int size = 0;
    Show show = Show::All;
    int from = -1;
};

constexpr Arg handle() { return {Kind::Handle, "handle"}; }
constexpr Arg number(const char* name) { return {Kind::Number, name}; }
constexpr Arg byte(const char* name) { return {Kind::Byte, name}; }
constexpr Arg count() { return {Kind::Count, "count"}; }
constexpr Arg data(const char* name, int size = 0) { return {Kind::Data, name, size}; }
constexpr Arg out(const char* name, int capacity, Show show = Show::All, int from = -1) {
    return {Kind::Out, name, capacity, show, from};
}
constexpr Arg outInt(const char* name) { return {Kind::OutInt, name}; }

// ---- Calling a function of any signature --------------------------------------

struct Value {
    long long number = 0;
    std::vector<unsigned char> bytes;
    int integer = 0;
};

template <typename T>
struct As;
template <>
struct As<int> {
    static int get(Value& v) { return static_cast<int>(v.number); }
};
template <>
struct As<unsigned char> {
    static unsigned char get(Value& v) { return static_cast<unsigned char>(v.number); }
};
template <>
struct As<unsigned char*> {
    static unsigned char* get(Value& v) { return v.bytes.data(); }
};
template <>
struct As<const unsigned char*> {
    static const unsigned char* get(Value& v) { return v.bytes.data(); }
};
template <>
struct As<int*> {
    static int* get(Value& v) { return &v.integer; }
};

template <typename... P, std::size_t... I>
int invoke(int(VOMEK_CALL* fn)(P...), std::vector<Value>& v, std::index_sequence<I...>) {
    return fn(As<P>::get(v[I])...);
}

struct Export {
    const char* name;
    std::function<int(std::vector<Value>&)> run;
    std::vector<Arg> args;
};

// One row: the export, its function, one Arg per parameter in order.
template <typename... P>
Export row(const char* name, int(VOMEK_CALL* fn)(P...), std::array<Arg, sizeof...(P)> args) {
    return {name, [fn](std::vector<Value>& v) { return invoke(fn, v, std::index_sequence_for<P...>{}); },
            {args.begin(), args.end()}};
}

// Output buffers of the memory cards' reads hold what the count asks for.
constexpr int kReadBuffer = 2048;

const std::vector<Export>& exports() {
    static const std::vector<Export> table = {
        // ---- the library's own settings ---------------------------------------
        row("ICC_Reader_SetPolling", ICC_Reader_SetPolling, {number("first-wait-ms"), number("busy-poll-ms")}),

        // ---- contact cards --------------------------------------------------
        row("ICC_Reader_pre_PowerOn", ICC_Reader_pre_PowerOn,
            {handle(), number("slot"), out("atr", VOMEK_ATR_MAX, Show::Result)}),
        row("ICC_Reader_hot_PowerOn", ICC_Reader_hot_PowerOn,
            {handle(), number("slot"), out("atr", VOMEK_ATR_MAX, Show::Result)}),
        row("ICC_Reader_PowerOn", ICC_Reader_PowerOn, {handle(), number("slot"), out("atr", VOMEK_ATR_MAX, Show::Result)}),
        row("ICC_Reader_PowerOff", ICC_Reader_PowerOff, {handle(), number("slot")}),
        row("ICC_Reader_Application", ICC_Reader_Application,
            {handle(), number("slot"), count(), data("apdu"), out("response", VOMEK_APDU_REPLY_MAX, Show::Result)}),
        row("PICC_Reader_RFControl", PICC_Reader_RFControl, {handle(), byte("mode")}),
        row("ICC_PosBeep", ICC_PosBeep, {handle(), byte("parameter")}),

        // ---- contactless cards ----------------------------------------------
        row("PICC_Reader_SetTypeA", PICC_Reader_SetTypeA, {handle()}),
        row("PICC_Reader_SetTypeB", PICC_Reader_SetTypeB, {handle()}),
        row("PICC_Reader_Request", PICC_Reader_Request, {handle()}),
        row("PICC_Reader_anticoll", PICC_Reader_anticoll, {handle(), out("uid", VOMEK_PICC_UID_MAX)}),
        row("PICC_Reader_Select", PICC_Reader_Select, {handle(), byte("type")}),
        row("PICC_Reader_PowerOnTypeA", PICC_Reader_PowerOnTypeA, {handle(), out("answer", VOMEK_PICC_ATS_MAX, Show::Result)}),
        row("PICC_Reader_PowerOnTypeB", PICC_Reader_PowerOnTypeB, {handle(), out("answer", VOMEK_PICC_ATS_MAX, Show::Result)}),
        row("PICC_Reader_Application", PICC_Reader_Application,
            {handle(), count(), data("apdu"), out("response", VOMEK_PICC_APDU_REPLY_MAX, Show::ResultAndSw)}),
        row("PICC_Reader_Authentication", PICC_Reader_Authentication, {handle(), byte("key-mode"), byte("sector")}),
        row("PICC_Reader_Authentication_Pass", PICC_Reader_Authentication_Pass,
            {handle(), byte("key-mode"), byte("sector"), data("key", VOMEK_PICC_KEY_SIZE)}),
        row("PICC_Reader_LoadKey", PICC_Reader_LoadKey,
            {handle(), byte("key-mode"), byte("sector"), data("key", VOMEK_PICC_KEY_SIZE)}),
        row("PICC_Reader_Read", PICC_Reader_Read, {handle(), byte("block"), out("data", VOMEK_PICC_BLOCK_SIZE)}),
        row("PICC_Reader_Write", PICC_Reader_Write, {handle(), byte("block"), data("data", VOMEK_PICC_BLOCK_SIZE)}),
        row("PICC_Reader_Readval", PICC_Reader_Readval, {handle(), byte("block"), outInt("value")}),
        row("PICC_Reader_Initval", PICC_Reader_Initval, {handle(), byte("block"), number("value")}),
        row("PICC_Reader_Increment", PICC_Reader_Increment, {handle(), byte("block"), number("amount")}),
        row("PICC_Reader_Decrement", PICC_Reader_Decrement, {handle(), byte("block"), number("amount")}),
        row("PICC_Reader_M1Rest", PICC_Reader_M1Rest, {handle(), out("answer", VOMEK_PICC_REPLY_MAX, Show::Result)}),
        row("PICC_Reader_Inventory", PICC_Reader_Inventory, {handle(), out("answer", VOMEK_PICC_REPLY_MAX)}),
        row("PICC_Reader_15693_Read", PICC_Reader_15693_Read,
            {handle(), byte("block"), out("answer", VOMEK_PICC_REPLY_MAX)}),
        row("PICC_Reader_15693_Write", PICC_Reader_15693_Write,
            {handle(), byte("block"), data("data", 4), out("answer", VOMEK_PICC_REPLY_MAX)}),
        row("PICC_Reader_API", PICC_Reader_API, {handle(), data("parameter", 2), out("answer", VOMEK_PICC_REPLY_MAX)}),
        row("PICC_Reader_DSFID", PICC_Reader_DSFID, {handle(), data("parameter", 2), out("answer", VOMEK_PICC_REPLY_MAX)}),
        row("PICC_Reader_LockDataBlock", PICC_Reader_LockDataBlock,
            {handle(), byte("block"), out("answer", VOMEK_PICC_REPLY_MAX)}),
        row("PICC_Reader_SystemInfor", PICC_Reader_SystemInfor, {handle(), out("answer", VOMEK_PICC_REPLY_MAX)}),
        row("PICC_Ultralight_Read", PICC_Ultralight_Read,
            {handle(), byte("page"), out("data", VOMEK_ULTRALIGHT_READ_MAX, Show::Result)}),
        row("PICC_Ultralight_Write", PICC_Ultralight_Write, {handle(), byte("page"), data("data", 4)}),
        row("PICC_CardEmulation", PICC_CardEmulation, {handle(), byte("mode")}),
        row("PICC_CardEmulation_Read", PICC_CardEmulation_Read,
            {handle(), byte("parameter"), outInt("length"), out("data", VOMEK_EMULATION_DATA_MAX, Show::ArgValue, 2)}),
        row("QX_USBkey", QX_USBkey, {handle(), number("block"), number("count")}),

        // ---- memory cards: 4442 and 4428 ------------------------------------
        row("ICC_Reader_4442_PowerOn", ICC_Reader_4442_PowerOn, {handle(), out("answer", VOMEK_MEMORY_ATR_MAX, Show::Result)}),
        row("ICC_Reader_4442_PowerOff", ICC_Reader_4442_PowerOff, {handle()}),
        row("ICC_Reader_4442_Read", ICC_Reader_4442_Read,
            {handle(), number("address"), number("count"), out("data", kReadBuffer, Show::ArgValue, 2)}),
        row("ICC_Reader_4442_Write", ICC_Reader_4442_Write, {handle(), number("address"), count(), data("data")}),
        row("ICC_Reader_4442_Verify", ICC_Reader_4442_Verify, {handle(), data("code", 3)}),
        row("ICC_Reader_4442_Change", ICC_Reader_4442_Change, {handle(), data("code", 3)}),
        row("ICC_Reader_4442_ReadProtect", ICC_Reader_4442_ReadProtect,
            {handle(), number("start"), number("count"), out("bits", kReadBuffer, Show::ArgValue, 2)}),
        row("ICC_Reader_4442_WriteProtect", ICC_Reader_4442_WriteProtect, {handle(), number("address"), count(), data("data")}),
        row("ICC_Reader_4442_ReadCount", ICC_Reader_4442_ReadCount, {handle()}),
        row("ICC_Reader_4428_PowerOn", ICC_Reader_4428_PowerOn, {handle(), out("answer", VOMEK_MEMORY_ATR_MAX)}),
        row("ICC_Reader_4428_PowerOff", ICC_Reader_4428_PowerOff, {handle()}),
        row("ICC_Reader_4428_Read", ICC_Reader_4428_Read,
            {handle(), number("address"), number("count"), out("data", kReadBuffer, Show::ArgValue, 2)}),
        row("ICC_Reader_4428_Write", ICC_Reader_4428_Write, {handle(), number("address"), count(), data("data")}),
        row("ICC_Reader_4428_Verify", ICC_Reader_4428_Verify, {handle(), data("code", 2)}),
        row("ICC_Reader_4428_Change", ICC_Reader_4428_Change, {handle(), data("code", 2)}),
        row("ICC_Reader_4428_ReadProtect", ICC_Reader_4428_ReadProtect,
            {handle(), number("start"), number("count"), out("bits", kReadBuffer, Show::ArgValue, 2)}),
        row("ICC_Reader_4428_WriteProtect", ICC_Reader_4428_WriteProtect, {handle(), number("address"), count(), data("data")}),
        row("ICC_Reader_4428_ReadCount", ICC_Reader_4428_ReadCount, {handle()}),

        // ---- memory cards: 24C ----------------------------------------------
        row("ICC_Reader_24c_PowerOn", ICC_Reader_24c_PowerOn,
            {handle(), out("answer", VOMEK_MEMORY_ATR_MAX), byte("type")}),
        row("ICC_Reader_24c_PowerOff", ICC_Reader_24c_PowerOff, {handle(), byte("type")}),
        row("ICC_Reader_24c_Read", ICC_Reader_24c_Read,
            {handle(), number("address"), number("count"), out("data", kReadBuffer, Show::Result), byte("type")}),
        row("ICC_Reader_24c_Write", ICC_Reader_24c_Write,
            {handle(), number("address"), count(), data("data"), byte("type")}),

        // ---- memory cards: 102 ----------------------------------------------
        row("ICC_Reader_102_PowerOn", ICC_Reader_102_PowerOn, {handle(), out("answer", VOMEK_MEMORY_ATR_MAX)}),
        row("ICC_Reader_102_PowerOff", ICC_Reader_102_PowerOff, {handle()}),
        row("ICC_Reader_102_Read", ICC_Reader_102_Read,
            {handle(), number("address"), number("count"), out("data", kReadBuffer, Show::ArgValue, 2)}),
        row("ICC_Reader_102_Write", ICC_Reader_102_Write, {handle(), number("address"), count(), data("data")}),
        row("ICC_Reader_102_BrushCard", ICC_Reader_102_BrushCard, {handle(), number("address"), number("count")}),
        row("ICC_Reader_102_Verify", ICC_Reader_102_Verify, {handle(), data("code", 2)}),
        row("ICC_Reader_102_VerifyBrush", ICC_Reader_102_VerifyBrush, {handle(), byte("zone"), data("key", 2)}),
        row("ICC_Reader_102_Imitate", ICC_Reader_102_Imitate, {handle(), byte("mode")}),
        row("ICC_Reader_102_Personal", ICC_Reader_102_Personal, {handle()}),
        row("ICC_Reader_102_Change", ICC_Reader_102_Change, {handle(), data("code", 2)}),
        row("ICC_Reader_102_ChangeBrushKey", ICC_Reader_102_ChangeBrushKey,
            {handle(), number("type"), number("unused"), data("key", 6)}),
        row("ICC_Reader_102_ClearRead", ICC_Reader_102_ClearRead, {handle(), number("type")}),
        row("ICC_Reader_102_ClearWrite", ICC_Reader_102_ClearWrite, {handle(), number("type")}),
        row("ICC_Reader_102_PassCount", ICC_Reader_102_PassCount, {handle()}),
        row("ICC_Reader_102_BrushPassCount", ICC_Reader_102_BrushPassCount, {handle()}),

        // ---- memory cards: 1604 ---------------------------------------------
        row("ICC_Reader_1604_PowerOn", ICC_Reader_1604_PowerOn, {handle(), out("answer", VOMEK_MEMORY_ATR_MAX)}),
        row("ICC_Reader_1604_PowerOff", ICC_Reader_1604_PowerOff, {handle()}),
        row("ICC_Reader_1604_Read", ICC_Reader_1604_Read,
            {handle(), number("address"), number("count"), out("data", kReadBuffer, Show::ArgValue, 2)}),
        row("ICC_Reader_1604_Write", ICC_Reader_1604_Write, {handle(), number("address"), count(), data("data")}),
        row("ICC_Reader_1604_BrushCard", ICC_Reader_1604_BrushCard, {handle(), number("address"), number("count")}),
        row("ICC_Reader_1604_Verify", ICC_Reader_1604_Verify, {handle(), byte("zone"), data("code", 2)}),
        row("ICC_Reader_1604_VerifyBrush", ICC_Reader_1604_VerifyBrush, {handle(), byte("zone"), data("key", 2)}),
        row("ICC_Reader_1604_Imitate", ICC_Reader_1604_Imitate, {handle(), byte("mode")}),
        row("ICC_Reader_1604_Personal", ICC_Reader_1604_Personal, {handle()}),
        row("ICC_Reader_1604_Change", ICC_Reader_1604_Change, {handle(), number("type"), data("code", 2)}),
        row("ICC_Reader_1604_ChangeBrushKey", ICC_Reader_1604_ChangeBrushKey, {handle(), number("type"), data("key", 2)}),
        row("ICC_Reader_1604_ClearRead", ICC_Reader_1604_ClearRead, {handle(), number("type")}),
        row("ICC_Reader_1604_ClearWrite", ICC_Reader_1604_ClearWrite, {handle(), number("type")}),
        row("ICC_Reader_1604_PassCount", ICC_Reader_1604_PassCount, {handle(), number("selector")}),
        row("ICC_Reader_1604_BrushPassCount", ICC_Reader_1604_BrushPassCount, {handle(), number("type")}),
    };
    return table;
}

const Export* find(const std::string& name) {
    for (const Export& e : exports())
        if (name == e.name) return &e;
    return nullptr;
}

// Arguments the command line gives: all but the handle, the outputs and
// the counts taken from their data.
bool fromCommandLine(const Arg& a) { return a.kind == Kind::Number || a.kind == Kind::Byte || a.kind == Kind::Data; }

bool parseNumber(const std::string& word, long long& v) {
    if (word.empty()) return false;
    char* end = nullptr;
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    v = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
    return end && *end == '\0' && v >= -2147483648LL && v <= 4294967295LL;
}

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseHex(const std::string& word, std::vector<unsigned char>& out) {
    out.clear();
    if (word == "-") return true;
    if (word.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < word.size(); i += 2) {
        const int hi = digit(word[i]), lo = digit(word[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// Fills the values from the words; an error text when a word does not fit.
std::string parseArgs(const Export& e, const std::vector<std::string>& words, int handle, std::vector<Value>& v) {
    v.assign(e.args.size(), Value{});
    std::size_t w = 0;
    for (std::size_t i = 0; i < e.args.size(); ++i) {
        const Arg& a = e.args[i];
        Value& value = v[i];
        if (!fromCommandLine(a)) {
            if (a.kind == Kind::Handle) value.number = handle;
            if (a.kind == Kind::Out) value.bytes.assign(static_cast<std::size_t>(a.size), 0);
            continue;
        }
        const std::string& word = words[w++];
        if (a.kind == Kind::Data) {
            if (!parseHex(word, value.bytes)) return std::string(a.name) + ": hex digits, two per byte";
            if (a.size > 0 && value.bytes.size() != static_cast<std::size_t>(a.size))
                return std::string(a.name) + ": " + std::to_string(a.size) + " bytes";
            if (i > 0 && e.args[i - 1].kind == Kind::Count) v[i - 1].number = static_cast<long long>(value.bytes.size());
            // A buffer the export reads never ends early.
            if (value.bytes.empty()) value.bytes.push_back(0);
            continue;
        }
        if (a.kind == Kind::Byte && word.size() == 1 && (word[0] < '0' || word[0] > '9')) {
            value.number = static_cast<unsigned char>(word[0]);
            continue;
        }
        if (!parseNumber(word, value.number) || (a.kind == Kind::Byte && (value.number < 0 || value.number > 255)))
            return std::string(a.name) + ": " + (a.kind == Kind::Byte ? "a byte (0..255 or one character)" : "a number");
    }
    return "";
}

void printHex(std::FILE* out, const char* name, const std::vector<unsigned char>& bytes, std::size_t n) {
    std::fprintf(out, "  %s:", name);
    if (n == 0) std::fputs(" (none)", out);
    else std::fputc(' ', out);
    for (std::size_t i = 0; i < n && i < bytes.size(); ++i) std::fprintf(out, "%02X", bytes[i]);
    std::fputc('\n', out);
}

// Outputs hold something after a result of 0, or of a length where the
// result is one; a positive result is otherwise the reader's refusal.
void printOutputs(std::FILE* out, const Export& e, const std::vector<Value>& v, int result) {
    for (std::size_t i = 0; i < e.args.size(); ++i) {
        const Arg& a = e.args[i];
        const bool lengthResult = a.show == Show::Result || a.show == Show::ResultAndSw;
        if (result != 0 && !(a.kind == Kind::Out && lengthResult)) continue;
        if (a.kind == Kind::OutInt) std::fprintf(out, "  %s: %d\n", a.name, v[i].integer);
        if (a.kind != Kind::Out) continue;
        long long n = 0;
        switch (a.show) {
        case Show::All: n = a.size; break;
        case Show::Result: n = result; break;
        case Show::ResultAndSw: n = result + 2; break;
        case Show::ArgValue: n = e.args[static_cast<std::size_t>(a.from)].kind == Kind::OutInt
                                     ? v[static_cast<std::size_t>(a.from)].integer
                                     : v[static_cast<std::size_t>(a.from)].number;
            break;
        }
        n = std::max(0LL, std::min<long long>(n, a.size));
        printHex(out, a.name, v[i].bytes, static_cast<std::size_t>(n));
    }
}

std::string usageOf(const Export& e) {
    std::string u = e.name;
    for (const Arg& a : e.args)
        if (fromCommandLine(a)) {
            u += a.kind == Kind::Data ? " HEX:" : " ";
            u += a.name;
            if (a.kind == Kind::Data && a.size > 0) u += "(" + std::to_string(a.size) + ")";
        }
    return u;
}

}  // namespace

int callArity(const std::string& name) {
    const Export* e = find(name);
    if (!e) return -1;
    int n = 0;
    for (const Arg& a : e->args) n += fromCommandLine(a);
    return n;
}

void ReaderCalls::close() {
    if (handle_ > 0) ICC_Reader_Close(handle_);
    handle_ = 0;
}

bool ReaderCalls::call(const std::string& name, const std::vector<std::string>& words, std::FILE* out) {
    const Export* e = find(name);
    if (!e) {
        std::fprintf(out, "%s: no such export (qxrun --list shows them)\n", name.c_str());
        return false;
    }
    if (static_cast<int>(words.size()) != callArity(name)) {
        std::fprintf(out, "usage: %s\n", usageOf(*e).c_str());
        return false;
    }
    std::vector<Value> values;
    std::string error = parseArgs(*e, words, 0, values);
    if (!error.empty()) {
        std::fprintf(out, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    if (handle_ <= 0) {
        handle_ = ICC_Reader_Open(port_.c_str());
        if (handle_ <= 0) {
            std::fprintf(out, "%s: the reader on %s does not open (%d)\n", name.c_str(), port_.c_str(), handle_);
            handle_ = 0;
            return false;
        }
    }
    for (std::size_t i = 0; i < e->args.size(); ++i)
        if (e->args[i].kind == Kind::Handle) values[i].number = handle_;
    const int result = e->run(values);
    std::fprintf(out, "%s -> %d\n", name.c_str(), result);
    if (result >= 0) printOutputs(out, *e, values, result);
    return result >= 0;
}

bool ReaderCalls::list(std::FILE* out, const std::string& only) {
    bool ok = true, found = only.empty();
    for (const Export& e : exports()) {
        for (const Arg& a : e.args)
            if (a.kind == Kind::Missing) {
                std::fprintf(out, "%s: the table lists fewer arguments than the export has\n", e.name);
                ok = false;
            }
        if (!only.empty() && only != e.name) continue;
        found = true;
        std::fprintf(out, "%s\n", usageOf(e).c_str());
    }
    if (!found) std::fprintf(out, "%s: no such export\n", only.c_str());
    return ok && found;
}

}  // namespace qxrun
