// The render on worker threads: the same bytes at 1, 2, 3 and 8 threads, through the plug-in (the
// filter host running the module, the drive's strips, a selection) and through the engine's face
// with an engine of its own. The image is tall enough that every stage cuts its rows into
// several bands.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <memory>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "engine/engine.h"
#include "engine/render.h"
#include "filterhost/filter_host.h"
#include "host/engine_adapter.h"
#include "host/entry.h"
#include "host/native_seam.h"
#include "host/platform.h"
#include "tests/native/engine_testing.h"

namespace {

struct Case {
    const char* name;
    const char* settings;
    int32_t rows;      // strip height (0: one strip)
    bool mask;         // a selection: the left two thirds
    bool sampling;     // the host makes reduced copies
    int32_t planes;
};

const Case cases[] = {
    {"defaults", "", 0, false, true, 3},
    {"sparks, glow and layers", "sparks=1 glow=1 layers=2 iterations=16", 0, false, true, 3},
    {"drops and wind", "drops=1 windStrength=90 windAngle=30 iterations=20", 0, false, true, 3},
    {"a flame direction other than up", "direction=2 iterations=20 glow=1", 0, false, true, 3},
    {"reduced fire scale, the host's copy", "fireScale=25 glow=1 sparks=1", 0, false, true, 3},
    {"automatic fire scale in strips", "fireScale=0 glow=1 layers=1 iterations=20", 100, false, false, 3},
    {"strips and a selection", "sparks=1 glow=1 iterations=20", 90, true, true, 3},
    {"burn front with transparency", "burn=1 burnShape=1 phase=300 glow=1 iterations=16", 0, false, true, 4},
    {"reduced burn in strips", "fireScale=40 burn=1 phase=200 iterations=16", 120, false, true, 3},
};

TestImage imageFor(const Case& c) {
    TestImage image = c.planes == 3 ? makeSquaresImage(200, 420) : makeTestImage(200, 420, c.planes, 7);
    if (c.mask) {
        image.mask.assign((size_t)image.width * image.height, 0);
        for (int32_t y = 0; y < image.height; y++)
            memset(&image.mask[(size_t)y * image.width], 255, (size_t)image.width * 2 / 3);
    }
    return image;
}

std::vector<uint8_t> throughPlugin(const Case& c, int32_t threads, bool copyImage = false) {
    setWorkerThreads(threads);
    pluginPrepareRun();
    nativeSeam = NativeSeam();
    nativeSeam.quietMessages = true;
    TestHost host;
    host.entry = ENTRYPOINT;
    host.image = imageFor(c);
    host.options.samplingSupport = c.sampling ? 1 : 0;
    host.options.haveMask = c.mask;
    RunSetup setup;
    setup.settings = settingsFrom(c.settings);
    setup.rows = c.rows;
    setup.copyImage = copyImage;
    EXPECT_EQ(0, runFilter(host, setup)) << c.name;
    std::vector<uint8_t> pixels = host.image.pixels;
    pluginReleaseRun(host);
    setWorkerThreads(0);
    return pixels;
}

EngineArea rowsOf(const TestImage& img, std::vector<uint8_t>* out, int32_t top, int32_t rows) {
    EngineArea a;
    memset(&a, 0, sizeof a);
    const int32_t stride = img.width * img.planes;
    a.image = EngineImage{img.width, rows, img.planes, img.pixels.data() + (size_t)top * stride, stride,
                          out->data() + (size_t)top * stride, stride, nullptr, 0};
    a.filter = EngineRect{0, 0, img.width, img.height};
    a.top = top;
    return a;
}

// A final render through the face, the strips reduced by the engine when the scale reduces.
std::vector<uint8_t> throughFace(const Case& c, int32_t threads) {
    const TestImage img = imageFor(c);
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    EngineState& e = *engine;
    e.workers = EngineWorkers{nullptr, threads, platformRunTasks};
    e.settings = settingsFrom(c.settings);
    e.render.stepsPerCall = e.render.gustPos = e.settings.iterations;
    const EngineCallbacks none = {nullptr, nullptr, nullptr};
    std::vector<uint8_t> out(img.pixels.size(), 0);
    const int32_t strip = c.rows > 0 ? c.rows : img.height;
    const EngineRect filter = {0, 0, img.width, img.height};
    if (scaledFireWanted(e, filter, img.planes)) {
        scaledFireBeginReading(e, filter, img.planes, false);
        for (int32_t top = 0; top < img.height; top += strip) {
            std::vector<uint8_t> unused(img.pixels.size());
            EngineArea rows = rowsOf(img, &unused, top, strip < img.height - top ? strip : img.height - top);
            rows.image.out = nullptr;
            scaledFireReadRows(e, rows);
        }
        EXPECT_EQ(engineDone, scaledFireFinishReading(e, none)) << c.name;
    }
    for (int32_t top = 0; top < img.height; top += strip)
        EXPECT_EQ(engineDone, renderFireArea(e, rowsOf(img, &out, top, strip < img.height - top ? strip : img.height - top),
                                             none))
            << c.name;
    releaseScaledFire(e);
    return out;
}

TEST(Workers, EveryThreadCountGivesTheSameBytesThroughThePlugin) {
    for (const Case& c : cases) {
        const std::vector<uint8_t> one = throughPlugin(c, 1);
        EXPECT_TRUE(one != imageFor(c).pixels) << c.name << ": no fire at all";
        for (int32_t threads : {2, 3, 8}) EXPECT_TRUE(throughPlugin(c, threads) == one) << c.name << ", " << threads;
    }
}

// zelfire's host lends the module the image itself (and takes a whole output as the image); a
// host that hands out copies must see the same result, in one strip, in strips and with a mask.
TEST(Workers, TheImageLentGivesTheBytesOfCopies) {
    for (const Case& c : cases)
        for (int32_t threads : {1, 2})
            EXPECT_TRUE(throughPlugin(c, threads, true) == throughPlugin(c, threads)) << c.name << ", " << threads;
}

TEST(Workers, EveryThreadCountGivesTheSameBytesThroughTheFace) {
    for (const Case& c : cases) {
        if (c.mask) continue; // the face's areas here carry no selection
        const std::vector<uint8_t> one = throughFace(c, 1);
        for (int32_t threads : {2, 3, 8}) EXPECT_TRUE(throughFace(c, threads) == one) << c.name << ", " << threads;
    }
}

// The bands cover every row once, whatever the count; a caller without workers runs one band.
TEST(Workers, BandsCoverEveryRowOnce) {
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    EngineState& e = *engine;
    for (int32_t threads : {1, 2, 3, 8, 64}) {
        e.workers = EngineWorkers{nullptr, threads, platformRunTasks};
        for (int32_t rows : {1, 7, 64, 1000, 4321}) {
            std::vector<int> seen((size_t)rows, 0);
            const int32_t bands = bandCount(e, rows, 8);
            EXPECT_GE(bands, 1);
            EXPECT_LE(bands, threads == 1 ? 1 : rows);
            forRowBands(e, rows, bands, [&](int32_t band, int32_t y0, int32_t y1) {
                EXPECT_LT(band, bands);
                for (int32_t y = y0; y < y1; y++) __atomic_fetch_add(&seen[(size_t)y], 1, __ATOMIC_RELAXED);
            });
            for (int32_t y = 0; y < rows; y++) EXPECT_EQ(1, seen[(size_t)y]) << threads << " threads, row " << y;
        }
    }
    e.workers = EngineWorkers{nullptr, 8, nullptr};
    EXPECT_EQ(1, bandCount(e, 1000, 8));
}

// The pool kept for one call of the host: thousands of jobs in quick succession (its helpers still
// spinning) and after pauses (its helpers asleep), of every size, at thread counts below and above
// its own: every task of every job runs exactly once, and the job has ended when the call
// returns. Then the same jobs without a pool, and a pool ended without a job.
TEST(Workers, ThePoolRunsEveryTaskOfEveryJobOnce) {
    struct Job {
        std::vector<int> hits;
        int32_t late; // tasks that ran after the call returned
        bool over;
    };
    auto task = [](void* context, int32_t index) {
        Job& job = *(Job*)context;
        if (index % 5 == 0)
            for (volatile int spin = 0; spin < 2000; spin = spin + 1) {
            }
        if (__atomic_load_n(&job.over, __ATOMIC_SEQ_CST)) __atomic_fetch_add(&job.late, 1, __ATOMIC_SEQ_CST);
        __atomic_fetch_add(&job.hits[(size_t)index], 1, __ATOMIC_SEQ_CST);
    };
    for (int32_t helpers : {1, 3}) {
        void* pool = platformStartWorkers(helpers);
        ASSERT_NE(nullptr, pool);
        for (void* user : {pool, (void*)nullptr}) {
            for (int32_t round = 0; round < (user ? 3000 : 100); round++) {
                Job job;
                job.hits.assign((size_t)(1 + round % 17), 0);
                job.late = 0;
                job.over = false;
                const int32_t threads = 1 + round % 5;
                platformRunTasks(user, threads, (int32_t)job.hits.size(), task, &job);
                __atomic_store_n(&job.over, true, __ATOMIC_SEQ_CST);
                for (size_t i = 0; i < job.hits.size(); i++)
                    ASSERT_EQ(1, job.hits[i]) << helpers << " helpers, round " << round << ", task " << i;
                if (round % 500 == 499) usleep(2000); // the helpers go to sleep
                ASSERT_EQ(0, __atomic_load_n(&job.late, __ATOMIC_SEQ_CST));
            }
        }
        platformEndWorkers(pool);
    }
    platformEndWorkers(platformStartWorkers(2));
    EXPECT_EQ(nullptr, platformStartWorkers(0));
}

} // namespace
