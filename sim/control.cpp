#include "sim/control.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "sim/card_dir.h"
#include "sim/card_image.h"
#include "sim/cards.h"
#include "sim/idcard.h"
#include "sim/keys/scheme.h"
#include "sim/memory_cards.h"
#include "sim/picc_cards.h"

namespace sim {
namespace {

// Bounded so that "busy 99999999999" cannot overflow or stall a test forever.
constexpr long kMaxCount = 1000000;

bool parseCount(const std::string& word, int& out) {
    if (word.empty() || word.size() > 7) return false;
    long n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > kMaxCount) return false;
    out = static_cast<int>(n);
    return true;
}

std::string fail(bool& ok, const std::string& why) {
    ok = false;
    return why;
}

// What follows the verb, blanks around it dropped (paths, version texts).
std::string restOf(const std::string& line, const std::string& verb) {
    std::size_t at = line.find(verb) + verb.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = line.size();
    while (end > at && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' ||
                        line[end - 1] == '\n'))
        --end;
    return line.substr(at, end - at);
}

// "card", "psam" or a reader slot code in hex; false when none of them.
bool slotWord(const std::string& word, std::uint8_t& code) {
    if (word == "card") {
        code = kUserSlot;
        return true;
    }
    if (word == "psam") {
        code = kSam1Slot;
        return true;
    }
    std::vector<std::uint8_t> b;
    if (!keys::appendHex(word, b) || b.size() != 1) return false;
    code = b[0];
    return true;
}

constexpr std::size_t kMaxText = 200;
constexpr std::size_t kMaxKeys = 32;
// What an emulation read carries in one report.
constexpr std::size_t kMaxEmulated = 27;

// The lines about memory cards and the contactless field; false when the
// verb is none of them.
bool cardLine(ReaderSim& reader, const std::vector<std::string>& words, std::string& reply, bool& ok) {
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    std::string hex;
    for (std::size_t i = 1; i < words.size(); ++i) hex += words[i];

    if (verb == "memory-card" || verb == "picc") {
        const bool memoryCard = verb == "memory-card";
        const bool none = args == 1 && words[1] == "none";
        memory::Family family;
        picc::Kind kind;
        if (args == 1 && memoryCard && (none || memory::familyNamed(words[1], family)))
            reader.insertMemoryCard(none ? nullptr : memory::makeCard(family));
        else if (args == 1 && !memoryCard && (none || picc::kindNamed(words[1], kind)))
            reader.placeInField(none ? nullptr : picc::makeCard(kind));
        else
            reply = fail(ok, memoryCard ? "memory-card wants 4442, 4428, 24c, 102, 1604 or none"
                                        : "picc wants mifare, ultralight, 15693, cpu-a, cpu-b or none");
        if (ok) reply = "ok";
        return true;
    }
    if (verb == "picc-wtx") {
        auto* cpu = dynamic_cast<picc::CpuCard*>(reader.fieldCard());
        int times = 0;
        std::vector<std::uint8_t> parameter;
        if (!cpu || args < 1 || args > 2 || !parseCount(words[1], times) || times > 1000 ||
            (args == 2 && (!keys::appendHex(words[2], parameter) || parameter.size() != 1))) {
            reply = fail(ok, "picc-wtx wants a CPU card in the field, a count up to 1000 and a hex parameter");
            return true;
        }
        cpu->askForTime(times, parameter.empty() ? 0x01 : parameter[0]);
        reply = "ok";
        return true;
    }
    if (verb == "emulation-write") {
        std::vector<std::uint8_t> bytes;
        if (!keys::appendHex(hex, bytes) || bytes.size() > kMaxEmulated) {
            reply = fail(ok, "emulation-write wants up to 27 hex bytes");
            return true;
        }
        reader.emulationReceives(std::move(bytes));
        reply = "ok";
        return true;
    }
    if (verb == "memory?") {
        const memory::Card* c = reader.memoryCard();
        if (!c) {
            reply = "none";
            return true;
        }
        int attempts = -1;
        if (auto* p = dynamic_cast<const memory::ProtectedCard*>(c)) attempts = p->attemptsLeft();
        if (auto* z = dynamic_cast<const memory::ZoneCard*>(c)) attempts = z->codeAttempts(0);
        reply = std::string(c->name()) + (reader.memoryCardPowered() ? " on " : " off ") + (attempts < 0 ? "-" : std::to_string(attempts));
        return true;
    }
    if (verb == "memory-bytes?") {
        const memory::Card* c = reader.memoryCard();
        int offset = 0, length = 0;
        if (!c || args != 2 || !parseCount(words[1], offset) || !parseCount(words[2], length) ||
            static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > c->memory().size()) {
            reply = fail(ok, "memory-bytes? wants a memory card, an offset and a length inside it");
            return true;
        }
        reply = keys::toHex({c->memory().begin() + offset, c->memory().begin() + offset + length});
        return true;
    }
    if (verb == "picc?") {
        const picc::FieldCard* c = reader.fieldCard();
        if (!c) {
            reply = "none";
            return true;
        }
        static const char* const kinds[] = {"mifare", "ultralight", "15693", "cpu-a", "cpu-b"};
        static const char* const phases[] = {"idle", "ready", "identified", "selected"};
        std::string sector = "-";
        if (auto* m = dynamic_cast<const picc::MifareClassic*>(c))
            if (m->authenticatedSector() >= 0) sector = std::to_string(m->authenticatedSector());
        reply = std::string(kinds[static_cast<int>(c->kind())]) + " " + phases[static_cast<int>(c->phase())] + " " + sector;
        return true;
    }
    if (verb == "picc-block?") {
        int n = 0;
        picc::FieldCard* c = reader.fieldCard();
        std::vector<std::uint8_t> bytes;
        bool found = args == 1 && parseCount(words[1], n);
        if (found && dynamic_cast<picc::MifareClassic*>(c) && n < picc::MifareClassic::kBlocks) {
            const auto& b = static_cast<picc::MifareClassic*>(c)->block(n);
            bytes.assign(b.begin(), b.end());
        } else if (found && dynamic_cast<picc::Ultralight*>(c)) {
            found = static_cast<picc::Ultralight*>(c)->read(n, bytes) == picc::Outcome::Done;
        } else if (found && dynamic_cast<picc::VicinityTag*>(c)) {
            found = static_cast<picc::VicinityTag*>(c)->read(n, bytes) == picc::Outcome::Done;
        } else {
            found = false;
        }
        reply = found ? keys::toHex(bytes) : fail(ok, "picc-block? wants a block or page the card in the field has");
        return true;
    }
    if (verb == "emulation?") {
        reply = keys::toHex({reader.emulationMode()}) + " " + keys::toHex({reader.emulationParameter()});
        return true;
    }
    return false;
}

