// Every call KestrinTest makes, as rows: the plain calls of the main window
// with their checks and texts, and the steps of the six step dialogs.
#pragma once

#include <windows.h>

namespace kestrintest {

// Input texts are copied into buffers of this size.
constexpr std::size_t kInputSize = 1024;

struct Inputs {
    int type = 0;
    int authType = 0;
    const char* cardInfo = "";
    const char* fileAddr = "";
    const char* writeData = "";
    const char* payInfo = "";
};

// A field that must not be empty, with the message that says so.
enum Field { kCardInfo, kFileAddr, kWriteData, kPayInfo, kFieldCount };
struct Check {
    Field field;
    const wchar_t* emptyMessage;
};

struct PlainCall {
    int button;
    const wchar_t* title;  // of its message boxes: the button's caption
    Check checks[3];
    int checkCount;
    const wchar_t* success;  // null: the output text itself
    const wchar_t* failure;
    int (*call)(const Inputs&, char* out);
};

const PlainCall* findPlainCall(int button);

// One button of a step dialog: takes its input from the dialog's inputs
// (step one, `from` 0) or from field `from`, and puts its output into
// field `to` (fields 1 to 5).
struct Step {
    const wchar_t* caption;
    int from;
    int to;
    const wchar_t* emptyMessage;  // when field `from` is empty
    bool needsWriteData;
    const wchar_t* success;
    const wchar_t* failure;
    UINT failureIcon;
    int (*call)(const Inputs&, const char* in, char* out);
};

struct StepFlow {
    int button;
    const wchar_t* title;
    int typeEntries;  // card types offered: 8 or 7
    bool cardInfo, fileAddr, writeData, payInfo;
    const wchar_t* labels[5];
    Step steps[5];
    int stepCount;
};

const StepFlow* findStepFlow(int button);

// "0-用于异常测试" .. "7-用于异常测试"; the index is iType.
extern const wchar_t* const kCardTypes[8];
extern const wchar_t* const kAuthTypes[6];
extern const wchar_t* const kFileAddresses[7];

}  // namespace kestrintest
