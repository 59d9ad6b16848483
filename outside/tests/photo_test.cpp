// The photo pipeline's outside libraries as the reader library uses them:
// any 1024 bytes expand to a complete BMP image, and the converter turns
// it into a baseline JPEG that fits the reader's 4515 bytes, or fails
// with a nonzero result and no file.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "jpeg_decoder.h"
#include "outside/bmptojpg/bmptojpg.h"
#include "outside/unpack/unpack.h"
#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

using UnpackFn = int(UNPACK_CALL*)(const unsigned char*, unsigned char*);
using BToJFn = int(BMPTOJPG_CALL*)(const char*, const char*);

std::string beside(const char* name) {
    std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&beside));
    return self.substr(0, self.find_last_of(platform::kPathSeparator) + 1) + platform::sharedLibraryFileName(name);
}

std::uint32_t get32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::vector<unsigned char> readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void writeAll(const fs::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using jpegtest::Decoded;
using jpegtest::decode;

// Baseline: a SOF0 frame marker and no other frame type.
bool isBaseline(const std::vector<unsigned char>& jpeg) {
    bool sof0 = false;
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        if (jpeg[i] != 0xFF) return false;
        const unsigned char marker = jpeg[i + 1];
        if (marker == 0xDA) return sof0;  // scan data follows
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
        if (marker == 0xC0) sof0 = true;
        i += 2 + ((jpeg[i + 2] << 8) | jpeg[i + 3]);
    }
    return false;
}

class Photo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(unpackLib) << beside("UnPack");
        ASSERT_TRUE(convertLib) << beside("BmpToJpg");
        unpack = reinterpret_cast<UnpackFn>(unpackLib.symbol("Unpack"));
        bToJ = reinterpret_cast<BToJFn>(convertLib.symbol("BToJ"));
        ASSERT_NE(unpack, nullptr);
        ASSERT_NE(bToJ, nullptr);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("qx-photo-") + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::vector<unsigned char> bmpOf(const std::vector<unsigned char>& photo) {
        std::vector<unsigned char> bmp(unpack::kBmpSize + 16, 0xA5);
        EXPECT_EQ(unpack(photo.data(), bmp.data()), 0);
        for (std::size_t i = unpack::kBmpSize; i < bmp.size(); ++i) EXPECT_EQ(bmp[i], 0xA5) << "past the image";
        bmp.resize(unpack::kBmpSize);
        return bmp;
    }

    // The BMP written to a file and converted; the JPEG bytes, or empty.
    std::vector<unsigned char> jpegOf(const std::vector<unsigned char>& bmp, int* result = nullptr) {
        writeAll(dir / "in.bmp", bmp);
        const int r = bToJ((dir / "in.bmp").string().c_str(), (dir / "out.jpg").string().c_str());
        if (result) *result = r;
        return fs::exists(dir / "out.jpg") ? readAll(dir / "out.jpg") : std::vector<unsigned char>{};
    }

    platform::LoadedLibrary unpackLib{beside("UnPack")};
    platform::LoadedLibrary convertLib{beside("BmpToJpg")};
    UnpackFn unpack = nullptr;
    BToJFn bToJ = nullptr;
    fs::path dir;
};

std::vector<unsigned char> randomPhoto(unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> photo(unpack::kPhotoSize);
    for (auto& b : photo) b = static_cast<unsigned char>(gen());
    return photo;
}

TEST_F(Photo, AnyPhotoExpandsToACompleteBmpThatConvertsWithinTheLimit) {
    struct Input {
        const char* label;
        std::vector<unsigned char> photo;
    };
    const Input inputs[] = {
        {"all zeros", std::vector<unsigned char>(unpack::kPhotoSize, 0x00)},
        {"all 0xFF", std::vector<unsigned char>(unpack::kPhotoSize, 0xFF)},
        {"random 1", randomPhoto(1)},
        {"random 2", randomPhoto(2)},
        {"random 3", randomPhoto(3)},
    };
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.label);
        std::vector<unsigned char> bmp = bmpOf(in.photo);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(get32(bmp, 2), 38862u);
        EXPECT_EQ(get32(bmp, 10), 54u);
        EXPECT_EQ(get32(bmp, 14), 40u);
        EXPECT_EQ(get32(bmp, 18), 102u);
        EXPECT_EQ(get32(bmp, 22), 126u);
        EXPECT_EQ(get32(bmp, 26), 1u | (24u << 16));  // one plane, 24 bits
        EXPECT_EQ(get32(bmp, 30), 0u);                // uncompressed
        for (int row = 0; row < unpack::kHeight; ++row) {
            EXPECT_EQ(bmp[54 + row * 308 + 306], 0);
            EXPECT_EQ(bmp[54 + row * 308 + 307], 0);
        }

        int result = -1;
        std::vector<unsigned char> jpeg = jpegOf(bmp, &result);
        EXPECT_EQ(result, 0);
        ASSERT_FALSE(jpeg.empty());
        EXPECT_LE(jpeg.size(), 4515u);
        EXPECT_TRUE(isBaseline(jpeg));
        Decoded d = decode(jpeg);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, 102);
        EXPECT_EQ(d.height, 126);
        EXPECT_EQ(d.components, 3);
    }
}

