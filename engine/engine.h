// The fire engine's face. A caller keeps an EngineState (the working settings, the render state it
// shares with the pass, the particles, the random sequence and the engine's own bookkeeping
// between calls), describes its pixels with an EngineArea and calls the render pass for a strip
// of a final render or a frame of the live preview. Progress, abort and the reduced copy of the
// whole filter area that a fire at a reduced scale runs on come in through callbacks the caller
// implements. Nothing of the callers appears here: the plug-in (host/engine_adapter.cpp) translates
// the host's records into these calls, zelfire and the tests call them with images of their own.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "engine/resample.h"
#include "engine/settings.h"

// ---- Particles and the render state ------------------------------------------------------------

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

enum { particleCapacity = 2560 };

enum { renderFinal = 0, renderPreview = 1, renderFirstPreview = 2 };

// Set by whoever runs a dialog (mode, scale, offset, steps, gusts, burn swing, re-seeding), read
// and advanced by the pass; the buffers are the pass's own.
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
    // The picture under the preview changed (a video's next frame): the blobs whose birth cell no
    // longer starts flames move to the nearest cell that does, or are born again; the others burn on.
    int32_t followPicture;
    uint8_t* sourceMap;
    uint8_t* heatField;
    uint8_t* dropMap;
    uint8_t* outlineMap;
    int32_t bufferWidth, bufferHeight;
    float windShiftX, windShiftY;
};

// ---- Images ------------------------------------------------------------------------------------

// A rectangle in the caller's image coordinates: left and top inside, right and bottom outside.
struct EngineRect {
    int32_t left, top, right, bottom;
};

// Pixels the engine reads and writes: `planes` bytes a pixel, red, green and blue in bytes 0 to 2,
// transparency in bytes 3 and 4 when there are four or five planes; rows `inStride` and
// `outStride` bytes apart. The selection, when there is one, is a byte a pixel (0: not selected).
struct EngineImage {
    int32_t width, height;
    int32_t planes;
    const uint8_t* in;
    int32_t inStride;
    uint8_t* out; // null for a copy that is only read
    int32_t outStride;
    const uint8_t* mask; // null: no selection
    int32_t maskStride;
};

// An area of the filter rectangle: its pixels, the filter rectangle, and where the area's top-left
// pixel lies in the same coordinates (for a preview or a reduced copy, coordinates divided by the
// rate the image was reduced by).
struct EngineArea {
    EngineImage image;
    EngineRect filter;
    int32_t left, top;
};

// ---- Callbacks the caller implements -----------------------------------------------------------

// A final render reports its steps (done of total; totals may exceed 32 bits) and asks after each
// whether to stop. Either may be null.
struct EngineCallbacks {
    void* user;
    void (*progress)(void* user, int64_t done, int64_t total);
    bool (*abort)(void* user);
};

// The whole filter area reduced by a whole rate, which a fire at a reduced scale is simulated on:
// the plug-in asks the host for it, zelfire and the tests reduce the image they hold. reducedCopy
// fills `copy` with the area filter / rate (each edge divided by the rate, truncated), its pixels
// and selection if any, the filter rectangle and the copy's place (left, top) in the reduced
// coordinates, and returns true; or false when it cannot (the caller keeps its reason).
// `sampling`: whether the source reduces by rates above 1 at all.
struct FilterAreaSource {
    void* user;
    bool sampling;
    bool (*reducedCopy)(void* user, int32_t rate, EngineArea* copy);
};

enum EngineResult {
    engineDone,          // finished
    engineCancelled,     // the abort callback said stop
    engineSourceFailed,  // the FilterAreaSource could not deliver
    engineNeedsStrips,   // the reduced copy must be made from the strips (scaledFireBeginReading)
    engineOutOfMemory,   // a final render's simulation found no memory: the area holds its base image
};

// ---- Worker threads ----------------------------------------------------------------------------

