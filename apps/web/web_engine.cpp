// The browser page's engine: the same engine as zelfire and the plug-ins, built to WebAssembly,
// behind a small C face that the page's script calls. One session record holds what the page
// works on: the settings, the picture (the pixels the browser decoded, 3 or 4 bytes a pixel) and
// the live preview of the whole picture fitted into the page's preview area. The final render is
// the front ends' walk (frontend/fire_walk.h) over the picture, so its pixels are zelfire's; the
// page runs it in a worker of its own, which it ends to cancel.
//
// Every function checks what the page hands it: a picture of the wrong size or plane count, a
// setting index out of range or a damaged preset is refused, never trusted.
#include <new>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "engine/engine.h"
#include "engine/fire_scale.h"
#include "engine/settings.h"
#include "frontend/dialog_table.h"
#include "frontend/fire_walk.h"
#include "frontend/preview_frames.h"
#include "frontend/preview_view.h"
#include "presets/preset_codec.h"

#define WEB_EXPORT extern "C" __attribute__((used, visibility("default")))

// Reports a final render's progress to the page's worker (web/engine_library.js).
extern "C" void zwProgress(double done, double total);

// The largest picture the page takes: its pixels, the render's copy and output and the engine's
// buffers must fit the 4 GB a WebAssembly page may use, with room to spare.
enum { webMostPixels = 40000000 };

namespace {

struct WebPreview {
    EngineState* engine;
    PreviewView view;
    int32_t areaWidth, areaHeight;
    uint8_t* pixels; // the view, area-averaged, planes bytes a pixel
    uint8_t* frame;  // the last frame, planes bytes a pixel
    uint8_t* rgba;   // the same for the page's canvas
    FullScalePreview full;
    bool fullStarted, firstDone, reseed;
};

struct WebSession {
    FireSettings settings;
    uint8_t* pixels; // the picture, width x height x planes
    int32_t width, height, planes;
    WebPreview preview;
    uint8_t preset[presetFileMostSize];
    uint8_t block[parameterBlockSize];
};

WebSession session;

bool readPicture(void* user, int32_t left, int32_t top, int32_t width, int32_t rows, uint8_t* pixels, uint8_t* mask) {
    const WebSession& s = *(const WebSession*)user;
    (void)mask;
    if (!s.pixels || left < 0 || top < 0 || width < 1 || rows < 1 || left + width > s.width || top + rows > s.height)
        return false;
    const size_t planes = (size_t)s.planes;
    for (int32_t y = 0; y < rows; y++)
        memcpy(pixels + (size_t)y * width * planes, s.pixels + ((size_t)(top + y) * s.width + left) * planes,
               (size_t)width * planes);
    return true;
}

DrawableReader pictureReader() {
    return DrawableReader{&session, session.width, session.height, session.planes, false, readPicture};
}

EngineRect pictureRect() { return EngineRect{0, 0, session.width, session.height}; }

void endPreview() {
    WebPreview& p = session.preview;
    if (p.engine) {
        releaseScaledFire(*p.engine);
        releaseSimulationBuffers(*p.engine);
        delete p.engine;
    }
    endFullScalePreview(&p.full);
    free(p.pixels);
    free(p.frame);
    free(p.rgba);
    memset(&p, 0, sizeof p);
}

const SettingInfo* settingAt(int32_t index) { return index >= 0 && index < settingCount ? &settingInfos[index] : nullptr; }
const DialogControl* controlAt(int32_t index) {
    return index >= 0 && index < dialogControlCount ? &dialogControls[index] : nullptr;
}

} // namespace

// ---- Memory the page fills or reads -----------------------------------------------------------

WEB_EXPORT uint8_t* zw_buffer(int32_t bytes) { return bytes > 0 ? (uint8_t*)malloc((size_t)bytes) : nullptr; }
WEB_EXPORT void zw_release(uint8_t* buffer) { free(buffer); }

// ---- Settings ---------------------------------------------------------------------------------

// The defaults, at the automatic fire scale (what a photo wants; presets keep what they hold).
WEB_EXPORT void zw_defaults() {
    defaultSettings(&session.settings);
    session.settings.fireScale = fireScaleAutomatic;
    if (session.preview.engine) session.preview.reseed = true;
}
WEB_EXPORT int32_t zw_setting_count() { return settingCount; }
WEB_EXPORT const char* zw_setting_name(int32_t i) { return settingAt(i) ? settingAt(i)->name : ""; }
WEB_EXPORT double zw_setting_low(int32_t i) { return settingAt(i) ? (double)settingAt(i)->low : 0; }
WEB_EXPORT double zw_setting_high(int32_t i) { return settingAt(i) ? (double)settingAt(i)->high : 0; }
WEB_EXPORT double zw_setting_default(int32_t i) { return settingAt(i) ? (double)settingAt(i)->def : 0; }
WEB_EXPORT double zw_get(int32_t i) { return settingAt(i) ? (double)getSetting(session.settings, *settingAt(i)) : 0; }
// Stores a value the field can hold (the page's controls keep to the dialog's ranges; a loaded
// preset may hold more).
WEB_EXPORT void zw_set(int32_t i, double value) {
    const SettingInfo* info = settingAt(i);
    if (!info || !(value == value)) return;
    const uint8_t kind = session.settings.flameSource;
    setSetting(&session.settings, *info, (int64_t)value);
    if (strcmp(info->name, "flameSource") == 0) chooseFlameSourceLevel(&session.settings, kind);
}

