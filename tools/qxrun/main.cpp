// qxrun: runs transactions of the transaction library and prints status,
// result and message of each.
//
// Its command line: kUsage below (qxrun --help).
//
// The transactions run in order in one process, so a session opens the
// reader first (1001), powers the card (1000) and closes the reader last
// (1002); a failed 1001 ends the run unless --keep-going. A code Run has no
// transaction for is refused by name (--raw hands any text to Run). With
// --sim a simulated reader stands in for the one on USB; --pin is what its keypad types when
// a transaction asks for the PIN. PINs are masked in what is printed
// unless --show-pin is given. The session's debit runs on the simulated
// card only, whose purse it shows before and after.
//
// --call runs one reader export by name with its arguments (see
// reader_calls.h), --control scripts the simulated reader between steps
// (sim/control.h), and --console reads such calls and "sim LINE" from the
// standard input, one per line: a field engineer's console for every card
// family.
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardtx/transactions.h"
#include "cardtx/trelda.h"
#include "display.h"
#include "doctor.h"
#include "hints.h"
#include "pin_prompt.h"
#include "reader/vomek.h"
#include "result_words.h"
#include "reader_calls.h"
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
    // A transaction, a reader export (code: its name), or a line for the
    // simulated reader (code: the line).
    enum class Kind { Run, Call, Control } kind = Kind::Run;
    std::vector<std::string> args = {};  // of a call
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

// A negative number's meaning from the headers, " (meaning)", and on a line
// of its own what to do about it.
std::string explanation(const std::string& code, int value, const std::string& words) {
    std::string out;
    if (!words.empty()) out += " (" + words + ")";
    const std::string hint = hintFor(code, value);
    if (!hint.empty()) out += "\n        hint: " + hint;
    return out;
}

// The message, with the meaning of a reader result passed on as a number.
std::string explained(const std::string& code, const std::string& msg) {
    int value = 0;
    if (!isReaderResult(msg, value)) return msg;
    return msg + explanation(code, value, readerResultWords(value));
}