// Threads a caller lends the engine for the parts of a render whose pieces do not depend on each
// other (rows of the colouring, the compositing, the glow's tint, the source map, the heat's
// spread, the enlargement of a reduced fire). run calls task(context, i) once for every i from 0
// to count - 1, on up to `threads` threads (the calling thread may be one of them), and returns
// when every call has returned. The tasks only compute: they never call the caller back, draw no
// random number and allocate nothing. With run null or threads 1 everything happens on the
// calling thread; the bytes are the same at every thread count.
struct EngineWorkers {
    void* user;
    int32_t threads;
    void (*run)(void* user, int32_t threads, int32_t count, void (*task)(void* context, int32_t index), void* context);
};

// ---- The engine's state ------------------------------------------------------------------------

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
    int32_t areaW, areaH; // the filter area the grid stands for, in its own pixels
    int64_t time;         // the simulation's steps so far: the detail painted on it moves with them
};

// The engine's bookkeeping between calls; callers leave it alone.
// What the last build of the source map (and its outline) was made from, and which of the maps
// came out without a live cell.
struct SourceMapKey {
    bool valid;
    const uint8_t* image;
    int32_t rowBytes;
    int invert;
    bool useMask;
    int32_t dx, dy;
    int32_t burnProgress;
    bool sourceBlank, seedBlank;
};
// The fire prepared at a reduced scale for the final render of the current run, and what the
// strips read before it (the area average of the pixels, the edges of a flame source).
struct ScaledFire {
    int status;
    EngineRect filterRect;
    double scale;
    AxisMap mapX, mapY;
    FireCapture fire;
    BoxReduction reduction; // the picture, or the bright parts' layer
    // Edges as the flame source: the picture's colours are reduced first, the layer's opacity once
    // the edges are known (from which pixels the picture itself leaves transparent, a bit each).
    BoxReduction alpha;
    uint8_t* opaque;
    uint8_t* scratch;
    bool reading;
    int32_t planes;  // the area's
    int32_t nextRow; // of the filter area, while reading
};
// The live preview's copy of the whole filter area at the grid of the final render's fire. The copy
// as the caller delivered it is kept, so that a new flame source is laid on the grid at once.
struct PreviewFireSource {
    bool ready;
    EngineRect filterRect;
    double scale;
    int32_t planes; // the grid's: 4 when it holds a flame source's layer
    BoxReduction copy;
    uint8_t* raw;   // rawW x rawH x rawPlanes, the image's pixels from (rawLeft, rawTop) x rate on
    uint8_t* rawMask;
    int32_t rawW, rawH, rawPlanes, rawLeft, rawTop, rate;
    int32_t laidKind, laidLevel; // the flame source the grid was laid with
    uint32_t laidEdges;          // and the edges' generation
    // The fitted view's subpixels (a preview pixel larger than a cell is painted as k x k of
    // them): their base from the grid, kept while the view and the grid stay, and the frame.
    uint8_t* coarseBase;
    uint8_t* coarseFrame;
    uint8_t* coarseMask;
    int32_t coarseW, coarseH, coarseK, coarseLeft, coarseTop, coarsePlanes;
    double coarseScale;
    uint32_t coarseGrid; // counts the grids laid: the base is made again for a new one
    uint32_t gridsLaid;
    int64_t steps; // the preview's steps at a reduced scale so far, which its fine detail follows
};

// The edges of the filter area a photo's flames start from (flameSource 2): the edge strength at
// the working size, found in every pixel of the area (a final render) or in a reduced copy of it
// (the preview), and the map at the last level asked for.
struct FlameEdges {
    int status;
    EngineRect filterRect;
    bool fullResolution;
    int32_t W, H;       // the working size
    uint8_t* strength;  // W x H
    uint8_t* map;       // W x H, 255 where flames start at mapLevel
    int32_t mapLevel;
    uint32_t generation; // counts the maps made, so that what was made from one knows when it changed
    BoxReduction luminance; // while the area is read
};