// A preset's bytes (a .zrv file): false, the settings untouched, when they are not a preset.
WEB_EXPORT int32_t zw_load_preset(const uint8_t* data, int32_t size) {
    if (!data || size <= 0) return 0;
    FireSettings s = session.settings;
    if (!decodePreset(data, (size_t)size, &s)) return 0;
    session.settings = s;
    if (session.preview.engine) session.preview.reseed = true;
    return 1;
}
// The settings as a preset; zw_preset_size bytes from the pointer.
WEB_EXPORT const uint8_t* zw_save_preset(int32_t* size) {
    const size_t n = encodePreset(session.settings, session.preset);
    if (size) *size = (int32_t)n;
    return session.preset;
}
// The settings as the 84-byte block, and back (how the page hands them to its render worker).
WEB_EXPORT const uint8_t* zw_block() {
    settingsToBlock(session.settings, session.block);
    return session.block;
}
WEB_EXPORT void zw_set_block(const uint8_t* block) {
    if (block) settingsFromBlock(&session.settings, block);
}

// ---- The editors' table of controls -----------------------------------------------------------

WEB_EXPORT int32_t zw_control_count() { return dialogControlCount; }
WEB_EXPORT const char* zw_control_setting(int32_t i) { return controlAt(i) ? controlAt(i)->setting : ""; }
WEB_EXPORT int32_t zw_control_kind(int32_t i) { return controlAt(i) ? controlAt(i)->kind : -1; }
WEB_EXPORT int32_t zw_control_place(int32_t i) { return controlAt(i) ? controlAt(i)->place : -1; }
WEB_EXPORT const char* zw_control_frame(int32_t i) { return controlAt(i) && controlAt(i)->frame ? controlAt(i)->frame : ""; }
WEB_EXPORT const char* zw_control_label(int32_t i) { return controlAt(i) && controlAt(i)->label ? controlAt(i)->label : ""; }
WEB_EXPORT const char* zw_control_tooltip(int32_t i) {
    return controlAt(i) && controlAt(i)->tooltip ? controlAt(i)->tooltip : "";
}
WEB_EXPORT int32_t zw_control_reseeds(int32_t i) { return controlAt(i) && controlAt(i)->reseed ? 1 : 0; }
WEB_EXPORT int32_t zw_control_choices(int32_t i) { return controlAt(i) ? controlAt(i)->choiceCount : 0; }
WEB_EXPORT const char* zw_control_choice_label(int32_t i, int32_t j) {
    return controlAt(i) && j >= 0 && j < controlAt(i)->choiceCount ? controlAt(i)->choices[j].label : "";
}
WEB_EXPORT int32_t zw_control_choice_value(int32_t i, int32_t j) {
    return controlAt(i) && j >= 0 && j < controlAt(i)->choiceCount ? controlAt(i)->choices[j].value : 0;
}
WEB_EXPORT int32_t zw_control_scale_low(int32_t i) { return controlAt(i) ? controlAt(i)->scaleLow : 0; }
WEB_EXPORT int32_t zw_control_scale_high(int32_t i) { return controlAt(i) ? controlAt(i)->scaleHigh : 0; }
WEB_EXPORT const char* zw_page_title(int32_t page) { return page == 0 || page == 1 ? dialogPageTitles[page] : ""; }

// ---- The picture ------------------------------------------------------------------------------

// Takes the picture the page decoded (a zw_buffer of width x height x planes bytes, which the
// session owns from now on): 0 when it is taken; 1 when a side or the plane count is wrong; 2 when
// it is larger than the page takes (the buffer is released in both cases).
WEB_EXPORT int32_t zw_set_picture(uint8_t* pixels, int32_t width, int32_t height, int32_t planes) {
    endPreview();
    free(session.pixels);
    session.pixels = nullptr;
    session.width = session.height = session.planes = 0;
    if (!pixels || width < 1 || height < 1 || width > 32767 || height > 32767 || (planes != 3 && planes != 4)) {
        free(pixels);
        return 1;
    }
    if ((int64_t)width * height > webMostPixels) {
        free(pixels);
        return 2;
    }
    session.pixels = pixels;
    session.width = width, session.height = height, session.planes = planes;
    return 0;
}
WEB_EXPORT int32_t zw_most_pixels() { return webMostPixels; }

// ---- The live preview -------------------------------------------------------------------------

