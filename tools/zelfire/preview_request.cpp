// The main dialog's request for a reduced copy of the image, in the dialog's own arithmetic, so
// that the animation sees the same pixels the dialog's preview would. The drag offset is always
// (0, 0) here, which the dialog's clamp leaves at 0.
#include "engine/numeric.h"
#include "tools/zelfire/zelfire.h"

static int16_t atMost(int32_t v, int32_t limit) { return (int16_t)(v < limit ? v : limit); }

PreviewRequest computePreviewRequest(const PIRect& filterRect, PIPoint imageSize, int32_t areaWidth,
                                     int32_t areaHeight, float previewZoom) {
    (void)imageSize; // only the drag offset's clamp reads it
    PreviewRequest q;
    if (areaWidth < 1) areaWidth = 1;
    if (areaHeight < 1) areaHeight = 1;
    if (!(previewZoom > 0.0f && previewZoom <= 1.0f)) previewZoom = 1.0f;

    // The larger of the two ratios (the height's when they are equal), whole, at least 1.
    float widthRatio = (float)(int16_t)(filterRect.right - filterRect.left) / (float)(int16_t)areaWidth;
    float heightRatio = (float)(int16_t)(filterRect.bottom - filterRect.top) / (float)(int16_t)areaHeight;
    q.fitScale = widthRatio > heightRatio ? widthRatio : heightRatio;
    if (q.fitScale < 1.0f) q.fitScale = 1.0f;
    q.fitScale = (float)truncToInt(q.fitScale + 0.5);

    int32_t scale = truncToInt(q.fitScale * previewZoom);
    q.previewScale = scale < 1 ? 1.0 : (double)scale;
    int32_t n = truncToInt(q.previewScale / previewZoom);
    if (n < 1) n = 1;
    PIRect r = filterRect;
    r.top = (int16_t)(r.top / n);
    r.left = (int16_t)(r.left / n);
    r.bottom = (int16_t)(r.bottom / n);
    r.right = (int16_t)(r.right / n);
    r.bottom = atMost(truncToInt(r.bottom / previewZoom), areaHeight);
    r.right = atMost(truncToInt(r.right / previewZoom), areaWidth);
    q.inRect = r;
    q.inputRate = truncToInt(q.previewScale * 65536 + 0.5);
    return q;
}
