// The resident ID card against the simulated module: the steps' frames and
// results, the identity message decoded into GBK fields, the failures of a
// whole read, hostile replies, and base64.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "idcard_fixture.h"
#include "reader/texts.h"

namespace {

using IdCard = IdCardReader;

TEST_F(IdCard, StepsSendTheModulesFrames) {
    unsigned char out[VOMEK_ID_REPLY_MAX];
    const unsigned char body[2] = {0x01, 0x02};
    struct Case {
        const char* label;
        std::function<int()> call;
        Bytes frame;
    };
    const Case cases[] = {
        {"request", [&] { return PICC_Reader_ID_Request(handle); }, {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB0, 0xB9}},
        {"select", [&] { return PICC_Reader_ID_Select(handle); }, {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB1, 0xB8}},
        {"read", [&] { return PICC_Reader_ID_Read(handle, out); }, {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB4, 0xBD}},
        {"module status", [&] { return PICC_GetMoudleStatus(handle); }, {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB6, 0xBF}},
        {"UID", [&] { return PICC_Reader_ID_ReadUID(handle, out); }, {0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0x12, 0x1B}},
        {"0x18", [&] { return PICC_Reader_IdCard(handle, out); }, frame({0x18})},
        {"0xE0", [&] { return PICC_Reader_ID_N(handle, out); }, frame({0xE0})},
        {"the caller's code alone", [&] { return PICC_Reader_SetMsg(handle, 0x14, nullptr, 0, out); }, frame({0x14})},
        {"the caller's code and bytes", [&] { return PICC_Reader_SetMsg(handle, 0x6B, body, 2, out); },
         frame({0x6B, 0x01, 0x02})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        c.call();
        ASSERT_GE(frameCount(), 1u);
        EXPECT_EQ(sent(0), c.frame);
        EXPECT_TRUE(reader->frames()[0].checkOk);
    }
    // The read with the fingerprint is no export of its own: it is the third
    // frame of PICC_Reader_ReadIDInfo.
    IdFields f;
    reader->clearObservations();
    ASSERT_EQ(read(IdRead::Info, f), 0);
    ASSERT_EQ(frameCount(), 3u);
    EXPECT_EQ(sent(2), (Bytes{0x00, 0x02, 0x08, 0x00, 0x01, 0x00, 0xB5, 0x01})) << "0x01 where the check byte would be";
    EXPECT_TRUE(reader->frames()[2].checkOk);
}

TEST_F(IdCard, StepResults) {
    // Request and select: the field goes off when no card answers or the
    // module reports status 1, and the card gets 70 ms to power down.
    EXPECT_EQ(PICC_Reader_ID_Request(handle), 0);
    EXPECT_EQ(PICC_Reader_ID_Select(handle), 0);
    EXPECT_TRUE(reader->idCardSelected());
    struct Case {
        const char* label;
        std::function<int()> call;
        std::uint8_t status;
        int result;
        bool fieldOff;
    };
    const Case cases[] = {
        {"request, no card", [&] { return PICC_Reader_ID_Request(handle); }, 0x02, -2, true},
        {"request, any other failure", [&] { return PICC_Reader_ID_Request(handle); }, 0x80, -2, true},
        {"select refused with 1", [&] { return PICC_Reader_ID_Select(handle); }, 0x01, -2, true},
        // Quirk: only 1 means not selected; the module's other statuses pass.
        {"select with status 2", [&] { return PICC_Reader_ID_Select(handle); }, 0x02, 0, false},
        {"module ready", [&] { return PICC_GetMoudleStatus(handle); }, 0x00, 0, false},
        {"module fault", [&] { return PICC_GetMoudleStatus(handle); }, 0x07, -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reader->clearObservations();
        clock.resetCounters();
        reader->scriptReply(c.status, {});
        EXPECT_EQ(c.call(), c.result);
        ASSERT_EQ(frameCount(), c.fieldOff ? 2u : 1u);
        if (c.fieldOff) {
            EXPECT_EQ(sent(1), frame({0x4E, 0x00}));
            EXPECT_EQ(clock.sleptMs(), 70u);
        }
    }
}

TEST_F(IdCard, HandlesAreRefused) {
    unsigned char out[VOMEK_ID_REPLY_MAX];
    // Quirk: the steps pause 70 ms before refusing a handle below 1.
    const std::function<int(int)> paused[] = {
        [](int h) { return PICC_Reader_ID_Request(h); },
        [](int h) { return PICC_Reader_ID_Select(h); },
        [&](int h) { return PICC_Reader_ID_Read(h, out); },
        [](int h) { return PICC_GetMoudleStatus(h); },
    };
    for (const auto& call : paused)
        for (int h : {0, -1, handle + 1000}) {
            SCOPED_TRACE(h);
            clock.resetCounters();
            EXPECT_EQ(call(h), -12);
            EXPECT_EQ(clock.sleptMs(), h < 1 ? 70u : 0u);
        }
    EXPECT_EQ(PICC_Reader_ID_ReadUID(0, out), -12);
    EXPECT_EQ(PICC_Reader_IdCard(0, out), -12);
    EXPECT_EQ(PICC_Reader_ID_N(0, out), -12);
    EXPECT_EQ(PICC_Reader_SetMsg(0, 0x14, nullptr, 0, out), -12);
    EXPECT_EQ(frameCount(), 0u);
}

TEST_F(IdCard, ReadingTheSampleCard) {
    IdFields f;
    ASSERT_EQ(read(IdRead::PhotoInfo, f), 0);
    EXPECT_EQ(f.name.str(), kSampleName);
    EXPECT_EQ(f.sex.str(), kMale);
    EXPECT_EQ(f.nation.str(), kHan);
    EXPECT_EQ(f.birth.str(), "19780913");
    EXPECT_EQ(f.address.str(), kSampleAddress);
    EXPECT_EQ(f.number.str(), "610103197809132471");
    EXPECT_EQ(f.authority.str(), kSampleAuthority);
    EXPECT_EQ(f.validFrom.str(), "20180315");
    EXPECT_EQ(f.validTo.str(), "20380315");
    EXPECT_TRUE(f.message.untouched()) << "written only on failure";
    EXPECT_TRUE(f.guardsIntact());
    // Request, select, read, and the field off after the read.
    EXPECT_EQ(codes(), (Bytes{0xB0, 0xB1, 0xB4, 0x4E}));
    EXPECT_EQ(reader->rfMode(), 0x00);
    EXPECT_FALSE(reader->idCardSelected());

    IdFields ex;
    ASSERT_EQ(read(IdRead::MsgEx, ex), 0);
    EXPECT_EQ(record.str(), std::string(kSampleName) + "|" + kMale + "|" + kHan + "|19780913|" + kSampleAddress +
                                "|610103197809132471|" + kSampleAuthority + "|20180315|20380315");
    EXPECT_TRUE(record.guardIntact());
}

TEST_F(IdCard, FieldsAreDecodedIntoGbk) {
    struct Case {
        const char* label;
        const char* line;  // sets a field of the card
        Guarded IdFields::*field;
        std::string gbk;
    };
    const Case cases[] = {
        {"sex 1", "idcard set sex 1", &IdFields::sex, "\xc4\xd0"},
        {"sex 2", "idcard set sex 2", &IdFields::sex, "\xc5\xae"},
        {"sex 9", "idcard set sex 9", &IdFields::sex, "\xce\xb4\xd6\xaa"},
        {"sex blank", "idcard set sex", &IdFields::sex, "\xce\xb4\xd6\xaa"},
        {"nation 01", "idcard set nation 01", &IdFields::nation, "\xba\xba"},
        {"nation 29, the longest", "idcard set nation 29", &IdFields::nation, "\xbf\xc2\xb6\xfb\xbf\xcb\xd7\xce"},
        {"nation 56", "idcard set nation 56", &IdFields::nation, "\xbb\xf9\xc5\xb5"},
        {"nation 57", "idcard set nation 57", &IdFields::nation, "\xc6\xe4\xcb\xfb"},
        {"nation 00", "idcard set nation 00", &IdFields::nation, ""},
        {"nation 58, beyond the table", "idcard set nation 58", &IdFields::nation, ""},
        {"nation 99", "idcard set nation 99", &IdFields::nation, ""},
        {"nation not digits", "idcard set nation ab", &IdFields::nation, ""},
        {"two characters and 13 blanks", "idcard set name 张三", &IdFields::name, "\xd5\xc5\xc8\xfd"},
        {"a name ends at its first blank", "idcard set name 张 三", &IdFields::name, "\xd5\xc5"},
        {"an address too", "idcard set address 西安 南大街", &IdFields::address, "\xce\xf7\xb0\xb2"},
        {"authority too", "idcard set authority 公安 局", &IdFields::authority, "\xb9\xab\xb0\xb2"},
        {"dates keep their blanks", "idcard set birth 1978", &IdFields::birth, "1978    "},
        {"a date of other characters", "idcard set to 长期", &IdFields::validTo, "\xb3\xa4\xc6\xda      "},
        {"the number as it is", "idcard set number 61010319780913247X", &IdFields::number, "61010319780913247X"},
        {"a character GBK lacks", "idcard set name ก三", &IdFields::name, "?\xc8\xfd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        control("idcard sample");
        control(c.line);
        IdFields f;
        ASSERT_EQ(read(IdRead::PhotoInfo, f), 0);
        EXPECT_EQ((f.*c.field).str(), c.gbk);
        EXPECT_TRUE(f.guardsIntact());
    }
}

TEST_F(IdCard, FieldsOfTheLongestKindFitTheirBuffers) {
    // Every field full of characters that take two GBK bytes each.
    control("idcard widest");
    control("idcard set nation 43");  // 乌孜别克, of the longest names
    control("idcard set sex 5");
    for (IdRead which : {IdRead::Msg, IdRead::Info, IdRead::PhotoInfo, IdRead::MsgEx}) {
        SCOPED_TRACE(nameOf(which));
        IdFields f;
        ASSERT_EQ(read(which, f), 0);
        if (which == IdRead::MsgEx) {
            EXPECT_EQ(record.str().size(), 30u + 4 + 8 + 16 + 70 + 36 + 30 + 16 + 16 + 8);
            EXPECT_TRUE(record.guardIntact());
            continue;
        }
        EXPECT_EQ(f.name.str().size(), VOMEK_ID_NAME_SIZE - 1u);
        EXPECT_EQ(f.address.str().size(), VOMEK_ID_ADDRESS_SIZE - 1u);
        EXPECT_EQ(f.number.str().size(), VOMEK_ID_NUMBER_SIZE - 1u);
        EXPECT_EQ(f.birth.str().size(), VOMEK_ID_DATE_SIZE - 1u);
        EXPECT_TRUE(f.guardsIntact());
    }
}

TEST_F(IdCard, FailedReadsSaySoAndLeaveTheFields) {
    const Bytes short1279(1279, 0x20);
    const Bytes noFingerprint(1280, 0x20);
    struct Case {
        const char* label;
        std::function<void()> setUp;
        int result;
        const char* message;        // every read but PICC_Reader_ReadIDInfo
        const char* infoMessage;    // PICC_Reader_ReadIDInfo: nullptr, none
        bool withFingerprintOnly;   // only the reads with the fingerprint command fail
    };
    const Case cases[] = {
        {"no card", [&] { control("idcard remove"); }, -2, kNoCardText, kNoCardText, false},
        {"module fault", [&] { control("idcard module fault"); }, -2, kNoCardText, kNoCardText, false},
        {"not selected", [&] { control("idcard select fail"); }, -4, kSelectFailedText, nullptr, false},
        {"the read fails",
         [&] {
             reader->scriptReply(0x00, {});
             reader->scriptReply(0x00, {});
             reader->scriptReply(0x02, {});
         },
         -4, kReadFailedText, nullptr, false},
        {"a reply too short for message and photo",
         [&] {
             reader->scriptReply(0x00, {});
             reader->scriptReply(0x00, {});
             reader->scriptReply(0x00, short1279);
         },
         -4, kReadFailedText, nullptr, false},
    };
    for (const Case& c : cases)
        for (IdRead which : {IdRead::Msg, IdRead::Info, IdRead::PhotoInfo, IdRead::MsgEx}) {
            SCOPED_TRACE(std::string(c.label) + ", " + nameOf(which));
            control("idcard sample");
            c.setUp();
            IdFields f;
            EXPECT_EQ(read(which, f), c.result);
            EXPECT_TRUE(f.textsUntouched());
            EXPECT_TRUE(record.untouched());
            const char* message = which == IdRead::Info ? c.infoMessage : c.message;
            if (message)
                EXPECT_EQ(f.message.str(), message);
            else
                EXPECT_TRUE(f.message.untouched());
            EXPECT_TRUE(f.guardsIntact());
            reader->clearObservations();
        }

    // The fingerprint read must bring the fingerprint block too.
    IdFields f;
    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, {});
    reader->scriptReply(0x00, noFingerprint);
    unsigned char fingerprint[VOMEK_ID_FINGERPRINT_SIZE];
    EXPECT_EQ(read(IdRead::MsgEx, f, nullptr, nullptr, nullptr, 1, fingerprint), -4);
    EXPECT_EQ(f.message.str(), kReadFailedText);
}

TEST_F(IdCard, TheFieldGoesOffAfterEveryPlainRead) {
    unsigned char out[VOMEK_ID_REPLY_MAX];
    for (std::uint8_t status : {0x00, 0x02}) {
        SCOPED_TRACE(status);
        reader->clearObservations();
        clock.resetCounters();
        ASSERT_EQ(PICC_Reader_ID_Request(handle), 0);
        ASSERT_EQ(PICC_Reader_ID_Select(handle), 0);
        reader->scriptReply(status, status == 0 ? Bytes(1280, 0x20) : Bytes{});
        EXPECT_EQ(PICC_Reader_ID_Read(handle, out), status == 0 ? 1280 : -20);
        EXPECT_EQ(codes(), (Bytes{0xB0, 0xB1, 0xB4, 0x4E}));
        EXPECT_EQ(reader->rfMode(), 0x00);
        EXPECT_EQ(clock.sleptMs(), 100u + 70u) << "the reply's first fetch, then the field's";
    }
}

TEST_F(IdCard, HostileRepliesStayOutsideTheCallersBuffers) {
    struct Case {
        const char* label;
        std::function<int(unsigned char*)> call;
        std::size_t capacity;
        Bytes reply;        // in the long form
        sim::Report raw{};  // or exactly this report, when reply is empty
        int result;
    };
    sim::Report claims28 = report({0x00, 0x02, 0x02, 0x00, 28, 0x00});
    const Case cases[] = {
        {"read: one byte more than the reply buffer", [&](unsigned char* o) { return PICC_Reader_ID_Read(handle, o); },
         VOMEK_ID_REPLY_MAX, Bytes(VOMEK_ID_REPLY_MAX + 1, 0x41), {}, -100},
        {"read: the reply buffer full", [&](unsigned char* o) { return PICC_Reader_ID_Read(handle, o); },
         VOMEK_ID_REPLY_MAX, Bytes(VOMEK_ID_REPLY_MAX, 0x41), {}, VOMEK_ID_REPLY_MAX},
        {"UID longer than its buffer", [&](unsigned char* o) { return PICC_Reader_ID_ReadUID(handle, o); },
         VOMEK_ID_UID_MAX, Bytes(VOMEK_ID_UID_MAX + 1, 0x41), {}, -100},
        {"0x18 claims more than a report", [&](unsigned char* o) { return PICC_Reader_IdCard(handle, o); },
         VOMEK_ID_INFO_MAX, {}, claims28, -100},
        {"0xE0 claims more than a report", [&](unsigned char* o) { return PICC_Reader_ID_N(handle, o); },
         VOMEK_ID_INFO_MAX, {}, claims28, -100},
        {"SetMsg reply claims more than a report",
         [&](unsigned char* o) { return PICC_Reader_SetMsg(handle, 0x14, nullptr, 0, o); }, VOMEK_ID_INFO_MAX, {},
         claims28, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.reply.empty())
            reader->scriptRawReports({c.raw});
        else
            reader->scriptReply(0x00, c.reply);
        Guarded out(c.capacity);
        EXPECT_EQ(c.call(out.bytes()), c.result);
        EXPECT_TRUE(c.result < 0 ? out.untouched() : out.guardIntact());
    }
}

TEST_F(IdCard, TheModulesOwnAnswersPassThrough) {
    const sim::idcard::Card& card = reader->idCard();
    Guarded out(VOMEK_ID_INFO_MAX);
    EXPECT_EQ(PICC_Reader_IdCard(handle, out.bytes()), 0);
    EXPECT_EQ(out.data(card.serial.size()), Bytes(card.serial.begin(), card.serial.end()));
    const std::string moduleNumber = "0501-20180315-0000171032";
    EXPECT_EQ(PICC_Reader_ID_N(handle, out.bytes()), static_cast<int>(moduleNumber.size()));
    EXPECT_EQ(out.data(moduleNumber.size()), Bytes(moduleNumber.begin(), moduleNumber.end()));
    Guarded uid(VOMEK_ID_UID_MAX);
    EXPECT_EQ(PICC_Reader_ID_ReadUID(handle, uid.bytes()), 8);
    EXPECT_EQ(uid.data(8), card.uid);
    // Any command of one report: here the serial number.
    EXPECT_EQ(PICC_Reader_SetMsg(handle, 0x14, nullptr, 0, out.bytes()), 14);
    EXPECT_EQ(out.data(14), (Bytes{'V', 'K', '3', 'A', '2', '4', '0', '5', '1', '7', '0', '0', '3', '1'}));
    EXPECT_TRUE(out.guardIntact());

    // Failures come back as the module gives them.
    control("idcard remove");
    EXPECT_EQ(PICC_Reader_IdCard(handle, out.bytes()), 0x02) << "its status, as it is";
    control("idcard module fault");
    EXPECT_EQ(PICC_Reader_ID_N(handle, out.bytes()), -200);
    EXPECT_EQ(PICC_Reader_ID_ReadUID(handle, uid.bytes()), -20);

    // A body that would not fit one report is not sent.
    reader->clearObservations();
    const Bytes body(VOMEK_SETMSG_BODY_MAX + 1, 0x00);
    EXPECT_EQ(PICC_Reader_SetMsg(handle, 0x14, body.data(), static_cast<int>(body.size()), out.bytes()), -14);
    EXPECT_EQ(PICC_Reader_SetMsg(handle, 0x14, nullptr, 1, out.bytes()), -14);
    EXPECT_EQ(PICC_Reader_SetMsg(handle, 0x14, nullptr, -1, out.bytes()), -14);
    EXPECT_EQ(frameCount(), 0u);
    EXPECT_EQ(PICC_Reader_SetMsg(handle, 0x3E, body.data(), VOMEK_SETMSG_BODY_MAX, out.bytes()), -200)
        << "the largest body goes out in one report";
    ASSERT_EQ(frameCount(), 1u);
    EXPECT_EQ(reader->frames()[0].reports, 1u);
}

TEST(IdCardTexts, NationTableAsData) {
    using namespace vomek::text;
    ASSERT_EQ(kNationsCount, 58) << "codes 0 to 57";
    EXPECT_STREQ(kNations[0], "");
    std::set<std::string> names;
    for (int code = 1; code < kNationsCount; ++code) {
        SCOPED_TRACE(code);
        EXPECT_GT(std::strlen(kNations[code]), 0u);
        EXPECT_LT(std::strlen(kNations[code]), static_cast<std::size_t>(VOMEK_ID_NATION_SIZE));
        names.insert(kNations[code]);
    }
    EXPECT_EQ(names.size(), 57u) << "no name twice";
    EXPECT_STREQ(kNations[5], "\xce\xac\xce\xe1\xb6\xfb") << "维吾尔";
    for (int i = 0; i < kAllCount; ++i) EXPECT_LT(std::strlen(kAll[i]), static_cast<std::size_t>(VOMEK_ID_MESSAGE_SIZE));
}

TEST(Base64, EncodesAsTheStandardSays) {
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"abc", "YWJj"}, {"a", "YQ=="}, {"ab", "YWI="}, {"abcd", "YWJjZA=="},
        {std::string("\x00\xFF\xFE", 3), "AP/+"}, {"any carnal pleas", "YW55IGNhcm5hbCBwbGVhcw=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Guarded out(std::string(c.out).size() + 1);
        EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(c.in.data()), static_cast<int>(c.in.size()),
                                out.text()),
                  static_cast<int>(std::string(c.out).size()));
        EXPECT_EQ(out.str(), c.out);
        EXPECT_TRUE(out.guardIntact());
    }
    Guarded empty(1);
    EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>("x"), 0, empty.text()), 0);
    EXPECT_EQ(empty.str(), "");
    EXPECT_TRUE(empty.guardIntact());
}

}  // namespace
