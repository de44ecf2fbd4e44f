// The engine through its face alone (engine/engine.h), as a front end other than the plug-in runs
// it: an image in memory, callbacks of the test's own and a FilterAreaSource that reduces the image
// itself. Each render must give the bytes (and the progress) the plug-in gives through the host
// interface, whose adapter translates the same calls.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <memory>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/engine.h"
#include "filterhost/filter_host.h"
#include "host/entry.h"
#include "host/native_seam.h"
#include "tests/native/engine_testing.h"

namespace {

struct PluginRun {
    std::vector<uint8_t> pixels;
    std::vector<ProgressCall> progress;
};

// The plug-in's final render through the filter host: strips of `rows` rows (0: one strip).
PluginRun throughPlugin(const TestImage& image, const FireSettings& settings, int32_t rows, bool sampling) {
    pluginPrepareRun();
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = image;
    host.options.samplingSupport = sampling ? 1 : 0;
    RunSetup setup;
    setup.settings = settings;
    setup.rows = rows;
    EXPECT_EQ(0, runFilter(host, setup));
    if (rows > 0) {
        EXPECT_EQ(rows, lastRunRows(host));
    }
    PluginRun run = {host.image.pixels, host.progress};
    pluginReleaseRun(host);
    return run;
}

// The test's callbacks: progress noted, abort after a number of questions (-1: never).
struct Calls {
    std::vector<ProgressCall> progress;
    int abortAfter = -1;
    int abortCalls = 0;
};

void noteProgress(void* user, int64_t done, int64_t total) {
    ((Calls*)user)->progress.push_back(ProgressCall{(int32_t)done, (int32_t)total});
}

bool askAbort(void* user) {
    Calls& c = *(Calls*)user;
    return c.abortAfter >= 0 && c.abortCalls++ >= c.abortAfter;
}

// The test's own reduced copy: cell (x, y) of the area reduced by `rate` is the image's pixel
// (x, y) x rate, as the filter host samples.
struct SampledCopy {
    const TestImage* image;
    bool sampling;
    std::vector<uint8_t> pixels;
    int requests = 0;
};

bool sampledCopy(void* user, int32_t rate, EngineArea* copy) {
    SampledCopy& s = *(SampledCopy*)user;
    s.requests++;
    const TestImage& img = *s.image;
    const int32_t w = img.width / rate, h = img.height / rate;
    s.pixels.clear();
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const uint8_t* p = &img.pixels[((size_t)y * rate * img.width + (size_t)x * rate) * img.planes];
            s.pixels.insert(s.pixels.end(), p, p + img.planes);
        }
    memset(copy, 0, sizeof *copy);
    copy->image = EngineImage{w, h, img.planes, s.pixels.data(), w * img.planes, nullptr, 0, nullptr, 0};
    copy->filter = EngineRect{0, 0, img.width, img.height};
    return true;
}

EngineArea rowsOf(const TestImage& img, std::vector<uint8_t>* out, int32_t top, int32_t rows) {
    EngineArea a;
    memset(&a, 0, sizeof a);
    const int32_t stride = img.width * img.planes;
    uint8_t* outRows = out ? out->data() + (size_t)top * stride : nullptr;
    a.image = EngineImage{img.width, rows, img.planes, img.pixels.data() + (size_t)top * stride, stride, outRows, stride,
                          nullptr, 0};
    a.filter = EngineRect{0, 0, img.width, img.height};
    a.top = top;
    return a;
}

// The same final render through the face: an engine of its own, the settings as a final render
// starts from them, the fire at a reduced scale prepared first, then the strips.
std::vector<uint8_t> throughFace(const TestImage& img, const FireSettings& settings, int32_t rows, SampledCopy* source,
                                 Calls* calls, EngineResult* result) {
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    EngineState& e = *engine;
    e.settings = settings;
    e.render.stepsPerCall = e.render.gustPos = settings.iterations;
    const EngineCallbacks callbacks = {calls, noteProgress, askAbort};
    std::vector<uint8_t> out(img.pixels.size(), 0);
    const int32_t strip = rows > 0 ? rows : img.height;
    const EngineRect filter = {0, 0, img.width, img.height};
    *result = engineDone;
    if (scaledFireWanted(e, filter, img.planes)) {
        const FilterAreaSource s = {source, source->sampling, sampledCopy};
        *result = prepareScaledFire(e, filter, img.planes, s, callbacks);
        if (*result == engineNeedsStrips) {
            scaledFireBeginReading(e, filter, img.planes, false);
            for (int32_t top = 0; top < img.height; top += strip)
                scaledFireReadRows(e, rowsOf(img, nullptr, top, strip < img.height - top ? strip : img.height - top));
            *result = scaledFireFinishReading(e, callbacks);
        }
    }
    for (int32_t top = 0; top < img.height && *result == engineDone; top += strip)
        *result = renderFireArea(e, rowsOf(img, &out, top, strip), callbacks);
    releaseScaledFire(e);
    return out;
}

