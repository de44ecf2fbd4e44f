// The frames of a front end's live preview (GIMP's dialog, the browser page), apart from their
// widgets, so that the tests see the frames the user sees. A frame is the final as an image
// editor shows it reduced: at a reduced fire scale (Auto) the
// engine's own preview, a window on the final's simulation, coloured first and averaged onto the
// view; at the full scale on a picture larger than the view (where a simulation on the view's own
// pixels would draw flames many times the final's size) the whole filter area simulated at its own
// pixels, as the final render simulates it, and averaged onto the view. Such a full-size
// simulation is slow on a large picture: GIMP's dialog runs it on a thread of its own and shows its
// frames as they come.
#pragma once
#include <stdint.h>
#include "frontend/fire_walk.h"
#include "frontend/preview_view.h"

// One frame of the engine's preview on the view: `pixels` (and `mask`) the view as the dialog read
// it, `frame` the result, both view width x planes bytes a row. `e` keeps the fire from frame to
// frame (its render mode a preview's); at a reduced fire scale it asks `reader` for the whole
// area's copy when it needs one.
void renderViewFrame(EngineState& e, const DrawableReader& reader, const EngineRect& filter, const PreviewView& v,
                     const FireSettings& settings, const uint8_t* pixels, const uint8_t* mask, uint8_t* frame);

// Whether the view needs the full-size simulation: the settings simulate the picture's own pixels
// and the view shows them reduced.
bool fullScalePreviewWanted(const FireSettings& settings, const EngineRect& filter, const PreviewView& v);

// The whole filter area at its own pixels, simulated frame after frame in an engine of its own.
struct FullScalePreview {
    EngineState* engine;
    EngineRect filter;
    int32_t width, height, planes;
    uint8_t* in;   // the filter area, read once
    uint8_t* mask; // its selection, or null
    uint8_t* out;  // the last frame at full size
};
// Reads the filter area and makes the engine. False (nothing held) when memory or the reader fails.
bool beginFullScalePreview(FullScalePreview* p, const DrawableReader& reader, const EngineRect& filter);
// One step of the simulation with `settings`; `reseed` lets the flames start afresh.
void stepFullScalePreview(FullScalePreview* p, const FireSettings& settings, bool reseed);
// The last frame as the view shows it: each view pixel the mean of the drawable pixels under it.
void viewOfFullScalePreview(const FullScalePreview& p, const PreviewView& v, uint8_t* frame);
void endFullScalePreview(FullScalePreview* p);

// Area average of rows of `planes`-byte pixels onto the view: view pixel (i, j) the mean of the
// source's rate x rate pixels from ((v.left + i) x rate - originX, (v.top + j) x rate - originY),
// clipped to the source. `source` is width x height pixels, `stride` bytes a row.
void averageOntoView(const uint8_t* source, int32_t width, int32_t height, size_t stride, int32_t planes, int32_t originX,
                     int32_t originY, const PreviewView& v, uint8_t* frame);
