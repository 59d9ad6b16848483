// What the main window and the step dialogs of KestrinTest share.
#pragma once

#include <windows.h>

#include "tools/dialogkit/dialogkit.h"
#include "tools/kestrintest/calls.h"

namespace kestrintest {

// The input fields of a dialog, in the order of `Field`, and their labels.
struct FieldIds {
    int ids[kFieldCount];
};

// Input buffers of one call, kInputSize bytes each.
struct InputBuffers {
    dialogkit::Buffer texts[kFieldCount] = {dialogkit::Buffer(kInputSize), dialogkit::Buffer(kInputSize),
                                            dialogkit::Buffer(kInputSize), dialogkit::Buffer(kInputSize)};
};

// The first empty field of the checks, shown with its message in an
// information box; true when all are given.
bool checksPass(HWND dialog, const FieldIds& fields, const Check* checks, int count, const wchar_t* title);

// Copies the fields into the buffers and points `in` at them; false when
// one is too long (refused with a message).
bool readInputs(HWND dialog, const FieldIds& fields, InputBuffers& buffers, Inputs& in, const wchar_t* title);

int selection(HWND dialog, int combo);
void fillCombo(HWND dialog, int combo, const wchar_t* const* entries, int count);

INT_PTR runStepDialog(HWND main, const StepFlow& flow);

}  // namespace kestrintest
