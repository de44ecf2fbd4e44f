// Glow pass (placeholder until the stage lands).
#include "engine/render.h"
void glowPass(const RenderContext&) {}
