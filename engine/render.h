// The engine's inside: what one call of the render pass works on, and the interfaces of the
// simulation stages (one unit each), which receive the engine's state explicitly. Callers use
// engine/engine.h; the tests also reach the stages here.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "engine/engine.h"

enum { seedTries = 20, sparkHeat = 200, warmUpSteps = 500, dropThreshold = 20, dropCeiling = 200 };

// What one call of the pass works on, gathered from the area.
struct RenderContext {
    int32_t W, H;                 // size of the area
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
    // The right and bottom edges of the filter rectangle the particle counts divide by: the
    // caller's own, or those of the reduced image a simulation on a reduced grid stands for.
    int32_t countRight, countBottom;
    int32_t sparkLife;               // spark lifetime limit L, at least 1
    int32_t burnOffsetX, burnOffsetY; // sourceOffset in a preview; the strip's place in the filter rectangle otherwise
    bool finalRender;
    // A map the pass knows to hold no live cell (or null): a birth on it cannot succeed, so the
    // seeding only uses up the draws its tries would have taken.
    const uint8_t* blankMap;
};

// Steps 7 to 17 of the pass on an area whose base image is written: palette, buffers, particle
// counts, cold start, the step loop, then the painting, layers and glow. With a capture the heat
// is kept instead of painted (the layers still paint the small image they grow from). False
// when the simulation buffers could not be obtained; *aborted tells whether the abort callback
// stopped a final render.
bool simulateFire(EngineState& e, const RenderContext& c, const EngineCallbacks& callbacks, FireCapture* capture,
                  bool* aborted);

// Fire scale (scaled_fire.cpp). renderScaledFire paints a fire simulated on a reduced grid into
// the area whose base image the pass has written, and reports whether the scale reduces at all:
// a final render takes the fire prepared for the run (or prepares it from the area itself); a
// preview steps the simulation of the whole area's copy (preparePreviewFireSource) and paints the
// part in view. *aborted as for simulateFire.
bool renderScaledFire(EngineState& e, const EngineArea& area, const RenderContext& c, const EngineCallbacks& callbacks,
                      bool* aborted);

// Detail finer than the cells of a fire enlarged from a reduced grid (fire_detail.cpp): each
// pixel reads the enlarged heat a little beside its place, moved by noise of the octaves between a
// cell and the painted pixels. beginFireDetail sets it up for an area painted through the maps mx
// and my (columns from originX on, `width` of them) and answers false when the painted pixels are
// too coarse for any octave (or memory is short): nothing changes then. fireDetailPlane gets a heat
// plane ready; addFireDetail replaces one enlarged row (row in the row map's coordinates) by the
// moved reading, and may run on several rows at once, each with scratch of its own. A move reaches
// at most fireDetailReachAlong cells along the flow and fireDetailReachAcross across it (less half
// a cell), and pixels whose heat is even over that reach keep it.
enum {
    fireDetailOctaves = 6,
    fireDetailStrength = 1792, // the first octave's farthest move, in 256ths of a cell
    fireDetailFalloff = 100,   // each finer octave's share of the one before, in 256ths
    fireDetailStretch = 6,     // the lattice along the flow is this many times as long as across
    fireDetailLift = 128,      // the change a move makes, added again in 256ths
    fireDetailReachAlong = 9,
    fireDetailReachAcross = 5,
    fireDetailFlat = 8,
};
struct FireDetail {
    bool on;
    int32_t octaves;
    struct Octave {
        int64_t spacing;       // across the flow, in 256ths of a pixel
        int64_t across, along; // lattice steps a 256th of a pixel, in 2^32nds
        int64_t travel;        // how far the pattern has moved along the flow
        int32_t weight;        // the farthest move, in 256ths of a cell
        int64_t first, last;   // a flow along an axis: the lattice columns the area spans
    } octave[fireDetailOctaves];
    int32_t flowX, flowY;
    bool diagonal;
    int32_t reachX, reachY; // the cells a move reaches, across the columns and down the rows
    int32_t width, cellsX, cellsY, areaW, areaH;
    AxisMap rows;
    int32_t* posX;   // each column's centre in 256ths of a pixel of the filter area
    int32_t* placeX; // and in 256ths of a cell from the centre of cell 0
    uint8_t* reach;   // per cell: 1 where the heat within a move's reach is not even
    uint8_t* scratch; // the plane's work
    uint8_t* fine;    // the plane's enlarged heat at every half cell, (2 cellsX - 1) x (2 cellsY - 1)
    int32_t* cellFirst; // the first column nearest each cell, and `width` after the last
    uint8_t* windowLeast; // a row of each band's windows
    uint8_t* windowMost;
    int32_t windowBands;
    int32_t* colIndex;   // a flow along an axis: per octave and column, its lattice column
    uint32_t* colBlend;  // and the weights of that lattice column and the next: 256 - s | s << 16,
                         // s the smoothed place in it
    const uint8_t* heat;
    uint32_t seed;
};
bool beginFireDetail(FireDetail* d, const EngineState& e, const FireCapture& cap, const AxisMap& mx, const AxisMap& my,
                     int32_t originX, int32_t width);
