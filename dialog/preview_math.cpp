// The live preview's arithmetic (preview_math.h).
#include "dialog/preview_math.h"
#include <string.h>
#include "controls/control_kinds.h"
#include "engine/numeric.h"

// Clamps to the 16-bit coordinate range: 40000 gives 32767 and -40000 gives -32768.
static int16_t toCoordinate(int64_t v) { return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

PreviewRequest computePreviewRequest(const PIRect& filterRect, PIPoint imageSize, int32_t areaWidth,
                                     int32_t areaHeight, float previewZoom, int32_t* offsetX, int32_t* offsetY) {
    PreviewRequest q;
    if (areaWidth < 1) areaWidth = 1;
    if (areaHeight < 1) areaHeight = 1;
    // A zoom outside (0, 1], NaN included, falls back to the whole image.
    if (!(previewZoom > 0.0f && previewZoom <= 1.0f)) previewZoom = 1.0f;

    // The larger of the two ratios (the height's when they are equal), whole, at least 1.
    float widthRatio = (float)(int16_t)(filterRect.right - filterRect.left) / (float)(int16_t)areaWidth;
    float heightRatio = (float)(int16_t)(filterRect.bottom - filterRect.top) / (float)(int16_t)areaHeight;
    q.fitScale = widthRatio > heightRatio ? widthRatio : heightRatio;
    // NaN or a ratio below 1 becomes 1, then +0.5 rounds to the nearest whole value: 2.4 gives 2,
    // 2.6 gives 3.
    if (!(q.fitScale >= 1.0f)) q.fitScale = 1.0f;
    // For an 800 x 600 filter in a 200 x 150 area both ratios are 4, so fitScale is 4.
    q.fitScale = (float)truncToInt(q.fitScale + 0.5);

    // At zoom 0.5 the scale is 2, and n = 2 / 0.5 = 4, so r becomes 0, 0, 150, 200; the bottom and
    // right become 300 and 400, then are cut to 150 and 200.
    int32_t scale = truncToInt(q.fitScale * previewZoom);
    q.previewScale = scale < 1 ? 1.0 : (double)scale;
    int32_t n = truncToInt(q.previewScale / previewZoom);
    if (n < 1) n = 1;
    PIRect r = filterRect;
    r.top = (int16_t)(r.top / n);
    r.left = (int16_t)(r.left / n);
    r.bottom = (int16_t)(r.bottom / n);
    r.right = (int16_t)(r.right / n);
    // Only the bottom and the right follow the zoom; the request never exceeds the area.
    int32_t bottom = truncToInt(r.bottom / previewZoom), right = truncToInt(r.right / previewZoom);
    r.bottom = (int16_t)(bottom < areaHeight ? bottom : areaHeight);
    r.right = (int16_t)(right < areaWidth ? right : areaWidth);

    // The drag offset stays on the image: at most the scaled image less the area, at least 0.
    double limitX = imageSize.h / q.previewScale - areaWidth;
    double limitY = imageSize.v / q.previewScale - areaHeight;
    if (*offsetX > limitX) *offsetX = truncToInt(limitX);
    if (*offsetY > limitY) *offsetY = truncToInt(limitY);
    if (*offsetX < 0) *offsetX = 0;
    if (*offsetY < 0) *offsetY = 0;
    r.top = toCoordinate((int64_t)r.top + *offsetY);
    r.bottom = toCoordinate((int64_t)r.bottom + *offsetY);
    r.left = toCoordinate((int64_t)r.left + *offsetX);
    r.right = toCoordinate((int64_t)r.right + *offsetX);
    q.inRect = r;
    // 16.16 fixed point: scale 4 gives 262144.
    q.inputRate = truncToInt(q.previewScale * 65536 + 0.5);
    return q;
}

// Centres the frame along one axis only: the larger margin is kept and the other set to 0, so
// margins 10 and 3 give x 10, y 0, and equal margins keep y.
void previewFrameOrigin(int32_t width, int32_t height, int32_t* xOff, int32_t* yOff) {
    int32_t y = (previewHeight - height) >> 1, x = (previewWidth - width) >> 1;
    if (y < 0) y = 0;
    if (x < 0) x = 0;
    if (x > y) y = 0;
    else x = 0;
    *xOff = x;
    *yOff = y;
}

// The buffer is bottom-up, blue first, so frame row r goes to buffer row previewHeight - 1 - yOff
// - r; with four or five planes the fourth byte is alpha.
void paintPreviewPixels(const uint8_t* frame, int32_t rowBytes, int32_t planes, int32_t width, int32_t height,
                        uint8_t pixels[previewPixelBytes]) {
    memset(pixels, 0, previewPixelBytes);
    if (!frame || width <= 0 || height <= 0) return;
    if (planes != 3 && planes != 4 && planes != 5) return; // other layouts stay black
    int32_t xOff, yOff;
    previewFrameOrigin(width, height, &xOff, &yOff);
    int32_t rows = height < previewHeight ? height : previewHeight;
    int32_t cols = width < previewWidth ? width : previewWidth;
    for (int32_t r = 0; r < rows; r++) {
        const uint8_t* src = frame + (int64_t)r * rowBytes;
        uint8_t* dst = pixels + ((int64_t)(previewHeight - 1 - yOff - r) * previewWidth + xOff) * 3;
        for (int32_t c = 0; c < cols; c++, src += planes, dst += 3) {
            if (planes == 3) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
                continue;
            }
            int32_t a = src[3];
            // Fully transparent pixels keep the black fill.
            if (a == 0) continue;
            if (a == 255) {
                dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
                continue;
            }
            // The colour over black, a / 255 in single precision.
            for (int k = 0; k < 3; k++) dst[k] = (uint8_t)truncToInt((float)src[2 - k] * (float)a * 0.003921569f);
        }
    }
}

// Zooming in halves the zoom, but at fitScale 4 and zoom 0.25 the result 0.125 x 4 is below 1, so
// 0.25 stays and zoom-in turns inactive; zooming out doubles up to 1, where zoom-out turns
// inactive. Each step re-enables the opposite button.
ZoomOutcome zoomPreview(bool zoomIn, float zoom, float fitScale, uint8_t zoomInState, uint8_t zoomOutState) {
    ZoomOutcome o = {zoom, zoomInState, zoomOutState};
    if (zoomIn) {
        o.zoom = zoom * 0.5f;
        if (o.zoomOutState == stateInactive) o.zoomOutState = stateNormal;
        if (o.zoom * fitScale < 1.0f) {
            o.zoom = o.zoom * 2.0f;
            o.zoomInState = stateInactive;
        }
    } else {
        o.zoom = zoom * 2.0f;
        if (o.zoomInState == stateInactive) o.zoomInState = stateNormal;
        if (o.zoom > 1.0f) {
            o.zoom = 1.0f;
            o.zoomOutState = stateInactive;
        }
    }
    return o;
}
