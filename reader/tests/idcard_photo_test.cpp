// The ID card photo through the outside libraries beside the test program
// (our stand-ins): the BMP file, its hex text and the base64 JPEG are the
// card's picture, the pictures' own files are gone when the call returns,
// and nothing is written past the caller's buffers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "idcard_fixture.h"
#include "outside/tests/jpeg_decoder.h"

namespace {

namespace fs = std::filesystem;

Bytes fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes fromBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

// Colour of the BMP's pixel (x, y from the top) as red, green, blue.
Bytes bmpPixel(const Bytes& bmp, int x, int y) {
    const std::size_t at = 54 + 308 * static_cast<std::size_t>(125 - y) + 3 * static_cast<std::size_t>(x);
    return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

class IdPhoto : public IdCardReader {
protected:
    std::array<std::uint8_t, 3> colour(int c) const { return reader->idCard().photo.palette[static_cast<std::size_t>(c)]; }

    PhotoWorkspace work;
};

TEST_F(IdPhoto, Base64IsAJpegOfTheCardsPicture) {
    IdFields f;
    Guarded base64(VOMEK_ID_PHOTO_BASE64_SIZE);
    ASSERT_EQ(read(IdRead::PhotoInfo, f, nullptr, base64.text()), 0);
    EXPECT_TRUE(f.message.untouched()) << f.message.str();
    EXPECT_EQ(f.name.str(), kSampleName) << "the fields come with the photo";
    EXPECT_TRUE(base64.guardIntact());
    const Bytes jpeg = fromBase64(base64.str());
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_LE(jpeg.size(), static_cast<std::size_t>(VOMEK_ID_JPEG_MAX));
    EXPECT_EQ(base64.str().size(), (jpeg.size() + 2) / 3 * 4);
    const jpegtest::Decoded d = jpegtest::decode(jpeg);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 102);
    EXPECT_EQ(d.height, 126);
    // A corner of the backdrop and the jacket at the bottom, within what
    // the JPEG's compression changes.
    auto looksLike = [&](int x, int y, std::array<std::uint8_t, 3> want) {
        const std::size_t at = (static_cast<std::size_t>(y) * 102 + static_cast<std::size_t>(x)) * 3;
        for (int k = 0; k < 3; ++k)
            if (std::abs(d.rgb[at + k] - want[static_cast<std::size_t>(k)]) > 16) return false;
        return true;
    };
    EXPECT_TRUE(looksLike(2, 2, colour(0)));
    EXPECT_TRUE(looksLike(10, 122, colour(7)));
    EXPECT_TRUE(work.tmpEmpty());
}

TEST_F(IdPhoto, BitmapAsFileAndAsHexText) {
    IdFields info;
    Guarded hex(VOMEK_ID_PHOTO_HEX_SIZE);
    ASSERT_EQ(read(IdRead::Info, info, hex.text()), 0);
    EXPECT_TRUE(hex.guardIntact());
    ASSERT_EQ(hex.str().size(), 2u * VOMEK_ID_BMP_SIZE);
    const Bytes bmp = fromHex(hex.str());
    EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 6), (Bytes{'B', 'M', 0xCE, 0x97, 0x00, 0x00})) << "38862 bytes";
    EXPECT_EQ(hex.str().find_first_not_of("0123456789ABCDEF"), std::string::npos) << "upper-case digits";
    // Each card pixel is a 3 x 3 block: the backdrop's corner, an eye at (13, 16).
    const auto backdrop = colour(0), eye = colour(4);
    EXPECT_EQ(bmpPixel(bmp, 0, 0), Bytes(backdrop.begin(), backdrop.end()));
    EXPECT_EQ(bmpPixel(bmp, 3 * 13 + 2, 3 * 16 + 1), Bytes(eye.begin(), eye.end()));

    // The same image in the caller's file; a path written with forward
    // slashes names the same file.
    const std::string path = (work.out() / "photo.bmp").generic_string();
    IdFields msg;
    ASSERT_EQ(read(IdRead::Msg, msg, nullptr, nullptr, path.c_str()), 0);
    EXPECT_TRUE(msg.message.untouched());
    EXPECT_EQ(fileBytes(work.out() / "photo.bmp"), bmp);
    EXPECT_TRUE(work.tmpEmpty());
}