// The settings and the render state as a freshly loaded module has them: settings all zero but
// the interface flames and the sound; a final render at scale 1 with no buffers.
constexpr FireSettings loadedSettings() {
    FireSettings s{};
    s.interfaceFlames = 1;
    s.sound = 1;
    return s;
}
constexpr RenderState loadedRenderState() {
    return RenderState{renderFinal, 0, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0.0f, 0.0f};
}

// Everything the engine changes from call to call. A new EngineState is the engine as a module
// loads it; a caller that needs a second engine makes one.
// A picture's brightness at its size and halved again and again, down to a few dozen pixels.
enum { motionMostLevels = 8 };
struct PictureMotion {
    uint8_t* levels[motionMostLevels];
    int32_t widths[motionMostLevels], heights[motionMostLevels];
    int32_t count;
};

struct EngineState {
    FireSettings settings = loadedSettings(); // the working settings: a dialog edits them, the pass reads them
    RenderState render = loadedRenderState();
    Particle sparks[particleCapacity] = {};
    Particle blobs[particleCapacity] = {};
    // The random sequence: the state of the Windows C runtime generator (engine/numeric.h), 1 at
    // load and never seeded. Whatever else must draw from the same sequence (the animated
    // controls) holds a pointer to it.
    uint32_t random = 1;
    // The colour table the colouring reads (blue, green, red, 0), rebuilt from the settings by
    // every render, and the four-stop ramp it is built from; entries no ramp reaches keep what an
    // earlier ramp wrote.
    uint8_t firePalette[256][4] = {};
    uint8_t gradientRamp[256][4] = {};
    // Reuse of an unchanged source map between steps (a speed-up; tests compare with it off).
    bool reuseSourceMaps = true;
    // The threads the render may use (none lent: the calling thread alone).
    EngineWorkers workers = {nullptr, 1, nullptr};

    SourceMapKey lastSourceMap = {};
    ScaledFire scaledFire = {};
    PreviewFireSource previewSource = {};
    FlameEdges edges = {};
    // The layer a flame source's preview frames are drawn on, kept from frame to frame.
    uint8_t* layerPixels = nullptr;
    size_t layerBytes = 0;
    // The last picture's brightness, halved level by level, to find how a video's next picture
    // moved (picture_motion.cpp).
    PictureMotion motion = {};
};

// Frees the simulation buffers, the prepared fire and the preview's copy, and sets the settings,
// the render state, the particles and the random sequence back to a loaded module's. The palette
// tables and the options stay as they are.
void restartEngine(EngineState& e);
// Frees the four simulation buffers (a final render does so itself; a preview keeps them).
void releaseSimulationBuffers(EngineState& e);

// ---- The render pass ---------------------------------------------------------------------------

// One call of the render pass on an area of the filter rectangle, whose output it writes whole.
// With render.renderMode renderFinal it is a strip of a final render: a complete simulation of
// `iterations` steps from a cold start, reporting progress (or, at a reduced fire scale, the
// strip's part of the fire prepared for the run). Otherwise it is a frame of the live preview: the
// simulation kept from the last frame advanced by render.stepsPerCall steps (at a reduced scale,
// a step of the whole area's simulation with the part in view painted from it).
EngineResult renderFireArea(EngineState& e, const EngineArea& area, const EngineCallbacks& callbacks);
// Copies an area's pixels unchanged, every plane (an area the caller will not set on fire).
void copyAreaThrough(const EngineImage& image);

// ---- Colours -----------------------------------------------------------------------------------

