// Particle systems (placeholder until the stage lands).
#include "engine/render.h"
void seedParticle(const RenderContext&, int32_t, int32_t, const uint8_t*, int32_t, Particle*) {}
void seedParticles(const RenderContext&, int32_t, int32_t, const uint8_t*, Particle*) {}
void stepSparks(const RenderContext&, int32_t, int32_t, const uint8_t*, uint8_t*, Particle*) {}
void stepBlobs(const RenderContext&, int32_t, int32_t, const uint8_t*, uint8_t*, Particle*) {}
void stampDisc(int32_t, int32_t, const uint8_t*, uint8_t*, uint8_t, int32_t, int32_t) {}
void stampHeat(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, const uint8_t*) {}
