// The live preview's arithmetic (preview_view.h).
#include "frontend/preview_view.h"

// This rounds up for positive values: ceilDiv(1000, 320) = 4.
static int32_t ceilDiv(int64_t a, int64_t b) { return (int32_t)((a + b - 1) / b); }

int32_t previewFitRate(const EngineRect& filter, int32_t areaWidth, int32_t areaHeight) {
    const int64_t w = (int64_t)filter.right - filter.left, h = (int64_t)filter.bottom - filter.top;
    if (w < 1 || h < 1 || areaWidth < 1 || areaHeight < 1) return 1;
    // Each reduced edge is trunc(edge / rate) (the copy's rule) from a rate up; step up until it fits.
    int32_t rate = ceilDiv(w, areaWidth) > ceilDiv(h, areaHeight) ? ceilDiv(w, areaWidth) : ceilDiv(h, areaHeight);
    if (rate < 1) rate = 1;
    while (filter.right / rate - filter.left / rate > areaWidth || filter.bottom / rate - filter.top / rate > areaHeight)
        rate++;
    return rate;
}

int32_t previewRateAt(int32_t fitRate, int32_t step) {
    int32_t rate = fitRate < 1 ? 1 : fitRate;
    // Each step halves the rate, rounding up: a fit of 7 gives 4, then 2, then 1.
    for (int32_t i = 0; i < step && rate > 1; i++) rate = (rate + 1) / 2;
    return rate;
}

int32_t previewZoomSteps(int32_t fitRate) {
    int32_t steps = 1;
    // A fit of 7 goes through rates 7, 4, 2, 1, so it has 4 steps. A fit of 1 has 1 step.
    for (int32_t rate = fitRate; rate > 1; rate = (rate + 1) / 2) steps++;
    return steps;
}

static int32_t clampTo(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

PreviewView previewViewAt(const EngineRect& filter, int32_t areaWidth, int32_t areaHeight, int32_t zoomStep,
                          int32_t offsetX, int32_t offsetY) {
    PreviewView v;
    const int32_t fit = previewFitRate(filter, areaWidth, areaHeight);
    v.zoomStep = clampTo(zoomStep, 0, previewZoomSteps(fit) - 1);
    v.rate = previewRateAt(fit, v.zoomStep);
    const int32_t left = filter.left / v.rate, top = filter.top / v.rate;
    const int32_t fullWidth = filter.right / v.rate - left, fullHeight = filter.bottom / v.rate - top;
    v.width = clampTo(fullWidth, 0, areaWidth);
    v.height = clampTo(fullHeight, 0, areaHeight);
    // Offsets are kept inside the reduced area. At fit 4, step 1 gives rate 2 and a 500 x 350
    // area, so the view is 320 x 240 and offsetX is at most 180.
    v.offsetX = clampTo(offsetX, 0, fullWidth - v.width);
    v.offsetY = clampTo(offsetY, 0, fullHeight - v.height);
    v.left = left + v.offsetX;
    v.top = top + v.offsetY;
    return v;
}

PreviewView previewZoomTo(const PreviewView& v, const EngineRect& filter, int32_t areaWidth, int32_t areaHeight,
                          int32_t zoomStep) {
    // (left x 2 + width) x rate / 2 is the view's centre in drawable pixels. Left 80, width 320
    // and rate 2 give 480.
    const int64_t centreX = ((int64_t)v.left * 2 + v.width) * v.rate / 2;
    const int64_t centreY = ((int64_t)v.top * 2 + v.height) * v.rate / 2;
    // A view at offset 0 supplies the target step's rate and size. For the centre 480 at rate 1
    // and width 320, x = 480 - 160 = 320.
    const PreviewView fitted = previewViewAt(filter, areaWidth, areaHeight, zoomStep, 0, 0);
    const int32_t rate = fitted.rate;
    const int64_t x = centreX / rate - fitted.width / 2 - filter.left / rate;
    const int64_t y = centreY / rate - fitted.height / 2 - filter.top / rate;
    // Negative offsets are clamped here, and previewViewAt clamps the upper side.
    return previewViewAt(filter, areaWidth, areaHeight, zoomStep, (int32_t)(x < 0 ? 0 : x), (int32_t)(y < 0 ? 0 : y));
}

void previewFramePlace(const PreviewView& v, int32_t areaWidth, int32_t areaHeight, int32_t* x, int32_t* y) {
    *x = (areaWidth - v.width) / 2;
    *y = (areaHeight - v.height) / 2;
    // A 250-pixel view in a 320-pixel area sits at x = 35.
    if (*x < 0) *x = 0;
    if (*y < 0) *y = 0;
}
