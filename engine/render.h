// The render pass and the module-wide render state it shares with the dialogs, plus the
// interfaces of the simulation stages (one unit each).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "engine/settings.h"

struct PluginState;
struct FilterRecord;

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
    // The right and bottom edges of the filter rectangle the particle counts divide by: the host's
    // own, or those of the reduced image a simulation on a reduced grid stands for.
    int32_t countRight, countBottom;
    int32_t sparkLife;               // spark lifetime limit L, at least 1
    int32_t burnOffsetX, burnOffsetY; // sourceOffset in a preview; the strip's place in the filter rectangle otherwise
    bool finalRender;
    // A map the pass knows to hold no live cell (or null): a birth on it cannot succeed, so the
    // seeding only uses up the draws its tries would have taken.
    const uint8_t* blankMap;
};

void renderFire(PluginState* state, uint8_t progressFlag);

// The final render's settings: from the block when no dialog has closed since the module was
// loaded (the step count follows them); otherwise the working copy stays as it is.
void loadFinalRenderSettings(FilterRecord* f);

// What a simulation on a reduced grid leaves for the painting at full size: per plane (the main
// pass, then each extra layer) the heat each cell's pixel is painted with, and the wind shift of
// the source map its paint tests; the source map itself only where the paint cannot rebuild it
// at full size (burn fronts under sourceMode 0 and 1); the blurred glow values when glow is on.
struct FireCapture {
    int32_t W, H;            // the reduced grid
    int32_t planes;          // 1 + layers
    uint8_t* heat;           // planes x W x H
    uint8_t* shape;          // planes x W x H, or null
    uint8_t* glow;           // W x H, or null
    float shiftX[256], shiftY[256];
    bool aborted;
};

// Steps 7 to 17 of the pass on an area whose base image is written: palette, buffers, particle
// counts, cold start, the step loop, then the painting, layers and glow. With a capture the heat
// is kept instead of painted (the layers still paint the small image they grow from). False
// when the simulation buffers could not be obtained.
bool simulateFire(PluginState* state, FilterRecord* f, const RenderContext& c, bool progress, FireCapture* capture);

// Fire scale (scaled_fire.cpp). renderScaledFire paints a fire simulated on a reduced grid into
// the area whose base image the pass has written, and reports whether the scale reduces at all:
// a final render takes the fire the drive prepared for the run (or prepares it from the area
// itself); a preview steps the simulation of the whole area's copy that the dialog supplied
// (previewFireSourceFromHostCopy) and paints the part in view.
bool renderScaledFire(PluginState* state, FilterRecord* f, const RenderContext& c);
// The preview's side: whether the live preview needs a new copy of the whole filter area for the
// working settings' fire scale, and the whole rate the host should reduce it by; then, once the
// host has delivered that copy for inRect (filterRect divided by the rate), its area average onto
// the simulation's grid is kept for the frames. Released with the scaled fire.
bool previewFireSourceWanted(const FilterRecord* f, int32_t* rate);
void previewFireSourceFromHostCopy(const FilterRecord* f, int32_t rate);
void releasePreviewFireSource();
// The drive's side of a final render at a reduced scale. scaledFireWanted loads the final
// settings and says whether this run simulates on a reduced copy; scaledFireHostRate is the whole
// factor the host may be asked to reduce by (0: the plug-in reduces the strips itself).
bool scaledFireWanted(FilterRecord* f);
int32_t scaledFireHostRate(FilterRecord* f);
// The host has delivered the copy reduced by `rate` for inRect (filterRect divided by the rate):
// simulate it. False when nothing usable arrived (the plug-in then reduces the strips itself).
bool scaledFireFromHostCopy(PluginState* state, int32_t rate);
// The plug-in's own reduction: begin, one call per delivered strip (inRect's rows, top to
// bottom), then finish, which simulates. A failure leaves the strips their base image.
void scaledFireBeginReading(FilterRecord* f);
void scaledFireReadStrip(FilterRecord* f);
void scaledFireFinishReading(PluginState* state);
// Forgets the prepared fire and the preview's copy (end of the walk, next start).
void releaseScaledFire();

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
// One row of either: W pixels from px on, each with its heat and source cell (shape may be null
// when sourceMode is 2 or more). prepareFlameColours first, for the palette and alpha in use.
void prepareFlameColours();
void paintFlameRow(uint8_t* px, const uint8_t* heat, const uint8_t* shape, int32_t W, int32_t planes, bool layer);

// Glow (glow.cpp).
void glowPass(const RenderContext& c);
// The blurred values the glow would tint the area with, W x H bytes into `out` (row stride W);
// false when there is no heat field or no memory. prepareGlowTint and tintGlowRow apply them.
bool glowValues(const RenderContext& c, uint8_t* out);
void prepareGlowTint();
void tintGlowRow(uint8_t* px, const uint8_t* glow, int32_t W, int32_t planes);

// Burn mode (burn.cpp).
int32_t burnFront(int32_t a, float t, int32_t c, int32_t d, float kind);
float burnRadius(float theta, float t);
void revealBurn(const RenderContext& c);
void buildFrontSourceMap(const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map, int invert,
                         bool useMask);
void seedParticleOnFront(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, int32_t i, Particle* arr);
// A birth on the front that cannot succeed: leaves the particle as its failed tries would and
// returns the number of draws they take.
uint32_t failBirthOnFront(Particle& p);
void stampSquare(int32_t x, int32_t y, int32_t W, int32_t H, uint8_t* map);

// Simulation memory: zero-filled blocks; tests can make allocations fail.
void* engineAlloc(size_t size);
void engineFree(void* block);
extern int engineFailAllocationsAfter; // >= 0: that many more allocations succeed, then all fail
// Bytes the engine holds now and the most it has held since `peak` was last reset (the benchmark).
struct EngineMemory {
    size_t inUse, peak;
};
extern EngineMemory engineMemory;

// Reuse of an unchanged source map between steps (a speed-up; tests compare with it off).
extern bool engineReuseSourceMaps;

// Releases the four simulation buffers (the pass does so itself at the end of a final render).
void releaseSimulationBuffers();