void fireDetailPlane(FireDetail* d, const EngineState& e, const uint8_t* heat, int32_t plane);
// The ints of work a row needs (addFireDetail's scratch, one for each row painted at once).
size_t fireDetailScratch(const FireDetail& d);
void clearFireDetailScratch(const FireDetail& d, int32_t* scratch); // before its first row
// True when it wrote heat anywhere in the row.
bool addFireDetail(const FireDetail& d, int32_t row, uint8_t* values, int32_t* scratch);
void releaseFireDetail(FireDetail* d);

// The pass on an area as it is (render.cpp); renderFireArea lays a flame source's layer around it.
EngineResult renderPlainArea(EngineState& e, const EngineArea& area, const EngineCallbacks& callbacks);

// The flame source (flame_source.cpp). Edges are found at a working size of at most
// edgeWorkingSide pixels on the longer side; pieces of outline smaller than edgeLeastPiece working
// pixels are dropped.
enum { edgeWorkingSide = 1024, edgeLeastPiece = 24 };
bool flameSourceOn(const FireSettings& s); // bright parts or edges, and no burn-away transition
bool edgesWanted(const FireSettings& s);
void edgeWorkingSize(int32_t width, int32_t height, int32_t* w, int32_t* h);
// The edges (e.edges): made for `filter`, from every pixel or (fullResolution false) from either.
bool edgesReadyFor(const FlameEdges& f, const EngineRect& filter, bool fullResolution);
// The luminance of a width x height image of the filter area (the area itself, or a reduced copy
// of it), fed row by row from the top (readEdgeRow: `scratch` holds width bytes), then the edge
// strength at the working size. False when memory is short (no edges then).
bool beginEdgeReading(FlameEdges& f, const EngineRect& filter, bool fullResolution, int32_t width, int32_t height);
void readEdgeRow(FlameEdges& f, const uint8_t* pixels, int32_t planes, uint8_t* scratch);
bool finishEdgeReading(FlameEdges& f, const EngineState* workers = nullptr);
// `workers`, when given, read the rows at once (the same bytes).
bool edgesFromArea(FlameEdges& f, const EngineRect& filter, bool fullResolution, const EngineImage& image,
                   const EngineState* workers = nullptr);
// The map at `level` (255 where flames start), made once per level; null when memory is short.
const uint8_t* edgeMapAt(FlameEdges& f, int32_t level);
void releaseFlameEdges(FlameEdges& f);
void releaseLayerPixels(EngineState& e); // the preview's layer kept from frame to frame
// The layer the fire runs on, a row at a time: the picture's colours, opaque where flames start.
// Pixel x of row y of the area shows the image's pixel ((left + x) x scale, (top + y) x scale).
struct SourceLayer {
    int32_t kind;
    uint8_t level;
    const uint8_t* map; // edges: the map at the level, mapW x mapH
    int32_t mapW, mapH;
    int32_t* columns;   // edges: each pixel's column of the map
    AxisMap mapRows;
    int32_t top, scale, filterTop;
};
bool beginSourceLayer(EngineState& e, int32_t left, int32_t top, int32_t width, int32_t scale, SourceLayer* L);
void endSourceLayer(SourceLayer* L);
// Row y of the edge map under the area (null for bright parts).
const uint8_t* sourceMapRow(const SourceLayer& L, int32_t y);
// `width` pixels of `planes` bytes into 4-byte layer pixels.
void sourceLayerRow(const SourceLayer& L, const uint8_t* in, int32_t planes, int32_t width, int32_t y, uint8_t* out);
// A row of the rendered layer laid over the picture's row, into `out` with the picture's planes.
void layOverPicture(const uint8_t* layer, const uint8_t* picture, int32_t planes, int32_t width, uint8_t* out);
EngineResult renderOnSourceLayer(EngineState& e, const EngineArea& area, const EngineCallbacks& callbacks);

