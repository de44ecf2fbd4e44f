// The GIMP dialog's fitted preview shows what OK makes: on real photographs (Debian's wallpapers)
// with presets of the library, a preview frame and the final render reduced to the preview's size
// have fires of the same extent and brightness, at the automatic and at the full fire scale. The
// measure: the share of the view the fire covers (pixels more than 40 levels from the photo) and
// the mean brightness of those pixels. A preview that simulates the view's own pixels at the full
// scale draws flames many times the final's size and fails it by far.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <memory>
#include <string>
#include <vector>
#include "frontend/preview_frames.h"
#include "apps/zelfire/zelfire.h"
#include "presets/preset_codec.h"

namespace {

struct Look {
    double coverage;   // share of the view's pixels the fire changed
    double brightness; // their mean brightness, 0 to 255
};

Look lookOf(const std::vector<uint8_t>& fired, const std::vector<uint8_t>& photo, int32_t planes) {
    size_t changed = 0;
    double bright = 0;
    const size_t n = photo.size() / (size_t)planes;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* f = &fired[i * planes];
        const uint8_t* p = &photo[i * planes];
        int most = 0;
        for (int c = 0; c < 3; c++) most = abs(f[c] - p[c]) > most ? abs(f[c] - p[c]) : most;
        if (most <= 40) continue;
        changed++;
        bright += (f[0] * 77 + f[1] * 150 + f[2] * 29) / 256.0;
    }
    return Look{(double)changed / (double)n, changed ? bright / (double)changed : 0.0};
}

bool readMemory(void* user, int32_t left, int32_t top, int32_t width, int32_t rows, uint8_t* pixels, uint8_t* mask) {
    const TestImage& img = *(const TestImage*)user;
    if (left < 0 || top < 0 || left + width > img.width || top + rows > img.height) return false;
    for (int32_t y = 0; y < rows; y++)
        memcpy(pixels + (size_t)y * width * img.planes, &img.pixels[((size_t)(top + y) * img.width + left) * img.planes],
               (size_t)width * img.planes);
    (void)mask;
    return true;
}

// The final at the settings' fire scale, as GIMP shows it reduced, and the preview's frame after as
// many frames as the final's steps: the dialog's (`viewOwn` false) or one simulating the view's own
// pixels at the full scale.
struct Pair {
    Look final, preview;
};

Pair looksOf(const TestImage& photo, const FireSettings& s, bool viewOwn) {
    const DrawableReader reader = {(void*)&photo, photo.width, photo.height, photo.planes, false, readMemory};
    const EngineRect filter = {0, 0, photo.width, photo.height};
    const PreviewView v = previewViewAt(filter, previewAreaWidth, previewAreaHeight, 0, 0, 0);
    const size_t viewBytes = (size_t)v.width * v.height * photo.planes;
    std::vector<uint8_t> photoView(viewBytes), sampled(viewBytes), frame(viewBytes);
    averageOntoView(photo.pixels.data(), photo.width, photo.height, (size_t)photo.width * photo.planes, photo.planes, 0,
                    0, v, photoView.data());
    EXPECT_TRUE(readAveraged(reader, v.rate, v.left, v.top, v.width, v.height, sampled.data(), nullptr));
    EXPECT_TRUE(sampled == photoView) << "the view is not the photo area-averaged";
    Pair out;
    const size_t stride = (size_t)photo.width * photo.planes;
    std::vector<uint8_t> final(stride * photo.height);
    const EngineCallbacks none = {nullptr, nullptr, nullptr};
    EXPECT_EQ(fireWalkDone, renderFinalFire(s, filter, reader, final.data(), stride, none));
    averageOntoView(final.data(), photo.width, photo.height, stride, photo.planes, 0, 0, v, frame.data());
    out.final = lookOf(frame, photoView, photo.planes);

    const bool full = !viewOwn && fullScalePreviewWanted(s, filter, v);
    std::unique_ptr<EngineState> e = std::make_unique<EngineState>();
    e->render.renderMode = renderFirstPreview;
    e->render.stepsPerCall = 1;
    FullScalePreview sim;
    if (full) {
        EXPECT_TRUE(beginFullScalePreview(&sim, reader, filter));
    }
    for (int i = 0; i < s.iterations; i++) {
        if (full) {
            stepFullScalePreview(&sim, s, false);
        } else {
            renderViewFrame(*e, reader, filter, v, s, sampled.data(), nullptr, frame.data());
        }
    }
    if (full) {
        viewOfFullScalePreview(sim, v, frame.data());
        endFullScalePreview(&sim);
    }
    releaseScaledFire(*e);
    releaseSimulationBuffers(*e);
    out.preview = lookOf(frame, photoView, photo.planes);
    return out;
}

bool near(const Look& a, const Look& b) {
    return fabs(a.coverage - b.coverage) <= 0.2 * b.coverage + 0.005 && fabs(a.brightness - b.brightness) <= 8.0;
}

TEST(GimpPreviewFidelity, TheFittedPreviewShowsWhatOkMakes) {
    const char* photos[] = {"EveningGlow/contents/images/1280x800.jpg", "ColorfulCups/contents/images/2560x1600.jpg",
                            "FallenLeaf/contents/images/1280x800.jpg"};
    const char* presets[] = {"photo-ablaze", "photo-embers", "campfire"};
    int measured = 0, viewOwnFails = 0;
    for (const char* name : photos) {
        const std::string path = std::string("/usr/share/wallpapers/") + name;
        TestImage photo;
        char error[600];
        if (!loadImageFile(path.c_str(), &photo, error, sizeof error)) continue;
        for (const char* preset : presets)
            for (uint8_t scale : {(uint8_t)0, (uint8_t)100}) {
                FireSettings s;
                defaultSettings(&s);
                const std::string file = std::string(ZEL_SOURCE_DIR) + "/resources/presets/Devi20Rodev/" + preset + ".zrv";
                ASSERT_TRUE(loadPresetFile(file.c_str(), &s)) << file;
                s.fireScale = scale;
                const Pair p = looksOf(photo, s, false);
                EXPECT_TRUE(near(p.preview, p.final)) << name << " " << preset << " at scale " << (int)scale;
                printf("%-12s %-13s scale %3d: final %.3f %5.1f, preview %.3f %5.1f", name, preset, scale,
                       p.final.coverage, p.final.brightness, p.preview.coverage, p.preview.brightness);
                if (scale == 100) {
                    const Pair own = looksOf(photo, s, true);
                    printf(", the view's own pixels %.3f %5.1f", own.preview.coverage, own.preview.brightness);
                    viewOwnFails += !near(own.preview, own.final);
                }
                printf("\n");
                measured++;
            }
    }
    if (measured == 0) GTEST_SKIP() << "no photographs here (plasma-workspace-wallpapers)";
    printf("the view's own pixels at the full scale miss the bound on %d of %d\n", viewOwnFails, measured / 2);
    EXPECT_EQ(measured / 2, viewOwnFails) << "the measure no longer tells the old preview from the final";
}

} // namespace
