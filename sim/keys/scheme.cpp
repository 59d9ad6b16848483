#include "sim/keys/scheme.h"

#include <gcrypt.h>

#include <mutex>

namespace sim::keys {
namespace {

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A library inside someone else's process: no secure memory of our
        // own, just the version check libgcrypt requires before first use.
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Two-key 3DES as libgcrypt's three-key form: KL KR KL.
bool open(const Key& key, int mode, gcry_cipher_hd_t& h) {
    initOnce();
    if (gcry_cipher_open(&h, GCRY_CIPHER_3DES, mode, 0) != 0) return false;
    std::uint8_t k[24];
    for (int i = 0; i < 16; ++i) k[i] = key[i];
    for (int i = 0; i < 8; ++i) k[16 + i] = key[i];
    // A weak DES half is still set; derived keys may be weak by chance.
    const gcry_error_t e = gcry_cipher_setkey(h, k, sizeof k);
    if (e != 0 && gcry_err_code(e) != GPG_ERR_WEAK_KEY) {
        gcry_cipher_close(h);
        return false;
    }
    return true;
}

Bytes ecb(const Key& key, const Bytes& data, bool forward) {
    if (data.empty() || data.size() % 8 != 0) return {};
    gcry_cipher_hd_t h;
    if (!open(key, GCRY_CIPHER_MODE_ECB, h)) return {};
    Bytes out(data.size());
    const gcry_error_t e = forward ? gcry_cipher_encrypt(h, out.data(), out.size(), data.data(), data.size())
                                   : gcry_cipher_decrypt(h, out.data(), out.size(), data.data(), data.size());
    gcry_cipher_close(h);
    return e == 0 ? out : Bytes{};
}

struct Master {
    std::uint16_t id;
    const char* hex;
};

// The issuer's master keys. sim/cards/sample.card gives its PSAM the same
// values (a test holds them together).
const Master kMasters[] = {
    {0x4808, "5E2A7C19D03F84B6A1C7E05D392F6B48"}, {0x4809, "D0417C92E35B6A08F1C42E9973B05A6D"},
    {0x4810, "29E4B0755CA1D83F9072E6B41C5A0D83"}, {0x4812, "6B3A91C4D20F7E5518A9C3E0427D6F11"},
    {0x4842, "5C19E0A7B3D24F6890E1C7A52B3F4D06"}, {0x4843, "A2F05D3E8C17B94620D5E3A1F0769C48"},
    {0x4844, "17C6E9A0D4B25F3891A7C0E6D5B32F94"}, {0x4845, "8E3D1A6C05F7B29E4A61D0C893E5F270"},
    {0x4846, "F4A29C07E3D15B8602C9E7A4D1B36F05"}, {0x4847, "3B7E05D9A1C46F2880B3E1D7C5A94F62"},
    {0x4848, "C60F3A8E57D2B4190A6E9C3F1B7D5208"}, {0x4849, "91D4B6E02A7C3F5865E1D9A03C7B4E2F"},
    {0x4724, "0E5A9C3D7B1F62849D2C6A0E5F37B189"}, {0x4725, "62B8F1A04D9E37C5A1F8063D2B9C4E75"},
    {0x4727, "D97C2E5A0B4F18636E0A9D3C7F152B48"}, {0x4728, "4A1E8D6C3F097B52C8D46A1E9037F5B2"},
    {0x4729, "B5036E9F2D8A41C74F2B8E0D6A395C17"}, {0x472A, "7F2C9A4E1B6D3058E7A1C4D9F0823B6E"},
    {0x472F, "2D8B5F1C9E4A7036B2E9D5C0A4671F83"}, {0x4736, "E1468C0B5D3A9F27C6B02E8D4F719A35"},
    {0x4737, "58A7D3F0C2E64B918D3F7A0C5E2B64D1"}, {0x4738, "9C3E6B2A7F0D15C4A8E3B7F2D609C1E5"},
    {0x4739, "06D9A5C38E1F472B9D6C0A3E8F5B27D4"}, {0x473A, "C38F1E6D4A0B9527F1D4C8A2E0B963F7"},
    {0x473B, "7A5C0E9B3D2F68A1C59E2B7D4F0A136C"}, {0x7001, "B2684E1DA05C93F7461B8E2DC07A95F3"},
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <std::size_t N>
bool fixed(const Bytes& b, std::size_t at, std::array<std::uint8_t, N>& out) {
    if (b.size() < at + N) return false;
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + N),
              out.begin());
    return true;
}

}  // namespace

Bytes encrypt(const Key& key, const Bytes& data) { return ecb(key, data, true); }
Bytes decrypt(const Key& key, const Bytes& data) { return ecb(key, data, false); }

