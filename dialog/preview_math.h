// The arithmetic of the main dialog's live preview, apart from any window so that the tests and
// the standalone renderer share it: the request for a reduced copy of the image, the frame turned
// into the preview screen's bottom-up picture, and the limits of the two zoom buttons.
#pragma once
#include <stdint.h>
#include "host/pi_types.h"

enum { previewWidth = 152, previewHeight = 150, previewPixelBytes = previewWidth * previewHeight * 3 };

struct PreviewRequest {
    float fitScale;      // image pixels per preview pixel when the whole image fits, whole, at least 1
    double previewScale; // trunc(fitScale x zoom), at least 1
    PIRect inRect;       // also outRect and maskRect, in reduced coordinates
    Fixed inputRate;     // previewScale in 16.16 fixed point (also the mask rate)
};

// The request for a preview area of areaWidth x areaHeight at `previewZoom` (at most 1). The drag
// offset (preview pixels) is clamped to the image and then added to the request.
PreviewRequest computePreviewRequest(const PIRect& filterRect, PIPoint imageSize, int32_t areaWidth,
                                     int32_t areaHeight, float previewZoom, int32_t* offsetX, int32_t* offsetY);

// Where a frame of width x height lands on the preview screen: centred along one axis only, the
// one with the larger margin.
void previewFrameOrigin(int32_t width, int32_t height, int32_t* xOff, int32_t* yOff);

// Paints a rendered frame (rows of rowBytes, `planes` bytes a pixel, red first) into `pixels`, the
// preview screen's picture: 152 x 150, three bytes a pixel blue first, bottom row first, black
// where the frame does not reach. Pixels with a fourth plane show over black. Never reads more
// than width x height pixels of the frame nor writes outside the picture.
void paintPreviewPixels(const uint8_t* frame, int32_t rowBytes, int32_t planes, int32_t width, int32_t height,
                        uint8_t pixels[previewPixelBytes]);

// The zoom buttons: zooming in halves the zoom until one preview pixel would cover less than one
// image pixel, zooming out doubles it up to 1. A button at its limit becomes inactive; the
// other one becomes usable again.
struct ZoomOutcome {
    float zoom;
    uint8_t zoomInState, zoomOutState; // control states after the click
};
ZoomOutcome zoomPreview(bool zoomIn, float zoom, float fitScale, uint8_t zoomInState, uint8_t zoomOutState);
