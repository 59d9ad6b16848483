// qxrun: runs transactions of the transaction library and prints status,
// result and message of each.
//
//   qxrun [--sim] [--card FILE] [--pin DIGITS] [--show-pin] CODE[=INPUT] ...
//   qxrun [--sim] [--pin DIGITS] [--show-pin] --session
//
// The transactions run in order in one process, so a session opens the
// reader first (1001) and closes it last (1002). With --sim a simulated
// reader stands in for the one on USB; --pin is what its keypad types when
// a transaction asks for the PIN. PINs are masked in what is printed
// unless --show-pin is given. The session's debit runs on the simulated
// card only, whose purse it shows before and after.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardtx/trelda.h"
#include "display.h"
#include "pin_prompt.h"
#include "result_words.h"
#include "sim/control.h"
#include "sim/sim_backend.h"

namespace {

constexpr std::size_t kBufferSize = 4096;
constexpr const char* kPrevious = "@previous";  // the input is the last step's result

struct Step {
    std::string code;
    std::string input;
    const char* note = "";
    // Takes money from the card's purse: run on the simulated card only,
    // with its balance shown before and after.
    bool debits = false;
};

// 7002's input: 12.00 from the holder's account, now.
std::string debitInput() {
    platform::LocalTime t = platform::clock().localTime();
    char when[32];
    std::snprintf(when, sizeof when, "%04d%02d%02d%02d%02d%02d", t.year % 10000, t.month % 100, t.day % 100,
                  t.hour % 100, t.minute % 100, t.second % 100);
    return std::string("<AAD032>1<AKA030>1<YKA065>000004B0<YKA131>00000000<YKA130>00000000<AAE036>") + when;
}

// A counter's day in short: identify, open, read, write, PIN, close.
std::vector<Step> counterSession(const std::string& pin) {
    std::string other = pin == "654321" ? "123456" : "654321";
    return {
        {"0", "", "identify the library"},
        {"1001", "", "open the reader"},
        {"1000", "", "power the holder's card"},
        {"2000", "", "PSAM public data"},
        {"2003", "", "reader serial number"},
        {"2001", "", "card number"},
        {"2002", "", "social security number"},
        {"2004", "", "card identification data"},
        {"2005", "", "holder's basic data"},
        {"8001", "", "bank card number"},
        {"5001", "", "resident ID card"},
        {"3001", "<DF01><EF07><C1>1</C1></EF07></DF01>", "write DF01 EF07"},
        {"4004", "", "PIN from the keypad"},
        {"4001", kPrevious, "verify that PIN"},
        {"4002", "<OLD>" + pin + "</OLD><NEW>" + other + "</NEW>", "change the PIN"},
        {"4002", "<OLD>" + other + "</OLD><NEW>" + pin + "</NEW>", "change it back"},
        {"2006", "<DF04><EF06><C02></C02>", "one item after the PIN: DF04 EF06 C02"},
        {"2007", "<DF04><EF08>", "a whole file after the PIN: the debit records, DF04 EF08"},
        {"6001", "", "prepare a debit"},
        {"7002", debitInput(), "debit 12.00 with the PSAM", true},
        {"1002", "", "close the reader"},
    };
}

bool carriesPin(const std::string& code) {
    return code == "4001" || code == "4002" || code == "4004" || code == "7005" || code == "9999";
}

// Digits inside element values become '*'; the plain result envelopes
// carry no PIN and stay readable.
std::string masked(const std::string& text) {
    if (text == "<DATA>00</DATA>" || text == "<DATA>99</DATA>" || text == "<Data>00</Data>") return text;
    std::string out = text;
    bool inValue = false;
    for (char& c : out) {
        if (c == '>') inValue = true;
        else if (c == '<') inValue = false;
        else if (inValue && c >= '0' && c <= '9') c = '*';
    }
    return out;
}

// Everything qxrun reports goes out through writeOut (display.h).
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char line[256];
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) writeOut(std::string(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1));
}

// The message, with the meaning of a reader result passed on as a number.
std::string explained(const std::string& msg) {
    int value = 0;
    if (!isReaderResult(msg, value)) return msg;
    std::string words = readerResultWords(value);
    return words.empty() ? msg : msg + " (" + words + ")";
}

