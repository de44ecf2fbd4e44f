// The filter host's machinery (see filter_host.h).
#include "filterhost/filter_host.h"
#include "host/large_buffers.h"
#include <stdlib.h>
#include <string.h>

// The interface's callbacks carry no context, so they reach the host through this pointer;
// testHostSetUp, testHostCall and testHostAbout set it, so only one host can be driven at a time.
static TestHost* currentHost = nullptr;

// With data first, a Handle cast to void** dereferences to the block, which is how testHostBlock
// reads it.
struct HostHandle {
    void* data; // master pointer first, as the interface's handles are
    int32_t size;
};

// Counts every call: with abortAfter N the first N calls go on and every later one aborts, so 0
// aborts at once; a negative value never aborts.
static PIBoolean PI_CALL hostAbort(void) {
    TestHost& h = *currentHost;
    int call = h.abortCalls++;
    return (h.options.abortAfter >= 0 && call >= h.options.abortAfter) ? 1 : 0;
}

static void PI_CALL hostProgress(int32_t done, int32_t total) {
    TestHost& h = *currentHost;
    h.progress.push_back({done, total});
    if (h.progressHook) h.progressHook(h.progressUser, h.record, done, total);
}

// The plug-in asks for its current rectangles now: the pending output is applied first, then the
// new buffers are filled.
static OSErr PI_CALL hostAdvanceState(void) {
    currentHost->advanceCalls++;
    return testHostDeliver(*currentHost);
}

static OSErr PI_CALL hostDisplayPixels(const PSPixelMap*, const VRect*, int32_t, int32_t, void*) { return noErr; }

// The counter rises before the test, so failNewHandleAfter N lets N calls through and refuses
// every one after. A size of 0 still gets one zeroed byte while reporting size 0.
static Handle PI_CALL hostNewHandle(int32_t size) {
    TestHost& h = *currentHost;
    h.newHandleCalls++;
    if (h.options.failNewHandleAfter >= 0 && h.newHandleCalls > h.options.failNewHandleAfter) return nullptr;
    if (size < 0) return nullptr;
    HostHandle* handle = (HostHandle*)calloc(1, sizeof(HostHandle));
    if (!handle) return nullptr;
    handle->data = calloc(1, size ? (size_t)size : 1);
    handle->size = size;
    h.liveHandles++;
    return (Handle)handle;
}

// liveHandles falls by one per disposal, so it returns to its starting value once every handle
// made has been disposed.
static void PI_CALL hostDisposeHandle(Handle h) {
    if (!h) return;
    HostHandle* handle = (HostHandle*)h;
    free(handle->data);
    free(handle);
    currentHost->liveHandles--;
}

static int32_t PI_CALL hostGetSize(Handle h) { return h ? ((HostHandle*)h)->size : 0; }

// A null handle or negative size gives nilHandleErr; on memFullErr the old data and size stay as
// they were. Size 0 keeps one byte, as in hostNewHandle.
static OSErr PI_CALL hostSetSize(Handle h, int32_t size) {
    HostHandle* handle = (HostHandle*)h;
    if (!handle || size < 0) return nilHandleErr;
    void* p = realloc(handle->data, size ? (size_t)size : 1);
    if (!p) return memFullErr;
    handle->data = p;
    handle->size = size;
    return noErr;
}

static void* PI_CALL hostLock(Handle h, PIBoolean) { return h ? ((HostHandle*)h)->data : nullptr; }
static void PI_CALL hostUnlock(Handle) {}

