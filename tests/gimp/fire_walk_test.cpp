// The GIMP plug-in's final render (gimp/fire_walk.h) against the renderer's: the same image,
// settings, filter rectangle and selection through the plug-in's Photoshop-interface entry point
// in the filter host (one strip, as zelfire runs it) must give the same bytes and the same progress,
// at full and reduced fire scales, for RGB and RGBA, with rectangular and soft-edged selections.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "frontend/fire_walk.h"
#include "host/entry.h"
#include "host/native_seam.h"
#include "filterhost/filter_host.h"
#include "apps/zelfire/zelfire.h"
#include "tests/native/engine_testing.h"

namespace {

// Bright squares on a dark ground; with four planes an alpha that is opaque on the left half,
// fading in the middle and clear at the right (so that both edges of the fire show).
TestImage squares(int32_t width, int32_t height, int32_t planes) {
    // For three planes the squares image is returned unchanged; otherwise its pixels are widened
    // to four planes and given a computed alpha.
    TestImage rgb = makeSquaresImage(width, height);
    if (planes == 3) return rgb;
    TestImage img = rgb;
    img.planes = 4;
    img.pixels.resize((size_t)width * height * 4);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint8_t* from = &rgb.pixels[((size_t)y * width + x) * 3];
            uint8_t* to = &img.pixels[((size_t)y * width + x) * 4];
            memcpy(to, from, 3);
            // The alpha falls from 255 to 0 over the middle third. With width 160, width / 3 is
            // 53, so x = 53 gives 255, x = 80 gives 255 - 27 * 255 / 54 = 128, and x = 107 gives
            // 0. Pixels left of 53 come out above 255 and pixels past 107 below 0.
            const int32_t a = 255 - (x - width / 3) * 255 / (width / 3 + 1);
            // The clamp keeps the alpha within 0 to 255 on both sides of the ramp.
            to[3] = (uint8_t)(a < 0 ? 0 : (a > 255 ? 255 : a));
        }
    return img;
}

enum MaskKind { noMask, rectMask, ellipseMask };

// A selection over the image: 255 inside `rect`, or an ellipse in it with soft edges (coverage
// 0 to 255 over about a pixel, as an antialiased selection has).
std::vector<uint8_t> maskOf(int32_t width, int32_t height, MaskKind kind, const EngineRect& r) {
    // Pixels outside the rectangle stay 0, so only the rectangle is selected. For a rectMask every
    // pixel inside it is 255.
    std::vector<uint8_t> m((size_t)width * height, 0);
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
    for (int32_t y = r.top; y < r.bottom; y++)
        for (int32_t x = r.left; x < r.right; x++) {
            uint8_t v = 255;
            if (kind == ellipseMask) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                // The edge is the signed distance inside the ellipse's boundary, in pixels of the
                // smaller radius. Centres outside the ellipse give negative values.
                const double edge = (1.0 - sqrt(dx * dx + dy * dy)) * (rx < ry ? rx : ry); // pixels inside the edge
                // Adding half a pixel turns the distance into coverage. A pixel centre on the
                // boundary gives c = 0.5 and a mask of 128, one half a pixel inside gives 255, and
                // one half a pixel outside gives 0.
                const double c = edge + 0.5;
                v = (uint8_t)(c <= 0 ? 0 : (c >= 1 ? 255 : lround(c * 255)));
            }
            m[(size_t)y * width + x] = v;
        }
    return m;
}

struct Image {
    TestImage image;
    std::vector<ProgressCall> progress;
};

// The renderer's run: the plug-in's entry point in the filter host, one strip over the rectangle.
Image throughRenderer(const TestImage& image, const FireSettings& s, const EngineRect& rect, bool useMask) {
    // Each run is bracketed by pluginPrepareRun and pluginReleaseRun, and the native seam is
    // reset, so that no state from an earlier case carries into this one.
    pluginPrepareRun();
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = image;
    RunSetup setup;
    setup.settings = s;
    setup.useRect = true;
    // PIRect lists top, left, bottom, right, while EngineRect lists left, top, right, bottom, so
    // the fields are reordered here. The int16_t casts hold the largest case, 1600 wide.
    setup.rect = PIRect{(int16_t)rect.top, (int16_t)rect.left, (int16_t)rect.bottom, (int16_t)rect.right};
    setup.useMask = useMask;
    EXPECT_EQ(0, runFilter(host, setup));
    // All the rectangle's rows must go through in one run, the single strip the walk is compared
    // against.
    EXPECT_EQ(rect.bottom - rect.top, lastRunRows(host));
    // The image and the progress are copied out before pluginReleaseRun tears the host's run down.
    Image out = {host.image, host.progress};
    pluginReleaseRun(host);
    return out;
}

