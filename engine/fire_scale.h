// The fire scale: how many image pixels one cell of the fire's simulation covers. At 100 (and
// above) a cell is a pixel, as the render pass has always worked; 1 to 99 run the simulation on a
// copy of the filter area reduced to that percentage; 0, automatic, reduces an area larger than
// the engine's own size so that its longer side is automaticFireSide cells (and leaves a smaller
// one at full scale). The fire's look (flame heights, blob sizes, particle counts) is drawn for
// images of some hundreds of pixels; the automatic scale gives that look to a photo of any size.
// Pure arithmetic, shared by the render pass, the dialog and the tools.
#pragma once
#include <stdint.h>

enum {
    fireScaleAutomatic = 0,
    fireScaleFull = 100,
    // The longer side of the automatic scale's simulation: chosen on photographs, where it gives
    // flames about a tenth of the picture high with the default settings.
    automaticFireSide = 768,
};

// Image pixels per simulation cell for a fire scale: 100 / fireScale for 1..99; for 0 the longer
// side divided by automaticFireSide when it is longer than that, else 1.0; 1.0 (no reduction) for
// 100 and above.
double fireSimulationScale(int32_t fireScale, int32_t filterWidth, int32_t filterHeight);

// Whether the fire of this filter area is simulated on a reduced grid.
bool fireScaleReduces(int32_t fireScale, int32_t filterWidth, int32_t filterHeight);

// The size of the reduced grid for an area of `size` pixels at `factor` pixels per cell:
// trunc(size / factor + 0.5), at least 1 (0 for an empty area).
int32_t reducedSize(int32_t size, double factor);
