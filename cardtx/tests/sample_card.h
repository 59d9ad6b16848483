// Questions to the simulated reader, and the sample card or PSAM with a
// piece of its image changed, for tests built on CardTest.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "hid_decorators.h"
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

    using CardTest::run;
    // A code with this input text in data.
    int run(const char* code, const std::string& input) {
        resetBuffers();
        input.copy(data, sizeof data - 1);
        data[std::min(input.size(), sizeof data - 1)] = '\0';
        return ::Run(code, data, msg);
    }

    // The card's (or the PSAM's) answer to the nth APDU (from 1) whose hex
    // starts with `apdu`, replaced; the card has acted on the APDU itself.
    struct Replaced {
        std::string apdu;
        int nth;
        std::vector<std::uint8_t> answer;
    };
    int runReplacing(const char* code, const std::string& input, std::vector<Replaced> replaced) {
        std::vector<int> seen(replaced.size(), 0);
        RewrittenAnswers rewritten(devices, *reader, [&](const std::vector<std::uint8_t>& apdu,
                                                         const std::vector<std::uint8_t>& answer) {
            for (std::size_t i = 0; i < replaced.size(); ++i)
                if (hex(apdu).compare(0, replaced[i].apdu.size(), replaced[i].apdu) == 0 && ++seen[i] == replaced[i].nth)
                    return replaced[i].answer;
            return answer;
        });
        platform::setHidBackend(&rewritten);
        int status = run(code, input);
        platform::setHidBackend(&devices);
        return status;
    }

    // Lines of the trace log without their time stamps.
    std::vector<std::string> logLines() const {
        std::istringstream all(log());
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(all, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::size_t arrow = line.find("-->  ");
            lines.push_back(arrow == std::string::npos ? line : line.substr(arrow + 5));
        }
        return lines;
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