// "idcard ..." lines: the card on the ID card module's antenna.
std::string idCardLine(ReaderSim& reader, const std::string& line, const std::vector<std::string>& words, bool& ok) {
    const std::size_t args = words.size() - 1;
    const std::string how = args > 0 ? words[1] : "";
    if (how == "set" && args >= 2) {
        const idcard::Field* field = idcard::findField(words[2]);
        if (!field) return fail(ok, "idcard set wants a field: name sex nation birth address number authority from to");
        // The text is the rest of the line, blanks inside it kept.
        std::string text = restOf(line, "set");
        text = text.substr(words[2].size());
        text.erase(0, text.find_first_not_of(" \t"));
        idcard::Card card = reader.idCard();
        card.identity.*field->text = text;
        std::vector<std::uint8_t> message;
        std::string error;
        if (!idcard::encodeMessage(card.identity, message, error)) return fail(ok, error);
        reader.setIdCard(card);
        return "ok";
    }
    if (how == "photo" && args == 2) {
        int variant = 0;
        if (!parseCount(words[2], variant)) return fail(ok, "idcard photo wants a number");
        idcard::Card card = reader.idCard();
        card.photo = idcard::samplePortrait(variant);
        reader.setIdCard(card);
        return "ok";
    }
    if ((how == "select" || how == "module") && args == 2) {
        const bool bad = words[2] == "fail" || words[2] == "fault";
        if (!bad && words[2] != "ok" && words[2] != "ready") return fail(ok, "idcard " + how + " wants ok or fail");
        if (how == "select")
            reader.setIdSelectFails(bad);
        else
            reader.setIdModuleReady(!bad);
        return "ok";
    }
    if (args == 1 && how == "remove") {
        reader.removeIdCard();
        return "ok";
    }
    if (args == 1 && how == "insert") {
        reader.insertIdCard();
        return "ok";
    }
    if (args == 1 && how == "widest") {
        idcard::Card card = reader.idCard();
        for (const idcard::Field& f : idcard::fields())
            if (f.text != &idcard::Identity::sex && f.text != &idcard::Identity::nation) {
                std::string full;
                for (std::size_t i = 0; i < f.chars; ++i) full += "\xE4\xB8\x80";  // 一
                card.identity.*f.text = full;
            }
        reader.setIdCard(card);
        return "ok";
    }
    if (args == 1 && how == "sample") {
        reader.setIdCard(idcard::sampleCard());
        reader.setIdSelectFails(false);
        reader.setIdModuleReady(true);
        return "ok";
    }
    return fail(ok, "idcard wants remove, insert, sample, widest, select ok|fail, module ready|fault, photo N or set FIELD TEXT");
}

}  // namespace