// The built-in fire gradient, black through blue, red, orange and yellow to near white (red,
// green, blue per entry); the flame-animated controls and the About box burn in it too.
extern const uint8_t builtInPalette[256][3];
// The fire palette the colouring reads, e.firePalette, from the built-in gradient or the settings'
// ramp (through e.gradientRamp). Every render makes it first; a caller that changes the settings
// between renders may make it at once.
void buildFirePalette(EngineState& e);
// The four-stop colour ramp (blue, green, red per entry; colours 0x00BBGGRR): the first stop's
// colour up to its position, linear to the second and third, a cubic ease towards the fourth, its
// colour to entry 254. Entries no stop reaches keep their values. The fire palette is made from it
// when the settings ask for a custom gradient; the colour-ramp editor shows it.
void buildGradientRamp(uint8_t table[256][4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, int32_t p1, int32_t p2,
                       int32_t p3, int32_t p4);

// ---- A fire at a reduced scale -----------------------------------------------------------------

// A final render: the fire is simulated once on a reduced copy of the whole filter rectangle
// before the strips are painted, and flames from a photo's edges need the edges of the whole
// area first. scaledFireWanted says whether the run's settings reduce or want the edges;
// prepareScaledFire then asks the source for the copy at the whole rate the scale needs (when it
// samples, the scale is a whole factor and no edges are wanted) and simulates it, or answers
// engineNeedsStrips: the caller then reads the strips (begin, rows top to bottom, finish), which
// gives the reduction and the edges, found in every pixel of the area.
bool scaledFireWanted(const EngineState& e, const EngineRect& filter, int32_t planes);
EngineResult prepareScaledFire(EngineState& e, const EngineRect& filter, int32_t planes, const FilterAreaSource& source,
                               const EngineCallbacks& callbacks);
void scaledFireBeginReading(EngineState& e, const EngineRect& filter, int32_t planes, bool mask);
// Rows of the filter area from `rows.top` on (rows.left at the filter's left, the filter's width).
void scaledFireReadRows(EngineState& e, const EngineArea& rows);
EngineResult scaledFireFinishReading(EngineState& e, const EngineCallbacks& callbacks);
// Forgets the prepared fire, the preview's copy and what a flame source keeps (its edges, the
// preview's layer): the end of a walk, the next start, an engine's end.
void releaseScaledFire(EngineState& e);

// The live preview: whether it needs a new copy of the whole filter area for the working
// settings' fire scale or for a flame source's edges, and the whole rate to reduce it by;
// preparePreviewFireSource asks the source for it when it is needed, finds the edges in it and
// keeps its area average on the simulation's grid for the frames (laid as the flame source's
// layer, again at once when the source changes).
bool previewFireSourceWanted(const EngineState& e, const EngineRect& filter, int32_t planes, bool sampling,
                             int32_t* rate);
EngineResult preparePreviewFireSource(EngineState& e, const EngineRect& filter, int32_t planes,
                                      const FilterAreaSource& source);
// The picture under a running preview changed (the next frame of a video): the preview's copy,
// the edges found in it and the source map kept from the last step no longer hold, and the next
// preparePreviewFireSource asks for them again. The fire itself carries on.
void previewPictureChanged(EngineState& e);

// ---- Where flames start --------------------------------------------------------------------------

// How much of an image the settings' flame source starts flames from: the pixels it selects (of
// `total`), and the strongest value found (the brightest pixel, or the strongest edge), so that
// a front end can say when a source selects nothing and what level would select some. The whole
// picture selects every pixel. False when the image is unusable or memory short.
struct FlameSourceReach {
    int64_t selected, total;
    int32_t strongest;
};
bool measureFlameSource(const FireSettings& s, const EngineImage& image, FlameSourceReach* reach);

// ---- Memory ------------------------------------------------------------------------------------

// Bytes the engines hold now and the most they have held since `peak` was last reset (a benchmark
// reads them).
struct EngineMemory {
    size_t inUse, peak;
};
extern EngineMemory engineMemory;

// Called with every block of 2 MiB or more the engines allocate, before they first touch it: a
// caller may ask the system to back it with large pages (fewer page faults for the planes of a
// large image). Null: nothing is asked.
extern void (*engineLargeBlockAdvice)(void* block, size_t size);
