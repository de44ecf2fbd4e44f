// The fire scale: how many image pixels one cell of the fire's simulation covers. At 100 (and
// above) a cell is a pixel, as the render pass has always worked; below 100 the simulation runs on
// a copy of the filter area reduced to that percentage, and 0 picks the reduction the dialog's
// preview uses for the image, so that the final render shows the fire of the preview. Pure
// arithmetic, shared by the render pass, the dialog and the tools.
#pragma once
#include <stdint.h>

enum {
    fireScaleAutomatic = 0,
    fireScaleFull = 100,
    previewAreaWidth = 152, // the dialog's preview window
    previewAreaHeight = 150,
};

// The dialog's fitScale for a filter rectangle of this size in an area of the given size: the
// larger of the two ratios (the height's when they are equal), whole, at least 1. The sizes are
// taken as 16-bit values, as the host's rectangles hold them.
float previewFitScale(int32_t filterWidth, int32_t filterHeight, int32_t areaWidth = previewAreaWidth,
                      int32_t areaHeight = previewAreaHeight);

// Image pixels per simulation cell for a fire scale: 100 / fireScale for 1..99, the preview's
// fitScale for 0, and 1.0 (no reduction) for 100 and above.
double fireSimulationScale(int32_t fireScale, int32_t filterWidth, int32_t filterHeight);

// How the live preview's simulation is reduced, in preview pixels per simulation cell: the
// preview shows previewScale image pixels per preview pixel; when the final render's cells are
// larger than that, the preview simulates on cells of the same size, fireSimulationScale /
// previewScale preview pixels each. 1.0 means the preview simulates on its own pixels (always so
// for a fire scale of 100 and above, and for the automatic scale at the preview's full view).
double previewSimulationReduction(int32_t fireScale, int32_t filterWidth, int32_t filterHeight,
                                  double previewScale);

// The size of the reduced grid for an area of `size` pixels at `factor` pixels per cell:
// trunc(size / factor + 0.5), at least 1 (0 for an empty area).
int32_t reducedSize(int32_t size, double factor);
