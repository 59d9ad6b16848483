#include "sim/card_image.h"

#include <algorithm>
#include <fstream>

#include "platform/text.h"
#include "sim/card_map.h"
#include "sim/keys/scheme.h"

namespace sim::card {

// Generated from sim/cards/sample.card by the build.
extern const unsigned char kSampleImage[];
extern const std::size_t kSampleImageSize;

namespace {

constexpr std::size_t kMaxImageFile = 1 << 20;
constexpr std::size_t kMaxBinary = 0x7FFF;  // what a 15-bit offset reaches
constexpr int kMaxRecord = 255;             // one length byte (rows)
constexpr int kMaxValue = 254;              // tag and length make it 256, all that Le can ask

struct Word {
    bool quoted = false;
    std::string text;
};

struct Failure {
    std::string reason;
};

// A word of hex digit pairs, added to out.
bool parseHexWord(const std::string& w, Bytes& out) { return !w.empty() && keys::appendHex(w, out); }

bool parseDecimal(const std::string& w, int max, int& out) {
    if (w.empty() || w.size() > 6) return false;
    int n = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > max) return false;
    out = n;
    return true;
}

bool parseUnsigned(const std::string& w, std::uint32_t max, std::uint32_t& out) {
    if (w.empty() || w.size() > 10) return false;
    std::uint64_t n = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > max) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
}

std::string hex2(unsigned v) {
    static const char d[] = "0123456789ABCDEF";
    return std::string{d[(v >> 4) & 0xF], d[v & 0xF]};
}

// Splits a line into words; '#' outside quotes ends it.
bool splitLine(const std::string& line, std::vector<Word>& words, std::string& why) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Word w;
        if (c == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char t = line[i++];
                if (t == '"') {
                    closed = true;
                    break;
                }
                if (t == '\\') {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
                        why = "in text only \\\" and \\\\ may follow a backslash";
                        return false;
                    }
                    w.text += line[i++];
                    continue;
                }
                w.text += t;
            }
            if (!closed) {
                why = "text without its closing quote";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' &&
                   line[i] != '#')
                w.text += line[i++];
        }
        words.push_back(std::move(w));
    }
    return true;
}

bool isFid(const std::string& label, std::uint16_t& fid) {
    Bytes b;
    if (label.size() != 4 || !parseHexWord(label, b)) return false;
    fid = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return true;
}

bool checkAtr(const Bytes& atr, std::string& why) {
    if (atr.size() < 2 || atr.size() > 33) {
        why = "an answer to reset has 2 to 33 bytes";
        return false;
    }
    if (atr[0] != 0x3B && atr[0] != 0x3F) {
        why = "an answer to reset starts with 3B or 3F";
        return false;
    }
    std::size_t at = 2;
    std::uint8_t y = atr[1] >> 4;
    bool tck = false;
    for (;;) {
        for (std::uint8_t bit : {0x1, 0x2, 0x4})
            if (y & bit) ++at;
        if (!(y & 0x8)) break;
        if (at >= atr.size()) {
            why = "the answer to reset ends inside its interface bytes";
            return false;
        }
        const std::uint8_t td = atr[at++];
        if ((td & 0x0F) != 0) tck = true;
        y = td >> 4;
    }
    const std::size_t want = at + (atr[1] & 0x0F) + (tck ? 1 : 0);
    if (want != atr.size()) {
        why = "T0 and the interface bytes announce " + std::to_string(want) + " bytes, the answer to reset has " +
              std::to_string(atr.size());
        return false;
    }
    return true;
}

class Parser {
public:
    bool run(const std::string& text, ImageSet& out, LoadError& error) {
        std::size_t start = 0;
        // A byte order mark is not part of the first statement.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            ++line_;
            std::string why;
            if (!statement(text.substr(start, end - start), why)) {
                error.line = errorLine_ > 0 ? errorLine_ : line_;
                error.reason = why;
                return false;
            }
            start = end + 1;
        }
        std::string why;
        if (!finishSection(why)) {
            error.line = errorLine_;
            error.reason = why;
            return false;
        }
        if (!deriveKeys(error)) return false;
        if (!result_.card && !result_.psam) {
            error.line = 0;
            error.reason = "no [card] or [psam] section";
            return false;
        }
        out = result_;
        return true;
    }

