// The frames of a front end's live preview (preview_frames.h).
#include "frontend/preview_frames.h"
#include <new>
#include <stdlib.h>
#include <string.h>
#include "engine/fire_scale.h"

// The engine takes this call's settings first. When previewFireSourceWanted asks for the whole
// area, the fire is prepared from a sampled copy, and that copy is released before this function
// returns. The frame itself is rendered on the view alone: its pixels go in, the frame comes out,
// and the mask stride is 0 when there is no mask.
void renderViewFrame(EngineState& e, const DrawableReader& reader, const EngineRect& filter, const PreviewView& v,
                     const FireSettings& settings, const uint8_t* pixels, const uint8_t* mask, uint8_t* frame) {
    const int32_t planes = reader.planes;
    e.settings = settings;
    // At a reduced fire scale (or for a flame source's edges) the engine needs the whole area first.
    int32_t rate = 0;
    if (previewFireSourceWanted(e, filter, planes, true, &rate)) {
        SampledCopy copy = {&reader, filter, nullptr, nullptr};
        preparePreviewFireSource(e, filter, planes, sampledFilterSource(&copy));
        releaseSampledCopy(&copy);
    }
    RenderState& r = e.render;
    // The render is pointed at the view's rate and drag offset. The filter stays in drawable
    // coordinates, while left and top are the view's reduced coordinates.
    r.previewScale = v.rate;
    r.sourceOffsetX = v.offsetX;
    r.sourceOffsetY = v.offsetY;
    EngineArea a;
    memset(&a, 0, sizeof a);
    a.image = EngineImage{v.width, v.height, planes, pixels, v.width * planes, frame, v.width * planes, mask,
                          mask ? v.width : 0};
    a.filter = filter;
    a.left = v.left;
    a.top = v.top;
    const EngineCallbacks none = {nullptr, nullptr, nullptr};
    renderFireArea(e, a, none);
}

// This is wanted only when the view is reduced and the fire scale does not reduce the area. At
// rate 1 the engine's own preview already shows drawable pixels one for one.
bool fullScalePreviewWanted(const FireSettings& settings, const EngineRect& filter, const PreviewView& v) {
    return v.rate > 1 && !fireScaleReduces(settings.fireScale, filter.right - filter.left, filter.bottom - filter.top);
}

bool beginFullScalePreview(FullScalePreview* p, const DrawableReader& reader, const EngineRect& filter) {
    // Zeroing the record first means that on failure endFullScalePreview frees only what was
    // allocated. A 1000 x 800 filter with 4 planes takes 3,200,000 bytes each for in and out, plus
    // 800,000 for a mask.
    memset(p, 0, sizeof *p);
    const int32_t w = filter.right - filter.left, h = filter.bottom - filter.top;
    if (w <= 0 || h <= 0) return false;
    const size_t bytes = (size_t)w * (size_t)h * (size_t)reader.planes;
    p->engine = new (std::nothrow) EngineState();
    p->in = (uint8_t*)malloc(bytes);
    p->out = (uint8_t*)malloc(bytes);
    p->mask = reader.selection ? (uint8_t*)malloc((size_t)w * (size_t)h) : nullptr;
    // The && stops early, so the reader runs only once every buffer exists.
    const bool ok = p->engine && p->in && p->out && (!reader.selection || p->mask) &&
                    reader.read(reader.user, filter.left, filter.top, w, h, p->in, p->mask);
    if (!ok) {
        endFullScalePreview(p);
        return false;
    }
    // Because out starts as a copy of in, a view taken before the first step shows the area
    // unfiltered.
    memcpy(p->out, p->in, bytes);
    p->filter = filter;
    p->width = w, p->height = h, p->planes = reader.planes;
    RenderState& r = p->engine->render;
    // The simulation runs at the area's own pixels and advances one step per call.
    r.renderMode = renderFirstPreview;
    r.stepsPerCall = 1;
    r.previewScale = 1.0;
    return true;
}

void stepFullScalePreview(FullScalePreview* p, const FireSettings& settings, bool reseed) {
    // Nothing happens when begin failed or end has been called.
    if (!p->engine) return;
    EngineState& e = *p->engine;
    e.settings = settings;
    if (reseed) e.render.reseedParticles = 1;
    EngineArea a;
    memset(&a, 0, sizeof a);
    a.image = EngineImage{p->width, p->height, p->planes, p->in, p->width * p->planes, p->out, p->width * p->planes,
                          p->mask, p->mask ? p->width : 0};
    a.filter = p->filter;
    a.left = p->filter.left;
    a.top = p->filter.top;
    const EngineCallbacks none = {nullptr, nullptr, nullptr};
    // This is read before rendering so that the burn swing is set up right after the frame
    // rendered in first-preview mode.
    const bool first = e.render.renderMode == renderFirstPreview;
    renderFireArea(e, a, none);
    // The burn swings back and forth only after the first frame, as in the Windows dialog.
    if (first) {
        e.render.burnSwing = 1;
        e.render.burnProgress = settings.phase;
    }
}

void averageOntoView(const uint8_t* source, int32_t width, int32_t height, size_t stride, int32_t planes, int32_t originX,
                     int32_t originY, const PreviewView& v, uint8_t* frame) {
    // A rate below 1 counts as 1. With rate 4, v.left 10 and originX 37, x0 is 3 and the pixel
    // averages source columns 3 to 6. Where a block sticks out past the source, it is clipped and
    // n is smaller. Where n is 0, the pixel is written as 0. Means are rounded: sums 1 and 2 over
    // n = 2 give (3 + 1) / 2 = 2.
    const int32_t rate = v.rate < 1 ? 1 : v.rate;
    for (int32_t j = 0; j < v.height; j++) {
        const int32_t y0 = (v.top + j) * rate - originY;
        for (int32_t i = 0; i < v.width; i++) {
            const int32_t x0 = (v.left + i) * rate - originX;
            uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
            for (int32_t y = y0 < 0 ? 0 : y0; y < y0 + rate && y < height; y++)
                for (int32_t x = x0 < 0 ? 0 : x0; x < x0 + rate && x < width; x++) {
                    const uint8_t* p = source + (size_t)y * stride + (size_t)x * planes;
                    for (int32_t c = 0; c < planes && c < 4; c++) sum[c] += p[c];
                    n++;
                }
            // The frame is packed at view width x planes bytes a row. At most four channels are
            // averaged.
            uint8_t* to = frame + ((size_t)j * v.width + i) * planes;
            for (int32_t c = 0; c < planes && c < 4; c++) to[c] = n ? (uint8_t)((sum[c] + n / 2) / n) : 0;
        }
    }
}

void viewOfFullScalePreview(const FullScalePreview& p, const PreviewView& v, uint8_t* frame) {
    // With no out buffer, the frame is left as it was.
    if (!p.out) return;
    // out holds only the filter area, so its origin is the filter's top-left corner.
    averageOntoView(p.out, p.width, p.height, (size_t)p.width * p.planes, p.planes, p.filter.left, p.filter.top, v,
                    frame);
}

// The memset leaves the record as if never begun, so a later step or view does nothing.
void endFullScalePreview(FullScalePreview* p) {
    if (p->engine) {
        releaseScaledFire(*p->engine);
        releaseSimulationBuffers(*p->engine);
        delete p->engine;
    }
    free(p->in);
    free(p->out);
    free(p->mask);
    memset(p, 0, sizeof *p);
}