// A code as typed, if Run has a transaction for it: digits only.
bool knownCode(const std::string& code) {
    if (code.empty() || code.size() > 5) return false;
    for (char c : code)
        if (c < '0' || c > '9') return false;
    return trelda::isTransaction(std::atoi(code.c_str()));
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

const char kUsage[] =
    "usage: qxrun [--sim [--card FILE]] [--pin DIGITS] [--show-pin] [--keep-going] [--raw] CODE[=INPUT] ...\n"
    "       qxrun [--sim] [--pin DIGITS] [--show-pin] --session\n"
    "  Runs each transaction code in order and prints its status, data and message;\n"
    "  a negative result is followed by its meaning and a hint.\n"
    "  --sim         use the simulated reader in this process instead of the one on USB\n"
    "  --card FILE   the simulated reader's card image (default: the built-in sample)\n"
    "  --pin DIGITS  digits the simulated keypad types when asked (default 123456)\n"
    "  --show-pin    print PINs as they are\n"
    "  --keep-going  go on after a failed 1001 (open the reader)\n"
    "  --raw         hand any CODE text to Run, even one without a transaction\n"
    "  --session     a scripted counter session: reads, a write, PIN verify and change,\n"
    "                reads after the PIN, a debit (on the simulated card only)\n"
    "       qxrun [--sim] [--port NAME] [--control LINE] --call EXPORT [ARG...] ...\n"
    "       qxrun [--sim] [--port NAME] --console\n"
    "       qxrun --list [EXPORT]\n"
    "       qxrun --doctor\n"
    "  --call        runs a reader export: numbers in decimal or 0x.., data in hex\n"
    "  --control     a line for the simulated reader, e.g. 'memory-card 4442'\n"
    "  --port        where calls open the reader (default AUTO)\n"
    "  --console     reads 'EXPORT ARG...', 'sim LINE', 'help [EXPORT]' lines from stdin\n"
    "  --list        the exports --call takes, with their arguments\n"
    "  --doctor      why the reader on USB cannot be opened, and what to do (Linux)\n"
    "Without --sim the reader on USB is used, or the simulator daemon named by\n"
    "QX_SIM_ADDR=[HOST:]PORT (qx-simd --help).\n"
    "examples:\n"
    "  qxrun --sim 1001 1000 2004 2005 1002\n"
    "  qxrun --sim --control 'memory-card 4442' --call ICC_Reader_4442_PowerOn --call ICC_Reader_4442_Read 0 32\n";

// A refused command line: what was wrong, then where the options are told.
int refuse(const std::string& why) {
    std::fprintf(stderr, "qxrun: %s\nqxrun --help lists the options\n", why.c_str());
    return 2;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A line for the simulated reader, its answer printed.
bool controlSimulator(sim::ReaderSim* reader, const std::string& line) {
    if (!reader) {
        std::printf("sim %s: there is no simulated reader (--sim)\n", line.c_str());
        return false;
    }
    bool ok = false;
    std::string reply = sim::control(*reader, line, ok);
    std::printf("sim %s: %s\n", line.c_str(), reply.c_str());
    return ok;
}

// Calls and simulator lines from the standard input until it ends or says quit.
int console(qxrun::ReaderCalls& calls, sim::ReaderSim* reader) {
    std::puts("qxrun console: EXPORT ARG..., sim LINE, help [EXPORT], quit");
    int failures = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::vector<std::string> words = wordsOf(buffer);
        if (words.empty() || words[0][0] == '#') continue;
        const std::string verb = words[0];
        if (verb == "quit" || verb == "exit") break;
        bool ok = true;
        if (verb == "help") {
            ok = qxrun::ReaderCalls::list(stdout, words.size() > 1 ? words[1] : "");
        } else if (verb == "sim") {
            const std::string line = buffer;
            std::size_t at = line.find("sim") + 3;
            std::string rest = line.substr(at);
            while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
            while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
            ok = controlSimulator(reader, rest);
        } else {
            ok = calls.call(verb, {words.begin() + 1, words.end()}, stdout);
        }
        std::fflush(stdout);
        if (!ok) ++failures;
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    bool simulate = false, showPin = false, session = false, interactive = false, keepGoing = false, raw = false;
    std::string pin = "123456", cardFile, port = "AUTO";
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const bool valued = arg == "--pin" || arg == "--card" || arg == "--call" || arg == "--control" || arg == "--port";
        if (valued && i + 1 >= argc) return refuse(arg + " needs a value");
        if (arg == "--sim") {
            simulate = true;
        } else if (arg == "--show-pin") {
            showPin = true;
        } else if (arg == "--session") {
            session = true;
        } else if (arg == "--keep-going") {
            keepGoing = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--pin" || arg == "--card") {
            (arg == "--pin" ? pin : cardFile) = argv[++i];
        } else if (arg == "--call") {
            Step call;
            call.kind = Step::Kind::Call;
            call.code = argv[++i];
            const int n = qxrun::callArity(call.code);
            if (n < 0 || i + n >= argc) {
                if (!qxrun::ReaderCalls::list(stderr, call.code)) return 2;
                std::fprintf(stderr, "qxrun: %s takes %d arguments\n", call.code.c_str(), n);
                return 2;
            }
            for (int k = 0; k < n; ++k) call.args.push_back(argv[++i]);
            steps.push_back(call);
        } else if (arg == "--control") {
            Step control;
            control.kind = Step::Kind::Control;
            control.code = argv[++i];
            steps.push_back(control);
        } else if (arg == "--port") {
            port = argv[++i];
        } else if (arg == "--console") {
            interactive = true;
        } else if (arg == "--list") {
            return qxrun::ReaderCalls::list(stdout, i + 1 < argc ? argv[i + 1] : "") ? 0 : 2;
        } else if (arg == "--doctor") {
            return doctor();
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && !(arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')) {
            return refuse("unknown option " + arg);
        } else {
            std::size_t eq = arg.find('=');
            steps.push_back({arg.substr(0, eq), eq == std::string::npos ? "" : arg.substr(eq + 1)});
        }
    }
    // Without --sim the card image would be ignored and the run go to USB.
    if (!cardFile.empty() && !simulate) return refuse("--card needs --sim (the image is for the simulated reader)");
    if (session) steps = counterSession(pin);
    if (steps.empty() && !interactive) return refuse("nothing to run: give transaction codes, --call, --session or --console");
    for (const Step& step : steps)
        if (step.kind == Step::Kind::Run && !raw && !knownCode(step.code))
            return refuse("\"" + step.code + "\" is not a transaction code (trelda.h lists them; --raw hands it to Run)");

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
    PinPromptClock prompt(platform::systemClock(), isTerminal(stderr));
    platform::setClock(&prompt);

    int failures = 0;
    std::string previous;
    qxrun::ReaderCalls calls(port);
    for (const Step& step : steps) {
        if (step.kind == Step::Kind::Call) {
            failures += calls.call(step.code, step.args, stdout) ? 0 : 1;
            continue;
        }
        if (step.kind == Step::Kind::Control) {
            failures += controlSimulator(simReader, step.code) ? 0 : 1;
            continue;
        }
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
        std::string statusLine = "Run " + step.code + "  status " + std::to_string(status);
        if (status < 0) statusLine += explanation(step.code, status, runResultWords(step.code, status));
        writeOut(statusLine + "\n");
        if (status < 0 && step.code == "1001") {
            char reason[VOMEK_OPEN_ERROR_SIZE] = {};
            if (ICC_Reader_GetOpenError(reason, sizeof reason) > 0)
                writeOut("        why: " + forTerminal(reason) + "\n");
        }
        writeOut("  data: " + shown + "\n");
        if (msg[0] != '\0') writeOut("  msg:  " + explained(step.code, forTerminal(msg.data())) + "\n");
        if (step.debits) writeOut("  purse after:  " + purseText(*simReader) + "\n");
        if (status != 0) ++failures;
        if (status != 0 && step.code == "1001" && !keepGoing) {
            writeOut("stopped: the reader did not open (--keep-going runs the rest)\n");
            break;
        }
    }
    if (interactive) failures += console(calls, simReader);
    calls.close();
    platform::setClock(nullptr);
    platform::setHidBackend(nullptr);
    return failures == 0 ? 0 : 1;
}