// The worked example of the photo format: palette entry 1 is a red, the
// first byte of the pixels 0x1F puts colour 1 at the top left and colour 15
// beside it, everything else is colour 0.
TEST_F(Photo, WorkedExampleLandsWhereTheFormatSays) {
    std::vector<unsigned char> photo(unpack::kPhotoSize, 0);
    const unsigned char palette[] = {255, 255, 255, 200, 16, 32};
    std::copy(std::begin(palette), std::end(palette), photo.begin());
    photo[45] = 0, photo[46] = 0, photo[47] = 255;  // colour 15: blue
    photo[48] = 0x1F;
    photo[1000] = 0x77;  // past the pixels: ignored
    std::vector<unsigned char> bmp = bmpOf(photo);
    auto pixel = [&](int x, int y) {  // y from the top; B, G, R in the file
        const std::size_t at = 54 + static_cast<std::size_t>(125 - y) * 308 + static_cast<std::size_t>(x) * 3;
        return std::vector<unsigned char>{bmp[at + 2], bmp[at + 1], bmp[at]};
    };
    using V = std::vector<unsigned char>;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(pixel(x, y), (V{200, 16, 32}));
            EXPECT_EQ(pixel(x + 3, y), (V{0, 0, 255}));
        }
    }
    EXPECT_EQ(pixel(6, 0), (V{255, 255, 255}));
    EXPECT_EQ(pixel(0, 3), (V{255, 255, 255}));
    EXPECT_EQ(pixel(101, 125), (V{255, 255, 255}));
    // The byte at offset 1000 is outside the picture.
    photo[1000] = 0;
    EXPECT_EQ(bmpOf(photo), bmp);

    // A flat picture comes back from the JPEG in its colour.
    std::vector<unsigned char> flat(unpack::kPhotoSize, 0);
    flat[0] = 40, flat[1] = 120, flat[2] = 200;
    Decoded d = decode(jpegOf(bmpOf(flat)));
    ASSERT_TRUE(d.ok);
    EXPECT_NEAR(d.rgb[3 * (60 * 102 + 50)], 40, 6);
    EXPECT_NEAR(d.rgb[3 * (60 * 102 + 50) + 1], 120, 6);
    EXPECT_NEAR(d.rgb[3 * (60 * 102 + 50) + 2], 200, 6);
}

TEST_F(Photo, UnpackRefusesNullWithoutWriting) {
    std::vector<unsigned char> photo(unpack::kPhotoSize, 0), bmp(unpack::kBmpSize, 0xA5);
    EXPECT_NE(unpack(nullptr, bmp.data()), 0);
    EXPECT_EQ(bmp, std::vector<unsigned char>(unpack::kBmpSize, 0xA5));
    EXPECT_NE(unpack(photo.data(), nullptr), 0);
}

TEST_F(Photo, ConverterFailuresLeaveNoJpeg) {
    const std::string jpg = (dir / "out.jpg").string();
    struct Case {
        const char* label;
        std::vector<unsigned char> bmp;  // empty: no file at all
        int result;
    };
    std::vector<unsigned char> good = bmpOf(randomPhoto(4));
    std::vector<unsigned char> truncated(good.begin(), good.end() - 400);
    std::vector<unsigned char> eightBit = good;
    eightBit[28] = 8;
    std::vector<unsigned char> text = {'h', 'e', 'l', 'l', 'o'};
    // A noisy picture far larger than the reader's photo cannot fit.
    const int side = 600;
    std::vector<unsigned char> big(54 + static_cast<std::size_t>(side) * side * 3);
    std::copy(good.begin(), good.begin() + 54, big.begin());
    for (int i : {18, 22}) big[i] = side & 0xFF, big[i + 1] = side >> 8;
    std::mt19937 gen(5);
    for (std::size_t i = 54; i < big.size(); ++i) big[i] = static_cast<unsigned char>(gen());
    const Case cases[] = {
        {"no BMP file", {}, bmptojpg::kUnreadable},
        {"not a BMP", text, bmptojpg::kNotSupported},
        {"rows cut short", truncated, bmptojpg::kNotSupported},
        {"8 bits per pixel", eightBit, bmptojpg::kNotSupported},
        {"too large even at the lowest quality", big, bmptojpg::kTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(dir / "in.bmp");
        fs::remove(jpg);
        if (!c.bmp.empty()) writeAll(dir / "in.bmp", c.bmp);
        EXPECT_EQ(bToJ((dir / "in.bmp").string().c_str(), jpg.c_str()), c.result);
        EXPECT_FALSE(fs::exists(jpg));
    }
    writeAll(dir / "in.bmp", good);
    EXPECT_EQ(bToJ((dir / "in.bmp").string().c_str(), (dir / "no-such-dir" / "out.jpg").string().c_str()),
              bmptojpg::kNotWritten);
    EXPECT_EQ(bToJ(nullptr, jpg.c_str()), bmptojpg::kNoPath);
    EXPECT_EQ(bToJ((dir / "in.bmp").string().c_str(), ""), bmptojpg::kNoPath);
    EXPECT_FALSE(fs::exists(jpg));
}

}  // namespace