// Source map and outline (source_map.cpp). Dispatches to the burn front when burn is on.
void buildSourceMap(const EngineState& e, const RenderContext& c, const uint8_t* image, int32_t rowBytes, uint8_t* map,
                    int invert, bool useMask, float shiftX, float shiftY);
void traceOutline(int32_t W, int32_t H, uint8_t* map);

// Particle systems (particles.cpp). Width and height are fieldWidth and H + 4.
// The wind shift is read from render.windShiftX/Y.
// A birth at cell (x, y): new life, life0 and size drawn from the generator.
void placeParticle(EngineState& e, const RenderContext& c, Particle& p, int32_t x, int32_t y);
void seedParticle(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, int32_t i,
                  Particle* arr);
void seedParticles(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, Particle* arr);
// How the picture of `c` (its inData) moved since the one seen by the last call, in cells, as one
// shift of the whole (a camera's pan or tilt): found by matching the brightness of both at
// halved sizes, from the coarsest up. False (no shift) for the first picture, a picture of
// another size, or a change that no shift explains clearly better than none. The picture is kept
// for the next call (picture_motion.cpp).
bool findPictureMotion(EngineState& e, const RenderContext& c, int32_t* dx, int32_t* dy);
void releasePictureMotion(PictureMotion& m);
// Moves the fire by (dx, dy) cells: the heat and the drops (what comes in from outside is cold),
// and the birth places and positions of the blobs and sparks.
void shiftFire(EngineState& e, const RenderContext& c, int32_t dx, int32_t dy);
// After the picture moved (a video's next frame): every blob whose birth cell is zero on `map`
// (w x h) moves its birth cell to the nearest live cell within reach (2 cells and one in a hundred
// of the larger side), so that a flame goes along with the outline it burns on; a blob with none
// in reach ends its life, and the next step bears it again on a live cell.
void followMovedSource(const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, Particle* arr);
void stepSparks(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat,
                Particle* arr);
void stepBlobs(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat,
               Particle* arr);
void stampDisc(const EngineState& e, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat, uint8_t radius,
               int32_t cx, int32_t cy);
// The part of the stamp in heat rows y0 to y1 - 1 (stampDisc: all rows).
void stampDiscRows(const EngineState& e, int32_t w, int32_t h, const uint8_t* map, uint8_t* heat, uint8_t radius,
                   int32_t cx, int32_t cy, int32_t y0, int32_t y1);
void stampHeat(const EngineState& e, int32_t px, int32_t py, int32_t w, int32_t h, int32_t v, uint8_t* heat,
               const uint8_t* map);

// Heat propagation and drops (heat.cpp).
void propagateHeat(EngineState& e, int32_t stride, int32_t cols, int32_t rows, uint8_t* heat, const uint8_t* drops,
                   int32_t oxygen, int32_t turbulence, int32_t caseCode, int32_t dropsOn);
void sprinkleDrops(EngineState& e, int32_t stride, int32_t rows, const uint8_t* seedMap, uint8_t* dropMap);
void smoothHeat(int32_t stride, int32_t rows, uint8_t* heat, int32_t passes);

// Flame compositing (composite.cpp): the main pass and the variant the layers use.
void compositeFlames(const EngineState& e, const RenderContext& c);
void paintLayerFlames(const EngineState& e, const RenderContext& c);
// One row of either: W pixels from px on, each with its heat and source cell (shape may be null
// when sourceMode is 2 or more). prepareFlameColours first, for the palette and alpha in use.
void prepareFlameColours(const EngineState& e);
void paintFlameRow(const EngineState& e, uint8_t* px, const uint8_t* heat, const uint8_t* shape, int32_t W,
                   int32_t planes, bool layer);