// A reader over an image in memory, counting what it is asked for.
struct MemoryDrawable {
    const TestImage* image;
    // With failAfter set, the first readsLeft reads succeed and every later read fails. readsLeft
    // 0 fails the first read; readsLeft 1 lets one through.
    bool failAfter = false;
    int readsLeft = 0;
    // The read counter counts every call, failed ones included, so that a zero proves nothing was
    // read.
    int reads = 0;
};

bool readMemory(void* user, int32_t left, int32_t top, int32_t width, int32_t rows, uint8_t* pixels, uint8_t* mask) {
    MemoryDrawable& d = *(MemoryDrawable*)user;
    const TestImage& img = *d.image;
    d.reads++;
    // The post-decrement tests the count before using it up, so readsLeft reads pass before the
    // first refusal.
    if (d.failAfter && d.readsLeft-- <= 0) return false;
    // A read outside the drawable fails the test and is also refused, so the walk sees a failed
    // read rather than out-of-bounds memory.
    EXPECT_TRUE(left >= 0 && top >= 0 && left + width <= img.width && top + rows <= img.height)
        << left << "," << top << " " << width << "x" << rows;
    if (left < 0 || top < 0 || left + width > img.width || top + rows > img.height) return false;
    const size_t planes = (size_t)img.planes;
    for (int32_t y = 0; y < rows; y++) {
        // Pixel rows are packed at width * planes bytes, mask rows at width bytes, both starting
        // at the rectangle's top-left.
        memcpy(pixels + (size_t)y * width * planes, &img.pixels[((size_t)(top + y) * img.width + left) * planes],
               (size_t)width * planes);
        if (mask) memcpy(mask + (size_t)y * width, &img.mask[(size_t)(top + y) * img.width + left], (size_t)width);
    }
    return true;
}

DrawableReader readerOf(MemoryDrawable* d) {
    // The drawable reports a mask exactly when the test image carries one.
    return DrawableReader{d, d->image->width, d->image->height, d->image->planes, !d->image->mask.empty(), readMemory};
}

// Progress is narrowed to int32_t to match the host's recorded ProgressCall entries.
void noteProgress(void* user, int64_t done, int64_t total) {
    ((std::vector<ProgressCall>*)user)->push_back(ProgressCall{(int32_t)done, (int32_t)total});
}

// The plug-in's walk, its area put back into the image as GIMP's merge does without a selection.
Image throughWalk(const TestImage& image, const FireSettings& s, const EngineRect& rect) {
    // The reader never fails here, because failAfter keeps its default false.
    MemoryDrawable d = {&image};
    const DrawableReader reader = readerOf(&d);
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    const size_t stride = (size_t)w * image.planes;
    // The 0xCD filler would show up in the compare if the walk left any byte of the area
    // unwritten.
    std::vector<uint8_t> out(stride * h, 0xCD);
    // The result starts as the whole source image, and only the rectangle is overwritten below.
    // Pixels outside it must therefore already match the renderer's, which leaves them alone.
    Image result = {image, {}};
    // The callbacks carry the progress list as user data, the progress callback and no abort
    // callback.
    const EngineCallbacks callbacks = {&result.progress, noteProgress, nullptr};
    EXPECT_EQ(fireWalkDone, renderFinalFire(s, rect, reader, out.data(), stride, callbacks));
    for (int32_t y = 0; y < h; y++)
        memcpy(&result.image.pixels[((size_t)(rect.top + y) * image.width + rect.left) * image.planes],
               &out[(size_t)y * stride], stride);
    return result;
}

// Progress must match call for call, in order, not just in its final count.
bool sameProgress(const std::vector<ProgressCall>& a, const std::vector<ProgressCall>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].done != b[i].done || a[i].total != b[i].total) return false;
    return true;
}

