// Burn mode (placeholder until the stage lands).
#include "engine/render.h"
int32_t burnFront(int32_t, float, int32_t, int32_t, float) { return 0; }
float burnRadius(float, float) { return 0; }
void revealBurn(const RenderContext&) {}
void buildFrontSourceMap(const RenderContext&, const uint8_t*, int32_t, uint8_t*, int, bool) {}
void seedParticleOnFront(const RenderContext&, int32_t, int32_t, const uint8_t*, int32_t, Particle*) {}
void stampSquare(int32_t, int32_t, int32_t, int32_t, uint8_t*) {}
