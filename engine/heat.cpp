// Heat propagation and drops (placeholder until the stage lands).
#include "engine/render.h"
void propagateHeat(int32_t, int32_t, int32_t, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t) {}
void sprinkleDrops(int32_t, int32_t, const uint8_t*, uint8_t*) {}
void smoothHeat(int32_t, int32_t, uint8_t*, int32_t) {}
