// Every button of Brevan that calls the national interface, as a row: the
// inputs it takes, the buffer each input is copied into, and the call.
#pragma once

#include <cstddef>

namespace brevan {

// Inputs a call takes from the fields.
enum Need : unsigned {
    kCardInfo = 1,
    kAddress = 2,
    kWriteData = 4,
    kPayInfo = 8,
    kAuthMode = 16,
    kKey = 32,
};

struct Inputs {
    int type = 1;
    int authType = 0;
    const char* cardInfo = "";
    const char* address = "";
    const char* writeData = "";
    const char* payInfo = "";
    const char* key = "";
};

using Call = int (*)(const Inputs&, char* out);

// The sizes of the buffers the fields are copied into.
struct Capacities {
    std::size_t cardInfo, address, writeData, payInfo, key;
};

// The main window's buffers, allocated when it opens.
constexpr Capacities kMainCapacities{1024, 2048, 20480, 1024, 128};

struct MainButton {
    int id;
    unsigned needs;
    Call call;
};

struct PageButton {
    int page;
    int id;
    const wchar_t* caption;
    unsigned needs;
    Capacities capacities;
    bool keyRequired;  // refuses an empty key with its own message
    Call call;
};

const MainButton* findMainButton(int id);
const PageButton* findPageButton(int page, int id);

constexpr int kPageCount = 6;
extern const wchar_t* const kPageCaptions[kPageCount];

}  // namespace brevan
