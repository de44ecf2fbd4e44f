// The render pass and the module-wide render state it shares with the dialogs, plus the
// interfaces of the simulation stages (one unit each).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "engine/settings.h"

struct PluginState;

struct Particle {
    float y;
    int32_t x;
    int32_t x0;
    int32_t y0;
    float life;
    float size;
    float life0;
};
static_assert(sizeof(Particle) == 28, "Particle is seven 4-byte fields");

enum { particleCapacity = 2560, seedTries = 20, sparkHeat = 200, warmUpSteps = 500, dropThreshold = 20, dropCeiling = 200 };

enum { renderFinal = 0, renderPreview = 1, renderFirstPreview = 2 };

struct RenderState {
    int32_t renderMode;
    int32_t dialogClosed;
    double previewScale;
    int32_t sourceOffsetX, sourceOffsetY;
    int32_t scaledWidth, scaledHeight;
    int32_t stepsPerCall;
    int32_t gustPos;
    int32_t burnProgress;
    int32_t burnSwing;
    int32_t reseedParticles;
    uint8_t* sourceMap;
    uint8_t* heatField;
    uint8_t* dropMap;
    uint8_t* outlineMap;
    int32_t bufferWidth, bufferHeight;
    float windShiftX, windShiftY;
};
extern RenderState renderState;
extern Particle sparkParticles[particleCapacity];
extern Particle blobParticles[particleCapacity];

// What one call of the pass works on, gathered from the FilterRecord.
struct RenderContext {
    int32_t W, H;                 // size of the out rectangle
    int32_t planes;
    const uint8_t* inData;
    int32_t inRowBytes;
    uint8_t* outData;
    int32_t outRowBytes;
    bool haveMask;
    const uint8_t* maskData;
    int32_t maskRowBytes;
    int32_t fieldWidth, fieldHeight; // W + 4, H + 5
    int32_t sparkCount, blobCount;   // capped at particleCapacity
    int32_t sparkLife;               // spark lifetime limit L, at least 1
    int32_t burnOffsetX, burnOffsetY; // sourceOffset in a preview; the strip's place in the filter rectangle otherwise
    bool finalRender;
};

void renderFire(PluginState* state, uint8_t progressFlag);

// Palette (palette.cpp)
extern const uint8_t builtInPalette[256][3]; // red, green, blue
extern uint8_t firePalette[256][4];          // blue, green, red, 0
extern uint8_t gradientRamp[256][4];         // blue, green, red, untouched
void buildFirePalette();
void buildGradientRamp(uint8_t table[256][4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t p1, int32_t p2,
                       int32_t p3, int32_t p4);

// Source map and outline (source_map.cpp). Dispatches to the burn front when burn is on.
void buildSourceMap(const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map, int invert, bool useMask,
                    float shiftX, float shiftY);
void traceOutline(int32_t W, int32_t H, uint8_t* map);

// Particle systems (particles.cpp). Width and height are fieldWidth and H + 4.
// The wind shift is read from renderState.windShiftX/Y.
// A birth at cell (x, y): new life, life0 and size drawn from the generator.
void placeParticle(const RenderContext& c, Particle& p, int32_t x, int32_t y);
void seedParticle(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, int32_t i, Particle* arr);
void seedParticles(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, Particle* arr);
void stepSparks(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat, Particle* arr);
void stepBlobs(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat, Particle* arr);
void stampDisc(int32_t w, int32_t h, const uint8_t* map, uint8_t* heat, uint8_t radius, int32_t cx, int32_t cy);
void stampHeat(int32_t px, int32_t py, int32_t w, int32_t h, int32_t v, uint8_t* heat, const uint8_t* map);

// Heat propagation and drops (heat.cpp).
void propagateHeat(int32_t stride, int32_t cols, int32_t rows, uint8_t* heat, const uint8_t* drops, int32_t oxygen,
                   int32_t turbulence, int32_t caseCode, int32_t dropsOn);
void sprinkleDrops(int32_t stride, int32_t rows, const uint8_t* seedMap, uint8_t* dropMap);
void smoothHeat(int32_t stride, int32_t rows, uint8_t* heat, int32_t passes);

// Flame compositing (composite.cpp): the main pass and the variant the layers use.
void compositeFlames(const RenderContext& c);
void paintLayerFlames(const RenderContext& c);

// Glow (glow.cpp).
void glowPass(const RenderContext& c);

// Burn mode (burn.cpp).
int32_t burnFront(int32_t a, float t, int32_t c, int32_t d, float kind);
float burnRadius(float theta, float t);
void revealBurn(const RenderContext& c);
void buildFrontSourceMap(const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map, int invert,
                         bool useMask);
void seedParticleOnFront(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, int32_t i, Particle* arr);
void stampSquare(int32_t x, int32_t y, int32_t W, int32_t H, uint8_t* map);

// Simulation memory: zero-filled blocks; tests can make allocations fail.
void* engineAlloc(size_t size);
void engineFree(void* block);
extern int engineFailAllocationsAfter; // >= 0: that many more allocations succeed, then all fail

// Reuse of an unchanged source map between steps (a speed-up; tests compare with it off).
extern bool engineReuseSourceMaps;

// Releases the four simulation buffers (the pass does so itself at the end of a final render).
void releaseSimulationBuffers();
