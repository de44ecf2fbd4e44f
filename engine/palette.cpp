// Fire palette (placeholder until the stage lands).
#include "engine/render.h"
const uint8_t builtInPalette[256][3] = {};
uint8_t firePalette[256][4];
uint8_t gradientRamp[256][4];
void buildFirePalette() {}
void buildGradientRamp(uint8_t[256][4], uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) {}
