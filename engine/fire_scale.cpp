// The fire scale's arithmetic (see fire_scale.h).
#include "engine/fire_scale.h"
#include "engine/numeric.h"

float previewFitScale(int32_t filterWidth, int32_t filterHeight, int32_t areaWidth, int32_t areaHeight) {
    if (areaWidth < 1) areaWidth = 1;
    if (areaHeight < 1) areaHeight = 1;
    const float widthRatio = (float)(int16_t)filterWidth / (float)(int16_t)areaWidth;
    const float heightRatio = (float)(int16_t)filterHeight / (float)(int16_t)areaHeight;
    float fit = widthRatio > heightRatio ? widthRatio : heightRatio;
    if (!(fit >= 1.0f)) fit = 1.0f;
    return (float)truncToInt(fit + 0.5);
}

double fireSimulationScale(int32_t fireScale, int32_t filterWidth, int32_t filterHeight) {
    if (fireScale >= fireScaleFull) return 1.0;
    if (fireScale <= fireScaleAutomatic) return (double)previewFitScale(filterWidth, filterHeight);
    return 100.0 / (double)fireScale;
}

double previewSimulationReduction(int32_t fireScale, int32_t filterWidth, int32_t filterHeight,
                                  double previewScale) {
    const double cell = fireSimulationScale(fireScale, filterWidth, filterHeight);
    if (!(previewScale >= 1.0)) previewScale = 1.0;
    return cell > previewScale ? cell / previewScale : 1.0;
}

int32_t reducedSize(int32_t size, double factor) {
    if (size <= 0) return 0;
    if (!(factor > 1.0)) return size;
    const int32_t n = truncToInt((double)size / factor + 0.5);
    return n < 1 ? 1 : (n > size ? size : n);
}
