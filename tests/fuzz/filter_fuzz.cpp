// Fuzz target: a parameter block and a tiny image through the plug-in's whole selector sequence,
// as a host runs it: about, parameters, prepare, start, continue until done, finish. The block,
// the image, the strips, the selection, the filter rectangle and the host's shortcomings all come
// from the input (fuzz_case.h). Whatever they hold, the run must stay inside its buffers, change
// no pixel outside the filter rectangle, and give every handle back.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/settings.h"
#include "tests/fuzz/fuzz_case.h"

static void require(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "filter_fuzz: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCase fc;
    readFuzzCase(data, size, &fc);
    pluginPrepareRun();
    TestHost host;
    prepareFuzzHost(fc, &host);
    const std::vector<uint8_t> before = host.image.pixels;

    testHostSetUp(host);
    testHostAbout(host);
    startFuzzAllocationFailures(fc);
    if (host.options.runParameters) {
        testHostCall(host, filterSelectorParameters);
        if (uint8_t* block = testHostBlock(host)) memcpy(block, fc.block, sizeof fc.block);
        host.options.runParameters = false;
    }
    testHostRun(host);
    stopFuzzAllocationFailures();

    require(host.image.pixels.size() == before.size(), "the image changed its size");
    // The last strip may reach past the rectangle's bottom, but the host applies results through
    // the filter rectangle only, as an image editor does. A grey image is not filtered at all.
    const TestImage& img = host.image;
    const PIRect area = (fc.flags & hostUsesRect) ? fc.rect : PIRect{0, 0, (int16_t)img.height, (int16_t)img.width};
    for (int32_t y = 0; y < img.height; y++)
        for (int32_t x = 0; x < img.width; x++) {
            const bool reached = !(fc.flags & hostGrey) && x >= area.left && x < area.right && y >= area.top &&
                                 y < area.bottom;
            const size_t at = ((size_t)y * img.width + x) * img.planes;
            require(reached || memcmp(&img.pixels[at], &before[at], (size_t)img.planes) == 0,
                    "a pixel outside the filter rectangle changed");
        }
    require(releaseFuzzHost(&host) == 0, "the plug-in kept a handle of the host after finish");
    pluginPrepareRun();
    return 0;
}
