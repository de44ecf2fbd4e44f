// Reading a fuzz input into a filter run (see fuzz_case.h).
#include "tests/fuzz/fuzz_case.h"
#include <string.h>
#include "engine/render.h"
#include "engine/settings.h"
#include "host/entry.h"
#include "host/handles.h"
#include "host/native_seam.h"

namespace {

// Bytes past the end read as 0, so an input of any length, even empty, gives a complete case.
uint8_t byteAt(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

// Bytes from `at` on, repeated to fill n bytes (zeros when there are none).
void fillFrom(const uint8_t* data, size_t size, size_t at, uint8_t* out, size_t n) {
    // Example: with size 100 and at 98, have is 2, so out repeats data[98], data[99], data[98],
    // and so on.
    if (at >= size) {
        memset(out, 0, n);
        return;
    }
    const size_t have = size - at;
    for (size_t i = 0; i < n; i++) out[i] = data[at + i % have];
}

} // namespace

void readFuzzCase(const uint8_t* data, size_t size, FuzzCase* fc) {
    // Each side is 1..fuzzMaxSide, so the image is never empty.
    const int32_t width = 1 + byteAt(data, size, 0) % fuzzMaxSide;
    const int32_t height = 1 + byteAt(data, size, 1) % fuzzMaxSide;
    const int32_t planes = 3 + byteAt(data, size, 2) % 3;
    fc->flags = byteAt(data, size, 3);
    fc->rows = byteAt(data, size, 4);
    // left lies in 0..width-1, and right = width - m % (width - left) lies in left+1..width. For
    // example, width 10, left 7, byte 8: 8 % 3 = 2, so right is 8. The rectangle is never empty,
    // and the same holds for top and bottom.
    const int32_t left = byteAt(data, size, 5) % width, top = byteAt(data, size, 6) % height;
    const int32_t right = width - byteAt(data, size, 7) % (width - left);
    const int32_t bottom = height - byteAt(data, size, 8) % (height - top);
    fc->rect = PIRect{(int16_t)top, (int16_t)left, (int16_t)bottom, (int16_t)right};
    fc->abortAfter = byteAt(data, size, 9);
    fc->failAfter = byteAt(data, size, 10);
    // Preview area sides are 1..160 and frames 1..3.
    fc->previewWidth = 1 + byteAt(data, size, 11) % 160;
    fc->previewHeight = 1 + byteAt(data, size, 12) % 160;
    fc->previewFrames = 1 + byteAt(data, size, 13) % 3;

    // Defaults come first, so block bytes a short input lacks keep their default values.
    fillDefaultSettings(fc->block);
    for (size_t i = 0; i < sizeof fc->block && fuzzBlockAt + i < size; i++) fc->block[i] = data[fuzzBlockAt + i];
    // Steps, layers, sparks and strip height cost time in proportion (a remembered strip height
    // far above the image's makes its last strip reach far past the bottom); any other value is
    // taken as it comes.
    uint8_t* iterations = fc->block + findSetting("iterations")->offset;
    // The value is cut as signed, and C++ % keeps the sign, so the range is -12..12. For example,
    // -20 % 13 = -7.
    writeLE32(iterations, (uint32_t)((int32_t)readLE32(iterations) % (fuzzMaxIterations + 1)));
    uint8_t* layers = fc->block + findSetting("layers")->offset;
    *layers = (uint8_t)(*layers % (fuzzMaxLayers + 1));
    uint8_t* sparkDensity = fc->block + findSetting("sparkDensity")->offset;
    *sparkDensity = (uint8_t)(*sparkDensity % (fuzzMaxSparkDensity + 1));
    uint8_t* rowsPerPass = fc->block + blockRowsPerPass;
    // A signed 16-bit value, cut to -72..72.
    writeLE16(rowsPerPass, (uint16_t)((int16_t)readLE16(rowsPerPass) % (fuzzMaxRowsPerPass + 1)));

    TestImage& img = fc->image;
    img.width = width;
    img.height = height;
    img.planes = planes;
    img.pixels.resize((size_t)width * height * planes);
    fillFrom(data, size, fuzzPixelsAt, img.pixels.data(), img.pixels.size());
    img.mask.clear();
    // The mask takes one byte per pixel from the bytes that follow the pixels' share.
    if (fc->flags & hostHasMask) {
        img.mask.resize((size_t)width * height);
        fillFrom(data, size, fuzzPixelsAt + img.pixels.size(), img.mask.data(), img.mask.size());
    }
}

void prepareFuzzHost(const FuzzCase& fc, TestHost* host) {
    host->entry = ENTRYPOINT;
    host->image = fc.image;
    TestHostOptions& o = host->options;
    o.haveMask = (fc.flags & hostHasMask) != 0;
    o.useFilterRect = (fc.flags & hostUsesRect) != 0;
    o.filterRect = fc.rect;
    // Two flags remove what a host does by default: hostWalksByContinue clears advanceState, and
    // hostSkipsParameters clears runParameters.
    o.advanceState = !(fc.flags & hostWalksByContinue);
    o.runParameters = !(fc.flags & hostSkipsParameters);
    if (fc.flags & hostGrey) o.imageMode = 1; // greyscale
    if (fc.flags & hostPlain) {
        o.handleProcs = false;
        o.displayPixels = false;
        o.samplingSupport = 0;
        o.supportsPadding = false;
    }
    if (fc.flags & hostAborts) o.abortAfter = fc.abortAfter;
    if (fc.flags & hostRunsOutOfMemory) o.failNewHandleAfter = fc.failAfter;
    if (fc.rows > 0) {
        // Room for that many rows of input, output and mask, as zelfire's --rows offers it.
        const int32_t width = o.useFilterRect ? fc.rect.right - fc.rect.left : fc.image.width;
        // Each row needs input and output planes plus one mask byte. For example, 10 rows, 3
        // planes and width 20 give 10 * 7 * 20 = 1400.
        o.maxSpace = fc.rows * (2 * fc.image.planes + 1) * width;
    }
}

void startFuzzAllocationFailures(const FuzzCase& fc) {
    // A fresh NativeSeam each run, so failure counts from an earlier input do not carry over.
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    if (fc.flags & hostRunsOutOfMemory) {
        // One byte feeds both counters. For example, failAfter 50 makes native allocations fail
        // after 12 and the engine's after 2.
        nativeSeam.failAllocationsAfter = fc.failAfter / 4;
        engineFailAllocationsAfter = fc.failAfter % 16;
    }
}

void stopFuzzAllocationFailures() {
    nativeSeam.failAllocationsAfter = -1;
    engineFailAllocationsAfter = -1;
}

int releaseFuzzHost(TestHost* host) {
    // The block is freed by whichever side allocated it, then cleared so a second call frees
    // nothing twice.
    if (Handle h = host->parameters) {
        if (isPluginHandle(h))
            freePluginHandle(h);
        else if (host->procs.disposeProc)
            host->procs.disposeProc(h);
        host->parameters = nullptr;
    }
    if (host->data) {
        freePluginHandle((Handle)host->data);
        host->data = 0;
    }
    // The host handles still alive after both slots are given back; 0 means every handle came
    // back.
    return host->liveHandles;
}
