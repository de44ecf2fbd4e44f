// The fire scale's arithmetic (see fire_scale.h).
#include "engine/fire_scale.h"
#include "engine/numeric.h"

double fireSimulationScale(int32_t fireScale, int32_t filterWidth, int32_t filterHeight) {
    // Checked before the automatic case, so 100 and above always mean one pixel per cell.
    if (fireScale >= fireScaleFull) return 1.0;
    if (fireScale <= fireScaleAutomatic) {
        const int32_t longer = filterWidth > filterHeight ? filterWidth : filterHeight;
        // A 3072-pixel longer side gives 3072 / 768 = 4.0.
        return longer > automaticFireSide ? (double)longer / (double)automaticFireSide : 1.0;
    }
    // For 25, each cell covers 4.0 pixels.
    return 100.0 / (double)fireScale;
}

bool fireScaleReduces(int32_t fireScale, int32_t filterWidth, int32_t filterHeight) {
    return fireSimulationScale(fireScale, filterWidth, filterHeight) > 1.0;
}

int32_t reducedSize(int32_t size, double factor) {
    if (size <= 0) return 0;
    if (!(factor > 1.0)) return size;
    // Adding 0.5 before truncating rounds to nearest: 1000 / 3 + 0.5 gives 333.
    const int32_t n = truncToInt((double)size / factor + 0.5);
    // The result stays between 1 and size.
    return n < 1 ? 1 : (n > size ? size : n);
}
