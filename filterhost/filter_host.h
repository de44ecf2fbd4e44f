// A small host of the filter interface: it owns an image in memory, builds the FilterRecord,
// serves advanceState, the handle suite, abort and progress, and runs the selector sequence of
// a real run. zelfire renders through it; the tests and the benchmarks drive the module with it.
// Natively the module is linked in; the Windows programs load the DLL.
#pragma once
#include <stdint.h>
#include <vector>
#include "host/pi_types.h"

typedef void(PI_CALL* FilterEntryProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);

struct TestImage {
    int32_t width = 0, height = 0, planes = 3;
    std::vector<uint8_t> pixels; // rows of width * planes bytes
    std::vector<uint8_t> mask;   // width * height bytes, 255 = selected; empty = no selection
};

struct TestHostOptions {
    bool useFilterRect = false;
    PIRect filterRect = {0, 0, 0, 0}; // whole image unless useFilterRect
    int32_t maxSpace = 64 << 20;
    bool advanceState = true;
    bool displayPixels = true;
    bool handleProcs = true;
    int16_t handleProcsVersion = 1;
    int16_t numHandleProcs = 8;
    int failNewHandleAfter = -1; // that many newProc calls succeed, then they fail
    int abortAfter = -1;         // abortProc answers true from this call on (0 = at once)
    int16_t imageMode = plugInModeRGBColor;
    char samplingSupport = 1;
    bool supportsPadding = true;
    // What the host puts in inputPadding, outputPadding and maskPadding before the run, until the
    // plug-in sets them: 0..255, paddingReplicate, paddingUndefined or paddingRefused (a request
    // that leaves the image fails with paramErr, the default of PSFilterPdn).
    int16_t padding = 0;
    OSType hostSig = PI_FOURCC('8', 'B', 'I', 'M');
    intptr_t hwnd = 0;
    bool runParameters = true;
    bool haveMask = false;
    bool poisonOutput = false; // pre-fill outData with 0xCD instead of the destination pixels
    bool revertOnFailure = true; // a run that fails or is cancelled leaves the image as it was
    // The input of a request wholly inside the image at the full rate is the image's own rows (no
    // copy), and an output of the whole image takes the image's place (no copy back): for a
    // renderer that trusts the module not to write into inData. Tests of the module keep copies.
    bool shareImage = false;
};

struct ProgressCall {
    int32_t done, total;
};

struct TestHost {
    FilterEntryProc entry = nullptr;
    TestImage image;
    TestHostOptions options;

    // What the host keeps between runs.
    intptr_t data = 0;
    Handle parameters = nullptr;

    FilterRecord record;
    PlatformData platform;
    HandleProcs procs;
    std::vector<uint8_t> inBuffer, outBuffer, maskBuffer;
    PIRect deliveredOut = {0, 0, 0, 0};
    int16_t deliveredOutLo = 0, deliveredOutHi = -1;
    bool deliveredReduced = false; // the last delivery was a reduced copy (input rate above 1)

    // What the plug-in did.
    std::vector<int16_t> selectors;
    std::vector<int16_t> results;
    std::vector<ProgressCall> progress;
    std::vector<PIRect> requestedOut;
    int advanceCalls = 0, abortCalls = 0, continueCalls = 0, newHandleCalls = 0, liveHandles = 0;

    // Called on every progressProc call after it is recorded (e.g. a progress bar).
    void (*progressHook)(void* user, const FilterRecord& record, int32_t done, int32_t total) = nullptr;
    void* progressUser = nullptr;
};

// Prepares the record for a run over `host.image` with `host.options`.
void testHostSetUp(TestHost& host);
// Calls one selector and returns its result code.
int16_t testHostCall(TestHost& host, int16_t selector);
// A complete run: parameters (optional), prepare, start, continue until every rectangle is
// empty, finish. Returns the first non-zero result, or 0.
int16_t testHostRun(TestHost& host);
// The About selector with an AboutRecord.
int16_t testHostAbout(TestHost& host);
// Delivers the rectangles the plug-in asked for (what a host does before continue). Parts of a
// request outside the image follow the request's padding; paramErr when the padding refuses them.
OSErr testHostDeliver(TestHost& host);
// Writes the last delivered output back into the image, only inside the filter rectangle: as an
// image editor applies a filter through its selection, pixels outside it keep their values
// whatever the plug-in wrote there.
void testHostStoreOutput(TestHost& host);
// The plug-in's parameter block as the host holds it (84 bytes), or null.
uint8_t* testHostBlock(TestHost& host);

// Image helpers.
TestImage makeTestImage(int32_t width, int32_t height, int32_t planes, uint32_t seed);
// RGB squares of 6 pixels, white on dark grey: bright spots that burn even on a small image.
TestImage makeSquaresImage(int32_t width, int32_t height);
// Counts the pixels of `after` that differ from `before` inside `rect` and outside it.
void countChangedPixels(const TestImage& before, const TestImage& after, const PIRect& rect, int* inside, int* outside);