TEST(GimpFireWalk, GivesTheRenderersBytes) {
    const struct {
        const char* name;
        int32_t width, height, planes;
        EngineRect rect; // {0,0,0,0}: the whole image
        MaskKind mask;
        const char* settings;
    } cases[] = {
        {"defaults", 160, 96, 3, {0, 0, 0, 0}, noMask, ""},
        {"sparks, drops, glow", 160, 96, 3, {0, 0, 0, 0}, noMask, "sparks=1 drops=1 glow=1 windStrength=60"},
        {"four planes with a layer", 160, 96, 4, {0, 0, 0, 0}, noMask, "layers=1 iterations=20 sparks=1"},
        {"a rectangular selection", 160, 96, 3, {13, 7, 114, 78}, rectMask, "sparks=1"},
        {"a soft ellipse", 160, 96, 3, {21, 9, 141, 90}, ellipseMask, "glow=1 sourceMode=0"},
        {"a soft ellipse on four planes", 160, 96, 4, {21, 9, 141, 90}, ellipseMask, "sourceMode=3"},
        {"half scale (sampled copy)", 160, 96, 3, {0, 0, 0, 0}, noMask, "fireScale=50 sparks=1"},
        {"quarter scale, odd ellipse (sampled)", 320, 192, 3, {13, 7, 303, 187}, ellipseMask, "fireScale=25 glow=1 sparks=1 density=100"},
        {"quarter scale on four planes", 160, 96, 4, {5, 3, 155, 91}, rectMask, "fireScale=25 drops=1"},
        {"fractional scale (rows read)", 160, 96, 3, {11, 5, 150, 90}, ellipseMask, "fireScale=40 sparks=1"},
        {"automatic, fractional", 1000, 72, 3, {0, 0, 0, 0}, noMask, "fireScale=0 iterations=30"},
        {"automatic, a whole factor", 1536, 64, 3, {0, 0, 0, 0}, noMask, "fireScale=0 iterations=30 sparks=1"},
        {"automatic in a selection", 1600, 60, 4, {31, 3, 1567, 57}, ellipseMask, "fireScale=0 iterations=20"},
        {"a burn", 160, 96, 3, {9, 4, 150, 88}, noMask, "burn=1 burnShape=2 phase=400"},
        {"flames from the bright parts", 160, 96, 3, {0, 0, 0, 0}, noMask, "flameSource=1 flameSourceLevel=200 sparks=1"},
        {"flames from the edges", 160, 96, 4, {0, 0, 0, 0}, noMask, "flameSource=2 flameSourceLevel=40 sparks=1"},
        {"edges in a selection", 160, 96, 3, {21, 9, 141, 90}, ellipseMask, "flameSource=2 flameSourceLevel=30"},
        {"edges, automatic", 1000, 72, 3, {0, 0, 0, 0}, noMask, "fireScale=0 iterations=30 flameSource=2 flameSourceLevel=40"},
        {"bright parts, a whole factor", 1536, 64, 3, {0, 0, 0, 0}, noMask, "fireScale=0 iterations=30 flameSource=1 flameSourceLevel=200"},
    };
    for (const auto& c : cases) {
        TestImage image = squares(c.width, c.height, c.planes);
        EngineRect rect = c.rect;
        // A zero right edge stands for the whole image.
        if (rect.right == 0) rect = EngineRect{0, 0, c.width, c.height};
        // The mask is built over the rectangle only, so nothing outside the filter area is
        // selected.
        if (c.mask != noMask) image.mask = maskOf(c.width, c.height, c.mask, rect);
        const FireSettings s = settingsFrom(c.settings);
        const Image renderer = throughRenderer(image, s, rect, c.mask != noMask);
        const Image walk = throughWalk(image, s, rect);
        // Without this check, a render that changed nothing would pass the byte comparison
        // trivially.
        EXPECT_TRUE(renderer.image.pixels != image.pixels) << c.name << ": no fire at all";
        // The whole images are compared, so a write outside the rectangle by either path also
        // fails.
        EXPECT_TRUE(walk.image.pixels == renderer.image.pixels) << c.name;
        EXPECT_TRUE(sameProgress(walk.progress, renderer.progress)) << c.name;
    }
}

TEST(GimpFireWalk, SampledCopiesArePointSamplesOfTheReducedEdges) {
    // Every pixel different, so that a copy shows which pixel each cell came from.
    TestImage image;
    image.width = 37;
    image.height = 23;
    image.planes = 3;
    // Red holds x, green holds y and the mask holds x * 7 + y, so each sampled cell names the
    // source pixel it was taken from.
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++) {
            image.pixels.push_back((uint8_t)x);
            image.pixels.push_back((uint8_t)y);
            image.pixels.push_back((uint8_t)(x ^ y));
            image.mask.push_back((uint8_t)(x * 7 + y));
        }
    MemoryDrawable d = {&image};
    const DrawableReader reader = readerOf(&d);
    const EngineRect filters[] = {{0, 0, 37, 23}, {5, 3, 30, 22}, {7, 9, 36, 17}};
    for (const EngineRect& f : filters)
        for (int32_t rate : {1, 2, 3, 4, 7}) {
            SampledCopy copy = {&reader, f, nullptr, nullptr};
            EngineArea area;
            // The reduced area is the filter snapped to the rate grid by integer division. For
            // filter {5, 3, 30, 22} at rate 7: left 0, top 0, width 30/7 - 0 = 4, height 22/7 - 0
            // = 3.
            ASSERT_TRUE(makeSampledCopy(&copy, rate, &area));
            EXPECT_EQ(f.left / rate, area.left);
            EXPECT_EQ(f.top / rate, area.top);
            EXPECT_EQ(f.right / rate - f.left / rate, area.image.width);
            EXPECT_EQ(f.bottom / rate - f.top / rate, area.image.height);
            // The copy keeps the full-resolution filter rectangle beside the reduced area.
            EXPECT_EQ(f.left, area.filter.left);
            EXPECT_EQ(f.bottom, area.filter.bottom);
            for (int32_t j = 0; j < area.image.height; j++)
                for (int32_t i = 0; i < area.image.width; i++) {
                    const uint8_t* p = area.image.in + (size_t)j * area.image.inStride + (size_t)i * 3;
                    // Each cell must be the top-left pixel of its rate-by-rate block, a point
                    // sample rather than an average.
                    const int32_t x = (area.left + i) * rate, y = (area.top + j) * rate;
                    ASSERT_EQ(x, p[0]) << rate;
                    ASSERT_EQ(y, p[1]) << rate;
                    // The cast wraps the expected mask byte exactly as the stored byte wrapped.
                    ASSERT_EQ((uint8_t)(x * 7 + y), area.image.mask[(size_t)j * area.image.maskStride + i]);
                }
            releaseSampledCopy(&copy);
        }
    // A filter area narrower than the rate: an empty copy, not a read outside it.
    SampledCopy copy = {&reader, EngineRect{9, 2, 11, 20}, nullptr, nullptr};
    EngineArea area;
    EXPECT_TRUE(makeSampledCopy(&copy, 8, &area));
    EXPECT_EQ(nullptr, area.image.in);
    releaseSampledCopy(&copy);
}

