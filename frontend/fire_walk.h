// A front end's final render through the engine's face (the GIMP plug-in's, the browser page's):
// a fresh engine, the settings loaded as a final render loads them, the fire at a reduced scale
// prepared from a point-sampled copy of the filter area (or from its rows when the scale is not a
// whole factor), then one strip over the whole filter rectangle. The front end reads its picture
// through a DrawableReader (GIMP's drawable, the page's pixels, the tests' image in memory).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "engine/engine.h"

// The drawable's pixels as the plug-in reads them: rows of any rectangle inside the drawable,
// `planes` bytes a pixel (red, green, blue, and alpha with four planes), and with a selection its
// value for each pixel (0: not selected, 255: selected), in drawable coordinates.
struct DrawableReader {
    void* user;
    int32_t width, height; // the drawable
    int32_t planes;        // 3 or 4
    bool selection;
    // Fills `rows` rows of `width` pixels from (left, top): pixels at width x planes bytes a row,
    // and the selection at width bytes a row when there is one. False when the rectangle leaves
    // the drawable or the pixels cannot be read.
    bool (*read)(void* user, int32_t left, int32_t top, int32_t width, int32_t rows, uint8_t* pixels, uint8_t* mask);
};

// Reads `width` x `height` pixels of the drawable reduced by a whole rate: pixel (i, j) is the
// drawable's ((left + i) x rate, (top + j) x rate), into width x planes bytes a row (and the
// selection into width bytes a row when there is one). The final's reduced copy reads so.
bool readSampled(const DrawableReader& r, int32_t rate, int32_t left, int32_t top, int32_t width, int32_t height,
                 uint8_t* pixels, uint8_t* mask);

// As readSampled, but pixel (i, j) (and its selection) is the mean of the drawable's rate x rate
// pixels from ((left + i) x rate, (top + j) x rate), clipped to the drawable: the view as GIMP's
// own reduced display shows the picture. The dialog's preview reads its view so.
bool readAveraged(const DrawableReader& r, int32_t rate, int32_t left, int32_t top, int32_t width, int32_t height,
                  uint8_t* pixels, uint8_t* mask);

// The filter area reduced by a whole rate, as an image editor's sampling copy makes it: each edge
// of the filter rectangle divided by the rate (truncated), and cell (i, j) the drawable's pixel
// ((left + i) x rate, (top + j) x rate) of those reduced edges. Its buffers belong to the record
// until releaseSampledCopy. The engine asks for it through sampledFilterSource.
struct SampledCopy {
    const DrawableReader* reader;
    EngineRect filter;
    uint8_t* pixels;
    uint8_t* mask;
};
// Makes the copy at `rate` and describes it as an EngineArea (filter rectangle in drawable
// coordinates, left and top in reduced ones). False when memory or the reader fails.
bool makeSampledCopy(SampledCopy* copy, int32_t rate, EngineArea* area);
void releaseSampledCopy(SampledCopy* copy);
// The engine's FilterAreaSource over a SampledCopy (sampling at any whole rate).
FilterAreaSource sampledFilterSource(SampledCopy* copy);

enum FireWalkResult {
    fireWalkDone,
    fireWalkCancelled, // the abort callback said stop
    fireWalkNoMemory,
    fireWalkReadFailed,
};

// The settings a final render starts from: a fresh engine loads the fields a parameter block
// carries (not the dialog's own switches) and runs `iterations` steps.
void loadFinalSettings(EngineState& e, const FireSettings& settings);

// Renders the fire of `filter` (inside the drawable, not empty) into `out`: the filter area's
// pixels, filter width x planes bytes a row, rows `outStride` apart. Every pixel of the area is
// written; on failure or cancel `out` holds the area as it was read (or is partly written when
// the reader failed).
FireWalkResult renderFinalFire(const FireSettings& settings, const EngineRect& filter, const DrawableReader& reader,
                               uint8_t* out, size_t outStride, const EngineCallbacks& callbacks);
