// What the tests of the simulation stages share: a fresh engine for every test, as a module just
// loaded has it (settings all zero, the render state of a final render, no particles, the random
// sequence at 1), made on the heap since it is large; and the random sequence's arithmetic.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include "engine/numeric.h"
#include "engine/render.h"

struct EngineFixture : ::testing::Test {
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    EngineState& e = *engine;
};

// The generator's state after `draws` draws from `state`.
inline uint32_t stateAfter(uint32_t state, int draws) {
    for (int i = 0; i < draws; i++) fireRand(state);
    return state;
}
