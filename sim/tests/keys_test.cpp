// The key scheme (sim/keys/scheme.h) against libgcrypt's own primitives and
// classic DES answers, and the stand-in encryptor library as the transaction
// library calls it.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/system.h"
#include "sim/card_image.h"
#include "sim/keys/scheme.h"

namespace {

namespace k = sim::keys;
using Bytes = k::Bytes;

Bytes hex(const std::string& text) {
    Bytes b;
    EXPECT_TRUE(k::fromHex(text, b)) << text;
    return b;
}

k::Key key(const std::string& text) {
    const Bytes b = hex(text);
    k::Key out{};
    std::copy(b.begin(), b.end(), out.begin());
    return out;
}

k::Block block(const std::string& text) {
    const Bytes b = hex(text);
    k::Block out{};
    std::copy(b.begin(), b.end(), out.begin());
    return out;
}

// Three-key 3DES straight from libgcrypt, for comparison.
Bytes gcryptEcb(const Bytes& key24, const Bytes& data) {
    gcry_cipher_hd_t h;
    EXPECT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_ECB, 0), 0u);
    gcry_cipher_setkey(h, key24.data(), key24.size());
    Bytes out(data.size());
    EXPECT_EQ(gcry_cipher_encrypt(h, out.data(), out.size(), data.data(), data.size()), 0u);
    gcry_cipher_close(h);
    return out;
}

TEST(KeyScheme, ClassicDesAnswersWithEqualHalves) {
    // With KL = KR, two-key 3DES is single DES: the textbook DES vectors hold.
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0123456789ABCDEF0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"133457799BBCDFF1133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(k::toHex(k::encrypt(key(c.key), hex(c.plain))), c.cipher);
        EXPECT_EQ(k::toHex(k::decrypt(key(c.key), hex(c.cipher))), c.plain);
    }
}

TEST(KeyScheme, TwoKeyTripleDesIsLeftRightLeft) {
    const k::Key kk = key("6B3A91C4D20F7E5518A9C3E0427D6F11");
    const Bytes data = hex("0102030405060708A1A2A3A4A5A6A7A8");
    const Bytes expanded = hex("6B3A91C4D20F7E5518A9C3E0427D6F116B3A91C4D20F7E55");
    const Bytes ours = k::encrypt(kk, data);  // initialises libgcrypt first
    EXPECT_EQ(ours, gcryptEcb(expanded, data));
    EXPECT_NE(ours, gcryptEcb(hex("6B3A91C4D20F7E5518A9C3E0427D6F1118A9C3E0427D6F11"), data));
    EXPECT_TRUE(k::encrypt(kk, hex("01020304")).empty()) << "not a whole block";
}

TEST(KeyScheme, MacIsCbcOverWholeBlocksFromTheIv) {
    const k::Key kk = key("D0417C92E35B6A08F1C42E9973B05A6D");
    const k::Block iv = block("1122334455667788");
    const Bytes b1 = hex("842400010C112233"), b2 = hex("4455667788800000");
    Bytes x(8);
    for (int i = 0; i < 8; ++i) x[i] = b1[i] ^ iv[i];
    Bytes c = k::encrypt(kk, x);
    for (int i = 0; i < 8; ++i) c[i] ^= b2[i];
    Bytes data = b1;
    data.insert(data.end(), b2.begin(), b2.end());
    EXPECT_EQ(k::mac(kk, iv, data), k::encrypt(kk, c));
    EXPECT_TRUE(k::mac(kk, iv, hex("8424000004")).empty()) << "the caller pads";

    struct Pad {
        const char* in;
        const char* out;
    };
    for (Pad p : {Pad{"8424000004", "8424000004800000"}, Pad{"", "8000000000000000"},
                  Pad{"0102030405060708", "01020304050607088000000000000000"}})
        EXPECT_EQ(k::toHex(k::pad(hex(p.in))), p.out) << p.in;
}

TEST(KeyScheme, DiversificationEnciphersTheDataAndItsComplement) {
    const k::Key m = key("29E4B0755CA1D83F9072E6B41C5A0D83");
    const k::Block d = block("564D535343333031");
    const k::Key child = k::diversify(m, d);
    EXPECT_EQ(Bytes(child.begin(), child.begin() + 8), k::encrypt(m, hex("564D535343333031")));
    EXPECT_EQ(Bytes(child.begin() + 8, child.end()), k::encrypt(m, hex("A9B2ACACBCCCCFCE")));
    // Three levels, and the card's two-level key plus the challenge is the same.
    const k::Block id = k::idBlock(hex("610100").data());
    EXPECT_EQ(k::toHex(Bytes(id.begin(), id.end())), "3631303130307378");
    const k::Block challenge = block("0F1E2D3C4B5A6978");
    EXPECT_EQ(k::sessionKey(k::cardKey(m, d, id), challenge),
              k::diversify(k::diversify(k::diversify(m, d), id), challenge));
    const k::Block lettered = k::idBlock(hex("6A0BFF").data());
    EXPECT_EQ(k::toHex(Bytes(lettered.begin(), lettered.end())), "3641304246467378") << "upper-case hex";
}