// Must run before the plug-in is called: the record, platform data and handle procedures are
// zeroed and then filled from the options and image, so advanceState, displayPixels and
// handleProcs stay null unless their option is set. The delivered state is cleared so an earlier
// run's output is never applied.
void testHostSetUp(TestHost& host) {
    currentHost = &host;
    const TestHostOptions& o = host.options;
    FilterRecord& r = host.record;
    memset(&r, 0, sizeof r);
    memset(&host.platform, 0, sizeof host.platform);
    memset(&host.procs, 0, sizeof host.procs);
    host.platform.hwnd = o.hwnd;
    r.abortProc = hostAbort;
    r.progressProc = hostProgress;
    r.parameters = host.parameters;
    r.imageSize.h = (int16_t)host.image.width;
    r.imageSize.v = (int16_t)host.image.height;
    r.planes = (int16_t)host.image.planes;
    if (o.useFilterRect)
        r.filterRect = o.filterRect;
    else
        r.filterRect = PIRect{0, 0, (int16_t)host.image.height, (int16_t)host.image.width};
    r.maxSpace = o.maxSpace;
    r.haveMask = (o.haveMask && !host.image.mask.empty()) ? 1 : 0;
    r.hostSig = o.hostSig;
    r.imageMode = o.imageMode;
    r.platformData = &host.platform;
    r.advanceState = o.advanceState ? hostAdvanceState : nullptr;
    r.displayPixels = o.displayPixels ? hostDisplayPixels : nullptr;
    if (o.handleProcs) {
        host.procs.handleProcsVersion = o.handleProcsVersion;
        host.procs.numHandleProcs = o.numHandleProcs;
        host.procs.newProc = hostNewHandle;
        host.procs.disposeProc = hostDisposeHandle;
        host.procs.getSizeProc = hostGetSize;
        host.procs.setSizeProc = hostSetSize;
        host.procs.lockProc = hostLock;
        host.procs.unlockProc = hostUnlock;
        r.handleProcs = &host.procs;
    }
    r.supportsPadding = o.supportsPadding ? 1 : 0;
    r.inputPadding = r.outputPadding = r.maskPadding = o.padding;
    r.samplingSupport = o.samplingSupport;
    r.depth = 8;
    host.deliveredOut = PIRect{0, 0, 0, 0};
    host.deliveredReduced = false;
}

static bool rectEmpty(const PIRect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Without sampling support the rate is 1; otherwise the 16.16 value is rounded: 0x18000 (1.5)
// gives 2, and 0x4000 (0.25) rounds to 0 and is raised to 1.
static int32_t rateOf(Fixed rate, char sampling) {
    if (!sampling) return 1;
    int32_t n = (rate + 0x8000) >> 16;
    return n < 1 ? 1 : n;
}

// Fills `buffer` with the planes lo..hi of `rect` (in image coordinates divided by `rate`).
static void fillBuffer(const TestHost& host, const PIRect& rect, int lo, int hi, int32_t rate, int16_t padding,
                       std::vector<uint8_t>& buffer, int32_t* rowBytes) {
    // The buffer is w × h pixels of n interleaved planes, so rowBytes is w × n; three paths
    // follow, the fastest first.
    const TestImage& img = host.image;
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    int32_t n = hi - lo + 1;
    if (w <= 0 || h <= 0 || n <= 0) {
        buffer.clear();
        *rowBytes = 0;
        return;
    }
    *rowBytes = w * n;
    // Whole rows of the whole width, every plane, inside the image: one copy, with no zeros first.
    if (rate == 1 && lo == 0 && n == img.planes && rect.left == 0 && w == img.width && rect.top >= 0 &&
        rect.bottom <= img.height) {
        // Here w equals the image width and n its plane count, so top × w × n is the first byte of
        // row top.
        const auto from = img.pixels.begin() + (ptrdiff_t)((size_t)rect.top * w * n);
        reserveOnLargePages(&buffer, (size_t)h * w * n);
        buffer.assign(from, from + (ptrdiff_t)((size_t)h * w * n));
        return;
    }
    reserveOnLargePages(&buffer, (size_t)w * h * n);
    // Zeros first: a plane beyond the image's planes is never written below and reads 0.
    buffer.assign((size_t)w * h * n, 0);
    // Whole rows of every plane inside the image: copy them as they are.
    if (rate == 1 && lo == 0 && n == img.planes && rect.left >= 0 && rect.top >= 0 && rect.top < img.height &&
        rect.right <= img.width) {
        // The copy stops at the image's last row: with height 100 and requested rows 90..110, ten
        // rows are copied here and ten go below.
        int32_t rows = rect.bottom <= img.height ? h : img.height - rect.top;
        for (int32_t y = 0; y < rows; y++)
            memcpy(&buffer[(size_t)y * w * n], &img.pixels[((size_t)(rect.top + y) * img.width + rect.left) * n],
                   (size_t)w * n);
        if (rows == h) return;
        // Rows past the bottom go through the general path below.
        PIRect rest = {(int16_t)(rect.top + rows), rect.left, rect.bottom, rect.right};
        std::vector<uint8_t> tail;
        int32_t tailBytes = 0;
        fillBuffer(host, rest, lo, hi, rate, padding, tail, &tailBytes);
        memcpy(&buffer[(size_t)rows * w * n], tail.data(), tail.size());
        return;
    }
    // Padding values 0..255 are written outside the image only when the record supports padding;
    // otherwise, and for negative padding codes, the nearest edge pixel is repeated, so column -3
    // reads column 0.
    bool fill = host.record.supportsPadding && padding >= 0 && padding <= 255;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            // Sampling takes one pixel, with no average: at rate 2 reduced column 5 reads image
            // column 10.
            int32_t sx = (rect.left + x) * rate, sy = (rect.top + y) * rate;
            bool inside = sx >= 0 && sy >= 0 && sx < img.width && sy < img.height;
            if (!inside && !fill) {
                sx = sx < 0 ? 0 : (sx >= img.width ? img.width - 1 : sx);
                sy = sy < 0 ? 0 : (sy >= img.height ? img.height - 1 : sy);
            }
            uint8_t* dst = &buffer[((size_t)y * w + x) * n];
            for (int p = 0; p < n; p++) {
                int plane = lo + p;
                if (!inside && fill)
                    dst[p] = (uint8_t)padding;
                else if (plane >= 0 && plane < img.planes && img.width > 0 && img.height > 0)
                    dst[p] = img.pixels[((size_t)sy * img.width + sx) * img.planes + plane];
            }
        }
}