Bytes mac(const Key& key, const Block& iv, const Bytes& data) {
    if (data.empty() || data.size() % 8 != 0) return {};
    gcry_cipher_hd_t h;
    if (!open(key, GCRY_CIPHER_MODE_CBC, h)) return {};
    Bytes out(data.size());
    gcry_error_t e = gcry_cipher_setiv(h, iv.data(), iv.size());
    if (e == 0) e = gcry_cipher_encrypt(h, out.data(), out.size(), data.data(), data.size());
    gcry_cipher_close(h);
    if (e != 0) return {};
    return Bytes(out.end() - 8, out.end());
}

Bytes pad(Bytes data) {
    data.push_back(0x80);
    while (data.size() % 8 != 0) data.push_back(0x00);
    return data;
}

Key diversify(const Key& key, const Block& data) {
    Bytes in(data.begin(), data.end());
    for (std::uint8_t b : data) in.push_back(static_cast<std::uint8_t>(~b));
    const Bytes out = encrypt(key, in);
    Key k{};
    if (out.size() == 16) std::copy(out.begin(), out.end(), k.begin());
    return k;
}

Block idBlock(const std::uint8_t* cardId3) {
    static const char digits[] = "0123456789ABCDEF";
    Block b{};
    for (int i = 0; i < 3; ++i) {
        b[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(digits[cardId3[i] >> 4]);
        b[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(digits[cardId3[i] & 0x0F]);
    }
    b[6] = 's';
    b[7] = 'x';
    return b;
}

Key cardKey(const Key& master, const Block& atrTail, const Block& id) {
    return diversify(diversify(master, atrTail), id);
}

Key sessionKey(const Key& card, const Block& challenge) { return diversify(card, challenge); }

bool masterKey(std::uint16_t id, Key& out) {
    for (const Master& m : kMasters) {
        if (m.id != id) continue;
        Bytes b;
        if (!fromHex(m.hex, b) || b.size() != 16) return false;
        std::copy(b.begin(), b.end(), out.begin());
        return true;
    }
    return false;
}

Bytes commandMac(const Key& cardPinMacKey, const Block& challenge, const Bytes& header) {
    Bytes m = mac(sessionKey(cardPinMacKey, challenge), challenge, pad(header));
    if (m.size() < 4) return {};
    m.resize(4);
    return m;
}

Bytes pinReloadCommand(const Key& cardPinMacKey, const Block& challenge, const std::string& digits) {
    if (digits.size() < 2 || digits.size() > 12 || digits.size() % 2 != 0) return {};
    Bytes pin;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (digits[i] < '0' || digits[i] > '9' || digits[i + 1] < '0' || digits[i + 1] > '9') return {};
        pin.push_back(static_cast<std::uint8_t>((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    }
    Bytes command = {0x80, 0x5E, 0x00, 0x00, static_cast<std::uint8_t>(pin.size() + 4)};
    command.insert(command.end(), pin.begin(), pin.end());
    const Bytes m = commandMac(cardPinMacKey, challenge, command);
    command.insert(command.end(), m.begin(), m.end());
    return command;
}

Bytes mac4(const Key& key, const Bytes& data) {
    Bytes m = mac(key, Block{}, pad(data));
    if (m.size() < 4) return {};
    m.resize(4);
    return m;
}

Bytes debitMac1(const Key& session, const Bytes& amounts, const Bytes& terminal, const Bytes& dateTime) {
    Bytes data = amounts;
    data.push_back(kDebitType);
    data.insert(data.end(), terminal.begin(), terminal.end());
    data.insert(data.end(), dateTime.begin(), dateTime.end());
    return mac4(session, data);
}

bool hsmCompute(const std::string& request, const std::string& challengeText, std::string& io) {
    static const std::string kFixed = "000000000000000001017302";
    // op(4) fixed(24) diversification(16) ATR tail(16)
    if (request.size() != 60 || request.compare(4, kFixed.size(), kFixed) != 0) return false;
    const std::string op = request.substr(0, 4);
    const bool encipher = op == "b0a6" || op == "B0A6";
    if (!encipher && op != "b0a1" && op != "B0A1") return false;
    Bytes div, challenge, input;
    Block atrTail{}, id{}, chal{};
    if (!fromHex(request.substr(28), div) || !fixed(div, 0, id) || !fixed(div, 8, atrTail)) return false;
    if (!fromHex(challengeText, challenge) || challenge.size() != 8 || !fixed(challenge, 0, chal)) return false;
    if (!fromHex(io, input) || input.empty() || input.size() % 8 != 0) return false;
    Key master{};
    if (!masterKey(encipher ? kPinCipherMaster : kPinMacMaster, master)) return false;
    const Key session = sessionKey(cardKey(master, atrTail, id), chal);
    const Bytes out = encipher ? encrypt(session, input) : mac(session, chal, input);
    if (out.empty()) return false;
    io = toHex(out);
    return true;
}

bool appendHex(const std::string& text, Bytes& out) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool fromHex(const std::string& text, Bytes& out) {
    Bytes b;
    if (!appendHex(text, b)) return false;
    out = std::move(b);
    return true;
}

std::string toHex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

}  // namespace sim::keys