private:
    bool statement(const std::string& line, std::string& why) {
        std::vector<Word> w;
        if (!splitLine(line, w, why)) return false;
        if (w.empty()) return true;
        if (w[0].quoted) return fail(why, "a line starts with a keyword, not with text");
        const std::string& verb = w[0].text;
        if (verb != "sub" && !closeComposite(why)) return false;
        if (verb == "[card]" || verb == "[psam]") return section(verb, w, why);
        if (!image_) return fail(why, "'" + verb + "' before any [card] or [psam] section");
        if (verb == "atr") return atr(w, why);
        if (verb == "pps") return pps(w, why);
        if (verb == "pin") return pin(w, why);
        if (verb == "purse") return purse(w, why);
        if (verb == "df") return df(w, why);
        if (verb == "ef") return ef(w, why);
        if (verb == "key") return key(w, why);
        if (verb == "rec") return rec(w, why);
        if (verb == "sub") return sub(w, why);
        if (verb == "row") return row(w, why);
        if (verb == "data") return data(w, why);
        return fail(why, "unknown statement '" + verb + "'");
    }

    static bool fail(std::string& why, const std::string& reason) {
        why = reason;
        return false;
    }

    // --- Sections -----------------------------------------------------------
    bool section(const std::string& verb, const std::vector<Word>& w, std::string& why) {
        if (w.size() != 1) return fail(why, verb + " stands alone on its line");
        const int here = line_;
        if (!finishSection(why)) return false;
        const bool isCard = verb == "[card]";
        if ((isCard && result_.card) || (!isCard && result_.psam)) return fail(why, verb + " appears twice");
        image_ = std::make_shared<Image>();
        isCard_ = isCard;
        sectionLine_ = here;
        Node mf;
        mf.label = "MF";
        mf.hasFid = true;
        mf.fid = 0x3F00;
        image_->nodes.push_back(mf);
        df_ = 0;
        ef_ = -1;
        return true;
    }

    bool finishSection(std::string& why) {
        if (!image_) return true;
        if (!closeComposite(why)) return false;
        if (image_->atr.empty()) {
            errorLine_ = sectionLine_;
            return fail(why, "the card has no atr");
        }
        if (isCard_) {
            result_.card = image_;
            cardImage_ = image_;
        } else {
            result_.psam = image_;
        }
        image_.reset();
        return true;
    }

    // --- Card-wide statements -------------------------------------------------
    bool hexValue(const std::vector<Word>& w, std::size_t from, Bytes& out, std::string& why) {
        for (std::size_t i = from; i < w.size(); ++i)
            if (w[i].quoted || !parseHexWord(w[i].text, out))
                return fail(why, "'" + w[i].text + "' is not hex (two digits per byte)");
        return true;
    }

    bool atr(const std::vector<Word>& w, std::string& why) {
        if (!image_->atr.empty()) return fail(why, "a second atr");
        Bytes a;
        if (w.size() < 2) return fail(why, "atr wants hex bytes");
        if (!hexValue(w, 1, a, why) || !checkAtr(a, why)) return false;
        image_->atr = a;
        return true;
    }

    bool pps(const std::vector<Word>& w, std::string& why) {
        const std::string mode = w.size() >= 2 ? w[1].text : "";
        if (mode == "answer" && w.size() >= 3) {
            Bytes a;
            if (!hexValue(w, 2, a, why)) return false;
            image_->pps = Pps::Answer;
            image_->ppsAnswer = a;
            return true;
        }
        if (w.size() != 2) return fail(why, "pps wants echo, refuse, mute or answer HEX");
        if (mode == "echo")
            image_->pps = Pps::Echo;
        else if (mode == "refuse")
            image_->pps = Pps::Refuse;
        else if (mode == "mute")
            image_->pps = Pps::Mute;
        else
            return fail(why, "pps wants echo, refuse, mute or answer HEX");
        return true;
    }

    bool pin(const std::vector<Word>& w, std::string& why) {
        if (w.size() != 2 && !(w.size() == 4 && w[2].text == "tries"))
            return fail(why, "pin wants digits and optionally 'tries N'");
        const std::string& digits = w[1].text;
        if (digits.size() < 2 || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
            return fail(why, "a PIN is 2 to 12 decimal digits");
        int tries = 3;
        if (w.size() == 4 && (!parseDecimal(w[3].text, 15, tries) || tries < 1))
            return fail(why, "tries is 1 to 15");
        image_->pin = digits;
        image_->pinTries = tries;
        return true;
    }

    bool purse(const std::vector<Word>& w, std::string& why) {
        if (!isCard_) return fail(why, "only a card has a purse");
        if (image_->purse.df >= 0) return fail(why, "a second purse");
        std::uint32_t balance = 0, counter = 0;
        if ((w.size() != 2 && !(w.size() == 4 && w[2].text == "counter")) || !parseUnsigned(w[1].text, 0xFFFFFFFFu, balance))
            return fail(why, "purse wants a balance in fen (0 to 4294967295) and optionally 'counter N'");
        if (w.size() == 4 && !parseUnsigned(w[3].text, 0xFFFFu, counter)) return fail(why, "counter is 0 to 65535");
        image_->purse = {df_, balance, static_cast<std::uint16_t>(counter)};
        return true;
    }

    // --- Files ------------------------------------------------------------------
    static bool labelOk(const std::string& label) {
        if (label.empty() || label.size() > 16) return false;
        for (char c : label)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
                return false;
        return true;
    }

    int dfByLabel(const std::string& label) const {
        for (std::size_t i = 0; i < image_->nodes.size(); ++i)
            if (image_->nodes[i].isDf() && image_->nodes[i].label == label) return static_cast<int>(i);
        return -1;
    }

    bool fidFree(int parent, std::uint16_t fid, std::string& why) const {
        if (fid == 0x3F00) return fail(why, "3F00 is the MF");
        for (int c : image_->nodes[static_cast<std::size_t>(parent)].children) {
            const Node& n = image_->nodes[static_cast<std::size_t>(c)];
            if (n.hasFid && n.fid == fid)
                return fail(why, "file " + hex2(fid >> 8) + hex2(fid & 0xFF) + " already exists in " +
                                     image_->nodes[static_cast<std::size_t>(parent)].label);
        }
        return true;
    }

    bool textBytes(const std::string& utf8, Bytes& out, std::string& why) {
        std::string gbk;
        if (!platform::utf8ToGbk(utf8, gbk)) return fail(why, "text \"" + utf8 + "\" has characters GBK cannot hold");
        out.insert(out.end(), gbk.begin(), gbk.end());
        return true;
    }

    bool df(const std::vector<Word>& w, std::string& why) {
        if (w.size() < 2 || w[1].quoted || !labelOk(w[1].text)) return fail(why, "df wants a label (letters, digits)");
        Node n;
        n.label = w[1].text;
        if (dfByLabel(n.label) >= 0) return fail(why, "a second directory " + n.label);
        int parent = 0;
        bool fidGiven = false;
        for (std::size_t i = 2; i < w.size(); i += 2) {
            if (i + 1 >= w.size()) return fail(why, "'" + w[i].text + "' wants a value");
            const std::string& opt = w[i].text;
            const Word& v = w[i + 1];
            if (opt == "fid") {
                if (v.quoted || !isFid(v.text, n.fid)) return fail(why, "fid is four hex digits");
                fidGiven = true;
            } else if (opt == "name") {
                Bytes name;
                if (v.quoted ? !textBytes(v.text, name, why) : !parseHexWord(v.text, name))
                    return why.empty() ? fail(why, "name is text or hex") : false;
                if (name.empty() || name.size() > 16) return fail(why, "a directory name has 1 to 16 bytes");
                for (const Node& other : image_->nodes)
                    if (other.isDf() && other.dfName == name) return fail(why, "directory " + other.label + " has that name");
                n.dfName = name;
            } else if (opt == "in") {
                parent = dfByLabel(v.text);
                if (parent < 0) return fail(why, "no directory " + v.text + " declared before");
            } else {
                return fail(why, "df takes fid, name and in, not '" + opt + "'");
            }
        }
        if (!fidGiven && n.dfName.empty() && !isFid(n.label, n.fid))
            return fail(why, "directory " + n.label + " needs a fid or a name");
        n.hasFid = fidGiven || n.dfName.empty();
        if (n.hasFid && !fidFree(parent, n.fid, why)) return false;
        n.parent = parent;
        image_->nodes.push_back(n);
        df_ = static_cast<int>(image_->nodes.size() - 1);
        image_->nodes[static_cast<std::size_t>(parent)].children.push_back(df_);
        ef_ = -1;
        return true;
    }

    bool ef(const std::vector<Word>& w, std::string& why) {
        if (w.size() < 3 || w[1].quoted || !labelOk(w[1].text)) return fail(why, "ef wants a label and a kind");
        Node n;
        n.label = w[1].text;
        bool fidGiven = false, sfiGiven = false, kindGiven = false;
        std::vector<int> layout;
        int size = -1;
        for (std::size_t i = 2; i < w.size(); ++i) {
            const std::string& opt = w[i].text;
            if (w[i].quoted) return fail(why, "ef takes no text");
            auto value = [&]() -> const std::string* { return i + 1 < w.size() ? &w[++i].text : nullptr; };
            if (opt == "fid") {
                const std::string* v = value();
                if (!v || !isFid(*v, n.fid)) return fail(why, "fid is four hex digits");
                fidGiven = true;
            } else if (opt == "sfi") {
                const std::string* v = value();
                Bytes b;
                if (!v || !parseHexWord(*v, b) || b.size() != 1 || b[0] < 1 || b[0] > 30)
                    return fail(why, "sfi is one hex byte, 01 to 1E");
                n.sfi = b[0];
                sfiGiven = true;
            } else if (opt == "write-key") {
                const std::string* v = value();
                Bytes b;
                if (!v || !parseHexWord(*v, b) || b.size() != 1) return fail(why, "write-key is one hex byte");
                n.writeKey = b[0];
            } else if (opt == "read-pin") {
                n.readPin = true;
            } else if (opt == "tlv" || opt == "rows" || opt == "binary") {
                if (kindGiven) return fail(why, "one kind per file");
                kindGiven = true;
                n.kind = opt == "tlv" ? Node::Kind::Tlv : opt == "rows" ? Node::Kind::Rows : Node::Kind::Binary;
                // Numbers after the kind: field lengths of rows, the size of binary data.
                while (i + 1 < w.size() && !w[i + 1].quoted && w[i + 1].text.find_first_not_of("0123456789") ==
                                                                   std::string::npos) {
                    int v = 0;
                    const int max = n.kind == Node::Kind::Binary ? static_cast<int>(kMaxBinary) : kMaxRecord;
                    if (n.kind == Node::Kind::Tlv || !parseDecimal(w[++i].text, max, v) || v < 1)
                        return fail(why, "'" + w[i].text + "' is not a length this kind takes");
                    if (n.kind == Node::Kind::Binary) {
                        if (size >= 0) return fail(why, "binary takes one size");
                        size = v;
                    } else {
                        layout.push_back(v);
                    }
                }
            } else {
                return fail(why, "ef takes fid, sfi, write-key, read-pin and tlv, rows or binary, not '" + opt + "'");
            }
        }
        if (!kindGiven) return fail(why, "ef wants a kind: tlv, rows or binary");
        if (!fidGiven && !isFid(n.label, n.fid)) return fail(why, "file " + n.label + " needs a fid");
        n.hasFid = true;
        if (!fidFree(df_, n.fid, why)) return false;
        Node& dir = image_->nodes[static_cast<std::size_t>(df_)];
        const std::uint8_t low = n.fid & 0xFF;
        if (!sfiGiven && low >= 1 && low <= 30) n.sfi = low;
        for (int c : dir.children) {
            const Node& other = image_->nodes[static_cast<std::size_t>(c)];
            if (n.sfi != 0 && other.sfi == n.sfi) {
                if (sfiGiven) return fail(why, "file " + other.label + " has sfi " + hex2(n.sfi) + " already");
                n.sfi = 0;  // a derived one gives way
            }
        }
        if (n.kind == Node::Kind::Rows) {
            if (layout.empty()) layout = cardmap::rowLayout(dir.label, n.label);
            if (layout.empty())
                return fail(why, "rows of " + n.label + " need field lengths (the card's file map has none)");
            std::size_t total = 0;
            for (int f : layout) total += static_cast<std::size_t>(f);
            if (total > static_cast<std::size_t>(kMaxRecord)) return fail(why, "a row has at most 255 bytes");
            n.rowLength = total;
            layout_ = layout;
        }
        if (n.kind == Node::Kind::Binary) {
            binarySize_ = size;
            binaryAt_ = 0;
            if (size > 0) n.data.assign(static_cast<std::size_t>(size), 0x00);
        }
        n.parent = df_;
        image_->nodes.push_back(n);  // `dir` is not to be used from here on
        ef_ = static_cast<int>(image_->nodes.size() - 1);
        image_->nodes[static_cast<std::size_t>(df_)].children.push_back(ef_);
        return true;
    }

    bool key(const std::vector<Word>& w, std::string& why) {
        Bytes id, value;
        if (w.size() < 3 || w[1].quoted || !parseHexWord(w[1].text, id) || id.size() > 2)
            return fail(why, "key wants an id (one or two hex bytes) and a value");
        const std::uint16_t k = id.size() == 1 ? id[0] : static_cast<std::uint16_t>(id[0] << 8 | id[1]);
        auto& keys = image_->nodes[static_cast<std::size_t>(df_)].keys;
        if (keys.count(k)) return fail(why, "key " + w[1].text + " appears twice in this directory");
        if (!w[2].quoted && w[2].text == "from") {
            Bytes master;
            if (!isCard_) return fail(why, "only a card derives its keys ('from' is for [card])");
            if (w.size() != 4 || w[3].quoted || !parseHexWord(w[3].text, master) || master.size() != 2)
                return fail(why, "key ID from P1P2 names a PSAM master key by two hex bytes");
            derived_.push_back({df_, k, static_cast<std::uint16_t>(master[0] << 8 | master[1]), line_});
            keys[k] = Bytes(16, 0x00);  // filled in once the whole file is read
            return true;
        }
        if (!hexValue(w, 2, value, why)) return false;
        keys[k] = value;
        return true;
    }

    // The card's keys named by a PSAM master: K2 of the key scheme
    // (sim/keys/scheme.h), from the card's ATR and identification code.
    bool deriveKeys(LoadError& error) {
        if (derived_.empty()) return true;
        Image& card = *cardImage_;
        const Image* psam = result_.psam ? result_.psam.get() : sampleImages().psam.get();
        auto failAt = [&](int line, const std::string& reason) {
            error.line = line;
            error.reason = reason;
            return false;
        };
        const Bytes* id = nullptr;
        for (const Node& n : card.nodes) {
            if (n.isDf() || n.label != "EF05" || n.parent < 0 ||
                card.nodes[static_cast<std::size_t>(n.parent)].label != "DDF1")
                continue;
            for (const Record& r : n.records)
                if (r.tag == 0x01 && r.bytes.size() >= 5) id = &r.bytes;
        }
        if (!id) return failAt(derived_.front().line, "derived keys need the card identification code (DDF1 EF05 record 01)");
        if (card.atr.size() < 8) return failAt(derived_.front().line, "derived keys need an answer to reset of 8 bytes or more");
        keys::Block tail{};
        std::copy(card.atr.end() - 8, card.atr.end(), tail.begin());
        const keys::Block idBlock = keys::idBlock(id->data() + 2);
        for (const Derived& d : derived_) {
            const Bytes* master = nullptr;
            if (psam)
                for (const Node& n : psam->nodes) {
                    auto it = n.keys.find(d.master);
                    if (it != n.keys.end() && it->second.size() == 16) master = &it->second;
                }
            if (!master)
                return failAt(d.line, "the PSAM has no 16-byte master key " + hex2(d.master >> 8) + hex2(d.master & 0xFF));
            keys::Key m{};
            std::copy(master->begin(), master->end(), m.begin());
            const keys::Key k2 = keys::cardKey(m, tail, idBlock);
            card.nodes[static_cast<std::size_t>(d.df)].keys[d.id] = Bytes(k2.begin(), k2.end());
        }
        return true;
    }

    // --- Contents -------------------------------------------------------------------
    Node* currentEf(Node::Kind kind, const char* verb, std::string& why) {
        static const char* names[] = {"", "tlv", "rows", "binary"};
        if (ef_ < 0) {
            fail(why, std::string(verb) + " before any ef");
            return nullptr;
        }
        Node& n = image_->nodes[static_cast<std::size_t>(ef_)];
        if (n.kind != kind) {
            fail(why, std::string(verb) + " belongs in a " + names[static_cast<int>(kind)] + " file, " + n.label +
                          " is " + names[static_cast<int>(n.kind)]);
            return nullptr;
        }
        return &n;
    }

    // "TAG" or "TAG/LEN"; len is -1 when not given.
    static bool tagWord(const Word& w, std::uint8_t& tag, int& len) {
        if (w.quoted) return false;
        const std::size_t slash = w.text.find('/');
        Bytes b;
        if (!parseHexWord(w.text.substr(0, slash), b) || b.size() != 1) return false;
        tag = b[0];
        len = -1;
        if (slash != std::string::npos) return parseDecimal(w.text.substr(slash + 1), kMaxRecord, len);
        return true;
    }

    static constexpr int kOwnLength = -1;  // hex alone sizes itself
    static constexpr int kAnyLength = -2;  // text or hex, as long as it is

    // The value words from `from` on, laid into `length` bytes.
    bool value(const std::vector<Word>& w, std::size_t from, int length, const std::string& what, Bytes& out,
               std::string& why) {
        if (from >= w.size()) return fail(why, what + " has no value");
        bool text = false;
        for (std::size_t i = from; i < w.size(); ++i) {
            if (w[i].quoted) {
                text = true;
                if (!textBytes(w[i].text, out, why)) return false;
            } else if (!parseHexWord(w[i].text, out)) {
                return fail(why, "'" + w[i].text + "' is neither text in quotes nor hex");
            }
        }
        if (length == kAnyLength) return true;
        if (length == kOwnLength) {
            if (text) return fail(why, what + " holds text: give its length as " + what.substr(what.find(' ') + 1) + "/LEN");
            length = static_cast<int>(out.size());
        }
        if (out.size() > static_cast<std::size_t>(length))
            return fail(why, what + " takes " + std::to_string(length) + " bytes, the value has " +
                                 std::to_string(out.size()));
        if (out.size() < static_cast<std::size_t>(length)) {
            if (!text)
                return fail(why, what + " takes " + std::to_string(length) + " bytes, the hex value has " +
                                     std::to_string(out.size()));
            out.resize(static_cast<std::size_t>(length), 0x00);
        }
        return true;
    }

    bool rec(const std::vector<Word>& w, std::string& why) {
        Node* n = currentEf(Node::Kind::Tlv, "rec", why);
        if (!n) return false;
        std::uint8_t tag = 0;
        int len = -1;
        if (w.size() < 2 || !tagWord(w[1], tag, len)) return fail(why, "rec wants a tag (one hex byte), e.g. 07 or 07/9");
        for (const Record& r : n->records)
            if (r.tag == tag) return fail(why, "record " + hex2(tag) + " appears twice in " + n->label);
        const std::string dfLabel = image_->nodes[static_cast<std::size_t>(n->parent)].label;
        const int mapped = cardmap::recordLength(dfLabel, n->label, tag);
        Record r;
        r.tag = tag;
        if (w.size() == 3 && !w[2].quoted && w[2].text == "composite") {
            r.bytes = {tag, 0};
            n->records.push_back(r);
            composite_ = static_cast<int>(n->records.size() - 1);
            compositeLine_ = line_;
            compositeLength_ = len >= 0 ? len : mapped > 0 ? mapped : -1;
            return true;
        }
        Bytes v;
        if (!value(w, 2, len >= 0 ? len : mapped > 0 ? mapped : -1, "record " + hex2(tag), v, why)) return false;
        if (v.size() > static_cast<std::size_t>(kMaxValue)) return fail(why, "a record value has at most 254 bytes");
        r.bytes = {tag, static_cast<std::uint8_t>(v.size())};
        r.bytes.insert(r.bytes.end(), v.begin(), v.end());
        n->records.push_back(r);
        return true;
    }

    bool sub(const std::vector<Word>& w, std::string& why) {
        if (composite_ < 0) return fail(why, "sub belongs after 'rec TAG composite'");
        Record& r = image_->nodes[static_cast<std::size_t>(ef_)].records[static_cast<std::size_t>(composite_)];
        std::uint8_t code = 0;
        int len = -1;
        if (w.size() < 2 || !tagWord(w[1], code, len)) return fail(why, "sub wants a code (one hex byte), e.g. 57 or 57/3");
        const int mapped = cardmap::subItemLength(r.tag, code);
        Bytes v;
        if (!value(w, 2, len >= 0 ? len : mapped > 0 ? mapped : -1, "sub-item " + hex2(code), v, why)) return false;
        if (r.bytes.size() + v.size() > static_cast<std::size_t>(kMaxValue))
            return fail(why, "a record value has at most 254 bytes");
        r.bytes.push_back(code);
        r.bytes.push_back(static_cast<std::uint8_t>(v.size()));
        r.bytes.insert(r.bytes.end(), v.begin(), v.end());
        r.bytes[1] = static_cast<std::uint8_t>(r.bytes.size() - 2);
        return true;
    }

    bool closeComposite(std::string& why) {
        if (composite_ < 0) return true;
        const Record& r = image_->nodes[static_cast<std::size_t>(ef_)].records[static_cast<std::size_t>(composite_)];
        composite_ = -1;
        errorLine_ = compositeLine_;
        if (r.bytes.size() == 2) return fail(why, "composite record " + hex2(r.tag) + " has no sub-items");
        if (compositeLength_ >= 0 && static_cast<int>(r.bytes.size() - 2) != compositeLength_)
            return fail(why, "composite record " + hex2(r.tag) + " holds " + std::to_string(r.bytes.size() - 2) +
                                 " bytes, it should hold " + std::to_string(compositeLength_));
        errorLine_ = 0;
        return true;
    }

    bool row(const std::vector<Word>& w, std::string& why) {
        Node* n = currentEf(Node::Kind::Rows, "row", why);
        if (!n) return false;
        int number = 0;
        if (w.size() < 2 || !parseDecimal(w[1].text, 254, number) ||
            number != static_cast<int>(n->records.size()) + 1)
            return fail(why, "rows are numbered 1, 2, ... in order; the next is " +
                                 std::to_string(n->records.size() + 1));
        if (w.size() - 2 != layout_.size())
            return fail(why, "a row of " + n->label + " has " + std::to_string(layout_.size()) + " fields, this one " +
                                 std::to_string(w.size() - 2));
        Record r;
        for (std::size_t f = 0; f < layout_.size(); ++f) {
            Bytes v;
            if (!value({w[f + 2]}, 0, layout_[f], "field " + std::to_string(f + 1), v, why)) return false;
            r.bytes.insert(r.bytes.end(), v.begin(), v.end());
        }
        n->records.push_back(r);
        return true;
    }

    bool data(const std::vector<Word>& w, std::string& why) {
        Node* n = currentEf(Node::Kind::Binary, "data", why);
        if (!n) return false;
        Bytes v;
        if (!value(w, 1, kAnyLength, "data", v, why)) return false;
        const std::size_t limit = binarySize_ >= 0 ? static_cast<std::size_t>(binarySize_) : kMaxBinary;
        if (binaryAt_ + v.size() > limit)
            return fail(why, n->label + " holds at most " + std::to_string(limit) + " bytes");
        if (n->data.size() < binaryAt_ + v.size()) n->data.resize(binaryAt_ + v.size());
        std::copy(v.begin(), v.end(), n->data.begin() + static_cast<std::ptrdiff_t>(binaryAt_));
        binaryAt_ += v.size();
        return true;
    }

    struct Derived {
        int df;
        std::uint16_t id;
        std::uint16_t master;
        int line;
    };
    std::vector<Derived> derived_;
    std::shared_ptr<Image> cardImage_;
    ImageSet result_;
    std::shared_ptr<Image> image_;
    bool isCard_ = false;
    int line_ = 0;
    int sectionLine_ = 0;
    int df_ = 0;
    int ef_ = -1;
    int composite_ = -1;
    int compositeLength_ = -1;
    int compositeLine_ = 0;
    int errorLine_ = 0;  // when the fault lies on an earlier line than the current one
    std::vector<int> layout_;
    int binarySize_ = -1;
    std::size_t binaryAt_ = 0;
};

}  // namespace

std::string LoadError::message() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
}

bool parseImage(const std::string& text, ImageSet& out, LoadError& error) {
    Parser p;
    return p.run(text, out, error);
}

bool loadImageFile(const std::string& path, ImageSet& out, LoadError& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = {0, "cannot read " + path};
        return false;
    }
    std::string text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxImageFile) {
            error = {0, path + " is larger than 1 MiB"};
            return false;
        }
    }
    if (in.bad()) {
        error = {0, "cannot read " + path};
        return false;
    }
    return parseImage(text, out, error);
}

const std::string& sampleImageText() {
    static const std::string text(reinterpret_cast<const char*>(kSampleImage), kSampleImageSize);
    return text;
}

const ImageSet& sampleImages() {
    static const ImageSet images = [] {
        ImageSet s;
        LoadError e;
        parseImage(sampleImageText(), s, e);  // a test keeps the sample loadable
        return s;
    }();
    return images;
}

bool atrTa1(const Bytes& atr, std::uint8_t& ta1) {
    if (atr.size() < 3 || !(atr[1] & 0x10)) return false;
    ta1 = atr[2];
    return true;
}

}  // namespace sim::card
