// The live preview: frames on the timer after the delay, byte for byte the renderer's preview
// animation; zoom and drag as the request's arithmetic says; a host without a preview.
#include <string.h>
#include <vector>
#include "apps/zelfire/zelfire.h"
#include "dialog/dialog_internal.h"
#include "host/engine_adapter.h"
#include "tests/dialogtests/harness.h"

namespace {

// Settings filled by defaultSettings, so each case can change only the fields it tests and keep
// the rest at the defaults.
FireSettings defaults() {
    FireSettings s;
    defaultSettings(&s);
    return s;
}

struct Frames {
    std::vector<std::vector<uint8_t>> pictures; // previewPixels of each frame
};

// Turns each rendered frame into the previewPixelBytes form through paintPreviewPixels, the same
// form mainDialog.previewPixels holds, so the dialog's frames can be compared byte for byte;
// returns true for each frame.
bool keepFrame(void* user, const PreviewFrame& f) {
    std::vector<uint8_t> picture(previewPixelBytes);
    paintPreviewPixels(f.pixels, f.rowBytes, f.planes, f.width, f.height, picture.data());
    ((Frames*)user)->pictures.push_back(picture);
    return true;
}

// Counters filled by stepTicks: matching counts changed pictures equal to the expected frame,
// frames counts every changed picture, delayTicks counts ticks that left the picture as it was,
// and delayLeft starts at -1 so a value above 0 proves the script ran.
struct TickCase {
    const Frames* expected;
    int matching, frames, delayTicks, delayLeft;
    bool firstFrameAtOpening;
};

// The ticks are sent by hand, one at a time, so that every frame can be read.
void stepTicks(HWND dialog, void* user) {
    TickCase& c = *(TickCase*)user;
    // With the dialog's own timer stopped, only the WM_TIMER messages sent below can advance the
    // animation.
    KillTimer(dialog, previewTimerId);
    c.delayLeft = mainDialog.previewDelay;
    // Expected frame 0 must already be on the screen when the script starts, so the loop below
    // starts at frame 1.
    c.firstFrameAtOpening = mainDialog.previewPixels &&
                            memcmp(mainDialog.previewPixels, c.expected->pictures[0].data(), previewPixelBytes) == 0;
    std::vector<uint8_t> last(mainDialog.previewPixels, mainDialog.previewPixels + previewPixelBytes);
    int frame = 1;
    // At most 40 ticks are sent, and the loop stops once every expected frame has appeared; with
    // 12 expected frames that makes 11 changes.
    for (int tick = 0; tick < 40 && frame < (int)c.expected->pictures.size(); tick++) {
        SendMessageA(dialog, WM_TIMER, previewTimerId, 0);
        // A tick that leaves the picture unchanged is counted as part of the start delay, not as a
        // frame.
        if (memcmp(mainDialog.previewPixels, last.data(), previewPixelBytes) == 0) {
            c.delayTicks++;
            continue;
        }
        last.assign(mainDialog.previewPixels, mainDialog.previewPixels + previewPixelBytes);
        if (last == c.expected->pictures[frame]) c.matching++;
        frame++;
        c.frames++;
    }
    // Command 2, the Windows cancel identifier, ends the dialog so runWithDialog returns.
    command(dialog, 2);
}

DIALOG_TEST(PreviewFramesAreTheRenderersAnimationByteForByte) {
    struct { int32_t w, h; bool burn; } cases[] = {{300, 200, false}, {100, 50, true}, {640, 700, false}};
    for (const auto& c : cases) {
        TestImage image = makePhotoImage(c.w, c.h);
        FireSettings s = defaults();
        s.burn = c.burn ? 1 : 0;
        s.sparks = 1;
        Frames expected;
        {
            resetModule();
            TestHost host;
            host.image = image;
            char error[200];
            pluginPreviewAnimation(host, s, previewWidth, previewHeight, 12, keepFrame, &expected, error, sizeof error);
        }
        resetModule();
        TestHost host;
        prepareHost(host, image, s);
        TickCase t = {&expected, 0, 0, 0, -1, false};
        runWithDialog(host, stepTicks, &t);
        checkf(t.firstFrameAtOpening, "%dx%d: the first frame is painted at opening", c.w, c.h);
        // delayTicks equal to delayLeft means every tick still in the delay painted nothing, and
        // the first tick after it painted.
        checkf(t.delayLeft > 0 && t.delayLeft <= previewStartDelay && t.delayTicks == t.delayLeft,
               "%dx%d: the first %d ticks are skipped (%d left when the script began, %d skipped)", c.w, c.h,
               previewStartDelay, t.delayLeft, t.delayTicks);
        checkf(t.frames == 11 && t.matching == 11, "%dx%d%s: every tick after the delay paints the renderer's next frame (%d of %d)",
               c.w, c.h, c.burn ? " burning away" : "", t.matching, t.frames);
    }
}

void timerRuns(HWND dialog, void* user) {
    int& changes = *(int*)user;
    std::vector<uint8_t> first(mainDialog.previewPixels, mainDialog.previewPixels + previewPixelBytes);
    // 120 ms is expected to fall inside the start delay, so the picture must still be the opening
    // one.
    pumpFor(120);
    bool stillAfterDelay = memcmp(first.data(), mainDialog.previewPixels, previewPixelBytes) == 0;
    check(stillAfterDelay, "no frame in the first 120 ms (the start delay)");
    std::vector<uint8_t> last = first;
    for (int i = 0; i < 20; i++) {
        pumpFor(60);
        if (memcmp(last.data(), mainDialog.previewPixels, previewPixelBytes) != 0) changes++;
        last.assign(mainDialog.previewPixels, mainDialog.previewPixels + previewPixelBytes);
    }
    command(dialog, 2);
}

DIALOG_TEST(TheTimerAnimatesThePreview) {
    TestHost host;
    prepareHost(host, makePhotoImage(300, 200), defaults());
    int changes = 0;
    runWithDialog(host, timerRuns, &changes);
    checkf(changes >= 15, "the picture changes from tick to tick (%d of 20 looks)", changes);
}

struct ZoomCase {
    int32_t requests;
};

// inputRate is 16.16 fixed point, so scale 20 must appear as 20 << 16 = 1310720; outRect and
// maskRect are each sampled by one edge.
bool requestIs(const TestHost& host, int16_t top, int16_t left, int16_t bottom, int16_t right, int32_t scale) {
    const FilterRecord& f = host.record;
    return f.inRect.top == top && f.inRect.left == left && f.inRect.bottom == bottom && f.inRect.right == right &&
           f.inputRate == scale << 16 && f.outRect.top == top && f.maskRect.right == right &&
           pluginEngine.render.previewScale == (double)scale;
}

// Reached by scripts whose user pointer carries something else; each test points it at its own
// local host before runWithDialog.
TestHost* zoomHost;

void zoomAndDrag(HWND dialog, void*) {
    TestHost& host = *zoomHost;
    // A delay this large keeps the animation from starting, so no frame request changes the record
    // between the checks.
    mainDialog.previewDelay = 1 << 30;
    // For 3000 x 2000 at fitScale 20, the request is 3000 / 20 = 150 columns by 2000 / 20 = 100
    // rows.
    checkf(requestIs(host, 0, 0, 100, 150, 20) && mainDialog.fitScale == 20.0f,
           "3000 x 2000: fitScale 20, the request is 150 x 100 at rate 20 (%d,%d,%d,%d rate %d)", host.record.inRect.top,
           host.record.inRect.left, host.record.inRect.bottom, host.record.inRect.right, host.record.inputRate >> 16);
    ControlDesc* in = controlDesc(148);
    ControlDesc* out = controlDesc(149);
    click(out->hwnd, 15, 15);
    // At zoom 1 the whole image is shown, so zoom-out changes nothing and its button turns
    // inactive.
    check(mainDialog.previewZoom == 1.0f && out->state == stateInactive, "zoom out at the whole image: inactive, zoom 1");
    click(in->hwnd, 15, 15);
    // Zoom 0.5 halves the rate: 20 * 0.5 = 10.
    check(mainDialog.previewZoom == 0.5f && out->state != stateInactive && requestIs(host, 0, 0, 150, 152, 10),
          "zoom in: zoom 0.5, rate 10, the zoom-out button usable again");
    // Drag the picture 80 left and 70 up: the offset moves right and down, clamped to 148, 50.
    HWND screen = mainDialog.previewScreen.hwnd;
    mouseMove(screen, 100, 100);
    mouseDown(screen, 100, 100);
    mouseMove(screen, 60, 60, MK_LBUTTON);
    mouseMove(screen, 20, 30, MK_LBUTTON);
    mouseUp(screen, 20, 30);
    // The pointer moves by (-80, -70), so the offset grows by (80, 70). Y is clamped at 50 because
    // at rate 10 the image is 2000 / 10 = 200 rows high, and 150 rows + 50 = 200. The request
    // shifts by the offset: 0+50, 0+80, 150+50, 152+80.
    checkf(pluginEngine.render.sourceOffsetX == 80 && pluginEngine.render.sourceOffsetY == 50 && requestIs(host, 50, 80, 200, 232, 10),
           "a drag moves the request and is clamped to the image (offset %d, %d)", pluginEngine.render.sourceOffsetX,
           pluginEngine.render.sourceOffsetY);
    mouseMove(screen, 20, 20);
    mouseDown(screen, 20, 20);
    // A move of (+130, +129) would take the offset below zero, so both coordinates stop at 0.
    mouseMove(screen, 150, 149, MK_LBUTTON);
    mouseUp(screen, 150, 149);
    check(pluginEngine.render.sourceOffsetX == 0 && pluginEngine.render.sourceOffsetY == 0 && requestIs(host, 0, 0, 150, 152, 10),
          "dragging past the top-left corner stops at 0");
    click(out->hwnd, 15, 15);
    check(mainDialog.previewZoom == 1.0f && requestIs(host, 0, 0, 100, 150, 20), "zoom out back to the whole image");
    command(dialog, 2);
}

void zoomLimit(HWND dialog, void*) {
    ControlDesc* in = controlDesc(148);
    float zooms[4];
    for (float& z : zooms) {
        click(in->hwnd, 15, 15);
        z = mainDialog.previewZoom;
    }
    checkf(zooms[0] == 0.5f && zooms[1] == 0.25f && zooms[2] == 0.25f && zooms[3] == 0.25f && in->state == stateInactive &&
               requestIs(*zoomHost, 0, 0, 150, 152, 1),
           "fitScale 4: zooms 0.5 and 0.25, then the zoom-in button is inactive (%g %g %g)", zooms[0], zooms[1], zooms[2]);
    command(dialog, 2);
}

DIALOG_TEST(ZoomAndDragMakeTheRequestsOfThePreviewArithmetic) {
    {
        TestHost host;
        zoomHost = &host;
        prepareHost(host, makePhotoImage(3000, 2000), defaults());
        runWithDialog(host, zoomAndDrag, nullptr);
    }
    resetModule();
    TestHost host;
    zoomHost = &host;
    prepareHost(host, makePhotoImage(600, 600), defaults());
    runWithDialog(host, zoomLimit, nullptr);
}

void withoutPreview(HWND dialog, void* user) {
    int& advanceCalls = *(int*)user;
    click(controlDesc(148)->hwnd, 15, 15);
    command(dialog, 149);
    command(dialog, 5);
    pumpFor(400);
    advanceCalls = zoomHost->advanceCalls;
    check(mainDialog.previewScreen.bitmap == nullptr, "no host preview: the screen gets no picture");
    check(mainDialog.previewZoom == 1.0f, "no host preview: zoom does nothing");
    click(controlDesc(1)->hwnd, 46, 32);
}

DIALOG_TEST(AHostWithoutPreviewGetsNoRequestAndStillRenders) {
    TestHost host;
    zoomHost = &host;
    prepareHost(host, makePhotoImage(120, 90), defaults());
    // Without advanceState the host offers no preview, so the dialog must render through continue
    // calls alone.
    host.options.advanceState = false;
    TestImage before = host.image;
    int advanceCalls = -1;
    int16_t result = runWithDialog(host, withoutPreview, &advanceCalls);
    checkf(advanceCalls == 0, "no request is made (%d)", advanceCalls);
    check(result == 0 && host.continueCalls > 0 && host.image.pixels != before.pixels,
          "OK renders through the continue walk");
}

} // namespace
