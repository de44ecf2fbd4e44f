// Flame compositing (placeholder until the stage lands).
#include "engine/render.h"
void compositeFlames(const RenderContext&) {}
void paintLayerFlames(const RenderContext&) {}
