// The fire alone on transparency, and the arithmetic of loops (animation.h).
#include <stdlib.h>
#include "apps/zelfire/animation.h"

void unmixFireLayer(const uint8_t* render, const uint8_t* photo, int32_t width, int32_t height, uint8_t* layer) {
    const size_t pixels = (size_t)width * (size_t)height;
    for (size_t i = 0; i < pixels; i++) {
        const uint8_t* n = render + i * 3;
        const uint8_t* p = photo + i * 3;
        uint8_t* o = layer + i * 4;
        // The least alpha (in 255ths, rounded up) for which a colour in 0..255 over the photo
        // gives the render: towards white for a channel that got brighter, black for one darker.
        uint32_t alpha = 0;
        for (int ch = 0; ch < 3; ch++) {
            uint32_t difference, room;
            if (n[ch] > p[ch]) difference = n[ch] - p[ch], room = 255u - p[ch];
            else difference = p[ch] - n[ch], room = p[ch];
            if (difference == 0) continue;
            const uint32_t need = (difference * 255u + room - 1) / room;
            if (need > alpha) alpha = need;
        }
        if (alpha == 0) {
            o[0] = o[1] = o[2] = o[3] = 0;
            continue;
        }
        for (int ch = 0; ch < 3; ch++) {
            // c = p + (n - p) 255 / alpha, rounded to the nearest level.
            const int32_t delta = ((int32_t)n[ch] - (int32_t)p[ch]) * 255;
            const int32_t half = (int32_t)alpha / 2;
            int32_t c = (int32_t)p[ch] + (delta >= 0 ? (delta + half) / (int32_t)alpha : -((-delta + half) / (int32_t)alpha));
            o[ch] = (uint8_t)(c < 0 ? 0 : c > 255 ? 255 : c);
        }
        o[3] = (uint8_t)alpha;
    }
}

LoopPlan planLoop(int frames) {
    LoopPlan p;
    p.warmUp = loopWarmUpFrames;
    p.frames = frames;
    // A quarter of the loop fades, at most loopMostFade frames: long enough that no flame pops in
    // or out, short enough that few frames show two fires at once.
    p.fade = frames / 4 < loopMostFade ? frames / 4 : loopMostFade;
    return p;
}

int fadeWeight(int step, int steps) {
    if (steps <= 0 || step <= 0) return 0;
    if (step >= steps) return fadeWeightOne;
    // 3 t^2 - 2 t^3 in whole numbers: t = step / steps.
    const int64_t t = step, n = steps;
    return (int)((fadeWeightOne * (3 * t * t * n - 2 * t * t * t) + n * n * n / 2) / (n * n * n));
}

void crossFade(const uint8_t* a, const uint8_t* b, size_t count, int weight, uint8_t* out) {
    const uint32_t wb = (uint32_t)weight, wa = (uint32_t)(fadeWeightOne - weight), half = fadeWeightOne / 2;
    for (size_t i = 0; i < count; i++) out[i] = (uint8_t)((a[i] * wa + b[i] * wb + half) / (uint32_t)fadeWeightOne);
}

double meanAbsoluteDifference(const uint8_t* a, const uint8_t* b, size_t count) {
    if (count == 0) return 0.0;
    uint64_t sum = 0;
    for (size_t i = 0; i < count; i++) sum += (uint64_t)abs((int)a[i] - (int)b[i]);
    return (double)sum / (double)count;
}
