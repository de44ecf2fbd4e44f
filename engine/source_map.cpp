// Source map and outline (placeholder until the stage lands).
#include "engine/render.h"
void buildSourceMap(const RenderContext&, const uint8_t*, int32_t, uint8_t*, int, bool, float, float) {}
void traceOutline(int32_t, int32_t, uint8_t*) {}
