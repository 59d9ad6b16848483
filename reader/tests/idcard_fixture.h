// The reader open on a simulated reader whose ID card module holds the
// sample card, and the caller's buffers of an ID card read: each exactly
// as large as vomek.h says, with guard bytes behind it that must stay.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "opened_reader.h"
#include "reader/vomek.h"
#include "sim/control.h"
#include "sim/idcard.h"

#ifdef _WIN32
#include <windows.h>
#endif

// A caller's buffer of `size` bytes, filled with '#', and guard bytes.
class Guarded {
public:
    explicit Guarded(std::size_t size) : size_(size), bytes_(size + kGuard, '#') {}
    char* text() { return bytes_.data(); }
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    // The text written, up to its NUL (the whole buffer when there is none).
    std::string str() const { return std::string(bytes_.data(), strnlen(bytes_.data(), size_)); }
    Bytes data(std::size_t n) const { return Bytes(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n)); }
    bool untouched() const { return std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == '#'; }); }
    bool guardIntact() const {
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.end(),
                           [](char c) { return c == '#'; });
    }

private:
    static constexpr std::size_t kGuard = 16;
    std::size_t size_;
    std::vector<char> bytes_;
};

// The text outputs of the four reading functions.
struct IdFields {
    Guarded name{VOMEK_ID_NAME_SIZE}, sex{VOMEK_ID_SEX_SIZE}, nation{VOMEK_ID_NATION_SIZE}, birth{VOMEK_ID_DATE_SIZE},
        address{VOMEK_ID_ADDRESS_SIZE}, number{VOMEK_ID_NUMBER_SIZE}, authority{VOMEK_ID_AUTHORITY_SIZE},
        validFrom{VOMEK_ID_DATE_SIZE}, validTo{VOMEK_ID_DATE_SIZE}, message{VOMEK_ID_MESSAGE_SIZE};

    std::vector<Guarded*> all() {
        return {&name, &sex, &nation, &birth, &address, &number, &authority, &validFrom, &validTo, &message};
    }
    bool guardsIntact() {
        for (Guarded* g : all())
            if (!g->guardIntact()) return false;
        return true;
    }
    // Every text field (the message aside) as the caller found it.
    bool textsUntouched() {
        for (Guarded* g : all())
            if (g != &message && !g->untouched()) return false;
        return true;
    }
};

// The four reading functions, one signature.
enum class IdRead { Msg, Info, PhotoInfo, MsgEx };

inline const char* nameOf(IdRead r) {
    switch (r) {
    case IdRead::Msg: return "PICC_Reader_ReadIDMsg";
    case IdRead::Info: return "PICC_Reader_ReadIDInfo";
    case IdRead::PhotoInfo: return "PICC_Reader_ReadIDPhotoInfo";
    case IdRead::MsgEx: return "PICC_Reader_ID_ReadMsgEx";
    }
    return "";
}

// Fixed texts in GBK.
inline const char* const kNoCardText = "\xce\xde\xbf\xa8";                           // 无卡
inline const char* const kSelectFailedText = "\xd1\xa1\xbf\xa8\xca\xa7\xb0\xdc";     // 选卡失败
inline const char* const kReadFailedText = "\xb6\xc1\xc9\xed\xb7\xdd\xd6\xa4\xca\xa7\xb0\xdc";  // 读身份证失败
inline const char* const kPhotoFailedText =
    "\xcd\xbc\xc6\xac\xca\xfd\xbe\xdd\xbd\xe2\xce\xf6\xce\xb4\xb3\xc9\xb9\xa6";  // 图片数据解析未成功
// 图片数据解析失败，缺少 UnPack.dll / BmpToJpg.dll
inline const char* const kUnpackMissingText =
    "\xcd\xbc\xc6\xac\xca\xfd\xbe\xdd\xbd\xe2\xce\xf6\xca\xa7\xb0\xdc\xa3\xac\xc8\xb1\xc9\xd9 UnPack.dll";
inline const char* const kBmpToJpgMissingText =
    "\xcd\xbc\xc6\xac\xca\xfd\xbe\xdd\xbd\xe2\xce\xf6\xca\xa7\xb0\xdc\xa3\xac\xc8\xb1\xc9\xd9 BmpToJpg.dll";