bool sameProgress(const std::vector<ProgressCall>& a, const std::vector<ProgressCall>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].done != b[i].done || a[i].total != b[i].total) return false;
    return true;
}

TEST(EngineApi, FinalRendersGiveThePluginsBytes) {
    const struct {
        const char* name;
        const char* settings;
        int32_t rows;
        bool sampling;
        int copies; // reduced copies the source is asked for
    } cases[] = {
        {"defaults", "", 0, true, 0},
        {"sparks, drops, glow in strips", "sparks=1 drops=1 glow=1", 16, true, 0},
        {"layers and a burn in strips", "layers=2 iterations=8 burn=1 burnShape=1 phase=450", 12, true, 0},
        {"wind and a custom ramp", "windStrength=120 windAngle=40 customGradient=1 gradientPos2=60", 0, true, 0},
        {"reduced, the source's copy", "fireScale=25 glow=1 sparks=1 density=100", 16, true, 1},
        {"reduced with layers, the source's copy", "fireScale=50 layers=1 iterations=20 sparks=1", 0, true, 1},
        {"reduced, the strips (fractional scale)", "fireScale=40 sparks=1", 12, true, 0},
        {"reduced, the strips (no sampling)", "fireScale=25 sparks=1", 16, false, 0},
    };
    const TestImage image = makeSquaresImage(160, 96);
    for (const auto& c : cases) {
        const FireSettings s = settingsFrom(c.settings);
        const PluginRun plugin = throughPlugin(image, s, c.rows, c.sampling);
        SampledCopy source = {&image, c.sampling, {}, 0};
        Calls calls;
        EngineResult result;
        const std::vector<uint8_t> face = throughFace(image, s, c.rows, &source, &calls, &result);
        EXPECT_EQ(engineDone, result) << c.name;
        EXPECT_EQ(c.copies, source.requests) << c.name;
        EXPECT_TRUE(plugin.pixels != image.pixels) << c.name << ": no fire at all";
        EXPECT_EQ(plugin.pixels, face) << c.name;
        EXPECT_TRUE(sameProgress(plugin.progress, calls.progress)) << c.name;
    }
}

TEST(EngineApi, TheAbortCallbackStopsARender) {
    const TestImage image = makeSquaresImage(64, 32);
    for (const char* settings : {"iterations=300", "iterations=40 layers=3", "fireScale=25 iterations=300"}) {
        SampledCopy source = {&image, true, {}, 0};
        Calls calls;
        calls.abortAfter = 5;
        EngineResult result;
        throughFace(image, settingsFrom(settings), 0, &source, &calls, &result);
        EXPECT_EQ(engineCancelled, result) << settings;
        EXPECT_EQ(6, calls.abortCalls) << settings;
        EXPECT_LE(calls.progress.size(), 5u) << settings;
    }
}

// The live preview through the face is the animation the dialog shows (zelfire animate drives
// the plug-in's engine as the dialog does): first-frame mode, one step a frame, the burn swing
// started after the first frame.
struct Frames {
    std::vector<std::vector<uint8_t>> frames;
    int32_t width = 0, height = 0;
};

bool keepFrame(void* user, const PreviewFrame& frame) {
    Frames& f = *(Frames*)user;
    f.width = frame.width;
    f.height = frame.height;
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < frame.height; y++)
        bytes.insert(bytes.end(), frame.pixels + (size_t)y * frame.rowBytes,
                     frame.pixels + (size_t)y * frame.rowBytes + (size_t)frame.width * frame.planes);
    f.frames.push_back(bytes);
    return true;
}

TEST(EngineApi, PreviewFramesAreTheDialogsAnimation) {
    const TestImage image = makeSquaresImage(90, 60);
    for (const char* settings : {"sparks=1 windStrength=80", "burn=1 burnShape=2 phase=500 drops=1"}) {
        const FireSettings s = settingsFrom(settings);
        pluginPrepareRun();
        TestHost host;
        host.image = image;
        Frames plugin;
        char error[256] = {0};
        ASSERT_TRUE(pluginPreviewAnimation(host, s, 152, 150, 12, keepFrame, &plugin, error, sizeof error)) << error;
        ASSERT_EQ(image.width, plugin.width);
        ASSERT_EQ(image.height, plugin.height);

        std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
        EngineState& e = *engine;
        e.settings = s;
        e.render.renderMode = renderFirstPreview;
        e.render.stepsPerCall = 1;
        std::vector<uint8_t> out(image.pixels.size());
        const EngineCallbacks none = {nullptr, nullptr, nullptr};
        for (size_t i = 0; i < plugin.frames.size(); i++) {
            ASSERT_EQ(engineDone, renderFireArea(e, rowsOf(image, &out, 0, image.height), none));
            if (i == 0) {
                e.render.burnSwing = 1;
                e.render.burnProgress = s.phase;
            }
            EXPECT_EQ(plugin.frames[i], out) << settings << " frame " << i;
        }
        EXPECT_EQ(renderPreview, e.render.renderMode);
        releaseSimulationBuffers(e);
    }
}

} // namespace
