// What the tests of the engine share: a fresh engine for every test, as a module just loaded has
// it (settings all zero, the render state of a final render, no particles, the random sequence at
// 1), made on the heap since it is large; the random sequence's arithmetic; and settings written
// as text.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <memory>
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/settings.h"

struct EngineFixture : ::testing::Test {
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    EngineState& e = *engine;
};

// The generator's state after `draws` draws from `state`.
inline uint32_t stateAfter(uint32_t state, int draws) {
    for (int i = 0; i < draws; i++) fireRand(state);
    return state;
}

// The defaults with the settings of `text` ("name=value name=value") set on them.
inline FireSettings settingsFrom(const char* text) {
    FireSettings s;
    defaultSettings(&s);
    char buf[256];
    snprintf(buf, sizeof buf, "%s", text);
    for (char* tok = strtok(buf, " "); tok; tok = strtok(nullptr, " ")) {
        char* eq = strchr(tok, '=');
        if (!eq) continue;
        *eq = 0;
        const SettingInfo* info = findSetting(tok);
        EXPECT_NE(nullptr, info) << tok;
        if (info) setSetting(&s, *info, strtoll(eq + 1, nullptr, 10));
    }
    return s;
}
