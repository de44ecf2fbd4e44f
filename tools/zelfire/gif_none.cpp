// Builds without giflib: no GIF output; the animation is written as numbered PNG frames.
#include "tools/zelfire/zelfire.h"

bool gifAvailable() { return false; }
GifWriter* gifOpen(const char*, int32_t, int32_t) { return nullptr; }
bool gifAddFrame(GifWriter*, const uint8_t*, int) { return false; }
bool gifClose(GifWriter*) { return false; }