TEST(KeyScheme, TheSamplePsamHoldsTheEncryptorsMasterKeys) {
    const auto& psam = sim::card::sampleImages().psam;
    ASSERT_TRUE(psam);
    int checked = 0;
    for (const auto& node : psam->nodes)
        for (const auto& [id, value] : node.keys) {
            k::Key m{};
            ASSERT_TRUE(k::masterKey(id, m)) << std::hex << id;
            EXPECT_EQ(Bytes(m.begin(), m.end()), value) << std::hex << id;
            ++checked;
        }
    EXPECT_GE(checked, 25);
    k::Key m{};
    EXPECT_FALSE(k::masterKey(0x4700, m));
}

// --- The encryptor library ------------------------------------------------------

#ifdef _WIN32
#define CALL __stdcall
#else
#define CALL
#endif
using Encrypt = unsigned char(CALL*)(int, const char*, const char*, const char*, char*);

const std::string kDiv = "3631303130307378";          // "610100" "sx"
const std::string kAtrTail = "564D535343333031";      // the sample card's
const std::string kEncipher = "b0a6000000000000000001017302" + kDiv + kAtrTail;
const std::string kMacRequest = "b0a1000000000000000001017302" + kDiv + kAtrTail;
const std::string kChallenge = "0F1E2D3C4B5A6978";

class Encryptor : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&hex));
        const std::string dir = self.substr(0, self.find_last_of(platform::kPathSeparator));
        library = platform::loadLibrary(dir + platform::kPathSeparator + platform::sharedLibraryFileName("FerrowIcc32ID"));
        ASSERT_NE(library, nullptr) << "FerrowIcc32ID beside " << self;
        encrypt = reinterpret_cast<Encrypt>(platform::findSymbol(library, "bEncryptWithHSM"));
        ASSERT_NE(encrypt, nullptr);
    }
    void TearDown() override {
        if (library) platform::freeLibrary(library);
    }
    std::string call(const std::string& request, const std::string& challenge, const std::string& in, int& ok) {
        char io[256] = {};
        std::strcpy(io, in.c_str());
        ok = encrypt(7, request.c_str(), challenge.c_str(), "3B69000080564D535343333031", io);
        return io;
    }
    void* library = nullptr;
    Encrypt encrypt = nullptr;
};

TEST_F(Encryptor, AnswersWhatTheSchemeComputes) {
    k::Key cipherMaster{}, macMaster{};
    ASSERT_TRUE(k::masterKey(k::kPinCipherMaster, cipherMaster));
    ASSERT_TRUE(k::masterKey(k::kPinMacMaster, macMaster));
    const k::Block tail = block(kAtrTail), id = block(kDiv), chal = block(kChallenge);
    int ok = 0;
    const std::string enciphered = call(kEncipher, kChallenge, "0312345680000000", ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(enciphered, k::toHex(k::encrypt(k::sessionKey(k::cardKey(cipherMaster, tail, id), chal),
                                              hex("0312345680000000"))));
    const std::string macInput = "842400010C" + enciphered + "800000";
    const std::string m = call(kMacRequest, kChallenge, macInput, ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(m, k::toHex(k::mac(k::sessionKey(k::cardKey(macMaster, tail, id), chal), chal, hex(macInput))));
    EXPECT_EQ(m.size(), 16u);
    EXPECT_EQ(call(kEncipher, kChallenge, "0312345680000000", ok), enciphered) << "upper or lower case in";
    EXPECT_NE(call(kEncipher, "0F1E2D3C4B5A6979", "0312345680000000", ok), enciphered) << "the challenge counts";
}

TEST_F(Encryptor, RefusesWhatItDoesNotTakeAndLeavesTheTextAlone) {
    struct Case {
        const char* label;
        std::string request, challenge, io;
    };
    const Case cases[] = {
        {"unknown operation", "b0a2" + kEncipher.substr(4), kChallenge, "0312345680000000"},
        {"other key designation", "b0a6000000000000000001017303" + kDiv + kAtrTail, kChallenge, "0312345680000000"},
        {"ATR tail cut short", kEncipher.substr(0, 58), kChallenge, "0312345680000000"},
        {"not hex", kEncipher.substr(0, 59) + "G", kChallenge, "0312345680000000"},
        {"challenge of 4 bytes", kEncipher, "0F1E2D3C", "0312345680000000"},
        {"half a block", kEncipher, kChallenge, "03123456"},
        {"odd digits", kEncipher, kChallenge, "031234568000000"},
        {"empty block", kMacRequest, kChallenge, ""},
        {"very long request", kEncipher + std::string(600, '0'), kChallenge, "0312345680000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int ok = 1;
        EXPECT_EQ(call(c.request, c.challenge, c.io, ok), c.io);
        EXPECT_EQ(ok, 0);
    }
    char io[32] = "0312345680000000";
    EXPECT_EQ(encrypt(0, nullptr, kChallenge.c_str(), "", io), 0);
    EXPECT_EQ(encrypt(0, kEncipher.c_str(), nullptr, "", io), 0);
    EXPECT_EQ(encrypt(0, kEncipher.c_str(), kChallenge.c_str(), nullptr, nullptr), 0);
    EXPECT_STREQ(io, "0312345680000000");
    EXPECT_EQ(encrypt(0, kEncipher.c_str(), kChallenge.c_str(), nullptr, io), 1) << "the ATR text is not needed";
}

}  // namespace