// The mask of `rect` (in image coordinates divided by `rate`), padded as fillBuffer pads the image.
static void fillMask(const TestHost& host, const PIRect& rect, int32_t rate, int16_t padding,
                     std::vector<uint8_t>& buffer, int32_t* rowBytes) {
    // img.mask must hold width × height bytes; pixels outside the image get the padding value or
    // the clamped edge, as in fillBuffer's general path.
    const TestImage& img = host.image;
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || img.width <= 0 || img.height <= 0) {
        buffer.clear();
        *rowBytes = 0;
        return;
    }
    *rowBytes = w;
    buffer.assign((size_t)w * h, 0);
    bool fill = host.record.supportsPadding && padding >= 0 && padding <= 255;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int32_t sx = (rect.left + x) * rate, sy = (rect.top + y) * rate;
            bool inside = sx >= 0 && sy >= 0 && sx < img.width && sy < img.height;
            if (!inside && fill) {
                buffer[(size_t)y * w + x] = (uint8_t)padding;
                continue;
            }
            sx = sx < 0 ? 0 : (sx >= img.width ? img.width - 1 : sx);
            sy = sy < 0 ? 0 : (sy >= img.height ? img.height - 1 : sy);
            buffer[(size_t)y * w + x] = img.mask[(size_t)sy * img.width + sx];
        }
}

// Applies the last delivered output to the image and clears deliveredOut, so a second call applies
// nothing; testHostDeliver calls it before each new delivery and testHostRun once after its loop.
void testHostStoreOutput(TestHost& host) {
    // A reduced copy (a preview) is the plug-in's to draw on; a host never applies it to the image.
    if (host.deliveredReduced) {
        host.deliveredOut = PIRect{0, 0, 0, 0};
        host.deliveredReduced = false;
        return;
    }
    const PIRect r = host.deliveredOut;
    host.deliveredOut = PIRect{0, 0, 0, 0};
    TestImage& img = host.image;
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    int n = host.deliveredOutHi - host.deliveredOutLo + 1;
    if (w <= 0 || h <= 0 || n <= 0 || host.outBuffer.empty()) return;
    // Only the part inside the filter rectangle (and the image) is applied.
    const PIRect& keep = host.record.filterRect;
    // Intersect with the filter rectangle, then clip to the image: output rows 0..50 with filter
    // rows 10..40 change only rows 10..40.
    int32_t top = r.top > keep.top ? r.top : keep.top, bottom = r.bottom < keep.bottom ? r.bottom : keep.bottom;
    int32_t left = r.left > keep.left ? r.left : keep.left, right = r.right < keep.right ? r.right : keep.right;
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > img.height) bottom = img.height;
    if (right > img.width) right = img.width;
    // The swap leaves the old pixels in outBuffer; any smaller region is copied instead.
    if (host.options.shareImage && top == 0 && left == 0 && bottom == img.height && right == img.width && r.top == 0 &&
        r.left == 0 && w == img.width && h == img.height && host.deliveredOutLo == 0 && n == img.planes &&
        host.outBuffer.size() == img.pixels.size()) {
        host.outBuffer.swap(img.pixels); // the whole image, every plane: the output is the image now
        return;
    }
    for (int32_t iy = top; iy < bottom; iy++) {
        const uint8_t* from = &host.outBuffer[((size_t)(iy - r.top) * w + (left - r.left)) * n];
        if (host.deliveredOutLo == 0 && n == img.planes) {
            if (right > left)
                memcpy(&img.pixels[((size_t)iy * img.width + left) * n], from, (size_t)(right - left) * n);
            continue;
        }
        for (int32_t ix = left; ix < right; ix++, from += n)
            for (int p = 0; p < n; p++) {
                int plane = host.deliveredOutLo + p;
                if (plane >= 0 && plane < img.planes) img.pixels[((size_t)iy * img.width + ix) * img.planes + plane] = from[p];
            }
    }
}