std::string control(ReaderSim& reader, const std::string& line, bool& ok, const ControlOptions& options) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    ok = true;
    if (words.empty()) return fail(ok, "empty line");
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;

    auto count = [&](int& n) { return args == 1 && parseCount(words[1], n); };

    std::string reply;
    if (cardLine(reader, words, reply, ok)) return reply;

    if (verb == "busy" || verb == "fail-set" || verb == "fail-get") {
        int n = 0;
        if (!count(n)) return fail(ok, verb + " wants one count");
        if (verb == "busy")
            reader.answerBusy(n);
        else if (verb == "fail-set")
            reader.failSets(n);
        else
            reader.failGets(n);
        return "ok";
    }
    if (verb == "reply") {
        if (args < 2) return fail(ok, "reply wants a form and a status");
        ReplyForm form;
        if (words[1] == "long")
            form = ReplyForm::Long;
        else if (words[1] == "short")
            form = ReplyForm::Short;
        else if (words[1] == "apdu")
            form = ReplyForm::Apdu;
        else
            return fail(ok, "reply form is long, short or apdu");
        std::vector<std::uint8_t> status;
        if (!keys::appendHex(words[2], status) || status.size() != 1) return fail(ok, "status is one hex byte");
        std::string data;
        for (std::size_t i = 3; i < words.size(); ++i) data += words[i];
        std::vector<std::uint8_t> bytes;
        if (!keys::appendHex(data, bytes) || bytes.size() > 0xFFFF) return fail(ok, "bad hex data");
        reader.scriptReply(status[0], std::move(bytes), form);
        return "ok";
    }
    if (verb == "raw") {
        if (args == 0) return fail(ok, "raw wants reports");
        std::vector<Report> reports;
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::vector<std::uint8_t> bytes;
            if (!keys::appendHex(words[i], bytes) || bytes.size() != std::tuple_size<Report>::value)
                return fail(ok, "a raw report is 66 hex digits");
            Report r{};
            std::copy(bytes.begin(), bytes.end(), r.begin());
            reports.push_back(r);
        }
        reader.scriptRawReports(std::move(reports));
        return "ok";
    }
    if (verb == "load-card") {
        const std::string path = restOf(line, verb);
        if (path.empty()) return fail(ok, "load-card wants a path");
        if (options.cardDir.empty()) return fail(ok, "load-card is off: no card directory was given");
        std::string file, error;
        if (!card::cardFileIn(options.cardDir, path, file, error)) return fail(ok, error);
        if (!reader.loadImageFile(file, error)) return fail(ok, error);
        return "ok";
    }
    if (verb == "firmware" || verb == "keypad" || verb == "serial") {
        const std::string text = restOf(line, verb);
        if (text.size() > kMaxText) return fail(ok, verb + " text is longer than 200 characters");
        if (verb == "firmware")
            reader.setFirmwareVersion(text);
        else if (verb == "keypad")
            reader.setKeypadVersion(text);
        else
            reader.setSerialNumber(text);
        return "ok";
    }
    if (verb == "csn") {
        std::string digits;
        for (std::size_t i = 1; i < words.size(); ++i) digits += words[i];
        std::vector<std::uint8_t> bytes;
        if (!keys::appendHex(digits, bytes) || bytes.size() > 64) return fail(ok, "csn wants up to 64 hex bytes");
        reader.setCsn(std::move(bytes));
        return "ok";
    }
    if (verb == "atr" || verb == "pps") {
        std::uint8_t code = 0;
        if (args < 2 || (words[1] != "card" && words[1] != "psam") || !slotWord(words[1], code))
            return fail(ok, verb + " wants card or psam and a value");
        card::Card* c = reader.card(code);
        if (!c) return fail(ok, "no " + words[1] + " to change");
        std::string digits;
        const std::size_t from = verb == "pps" && words[2] == "answer" ? 3 : 2;
        for (std::size_t i = from; i < words.size(); ++i) digits += words[i];
        std::vector<std::uint8_t> bytes;
        if (verb == "atr") {
            if (!keys::appendHex(digits, bytes) || bytes.size() < 2 || bytes.size() > 33)
                return fail(ok, "an answer to reset is 2 to 33 hex bytes");
            c->setAnswerToReset(std::move(bytes));
            return "ok";
        }
        if (from == 3) {
            if (!keys::appendHex(digits, bytes) || bytes.empty() || bytes.size() > 8)
                return fail(ok, "pps answer wants 1 to 8 hex bytes");
            c->setPps(card::Pps::Answer, std::move(bytes));
        } else if (args == 2 && words[2] == "echo") {
            c->setPps(card::Pps::Echo);
        } else if (args == 2 && words[2] == "refuse") {
            c->setPps(card::Pps::Refuse);
        } else if (args == 2 && words[2] == "mute") {
            c->setPps(card::Pps::Mute);
        } else {
            return fail(ok, "pps wants echo, refuse, mute or answer HEX");
        }
        return "ok";
    }
    if (verb == "swipe") {
        int ms = 0;
        if (args < 2 || !parseCount(words[1], ms)) return fail(ok, "swipe wants milliseconds and hex data");
        std::string digits;
        for (std::size_t i = 2; i < words.size(); ++i) digits += words[i];
        std::vector<std::uint8_t> bytes;
        if (!keys::appendHex(digits, bytes) || bytes.empty() || bytes.size() > 1024)
            return fail(ok, "swipe data is 1 to 1024 hex bytes");
        reader.scriptSwipe(std::move(bytes), static_cast<std::uint32_t>(ms));
        return "ok";
    }
    if (verb == "timing") {
        int report = 0, character = 0;
        if (args != 2 || !parseCount(words[1], report) || !parseCount(words[2], character))
            return fail(ok, "timing wants two counts of microseconds");
        reader.setTiming({static_cast<std::uint32_t>(report), static_cast<std::uint32_t>(character)});
        return "ok";
    }
    if (verb == "slot?") {
        std::uint8_t code = 0;
        if (args != 1 || !slotWord(words[1], code)) return fail(ok, "slot? wants card, psam or a slot code");
        const SlotInfo info = reader.slot(code);
        const char* state = info.powered ? "powered" : info.present ? "present" : "empty";
        return std::string(state) + " " + keys::toHex({info.ta1});
    }
    if (verb == "eeprom?") {
        int offset = 0, length = 0;
        if (args != 2 || !parseCount(words[1], offset) || !parseCount(words[2], length) ||
            static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > reader.eeprom().size())
            return fail(ok, "eeprom? wants an offset and a length inside its 2048 bytes");
        return keys::toHex({reader.eeprom().begin() + offset, reader.eeprom().begin() + offset + length});
    }
    if (verb == "pinpad") {
        if (args == 0) return fail(ok, "pinpad wants digits, ascii, raw, cancel, none or key-ms");
        const std::string& how = words[1];
        std::string rest;
        for (std::size_t i = 2; i < words.size(); ++i) rest += words[i];
        std::vector<std::uint8_t> keys;
        if (how == "digits" || how == "ascii") {
            if (rest.size() > kMaxKeys) return fail(ok, "at most 32 keys");
            for (char c : rest) {
                if (how == "digits" && (c < '0' || c > '9')) return fail(ok, "pinpad digits wants decimal digits");
                keys.push_back(static_cast<std::uint8_t>(how == "digits" ? c - '0' : c));
            }
            reader.scriptPinPad(PinPadScript::Keys, std::move(keys));
        } else if (how == "raw") {
            if (!keys::appendHex(rest, keys) || keys.size() > 255) return fail(ok, "pinpad raw wants up to 255 hex bytes");
            reader.scriptPinPad(PinPadScript::Keys, std::move(keys));
        } else if (how == "cancel") {
            std::vector<std::uint8_t> status;
            if (args > 2) return fail(ok, "pinpad cancel takes one status");
            if (args == 2 && (!keys::appendHex(words[2], status) || status.size() != 1 ||
                              (status[0] != 0x01 && status[0] != 0x03 && status[0] != 0x22)))
                return fail(ok, "the abort status is 01, 03 or 22");
            reader.scriptPinPad(PinPadScript::Cancel, {}, status.empty() ? 0x01 : status[0]);
        } else if (how == "none" && args == 1) {
            reader.scriptPinPad(PinPadScript::None);
        } else if (how == "key-ms" && args == 2) {
            int ms = 0;
            if (!parseCount(words[2], ms) || ms > 600000) return fail(ok, "key-ms wants 0 to 600000 milliseconds");
            reader.setPinPadKeyTime(static_cast<std::uint32_t>(ms));
        } else {
            return fail(ok, "pinpad wants digits, ascii, raw, cancel, none or key-ms");
        }
        return "ok";
    }
    if (verb == "idcard") return idCardLine(reader, line, words, ok);
    if (verb == "record?") {
        auto* c = reader.card(kUserSlot);
        std::vector<std::uint8_t> which;
        if (!c || args != 3 || !keys::appendHex(words[3], which) || which.size() != 1)
            return fail(ok, "record? wants a DF, an EF and a tag or row number (hex)");
        const auto& nodes = c->image().nodes;
        for (const auto& n : nodes) {
            if (n.isDf() || n.label != words[2] || n.parent < 0 ||
                nodes[static_cast<std::size_t>(n.parent)].label != words[1])
                continue;
            if (n.kind == card::Node::Kind::Rows && which[0] >= 1 && which[0] <= n.records.size())
                return keys::toHex(n.records[which[0] - 1u].bytes);
            for (const auto& r : n.records)
                if (n.kind == card::Node::Kind::Tlv && r.tag == which[0]) return keys::toHex(r.bytes);
            return fail(ok, "no such record");
        }
        return fail(ok, "no such file");
    }
    if (verb == "pin-reload?") {
        auto* c = dynamic_cast<card::SocialSecurityCard*>(reader.card(kUserSlot));
        if (!c || args != 1) return fail(ok, "pin-reload? wants the new PIN's digits");
        const std::vector<std::uint8_t> command = c->pinReloadCommand(words[1]);
        if (command.empty()) return fail(ok, "no challenge just handed out, no PIN MAC key, or a PIN the card cannot take");
        return keys::toHex(command);
    }
    if (verb == "debit-mac?") {
        auto* c = dynamic_cast<card::SocialSecurityCard*>(reader.card(kUserSlot));
        std::vector<std::uint8_t> txn, dateTime;
        if (!c || args != 2 || !keys::appendHex(words[1], txn) || !keys::appendHex(words[2], dateTime))
            return fail(ok, "debit-mac? wants a transaction number and a date and time in hex");
        const std::vector<std::uint8_t> mac = c->debitMac1(txn, dateTime);
        if (mac.empty()) return fail(ok, "no debit initialisation pending, or not 4 and 7 bytes");
        return keys::toHex(mac);
    }
    if (args != 0) return fail(ok, "unknown line: " + line);
    if (verb == "load-sample") {
        reader.insertImages(card::sampleImages());
        return "ok";
    }
    if (verb == "remove-card" || verb == "remove-psam") {
        reader.removeCard(verb == "remove-card" ? kUserSlot : kSam1Slot);
        return "ok";
    }
    if (verb == "insert-card" || verb == "insert-psam") {
        if (!reader.insertCard(verb == "insert-card" ? kUserSlot : kSam1Slot))
            return fail(ok, "no card to insert: load one first");
        return "ok";
    }
    if (verb == "selected?") {
        card::Card* c = reader.card(kUserSlot);
        if (!c) return fail(ok, "no card");
        const std::string ef = c->currentEf();
        return c->currentDf() + " " + (ef.empty() ? "-" : ef);
    }
    if (verb == "pin?") {
        auto* c = dynamic_cast<card::SocialSecurityCard*>(reader.card(kUserSlot));
        if (!c) return fail(ok, "no social security card");
        return std::to_string(c->pinTriesLeft()) + " " + (c->pinVerified() ? "1" : "0");
    }
    if (verb == "pin-code?") {
        auto* c = dynamic_cast<card::SocialSecurityCard*>(reader.card(kUserSlot));
        if (!c) return fail(ok, "no social security card");
        return c->pin();
    }
    if (verb == "purse?") {
        auto* c = dynamic_cast<card::SocialSecurityCard*>(reader.card(kUserSlot));
        if (!c || c->purse().df < 0) return fail(ok, "no card with a purse");
        return std::to_string(c->purse().balance) + " " + std::to_string(c->purse().counter);
    }
    if (verb == "rights?") {
        auto* c = dynamic_cast<card::SocialSecurityCard*>(reader.card(kUserSlot));
        if (!c) return fail(ok, "no social security card");
        std::string ids;
        for (std::uint8_t id : c->rights()) ids += (ids.empty() ? "" : " ") + keys::toHex({id});
        return ids;
    }
    if (verb == "challenge?") {
        auto* c = dynamic_cast<card::SocialSecurityCard*>(reader.card(kUserSlot));
        if (!c) return fail(ok, "no social security card");
        return keys::toHex(c->lastChallenge());
    }
    if (verb == "pinpad?") {
        static const char* const phases[] = {"idle", "active", "delivered", "aborted", "cancelled", "abandoned"};
        const PinPadInfo& p = reader.pinPad();
        return std::string(phases[static_cast<int>(reader.pinPadPhase())]) + " " + keys::toHex({p.timeout}) + " " +
               keys::toHex({p.mode1}) + " " + keys::toHex({p.mode2});
    }
    if (verb == "display?") {
        const PinPadInfo& p = reader.pinPad();
        return keys::toHex({p.displayPos1}) + " " + keys::toHex({p.displayPos2}) + " " + std::string(p.display.begin(), p.display.end());
    }
    if (verb == "sound?") {
        const PinPadInfo& p = reader.pinPad();
        if (p.sounds == 0) return "- - 0";
        return keys::toHex({p.sound}) + " " + keys::toHex({p.soundParam}) + " " + std::to_string(p.sounds);
    }
    if (verb == "lights?") return reader.pinPad().lightsOn ? "on" : "off";
    if (verb == "keypad-mode?") return keys::toHex({reader.pinPad().keypadMode});
    if (verb == "device-id?") {
        const auto& id = reader.pinPad().deviceId;
        return keys::toHex({id.begin(), id.end()});
    }
    if (verb == "apdus?") return std::to_string(reader.apduCount());
    if (verb == "last-apdu?") {
        if (reader.apduCount() == 0) return "";
        return keys::toHex({reader.lastApduSlot()}) + " " + keys::toHex(reader.lastApdu());
    }
    if (verb == "last-response?") return keys::toHex(reader.lastResponse());
    if (verb == "mag?") {
        const auto m = reader.magCardMode();
        return keys::toHex({m[0]}) + " " + keys::toHex({m[1], m[2], m[3]});
    }
    if (verb == "read-mode?") return keys::toHex({reader.readMode()});
    if (verb == "device-time?") return std::to_string(reader.deviceTimeUs());
    if (verb == "clear") {
        reader.clearObservations();
        return "ok";
    }
    if (verb == "rf?") return std::to_string(reader.rfMode());
    if (verb == "cancels?")
        return std::to_string(reader.cancelCount()) + " " + std::to_string(reader.lastCancelReason());
    if (verb == "frames?") return std::to_string(reader.frames().size());
    if (verb == "last-frame?") return reader.frames().empty() ? "" : keys::toHex(reader.frames().back().raw);
    if (verb == "last-command?") {
        if (reader.frames().empty() || reader.frames().back().command.empty()) return "-";
        return reader.frames().back().command;
    }
    if (verb == "reports?") return std::to_string(reader.reportsSet()) + " " + std::to_string(reader.reportsFetched());
    if (verb == "dfu?") return reader.inDfu() ? "1" : "0";
    if (verb == "idcard?") return reader.idCardSelected() ? "selected" : "not selected";
    if (verb == "resets?") return std::to_string(reader.resetCount());
    return fail(ok, "unknown line: " + line);
}

}  // namespace sim