// The sample card's fields in GBK.
inline const char* const kSampleName = "\xb3\xcc\xd4\xb6\xd6\xdb";  // 程远舟
inline const char* const kMale = "\xc4\xd0";
inline const char* const kHan = "\xba\xba";
inline const char* const kSampleAddress =
    "\xc9\xc2\xce\xf7\xca\xa1\xce\xf7\xb0\xb2\xca\xd0\xb1\xae\xc1\xd6\xc7\xf8\xc4\xcf\xb4\xf3\xbd\xd6"
    "12\xba\xc5";  // 陕西省西安市碑林区南大街12号
inline const char* const kSampleAuthority =
    "\xce\xf7\xb0\xb2\xca\xd0\xb9\xab\xb0\xb2\xbe\xd6\xb1\xae\xc1\xd6\xb7\xd6\xbe\xd6";  // 西安市公安局碑林分局

// A directory of the test's own: tmp/, which this process takes as its
// temporary directory while the object lives, and out/ for the caller's
// files. Named after the running test.
class PhotoWorkspace {
public:
    PhotoWorkspace()
        : dir_(std::filesystem::temp_directory_path() /
               (std::string("vomek-") + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(tmp());
        std::filesystem::create_directories(out());
#ifdef _WIN32
        SetEnvironmentVariableA("TMP", (tmp().string() + "\\").c_str());
#else
        setenv("TMPDIR", tmp().c_str(), 1);
#endif
    }
    ~PhotoWorkspace() {
#ifdef _WIN32
        SetEnvironmentVariableA("TMP", nullptr);
#else
        unsetenv("TMPDIR");
#endif
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    PhotoWorkspace(const PhotoWorkspace&) = delete;
    PhotoWorkspace& operator=(const PhotoWorkspace&) = delete;

    std::filesystem::path tmp() const { return dir_ / "tmp"; }
    std::filesystem::path out() const { return dir_ / "out"; }
    // No file of a picture is left behind.
    bool tmpEmpty() const { return std::filesystem::is_empty(tmp()); }

private:
    std::filesystem::path dir_;
};

class IdCardReader : public OpenedReader {
protected:
    // One of the four reads with the photo outputs the caller gives; MsgEx
    // puts its record into `record` and reads with the fingerprint when
    // `mode` is 1.
    int read(IdRead which, IdFields& f, char* photoHex = nullptr, char* photoBase64 = nullptr,
             const char* bmpPath = nullptr, int mode = 0, unsigned char* fingerprint = nullptr,
             unsigned char* rawPhoto = nullptr) {
        switch (which) {
        case IdRead::Msg:
            return PICC_Reader_ReadIDMsg(handle, bmpPath, f.name.text(), f.sex.text(), f.nation.text(), f.birth.text(),
                                         f.address.text(), f.number.text(), f.authority.text(), f.validFrom.text(),
                                         f.validTo.text(), f.message.text());
        case IdRead::Info:
            return PICC_Reader_ReadIDInfo(handle, photoHex, f.name.text(), f.sex.text(), f.nation.text(),
                                          f.birth.text(), f.address.text(), f.number.text(), f.authority.text(),
                                          f.validFrom.text(), f.validTo.text(), f.message.text());
        case IdRead::PhotoInfo:
            return PICC_Reader_ReadIDPhotoInfo(handle, photoBase64, f.name.text(), f.sex.text(), f.nation.text(),
                                               f.birth.text(), f.address.text(), f.number.text(), f.authority.text(),
                                               f.validFrom.text(), f.validTo.text(), f.message.text());
        case IdRead::MsgEx:
            return PICC_Reader_ID_ReadMsgEx(handle, mode, bmpPath, record.text(), photoHex, photoBase64, fingerprint,
                                            rawPhoto, f.message.text());
        }
        return 0;
    }

    void control(const std::string& line) {
        bool ok = false;
        std::string reply = sim::control(*reader, line, ok);
        ASSERT_TRUE(ok) << line << ": " << reply;
    }

    // The codes of the frames sent since the observations were cleared.
    Bytes codes() const {
        Bytes out;
        for (const sim::ReceivedFrame& f : reader->frames()) out.push_back(f.code);
        return out;
    }

    Guarded record{VOMEK_ID_RECORD_SIZE};
};