// Glow (glow.cpp).
void glowPass(const EngineState& e, const RenderContext& c);
// The blurred values the glow would tint the area with, W x H bytes into `out` (row stride W);
// false when there is no heat field or no memory. prepareGlowTint and tintGlowRow apply them.
bool glowValues(const EngineState& e, const RenderContext& c, uint8_t* out);
void prepareGlowTint(const EngineState& e);
void tintGlowRow(uint8_t* px, const uint8_t* glow, int32_t W, int32_t planes);

// Burn mode (burn.cpp).
int32_t burnFront(int32_t a, float t, int32_t c, int32_t d, float kind);
float burnRadius(float theta, float t);
void revealBurn(const EngineState& e, const RenderContext& c);
void buildFrontSourceMap(const EngineState& e, const RenderContext& c, const uint8_t* image, int32_t rowBytes,
                         uint8_t* map, int invert, bool useMask);
void seedParticleOnFront(EngineState& e, const RenderContext& c, int32_t w, int32_t h, const uint8_t* map, int32_t i,
                         Particle* arr);
// A birth on the front that cannot succeed: leaves the particle as its failed tries would and
// returns the number of draws they take.
uint32_t failBirthOnFront(const EngineState& e, Particle& p);
void stampSquare(int32_t x, int32_t y, int32_t W, int32_t H, uint8_t* map);

// Rows spread over the caller's workers (workers.cpp): `rows` rows cut into `bands` bands of
// consecutive rows, band(context, index, y0, y1) once per band, in any order and at once. bandCount
// says how many bands suit the workers for bands of at least minRows rows (1: the calling thread
// alone).
typedef void (*BandTask)(void* context, int32_t band, int32_t y0, int32_t y1);
int32_t bandCount(const EngineState& e, int32_t rows, int32_t minRows);
void forEachBand(const EngineState& e, int32_t rows, int32_t bands, BandTask task, void* context);
// The same with a function object f(band, y0, y1).
template <class F>
void forRowBands(const EngineState& e, int32_t rows, int32_t bands, const F& f) {
    forEachBand(
        e, rows, bands, [](void* context, int32_t band, int32_t y0, int32_t y1) { (*(const F*)context)(band, y0, y1); },
        (void*)&f);
}
// Sums the source rows of `b` (begun, nothing added yet) on the workers at once, band by band of
// its grid, and finishes it: addRow(band, part, y) adds source row y to `part` (with addBoxRow; a
// scratch row of its own per band). The same bytes as adding every row in turn, which is what
// happens with one thread or when memory for the bands is short.
enum { mostReductionBands = 8 };
template <class F>
void reduceRowsInBands(const EngineState& e, BoxReduction* b, const F& addRow) {
    int32_t bands = e.workers.run && e.workers.threads > 1 ? e.workers.threads : 1;
    if (bands > mostReductionBands) bands = mostReductionBands;
    if (bands > b->cellsY / 16) bands = b->cellsY / 16;
    BoxReduction parts[mostReductionBands];
    int32_t from[mostReductionBands], to[mostReductionBands];
    int32_t ready = 0;
    for (; bands > 1 && ready < bands; ready++)
        if (!beginBoxBand(&parts[ready], *b, (int32_t)((int64_t)b->cellsY * ready / bands),
                          (int32_t)((int64_t)b->cellsY * (ready + 1) / bands), &from[ready], &to[ready]))
            break;
    if (bands <= 1 || ready < bands) {
        for (int32_t k = 0; k < ready; k++) releaseBoxReduction(&parts[k]);
        for (int32_t y = 0; y < b->height; y++) addRow(0, b, y);
        finishBoxReduction(b);
        return;
    }
    forRowBands(e, bands, bands, [&](int32_t band, int32_t, int32_t) {
        for (int32_t y = from[band]; y < to[band]; y++) addRow(band, &parts[band], y);
        finishBoxReduction(&parts[band]);
    });
    for (int32_t k = 0; k < bands; k++) releaseBoxReduction(&parts[k]);
    b->sumRow = b->cellsY, b->nextRow = b->height; // done
}

// Zeroes a field of width x height bytes, by bands.
void clearField(const EngineState& e, uint8_t* field, int32_t width, int32_t height);

// Simulation memory: zero-filled blocks; tests can make allocations fail.
void* engineAlloc(size_t size);
void engineFree(void* block);
extern int engineFailAllocationsAfter; // >= 0: that many more allocations succeed, then all fail
