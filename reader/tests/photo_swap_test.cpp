// The photo read with the outside libraries as they may be found beside
// the reader library: missing, lacking their entries, converting badly, or
// working. This program lies in a directory of its own, where it puts the
// libraries' files; the cases run in one test so that nothing else swaps
// them meanwhile. Each photo operation loads and releases the libraries,
// so every case sees the files as they are now.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "idcard_fixture.h"
#include "platform/system.h"
#include "reader/module_paths.h"

namespace {

namespace fs = std::filesystem;

class PhotoLibraries : public IdCardReader {
protected:
    void SetUp() override {
        IdCardReader::SetUp();
        unpackAt = vomek::unpackLibraryPath();
        bmpToJpgAt = vomek::bmpToJpgLibraryPath();
        built = unpackAt.parent_path().parent_path();
        work = fs::temp_directory_path() / "vomek-photo-swap";
        fs::remove_all(work);
        fs::create_directories(work / "tmp");
        temp.reset(new TempDirectory((work / "tmp").string()));
        install(nullptr, unpackAt);
        install(nullptr, bmpToJpgAt);
    }
    void TearDown() override {
        temp.reset();
        std::error_code ignored;
        fs::remove(unpackAt, ignored);
        fs::remove(bmpToJpgAt, ignored);
        fs::remove_all(work, ignored);
        IdCardReader::TearDown();
    }
    // Puts the library built under this name where the reader library looks
    // (nullptr: none there).
    void install(const char* name, const fs::path& at) {
        fs::remove(at);
        if (name) fs::copy_file(built / platform::sharedLibraryFileName(name), at);
    }

    fs::path unpackAt, bmpToJpgAt, built, work;
    std::unique_ptr<TempDirectory> temp;
};

TEST_F(PhotoLibraries, EveryReadWithEveryLibrary) {
    struct Step {
        const char* unpack;    // nullptr: missing
        const char* bmpToJpg;
        const char* message;   // of the reads that decode to base64; nullptr: none
        bool bitmap;           // the BMP file and hex text come
    };
    const Step steps[] = {
        {nullptr, nullptr, kUnpackMissingText, false},
        {nullptr, "BmpToJpg", kUnpackMissingText, false},
        // A library without its entry is as good as none.
        {"UnPackStubNoEntry", "BmpToJpg", kUnpackMissingText, false},
        {"UnPack", nullptr, kBmpToJpgMissingText, true},
        {"UnPack", "BmpToJpgStubNoEntry", kBmpToJpgMissingText, true},
        {"UnPack", "BmpToJpgStubOversized", kPhotoFailedText, true},
        {"UnPack", "BmpToJpgStubSilent", kPhotoFailedText, true},
        {"UnPack", "BmpToJpg", nullptr, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.unpack ? s.unpack : "no UnPack") + ", " + (s.bmpToJpg ? s.bmpToJpg : "no BmpToJpg"));
        ASSERT_NO_THROW(install(s.unpack, unpackAt));
        ASSERT_NO_THROW(install(s.bmpToJpg, bmpToJpgAt));

        // The base64 JPEG: the message says what is missing; the fields come all the same.
        IdFields photoInfo;
        Guarded base64(VOMEK_ID_PHOTO_BASE64_SIZE);
        EXPECT_EQ(read(IdRead::PhotoInfo, photoInfo, nullptr, base64.text()), 0);
        EXPECT_EQ(photoInfo.name.str(), kSampleName);
        if (s.message) {
            EXPECT_EQ(photoInfo.message.str(), s.message);
            EXPECT_TRUE(base64.untouched());
        } else {
            EXPECT_TRUE(photoInfo.message.untouched());
            EXPECT_GT(base64.str().size(), 100u);
        }
        EXPECT_TRUE(base64.guardIntact());

        // Every form at once: the bitmap's forms need UnPack alone.
        IdFields ex;
        Guarded hex(VOMEK_ID_PHOTO_HEX_SIZE);
        const fs::path bmpFile = work / "ex.bmp";
        fs::remove(bmpFile);
        EXPECT_EQ(read(IdRead::MsgEx, ex, hex.text(), nullptr, bmpFile.string().c_str()), 0);
        if (s.message)
            EXPECT_EQ(ex.message.str(), s.message);
        else
            EXPECT_TRUE(ex.message.untouched());
        EXPECT_EQ(hex.untouched(), !s.bitmap);
        if (s.bitmap) {
            EXPECT_EQ(hex.str().size(), 2u * VOMEK_ID_BMP_SIZE);
        }
        EXPECT_EQ(fs::exists(bmpFile), s.bitmap);

        // The reads that give the bitmap alone pass over a missing decoder.
        IdFields info;
        Guarded infoHex(VOMEK_ID_PHOTO_HEX_SIZE);
        EXPECT_EQ(read(IdRead::Info, info, infoHex.text()), 0);
        EXPECT_TRUE(info.message.untouched());
        EXPECT_EQ(infoHex.untouched(), !s.bitmap);
        IdFields msg;
        const fs::path msgFile = work / "msg.bmp";
        fs::remove(msgFile);
        EXPECT_EQ(read(IdRead::Msg, msg, nullptr, nullptr, msgFile.string().c_str()), 0);
        EXPECT_TRUE(msg.message.untouched());
        EXPECT_EQ(fs::exists(msgFile), s.bitmap);

        EXPECT_TRUE(fs::is_empty(work / "tmp")) << "the pictures' own files are gone";
    }
}

}  // namespace
