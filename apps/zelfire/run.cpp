// One filter run: the parameters selector makes the module's block, the effective settings go
// into it, and prepare, start, continue and finish run as a host would without showing the dialog.
#include <stdio.h>
#include <string.h>
#include "apps/zelfire/zelfire.h"

namespace {

struct ProgressBar {
    int shown = -1; // last drawn tenth of a percent
};

void drawBar(ProgressBar& bar, double f) {
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    int tenths = (int)(f * 1000);
    if (tenths == bar.shown) return;
    bar.shown = tenths;
    const int width = 40;
    char cells[width + 1];
    int filled = (int)(f * width);
    for (int i = 0; i < width; i++) cells[i] = i < filled ? '#' : '.';
    cells[width] = '\0';
    fprintf(stderr, "\r[%s] %5.1f%%", cells, tenths / 10.0);
    fflush(stderr);
}

// The module reports steps within a strip; the strip's place in the filter rectangle turns that
// into progress over the whole image. Steps reported while no strip is being written belong to
// the simulation of a reduced fire scale, which runs once for the whole image.
void drawProgress(void* user, const FilterRecord& r, int32_t done, int32_t total) {
    int32_t filterHeight = r.filterRect.bottom - r.filterRect.top;
    int32_t stripHeight = r.outRect.bottom - r.outRect.top;
    if (filterHeight <= 0 || total <= 0) return;
    double within = (double)done / (double)total;
    if (stripHeight <= 0) {
        drawBar(*(ProgressBar*)user, within);
        return;
    }
    drawBar(*(ProgressBar*)user, ((double)(r.outRect.top - r.filterRect.top) + within * stripHeight) / filterHeight);
}

} // namespace

int32_t lastRunRows(TestHost& host) {
    const uint8_t* block = testHostBlock(host);
    return block ? (int16_t)readLE16(block + blockRowsPerPass) : 0;
}

int16_t runFilter(TestHost& host, const RunSetup& setup) {
    TestHostOptions& o = host.options;
    o.useFilterRect = setup.useRect;
    if (setup.useRect) o.filterRect = setup.rect;
    o.haveMask = setup.useMask;
    o.advanceState = !setup.continueWalk;
    o.revertOnFailure = false; // nothing is written when the run fails: no copy of the image needed
    o.shareImage = !setup.copyImage; // the module is ours: it reads the image where it lies
    // The memory offered: by default the module's estimate for the whole filter rectangle, so that
    // it is one strip (one simulation) as under a host with ample memory; --rows imitates a host
    // that offers less.
    int32_t width = setup.useRect ? setup.rect.right - setup.rect.left : host.image.width;
    int32_t height = setup.useRect ? setup.rect.bottom - setup.rect.top : host.image.height;
    int64_t space = (int64_t)(setup.rows > 0 ? setup.rows : height) * (2 * (int64_t)host.image.planes + 1) * width;
    // A 32-bit process has 2 GB of address space for the image, the host's copies and the
    // simulation: there the offer stops at 512 MiB (76 megapixels of RGB in one strip).
    const int64_t most = sizeof(void*) == 4 ? (int64_t)512 << 20 : INT32_MAX;
    o.maxSpace = (int32_t)(space > most ? most : space);

    testHostSetUp(host);
    int16_t result = testHostCall(host, filterSelectorParameters);
    if (result != noErr) return result;
    uint8_t* block = testHostBlock(host);
    if (!block) return filterBadParameters;
    settingsToBlock(setup.settings, block); // the trailer stays as the module made it
    if (setup.blockPadding) memcpy(block + 33, setup.blockPadding, 3);
    // The parameters selector asked for the dialog; a plain render does without it.
    if (!setup.showDialog) writeLE16(block + blockAskForSettings, 0);

    ProgressBar bar;
    if (setup.progressBar) {
        host.progressHook = drawProgress;
        host.progressUser = &bar;
    }
    o.runParameters = false;
    result = testHostRun(host);
    host.progressHook = nullptr;
    host.progressUser = nullptr;
    if (setup.progressBar && bar.shown >= 0) {
        if (result == noErr) drawBar(bar, 1.0);
        fprintf(stderr, "\n");
    }
    return result;
}