// The counter grows on every call, so the abort answers false ten times and true from the eleventh
// call on.
bool abortAfterTen(void* user) { return ++*(int*)user > 10; }

TEST(GimpFireWalk, CancelAndReadFailuresLeaveTheAreaAsItWas) {
    const TestImage image = squares(96, 64, 4);
    const EngineRect rect = {4, 4, 90, 60};
    const size_t stride = (size_t)(rect.right - rect.left) * 4;
    std::vector<uint8_t> original(stride * (rect.bottom - rect.top));
    for (int32_t y = rect.top; y < rect.bottom; y++)
        memcpy(&original[(size_t)(y - rect.top) * stride], &image.pixels[((size_t)y * image.width + rect.left) * 4], stride);
    // Each step count is large enough that the abort arrives before the walk ends, including at a
    // reduced fire scale.
    for (const char* settings : {"iterations=200", "iterations=200 layers=2", "fireScale=25 iterations=300"}) {
        MemoryDrawable d = {&image};
        int asked = 0;
        const EngineCallbacks callbacks = {&asked, nullptr, abortAfterTen};
        std::vector<uint8_t> out(original.size(), 0xCD);
        EXPECT_EQ(fireWalkCancelled, renderFinalFire(settingsFrom(settings), rect, readerOf(&d), out.data(), stride, callbacks))
            << settings;
        // After a cancel the output must hold the source area, not the 0xCD filler and not a
        // partial fire.
        EXPECT_TRUE(out == original) << settings;
    }
    // The reader fails on its first read, or on the sampled copy's rows.
    for (int allowed : {0, 1, 5}) {
        // Zero allowed reads fails the very first read. One and five reach later reads, the
        // sampled copy's rows at fireScale=25.
        MemoryDrawable d = {&image, true, allowed};
        std::vector<uint8_t> out(original.size(), 0xCD);
        const EngineCallbacks none = {nullptr, nullptr, nullptr};
        EXPECT_EQ(fireWalkReadFailed,
                  renderFinalFire(settingsFrom("fireScale=25"), rect, readerOf(&d), out.data(), stride, none))
            << allowed;
    }
    // A rectangle that leaves the drawable, or a stride too short for it, is refused before any read.
    MemoryDrawable d = {&image};
    std::vector<uint8_t> out(original.size());
    const EngineCallbacks none = {nullptr, nullptr, nullptr};
    // Right edge 97 is past the 96-pixel width.
    EXPECT_EQ(fireWalkReadFailed, renderFinalFire(settingsFrom(""), EngineRect{50, 10, 97, 20}, readerOf(&d), out.data(), stride, none));
    EXPECT_EQ(fireWalkReadFailed, renderFinalFire(settingsFrom(""), EngineRect{-1, 10, 20, 20}, readerOf(&d), out.data(), stride, none));
    // A zero-width rectangle (left equals right) is refused as well.
    EXPECT_EQ(fireWalkReadFailed, renderFinalFire(settingsFrom(""), EngineRect{10, 10, 10, 20}, readerOf(&d), out.data(), stride, none));
    // A stride of 8 is shorter than the 86 * 4 = 344 bytes a row needs.
    EXPECT_EQ(fireWalkReadFailed, renderFinalFire(settingsFrom(""), rect, readerOf(&d), out.data(), 8, none));
    // None of the refusals above reached the reader.
    EXPECT_EQ(0, d.reads);
}

} // namespace
