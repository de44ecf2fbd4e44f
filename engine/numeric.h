// Numeric conventions shared by the engine and the animated controls, so that every platform
// and both Windows builds produce the same bytes: one truncation helper with the x86 result for
// NaN and out-of-range values, trigonometry evaluated in double, and the module's own copy of
// the Windows C runtime generator.
#pragma once
#include <math.h>
#include <stdint.h>

// Truncation toward zero; NaN or a value outside int32 gives INT32_MIN, as cvttss2si does.
inline int32_t truncToInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return (int32_t)v;
}

// Single-precision results of the double-precision library functions.
inline float sinF(double x) { return (float)sin(x); }
inline float cosF(double x) { return (float)cos(x); }
inline float asinF(double x) { return (float)asin(x); }
inline float acosF(double x) { return (float)acos(x); }
inline float atanF(double x) { return (float)atan(x); }
inline float sqrtF(double x) { return (float)sqrt(x); }

// The Windows C runtime generator: state = state * 214013 + 2531011, value = bits 16..30. The
// state lives with its owner (the engine's in EngineState::random); it starts at 1 when the module
// loads and is never seeded.
inline int32_t fireRand(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (int32_t)((state >> 16) & 0x7FFF);
}
// n draws at once: the generator's affine step composed n times (by squaring), so that a birth
// that cannot succeed uses up its draws without making them.
struct FireRandJump {
    uint32_t mul, add;
};
constexpr FireRandJump fireRandJump(uint32_t n) {
    uint32_t mul = 1, add = 0, stepMul = 214013u, stepAdd = 2531011u;
    for (; n; n >>= 1) {
        if (n & 1) {
            mul *= stepMul;
            add = add * stepMul + stepAdd;
        }
        stepAdd = stepAdd * (stepMul + 1u);
        stepMul *= stepMul;
    }
    return FireRandJump{mul, add};
}
inline void fireRandSkip(uint32_t& state, const FireRandJump& j) { state = state * j.mul + j.add; }
