// The photo read with the outside libraries as they may be found beside
// the reader library: missing, lacking their entries, converting badly, or
// working. This program lies in a directory of its own, where it puts the
// libraries' files; the cases run in one test so that nothing else swaps
// them meanwhile. Each photo operation loads and releases the libraries,
// so every case sees the files as they are now.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "idcard_fixture.h"
#include "outside/tests/library_slot.h"
#include "reader/module_paths.h"

namespace {

namespace fs = std::filesystem;

class PhotoLibraries : public IdCardReader {
protected:
    // Where the reader library looks for the decoder and the converter.
    LibrarySlot unpack{vomek::unpackLibraryPath()};
    LibrarySlot bmpToJpg{vomek::bmpToJpgLibraryPath()};
    PhotoWorkspace work;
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
        ASSERT_NO_THROW(unpack.install(s.unpack));
        ASSERT_NO_THROW(bmpToJpg.install(s.bmpToJpg));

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
        const fs::path bmpFile = work.out() / "ex.bmp";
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
        const fs::path msgFile = work.out() / "msg.bmp";
        fs::remove(msgFile);
        EXPECT_EQ(read(IdRead::Msg, msg, nullptr, nullptr, msgFile.string().c_str()), 0);
        EXPECT_TRUE(msg.message.untouched());
        EXPECT_EQ(fs::exists(msgFile), s.bitmap);

        EXPECT_TRUE(work.tmpEmpty()) << "the pictures' own files are gone";
    }
}

}  // namespace
