// Measures the main dialog as a user meets it: how long the dialog takes to open over a
// 24-megapixel image (from the start selector until it is shown and painted, the host's
// reduced copy included) and how long one preview tick takes (a frame rendered and painted).
// Run under Wine: dialogbench [WIDTH HEIGHT]   (default 6000 x 4000)
#include "engine/fire_scale.h"
#include <stdio.h>
#include <stdlib.h>
#include "dialog/dialog_internal.h"
#include "tests/dialogtests/harness.h"

static LARGE_INTEGER frequency;
static double secondsSince(const LARGE_INTEGER& t0) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)(now.QuadPart - t0.QuadPart) / (double)frequency.QuadPart;
}

static struct {
    LARGE_INTEGER started;
    double openMs, tickMs;
    int ticks;
} bench;

static void measure(HWND dialog, void*) {
    bench.openMs = secondsSince(bench.started) * 1000.0;
    KillTimer(dialog, previewTimerId);
    mainDialog.previewDelay = 0;
    bench.ticks = 500;
    LARGE_INTEGER t0;
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < bench.ticks; i++) SendMessageA(dialog, WM_TIMER, previewTimerId, 0);
    GdiFlush();
    bench.tickMs = secondsSince(t0) * 1000.0 / bench.ticks;
    command(dialog, 2);
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    int32_t w = argc > 2 ? atoi(argv[1]) : 6000, h = argc > 2 ? atoi(argv[2]) : 4000;
    if (w < 1 || h < 1 || w > 32767 || h > 32767) {
        printf("usage: dialogbench [WIDTH HEIGHT]\n");
        return 2;
    }
    QueryPerformanceFrequency(&frequency);
    useModuleResourcesOfThisProgram();
    TestImage image = makePhotoImage(w, h);
    printf("dialog over a %d x %d image (%.1f MP)\n", w, h, (double)w * h / 1e6);
    // At the full fire scale the preview simulates its own reduced copy; at the automatic scale it
    // steps the simulation of the whole image on the final render's grid. Flames from the photo's
    // edges or bright parts lay the preview's copy as a layer, the edges found in it first.
    const struct {
        bool automatic;
        uint8_t source, level;
        const char* name;
    } cases[] = {
        {false, flameSourceWhole, 0, "fire scale 100, sparks on"},
        {true, flameSourceWhole, 0, "fire scale automatic, sparks on"},
        {true, flameSourceEdges, 40, "fire scale automatic, sparks on, flames from the edges"},
        {true, flameSourceBright, 200, "fire scale automatic, sparks on, flames from the bright parts"},
    };
    for (const auto& c : cases) {
        resetModule();
        FireSettings settings;
        defaultSettings(&settings);
        settings.sparks = 1;
        if (c.automatic) settings.fireScale = fireScaleAutomatic;
        settings.flameSource = c.source;
        settings.flameSourceLevel = c.level;
        TestHost host;
        prepareHost(host, image, settings);
        host.options.revertOnFailure = false; // an image editor keeps no copy for this
        QueryPerformanceCounter(&bench.started);
        runWithDialog(host, measure, nullptr);
        printf("%s\n", c.name);
        printf("  opening, until shown and painted: %8.1f ms   (target 150 ms)\n", bench.openMs);
        printf("  one preview tick, frame + paint:  %8.3f ms   (target 2 ms; mean of %d)\n", bench.tickMs, bench.ticks);
    }
    return 0;
}
