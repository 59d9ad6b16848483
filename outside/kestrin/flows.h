// What each function of the stand-in computes, apart from the exports:
// every flow takes its inputs as texts (UTF-8 or ASCII) and returns its
// result with its output text.
#pragma once

#include <string>

#include "outside/kestrin/kestrin.h"

namespace kestrin {

struct Reply {
    Result result;
    std::string text;  // the output on success; ignored otherwise
};

// Flow tags of the data sources and their simulated machine answers.
enum class Flow { ReadBasic, ReadCard, WriteCard, ReloadPin, UnblockPin, Debit };

namespace flows {

Reply readBasic(int type);
Reply readCard(int type, int authType, const std::string& cardInfo, const std::string& address);
Reply writeCard(int type, const std::string& cardInfo, const std::string& address, const std::string& data);
Reply pinCall(int type, const char* done);
Reply pinCallOnCard(int type, const std::string& cardInfo, const char* done);
Reply debit(int type, const std::string& cardInfo, const std::string& payInfo);

// Step one of an encryption-machine flow: the data source.
Reply stepOne(Flow flow, int type, const std::string& cardInfo, const std::string& address = {},
              const std::string& payInfo = {});
// The simulated machine: authentication data (or MAC1) from a step-one
// source. `type` < 0: the flow's simulation takes no card type.
Reply simulateStepOne(Flow flow, int type, const std::string& source);
// Step two with the machine's answer; `writeData` for the write flow.
Reply stepTwo(Flow flow, const std::string& key, const std::string& writeData = {});
// The PIN flows: secure message from step two's source, and step three.
Reply simulateStepTwo(Flow flow, const std::string& source);
Reply stepThree(Flow flow, const std::string& message);

}  // namespace flows
}  // namespace kestrin