// Whether a request reaches outside the image (in image coordinates divided by `rate`) where its
// padding tells the host to refuse it.
static bool refused(const TestHost& host, const PIRect& rect, int32_t rate, int16_t padding) {
    // Coordinates are in the reduced space, so the last pixel is scaled back: at rate 2 and width
    // 100, right 50 reaches column 98 and passes, while right 51 reaches 100 and is refused.
    // int64_t keeps the product from overflowing.
    if (!host.record.supportsPadding || padding != paddingRefused || rectEmpty(rect)) return false;
    const TestImage& img = host.image;
    return rect.left < 0 || rect.top < 0 || (int64_t)(rect.right - 1) * rate >= img.width ||
           (int64_t)(rect.bottom - 1) * rate >= img.height;
}

OSErr testHostDeliver(TestHost& host) {
    FilterRecord& r = host.record;
    // Pending output is applied before any check, so even a refused request leaves the previous
    // delivery applied and nothing pending.
    testHostStoreOutput(host);
    if (refused(host, r.inRect, rateOf(r.inputRate, r.samplingSupport), r.inputPadding) ||
        refused(host, r.outRect, 1, r.outputPadding) ||
        (r.haveMask && refused(host, r.maskRect, rateOf(r.maskRate, r.samplingSupport), r.maskPadding)))
        return paramErr;
    int32_t rowBytes = 0;
    const TestImage& img = host.image;
    const PIRect& in = r.inRect;
    // With a shared image the plug-in reads the image's own bytes, with the whole image's row
    // length, and inBuffer stays empty.
    if (host.options.shareImage && rateOf(r.inputRate, r.samplingSupport) == 1 && r.inLoPlane == 0 &&
        r.inHiPlane - r.inLoPlane + 1 == img.planes && in.left >= 0 && in.top >= 0 && in.right <= img.width &&
        in.bottom <= img.height && in.right > in.left && in.bottom > in.top) {
        host.inBuffer.clear();
        r.inData = const_cast<uint8_t*>(&img.pixels[((size_t)in.top * img.width + in.left) * img.planes]);
        r.inRowBytes = img.width * img.planes;
    } else {
        fillBuffer(host, r.inRect, r.inLoPlane, r.inHiPlane, rateOf(r.inputRate, r.samplingSupport), r.inputPadding,
                   host.inBuffer, &rowBytes);
        r.inData = host.inBuffer.empty() ? nullptr : host.inBuffer.data();
        r.inRowBytes = rowBytes;
    }
    // The output buffer starts with the image's current pixels at rate 1, so pixels the plug-in
    // skips keep their values when stored.
    fillBuffer(host, r.outRect, r.outLoPlane, r.outHiPlane, 1, r.outputPadding, host.outBuffer, &rowBytes);
    // With poisonOutput every byte starts at 0xCD instead, so a skipped pixel is stored as 0xCD.
    if (host.options.poisonOutput) memset(host.outBuffer.data(), 0xCD, host.outBuffer.size());
    r.outData = host.outBuffer.empty() ? nullptr : host.outBuffer.data();
    r.outRowBytes = rowBytes;
    host.deliveredOut = r.outRect;
    host.deliveredOutLo = r.outLoPlane;
    host.deliveredOutHi = r.outHiPlane;
    // A sampled input marks the delivery as a preview, which testHostStoreOutput then drops
    // without touching the image.
    host.deliveredReduced = rateOf(r.inputRate, r.samplingSupport) != 1;
    host.requestedOut.push_back(r.outRect);
    if (r.haveMask) {
        fillMask(host, r.maskRect, rateOf(r.maskRate, r.samplingSupport), r.maskPadding, host.maskBuffer, &rowBytes);
        r.maskData = host.maskBuffer.empty() ? nullptr : host.maskBuffer.data();
        r.maskRowBytes = rowBytes;
    }
    return noErr;
}

