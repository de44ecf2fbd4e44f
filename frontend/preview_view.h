// The arithmetic of a front end's live preview, apart from its widgets: which part of the filter area the
// preview shows at which whole reduction (the zoom steps from the whole area fitted down to one
// drawable pixel a preview pixel), the drag offset kept on the area, and zooming about the
// view's centre. The preview reads its view area-averaged (readAveraged).
#pragma once
#include <stdint.h>
#include "engine/engine.h"

enum { previewAreaWidth = 320, previewAreaHeight = 240 };

struct PreviewView {
    int32_t rate;             // drawable pixels per preview pixel, whole
    int32_t zoomStep;         // 0: the whole filter area fitted; the last step: rate 1
    int32_t left, top;        // the first previewed pixel, in coordinates divided by the rate
    int32_t width, height;    // previewed pixels, at most the preview area
    int32_t offsetX, offsetY; // the view's place in the reduced filter area (the drag)
};

// The smallest whole rate at which the filter area fits the preview area (at least 1).
int32_t previewFitRate(const EngineRect& filter, int32_t areaWidth, int32_t areaHeight);
// The rate of a zoom step: the fitted rate halved `step` times, rounded up, at least 1.
int32_t previewRateAt(int32_t fitRate, int32_t step);
// The number of zoom steps, down to rate 1.
int32_t previewZoomSteps(int32_t fitRate);
// The view at a zoom step (clamped to the steps) and drag offset (clamped to the area).
PreviewView previewViewAt(const EngineRect& filter, int32_t areaWidth, int32_t areaHeight, int32_t zoomStep,
                          int32_t offsetX, int32_t offsetY);
// The view at another zoom step showing the same drawable point in its centre.
PreviewView previewZoomTo(const PreviewView& v, const EngineRect& filter, int32_t areaWidth, int32_t areaHeight,
                          int32_t zoomStep);
// The frame's place in the preview area: centred.
void previewFramePlace(const PreviewView& v, int32_t areaWidth, int32_t areaHeight, int32_t* x, int32_t* y);