TEST_F(IdPhoto, ReadMsgExGivesEveryForm) {
    IdFields f;
    Guarded hex(VOMEK_ID_PHOTO_HEX_SIZE), base64(VOMEK_ID_PHOTO_BASE64_SIZE), raw(VOMEK_ID_PHOTO_SIZE),
        fingerprint(VOMEK_ID_FINGERPRINT_SIZE);
    const fs::path bmpPath = work.out() / "ex.bmp";
    ASSERT_EQ(read(IdRead::MsgEx, f, hex.text(), base64.text(), bmpPath.string().c_str(), 0, fingerprint.bytes(),
                   raw.bytes()),
              0);
    EXPECT_TRUE(f.message.untouched()) << f.message.str();
    EXPECT_EQ(raw.data(VOMEK_ID_PHOTO_SIZE), sim::idcard::encodePhoto(reader->idCard().photo));
    EXPECT_EQ(fileBytes(bmpPath), fromHex(hex.str()));
    EXPECT_TRUE(jpegtest::decode(fromBase64(base64.str())).ok);
    EXPECT_TRUE(fingerprint.untouched()) << "no fingerprint read";
    for (Guarded* g : {&hex, &base64, &raw}) EXPECT_TRUE(g->guardIntact());

    // With the fingerprint: the block, the raw photo, and no photo decoded.
    IdFields g;
    Guarded hex1(VOMEK_ID_PHOTO_HEX_SIZE), base641(VOMEK_ID_PHOTO_BASE64_SIZE), raw1(VOMEK_ID_PHOTO_SIZE);
    const fs::path notWritten = work.out() / "none.bmp";
    ASSERT_EQ(read(IdRead::MsgEx, g, hex1.text(), base641.text(), notWritten.string().c_str(), 1, fingerprint.bytes(),
                   raw1.bytes()),
              0);
    EXPECT_EQ(fingerprint.data(VOMEK_ID_FINGERPRINT_SIZE), reader->idCard().fingerprint);
    EXPECT_TRUE(fingerprint.guardIntact());
    EXPECT_EQ(raw1.data(VOMEK_ID_PHOTO_SIZE), raw.data(VOMEK_ID_PHOTO_SIZE));
    EXPECT_TRUE(hex1.untouched());
    EXPECT_TRUE(base641.untouched());
    EXPECT_FALSE(fs::exists(notWritten));
    EXPECT_TRUE(work.tmpEmpty());
}

TEST_F(IdPhoto, ABitmapFileThatCannotBeWritten) {
    const std::string nowhere = (work.out() / "no such directory" / "photo.bmp").string();
    // PICC_Reader_ReadIDMsg passes over a photo it cannot give.
    IdFields msg;
    ASSERT_EQ(read(IdRead::Msg, msg, nullptr, nullptr, nowhere.c_str()), 0);
    EXPECT_TRUE(msg.message.untouched());
    EXPECT_EQ(msg.name.str(), kSampleName);
    // PICC_Reader_ID_ReadMsgEx says so, and still gives the other forms.
    IdFields ex;
    Guarded base64(VOMEK_ID_PHOTO_BASE64_SIZE);
    ASSERT_EQ(read(IdRead::MsgEx, ex, nullptr, base64.text(), nowhere.c_str()), 0);
    EXPECT_EQ(ex.message.str(), kPhotoFailedText);
    EXPECT_TRUE(jpegtest::decode(fromBase64(base64.str())).ok);
    EXPECT_TRUE(work.tmpEmpty());
}

TEST_F(IdPhoto, WithoutAPhotoOutputNoPhotoIsDecoded) {
    // Code 5001's way: the fields alone. No picture passes through a file.
    IdFields f;
    ASSERT_EQ(read(IdRead::PhotoInfo, f), 0);
    EXPECT_TRUE(f.message.untouched());
    EXPECT_TRUE(work.tmpEmpty());
}

}  // namespace
