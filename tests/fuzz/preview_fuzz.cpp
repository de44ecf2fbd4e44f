// Fuzz target: the same inputs as filter_fuzz (fuzz_case.h) as the dialog's live preview: the
// request for the reduced image and up to three preview frames of an area of up to 160 x 160, with
// the settings of the input's block. Every frame must lie inside the buffer the host delivered.
#include <stdio.h>
#include <stdlib.h>
#include "apps/zelfire/zelfire.h"
#include "engine/settings.h"
#include "tests/fuzz/fuzz_case.h"

namespace {

struct Frames {
    uint32_t sum;
    int count;
};

// Reads every pixel of the frame (the sanitizer checks the reads) and keeps a sum of them.
bool readFrame(void* user, const PreviewFrame& f) {
    Frames& seen = *(Frames*)user;
    if (f.width <= 0 || f.height <= 0 || f.planes < 1 || f.rowBytes < f.width * f.planes) {
        fprintf(stderr, "preview_fuzz: frame %d has an impossible geometry\n", f.index);
        abort();
    }
    for (int32_t y = 0; y < f.height; y++)
        for (int32_t x = 0; x < f.width * f.planes; x++) seen.sum += f.pixels[(size_t)y * f.rowBytes + x];
    seen.count++;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCase fc;
    readFuzzCase(data, size, &fc);
    pluginPrepareRun();
    TestHost host;
    prepareFuzzHost(fc, &host);
    host.options.advanceState = true; // the dialog's preview needs it; without it there is no preview
    FireSettings settings;
    settingsFromBlock(&settings, fc.block);
    Frames seen = {0, 0};
    char error[300];
    startFuzzAllocationFailures(fc);
    pluginPreviewAnimation(host, settings, fc.previewWidth, fc.previewHeight, fc.previewFrames, readFrame, &seen, error,
                           sizeof error);
    stopFuzzAllocationFailures();
    releaseFuzzHost(&host);
    pluginPrepareRun();
    return 0;
}