// The result starts at 0x7FFF so an entry that never sets it shows up in results. The parameters
// handle is read back because the plug-in may create or replace it.
int16_t testHostCall(TestHost& host, int16_t selector) {
    currentHost = &host;
    int16_t result = 0x7FFF;
    host.selectors.push_back(selector);
    host.entry(selector, &host.record, &host.data, &result);
    host.results.push_back(result);
    host.parameters = host.record.parameters;
    return result;
}

int16_t testHostAbout(TestHost& host) {
    currentHost = &host;
    AboutRecord about;
    memset(&about, 0, sizeof about);
    about.platformData = &host.platform;
    host.platform.hwnd = host.options.hwnd;
    int16_t result = 0x7FFF;
    host.selectors.push_back(filterSelectorAbout);
    host.entry(filterSelectorAbout, &about, &host.data, &result);
    host.results.push_back(result);
    return result;
}

// Runs the selectors in a host's order: parameters when asked, prepare, start, then deliver and
// continue until the plug-in empties all three rectangles, a call fails or a million rounds pass.
// Only the first nonzero result is kept, and finish is called whatever happened.
int16_t testHostRun(TestHost& host) {
    testHostSetUp(host);
    // An image editor takes a cancelled or failed filter back whole.
    std::vector<uint8_t> before;
    if (host.options.revertOnFailure) before = host.image.pixels;
    int16_t first = 0;
    auto note = [&](int16_t r) {
        if (first == 0) first = r;
    };
    if (host.options.runParameters) note(testHostCall(host, filterSelectorParameters));
    if (first == 0) note(testHostCall(host, filterSelectorPrepare));
    if (first == 0) {
        note(testHostCall(host, filterSelectorStart));
        FilterRecord& r = host.record;
        for (int guard = 0; first == 0 && guard < 1000000; guard++) {
            if (rectEmpty(r.inRect) && rectEmpty(r.outRect) && rectEmpty(r.maskRect)) break;
            note(testHostDeliver(host));
            if (first != 0) break;
            host.continueCalls++;
            note(testHostCall(host, filterSelectorContinue));
        }
        // The last delivery's output is applied here, since no later delivery would apply it.
        testHostStoreOutput(host);
    }
    testHostCall(host, filterSelectorFinish);
    if (first != 0 && host.options.revertOnFailure) host.image.pixels = before;
    return first;
}

// Valid only for handles made by hostNewHandle, whose first member is the data pointer.
uint8_t* testHostBlock(TestHost& host) {
    Handle h = host.parameters;
    if (!h) return nullptr;
    return (uint8_t*)*(void**)h;
}

// The same seed gives the same pixels: a linear congruential sequence, each byte taken from bits
// 16..23 of the state.
TestImage makeTestImage(int32_t width, int32_t height, int32_t planes, uint32_t seed) {
    TestImage img;
    img.width = width;
    img.height = height;
    img.planes = planes;
    img.pixels.resize((size_t)width * height * planes);
    uint32_t s = seed * 2654435761u + 12345u;
    for (auto& b : img.pixels) {
        s = s * 1103515245u + 12345u;
        b = (uint8_t)(s >> 16);
    }
    return img;
}

// A checkerboard of 6×6 squares, 255 and 30 on every plane: (0,0) is 255 and (7,0) is 30, since
// 7/6 + 0 is odd.
TestImage makeSquaresImage(int32_t width, int32_t height) {
    TestImage img = makeTestImage(width, height, 3, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            memset(&img.pixels[((size_t)y * width + x) * 3], (x / 6 + y / 6) % 2 ? 30 : 255, 3);
    return img;
}

// A pixel counts once if any plane differs; both images must share before's size and plane count,
// and rect is half-open.
void countChangedPixels(const TestImage& before, const TestImage& after, const PIRect& rect, int* inside, int* outside) {
    *inside = *outside = 0;
    const size_t planes = (size_t)before.planes;
    for (int32_t y = 0; y < before.height; y++)
        for (int32_t x = 0; x < before.width; x++) {
            const size_t i = ((size_t)y * before.width + x) * planes;
            if (memcmp(&before.pixels[i], &after.pixels[i], planes) == 0) continue;
            const bool in = y >= rect.top && y < rect.bottom && x >= rect.left && x < rect.right;
            ++*(in ? inside : outside);
        }
}
