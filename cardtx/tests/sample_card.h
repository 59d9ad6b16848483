// Questions to the simulated reader, and the sample card or PSAM with a
// piece of its image changed, for tests built on CardTest.
#pragma once

#include <string>

#include "card_fixture.h"
#include "sim/card_image.h"

namespace cardtest {

class SampleCardTest : public CardTest {
protected:
    // Code 1000 run, as every transaction here expects.
    void SetUp() override {
        CardTest::SetUp();
        ASSERT_EQ(run("1000"), 0);
        reader->clearObservations();
    }

    // A control line's answer; the line must be understood.
    std::string ask(const std::string& line) {
        bool ok = false;
        std::string reply = sim::control(*reader, line, ok);
        EXPECT_TRUE(ok) << line << ": " << reply;
        return reply;
    }

    // The sample card and PSAM with one piece of their image text replaced,
    // powered as code 1000 leaves them. With psamOnly the PSAM alone is
    // replaced and the card keeps its keys.
    void loadSampleWith(const std::string& from, const std::string& to, bool psamOnly = false) {
        std::string text = sim::card::sampleImageText();
        if (psamOnly) text = text.substr(text.find("[psam]"));
        std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        loadImage(text);
        ASSERT_EQ(run("1000"), 0);
        reader->clearObservations();
    }
};

// A key no master derives.
inline const char* const kStrangeKey = "00112233445566778899AABBCCDDEEFF";
// DDF1 as an image line, its name in hex so that image texts stay ASCII.
inline const char* const kDdf1Line = "df DDF1 name 7378312E73682EC9E7BBE1B1A3D5CF\n";

}  // namespace cardtest
