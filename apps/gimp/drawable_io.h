// The drawable as the engine sees it: its pixels and the image's selection read through GEGL as
// 8-bit red, green, blue (and alpha) in the drawable's own colour space, the filter rectangle
// GIMP's way (the selection's bounds on the drawable), and the result written into the shadow
// buffer, merged through the selection with an undo step, and shown.
#pragma once
#include <libgimp/gimp.h>
#include "frontend/fire_walk.h"

struct DrawableAccess {
    gint32 drawable;
    gint32 image;
    GeglBuffer* pixels;
    GeglBuffer* selection; // null without a selection
    gint offsetX, offsetY; // the drawable's place in the image (the selection's coordinates)
    const Babl* format;
    EngineRect filter; // in drawable coordinates
    DrawableReader reader;
};

enum DrawableOpen {
    drawableReady,
    drawableNotRgb,     // greyscale or indexed: the fire needs red, green and blue
    drawableGroup,      // a layer group has no pixels of its own to set on fire
    drawableNotTouched, // the selection does not reach this drawable: nothing to do
};

// Opens `drawable` for reading (gegl_init must have run). Close it whatever the answer.
DrawableOpen openDrawable(gint32 drawable, DrawableAccess* a);
void closeDrawable(DrawableAccess* a);

// Writes the filter area's new pixels (filter width x planes bytes a row, rows `stride` apart)
// into the shadow buffer and merges it with an undo step; GIMP blends it through the selection.
void writeFilterArea(DrawableAccess* a, const uint8_t* pixels, size_t stride);
