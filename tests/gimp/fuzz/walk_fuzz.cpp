// Fuzz target of the GIMP plug-in's parts without GIMP: a tiny image, a filter rectangle, a
// selection and a parameter block from the input (the filter targets' layout, fuzz_case.h) go
// through the plug-in's final render walk and, for comparison, through the plug-in interface in
// the filter host in one strip: the bytes must agree, and no read may leave the drawable. The
// preview's view of the same area is read at every zoom step and drag the bytes choose, and the
// input's tail is given to the argument parser and the last-values decoder.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "frontend/fire_walk.h"
#include "frontend/preview_view.h"
#include "apps/gimp/run_settings.h"
#include "tests/fuzz/fuzz_case.h"
#include "host/entry.h"
#include "apps/zelfire/zelfire.h"

static void require(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "walk_fuzz: %s\n", what);
    abort();
}

struct Drawable {
    const TestImage* image;
};

static bool readImage(void* user, int32_t left, int32_t top, int32_t width, int32_t rows, uint8_t* pixels,
                      uint8_t* mask) {
    const TestImage& img = *((Drawable*)user)->image;
    require(left >= 0 && top >= 0 && width > 0 && rows > 0 && left + width <= img.width && top + rows <= img.height,
            "a read outside the drawable");
    const size_t planes = (size_t)img.planes;
    for (int32_t y = 0; y < rows; y++) {
        memcpy(pixels + (size_t)y * width * planes, &img.pixels[((size_t)(top + y) * img.width + left) * planes],
               (size_t)width * planes);
        if (mask) memcpy(mask + (size_t)y * width, &img.mask[(size_t)(top + y) * img.width + left], (size_t)width);
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCase fc;
    readFuzzCase(data, size, &fc);
    // The walk reads RGB and RGBA layers; a fifth plane is refused before any read.
    TestImage& img = fc.image;
    const bool usable = img.planes <= 4;
    const EngineRect rect = (fc.flags & hostUsesRect) ? EngineRect{fc.rect.left, fc.rect.top, fc.rect.right, fc.rect.bottom}
                                                      : EngineRect{0, 0, img.width, img.height};
    FireSettings s;
    settingsFromBlock(&s, fc.block);
    Drawable d = {&img};
    const DrawableReader reader = {&d, img.width, img.height, img.planes, !img.mask.empty(), readImage};
    const size_t stride = (size_t)(rect.right - rect.left) * img.planes;
    std::vector<uint8_t> out(stride * (size_t)(rect.bottom - rect.top));
    const EngineCallbacks none = {nullptr, nullptr, nullptr};
    const FireWalkResult r = renderFinalFire(s, rect, reader, out.data(), stride, none);
    require(usable ? r == fireWalkDone : r == fireWalkReadFailed, "the walk failed on a usable area");

    if (usable) {
        pluginPrepareRun();
        TestHost host;
        host.entry = ENTRYPOINT;
        host.image = img;
        RunSetup setup;
        setup.settings = s;
        setup.useRect = true;
        setup.rect = PIRect{(int16_t)rect.top, (int16_t)rect.left, (int16_t)rect.bottom, (int16_t)rect.right};
        setup.useMask = !img.mask.empty();
        require(runFilter(host, setup) == 0, "the plug-in interface's run failed");
        for (int32_t y = rect.top; y < rect.bottom; y++)
            require(memcmp(&host.image.pixels[((size_t)y * img.width + rect.left) * img.planes],
                           &out[(size_t)(y - rect.top) * stride], stride) == 0,
                    "the walk's bytes differ from the plug-in interface's");
        pluginReleaseRun(host);

        // The preview's views of the area: every zoom step, a drag from the input.
        const int32_t areaW = fc.previewWidth, areaH = fc.previewHeight;
        const int32_t steps = previewZoomSteps(previewFitRate(rect, areaW, areaH));
        for (int32_t step = 0; step < steps; step++) {
            const PreviewView v = previewViewAt(rect, areaW, areaH, step, fc.abortAfter - 100, fc.failAfter - 100);
            require(v.width <= areaW && v.height <= areaH && v.rate >= 1, "a view larger than the preview");
            if (v.width < 1 || v.height < 1) continue;
            std::vector<uint8_t> px((size_t)v.width * v.height * img.planes), mask((size_t)v.width * v.height);
            require(readAveraged(reader, v.rate, v.left, v.top, v.width, v.height, px.data(), mask.data()),
                    "a view could not be read");
        }
    }

    // The tail as the settings argument and as a last-values record.
    const size_t tail = size > fuzzPixelsAt ? fuzzPixelsAt : size;
    std::string text((const char*)data + tail, size - tail);
    char error[300];
    FireSettings parsed;
    settingsFromArguments("", text.c_str(), &parsed, error, sizeof error);
    LastValues last = firstValues();
    decodeLastValues(data, size, &last);
    return 0;
}
