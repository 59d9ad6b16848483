// A library with no handles open, a simulated reader behind the HID layer
// and a virtual clock, as each test starts.
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "reader/device.h"
#include "sim/sim_backend.h"

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        vomek::forgetAllHandles();
        platform::setClock(&clock);
        platform::setHidBackend(&devices);
    }
    void TearDown() override {
        platform::setHidBackend(nullptr);
        platform::setClock(nullptr);
        vomek::forgetAllHandles();
    }

    platform::VirtualClock clock;
    sim::SimHidBackend devices;
};
