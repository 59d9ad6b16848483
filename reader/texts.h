// Texts the library hands to its callers, in GBK as they expect; texts.txt
// holds them in UTF-8 and the build turns them into GBK bytes
// (cmake/gbk_texts.cmake), so no source needs a GBK execution character set.
#pragma once

namespace vomek::text {

// Resident ID card: why a read failed, or why its photo did not come.
extern const char kNoCard[];           // "无卡"
extern const char kSelectFailed[];     // "选卡失败"
extern const char kReadFailed[];       // "读身份证失败"
extern const char kUnpackMissing[];    // "图片数据解析失败，缺少 UnPack.dll"
extern const char kBmpToJpgMissing[];  // "图片数据解析失败，缺少 BmpToJpg.dll"
extern const char kPhotoFailed[];      // "图片数据解析未成功"

// The holder's sex.
extern const char kMale[];        // "男"
extern const char kFemale[];      // "女"
extern const char kSexUnknown[];  // "未知"

// Nation names by code: kNations[1] "汉" ... kNations[57] "其他"; entry 0
// is empty.
extern const char* const kNations[];
extern const int kNationsCount;

// Every text above but the tables, for the test that pins their bytes.
extern const char* const kAll[];
extern const int kAllCount;

}  // namespace vomek::text