// The simulated card's purse, as the person at the counter reads it.
std::string purseText(sim::ReaderSim& reader) {
    bool ok = false;
    std::string purse = sim::control(reader, "purse?", ok);
    unsigned long fen = 0, debits = 0;
    if (!ok || std::sscanf(purse.c_str(), "%lu %lu", &fen, &debits) != 2) return "no purse on the card";
    char text[80];
    std::snprintf(text, sizeof text, "%lu.%02lu yuan, %lu debits made", fen / 100, fen % 100, debits);
    return text;
}

void usage() {
    std::fputs(
        "usage: qxrun [--sim] [--card FILE] [--pin DIGITS] [--show-pin] CODE[=INPUT] ...\n"
        "       qxrun [--sim] [--pin DIGITS] [--show-pin] --session\n"
        "  Runs each transaction code in order and prints its status, data and message.\n"
        "  --sim       use the simulated reader instead of the one on USB\n"
        "  --card      the simulated reader's card image (default: the built-in sample)\n"
        "  --pin       digits the simulated keypad types when asked (default 123456)\n"
        "  --show-pin  print PINs as they are\n"
        "  --session   a scripted counter session: reads, a write, PIN verify and change,\n"
        "              reads after the PIN, a debit (on the simulated card only)\n"
        "example: qxrun --sim 0 1001 2004 1002\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    bool simulate = false, showPin = false, session = false;
    std::string pin = "123456", cardFile;
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--sim") {
            simulate = true;
        } else if (arg == "--show-pin") {
            showPin = true;
        } else if (arg == "--session") {
            session = true;
        } else if ((arg == "--pin" || arg == "--card") && i + 1 < argc) {
            (arg == "--pin" ? pin : cardFile) = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && !(arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')) {
            usage();
            return 2;
        } else {
            std::size_t eq = arg.find('=');
            steps.push_back({arg.substr(0, eq), eq == std::string::npos ? "" : arg.substr(eq + 1)});
        }
    }
    if (session) steps = counterSession(pin);
    if (steps.empty()) {
        usage();
        return 2;
    }

    sim::SimHidBackend simulated;
    sim::ReaderSim* simReader = nullptr;
    if (simulate) {
        sim::ReaderSim& reader = simulated.addReader();
        simReader = &reader;
        std::string error;
        if (!cardFile.empty() && !reader.loadImageFile(cardFile, error)) {
            std::fprintf(stderr, "qxrun: %s: %s\n", cardFile.c_str(), error.c_str());
            return 2;
        }
        bool ok = false;
        sim::control(reader, "pinpad digits " + pin, ok);
        platform::setHidBackend(&simulated);
    }
    PinPromptClock prompt(platform::systemClock());
    platform::setClock(&prompt);

    int failures = 0;
    std::string previous;
    for (const Step& step : steps) {
        std::string input = step.input == kPrevious ? previous : step.input;
        if (input.size() >= kBufferSize) {
            say("Run %s: input longer than %u bytes, not run\n", step.code.c_str(),
                static_cast<unsigned>(kBufferSize - 1));
            ++failures;
            continue;
        }
        std::vector<char> data(kBufferSize, '\0'), msg(kBufferSize, '\0');
        std::memcpy(data.data(), input.c_str(), input.size() + 1);
        if (*step.note) say("-- %s\n", step.note);
        if (step.debits && !simReader) {
            say("   not run: it takes money from the card; run %s by hand\n", step.code.c_str());
            continue;
        }
        if (step.debits) writeOut("  purse before: " + purseText(*simReader) + "\n");
        int status = Run(step.code.c_str(), data.data(), msg.data());
        prompt.finish();
        data.back() = msg.back() = '\0';
        previous = data.data();
        std::string shown = forTerminal(data.data());
        if (!showPin && carriesPin(step.code)) shown = masked(shown);
        say("Run %s  status %d\n", step.code.c_str(), status);
        writeOut("  data: " + shown + "\n");
        if (msg[0] != '\0') writeOut("  msg:  " + explained(forTerminal(msg.data())) + "\n");
        if (step.debits) writeOut("  purse after:  " + purseText(*simReader) + "\n");
        if (status != 0) ++failures;
    }
    platform::setClock(nullptr);
    platform::setHidBackend(nullptr);
    return failures == 0 ? 0 : 1;
}