// The whole picture fitted into areaWidth x areaHeight at a whole rate; 0 when there is no picture
// or no memory. zw_view_width and zw_view_height give the frame's size.
WEB_EXPORT int32_t zw_preview_begin(int32_t areaWidth, int32_t areaHeight) {
    endPreview();
    if (!session.pixels || areaWidth < 1 || areaHeight < 1 || areaWidth > 8192 || areaHeight > 8192) return 0;
    WebPreview& p = session.preview;
    p.areaWidth = areaWidth, p.areaHeight = areaHeight;
    p.view = previewViewAt(pictureRect(), areaWidth, areaHeight, 0, 0, 0);
    const size_t count = (size_t)p.view.width * (size_t)p.view.height;
    p.engine = new (std::nothrow) EngineState();
    p.pixels = (uint8_t*)malloc(count * (size_t)session.planes);
    p.frame = (uint8_t*)malloc(count * (size_t)session.planes);
    p.rgba = (uint8_t*)malloc(count * 4);
    if (!p.engine || !p.pixels || !p.frame || !p.rgba ||
        !readAveraged(pictureReader(), p.view.rate, p.view.left, p.view.top, p.view.width, p.view.height, p.pixels,
                      nullptr)) {
        endPreview();
        return 0;
    }
    p.engine->render.renderMode = renderFirstPreview;
    p.engine->render.stepsPerCall = 1;
    return 1;
}
WEB_EXPORT int32_t zw_view_width() { return session.preview.view.width; }
WEB_EXPORT int32_t zw_view_height() { return session.preview.view.height; }
WEB_EXPORT int32_t zw_view_rate() { return session.preview.view.rate; }

// Whether the frames show the final's flames: not at the full fire scale on a picture larger than
// the view and than the page simulates at its own size for every frame (the page says so then).
// A step of that simulation takes about 35 to 50 ms at 4 megapixels in the browser on one
// thread (over 100 at 10): up to 6 the preview still moves at 20 frames a second or so.
enum { webFullSizePreviewMostPixels = 6000000 };
namespace {
bool fullSizePreviewWanted() {
    return fullScalePreviewWanted(session.settings, pictureRect(), session.preview.view);
}
bool fullSizePreviewRuns() {
    return fullSizePreviewWanted() && (int64_t)session.width * session.height <= webFullSizePreviewMostPixels;
}
} // namespace
WEB_EXPORT int32_t zw_preview_faithful() {
    if (!session.preview.engine) return 0;
    return !fullSizePreviewWanted() || fullSizePreviewRuns();
}

WEB_EXPORT void zw_preview_reseed() {
    if (session.preview.engine) session.preview.reseed = true;
}

// One frame: a step of the fire, the view as RGBA (view width x height x 4 bytes) for the canvas.
WEB_EXPORT const uint8_t* zw_preview_step() {
    WebPreview& p = session.preview;
    if (!p.engine) return nullptr;
    const FireSettings& s = session.settings;
    const DrawableReader reader = pictureReader();
    if (fullSizePreviewRuns()) {
        if (!p.fullStarted) p.fullStarted = beginFullScalePreview(&p.full, reader, pictureRect());
        if (p.full.engine) {
            stepFullScalePreview(&p.full, s, p.reseed);
            viewOfFullScalePreview(p.full, p.view, p.frame);
        }
    } else {
        if (p.reseed) p.engine->render.reseedParticles = 1;
        renderViewFrame(*p.engine, reader, pictureRect(), p.view, s, p.pixels, nullptr, p.frame);
        // The burn swings back and forth only after the first frame, as in the Windows dialog.
        if (!p.firstDone) {
            p.engine->render.burnSwing = 1;
            p.engine->render.burnProgress = s.phase;
            p.firstDone = true;
        }
    }
    p.reseed = false;
    const size_t count = (size_t)p.view.width * (size_t)p.view.height;
    const int32_t planes = session.planes;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* from = p.frame + i * (size_t)planes;
        uint8_t* to = p.rgba + i * 4;
        to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = planes == 4 ? from[3] : 255;
    }
    return p.rgba;
}

// The burn's phase moved: the preview's front starts there.
WEB_EXPORT void zw_preview_phase() {
    if (session.preview.engine) session.preview.engine->render.burnProgress = session.settings.phase;
}

// ---- The final render -------------------------------------------------------------------------

namespace {
void reportProgress(void*, int64_t done, int64_t total) { zwProgress((double)done, (double)total); }
} // namespace

// The whole picture set on fire into `out` (width x height x planes bytes): 0 done, 1 no memory,
// 2 no picture or a wrong buffer.
WEB_EXPORT int32_t zw_render(uint8_t* out) {
    if (!session.pixels || !out) return 2;
    const EngineCallbacks callbacks = {nullptr, reportProgress, nullptr};
    const FireWalkResult r = renderFinalFire(session.settings, pictureRect(), pictureReader(), out,
                                             (size_t)session.width * (size_t)session.planes, callbacks);
    return r == fireWalkDone ? 0 : (r == fireWalkNoMemory ? 1 : 2);
}
