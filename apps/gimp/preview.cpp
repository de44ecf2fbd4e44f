// The dialog's live preview (preview.h): the view read area-averaged from the drawable, one
// engine preview frame per timer tick drawn into a GimpPreviewArea, zoom and drag. At the full
// fire scale on a picture larger than the view, the whole filter area burns at its own pixels on a
// thread of its own and the view shows its frames as they come. The view's arithmetic is in
// preview_view.cpp, the frames in preview_frames.cpp.
#include "apps/gimp/preview.h"
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include "frontend/preview_frames.h"
#include "frontend/preview_view.h"

enum { framePeriodMs = 25 };

static struct {
    const DrawableReader* reader;
    EngineRect filter;
    const FireSettings* settings;
    EngineState* engine;
    PreviewView view;
    bool viewRead;     // pixels and mask hold the view
    bool clearArea;    // the area around the frame is to be painted over (the view moved)
    uint8_t* pixels;   // the view, area-averaged
    uint8_t* mask;     // its selection, or null
    uint8_t* frame;    // the last frame
    GtkWidget* area;
    GtkWidget* zoomIn;
    GtkWidget* zoomOut;
    GtkWidget* zoomLabel;
    guint timer;
    bool firstFrameDone;
    bool showFire; // GIMP's "Preview" toggle: unticked, the view shows the picture as it is
    void (*afterFrame)();
    bool dragging;
    gdouble dragX, dragY;
    int32_t dragOffsetX, dragOffsetY;
} preview;

static size_t viewBytes(int32_t planes) { return (size_t)previewAreaWidth * previewAreaHeight * (size_t)planes; }

// The full-size simulation's thread: it steps the whole area with the settings the dialog last
// gave it and leaves the view of each frame in `frame` (under `lock`); the ticks draw it.
static struct {
    GThread* thread;
    GMutex lock;
    bool stop, reseed, fresh, started;
    bool phaseChanged; // the burn's phase moved: the thread's burn starts there
    bool active; // the view wants the full-size frames now (else the thread waits)
    FireSettings settings;
    PreviewView view;
    PreviewView frameView; // the view `frame` was made for
    FullScalePreview sim;
    uint8_t* frame; // the view of the last step
    uint8_t palette[256][4];      // the flame colours of the last step (under `lock`)
    uint8_t shownPalette[256][4]; // those of the frame drawn last, GIMP's thread's own
    bool failed;    // no memory for the whole area: the ticks fall back to the view's own fire
} full;

static gpointer fullScaleThread(gpointer) {
    for (;;) {
        g_mutex_lock(&full.lock);
        const bool stop = full.stop, reseed = full.reseed, active = full.active, phase = full.phaseChanged;
        const FireSettings settings = full.settings;
        if (active) full.reseed = full.phaseChanged = false;
        g_mutex_unlock(&full.lock);
        if (stop) break;
        if (!active) {
            g_usleep(25000);
            continue;
        }
        if (phase) full.sim.engine->render.burnProgress = settings.phase;
        stepFullScalePreview(&full.sim, settings, reseed);
        g_mutex_lock(&full.lock);
        memcpy(full.palette, full.sim.engine->firePalette, sizeof full.palette);
        const PreviewView v = full.view;
        viewOfFullScalePreview(full.sim, v, full.frame);
        full.frameView = v;
        full.fresh = true;
        g_mutex_unlock(&full.lock);
    }
    return nullptr;
}

static void stopFullScale() {
    if (full.thread) {
        g_mutex_lock(&full.lock);
        full.stop = true;
        g_mutex_unlock(&full.lock);
        g_thread_join(full.thread);
        full.thread = nullptr;
    }
    if (full.started) g_mutex_clear(&full.lock);
    endFullScalePreview(&full.sim);
    free(full.frame);
    memset(&full, 0, sizeof full);
}

// Starts the thread the first time the view needs it (the whole area is read here, on GIMP's thread).
static bool fullScaleRunning() {
    if (full.thread) return true;
    if (full.failed) return false;
    full.frame = (uint8_t*)malloc(viewBytes(preview.reader->planes));
    if (!full.frame || !beginFullScalePreview(&full.sim, *preview.reader, preview.filter)) {
        free(full.frame);
        full.frame = nullptr;
        full.failed = true;
        return false;
    }
    g_mutex_init(&full.lock);
    full.started = true;
    full.settings = *preview.settings;
    full.view = preview.view;
    full.active = true;
    full.thread = g_thread_new("zelfire-preview", fullScaleThread, nullptr);
    return full.thread != nullptr;
}

// A tick at the full scale on a reduced view: the thread's latest frame, when there is a new one.
static bool drawFullScaleFrame();


// Reads the view and clears what the frame does not cover.
static void readView() {
    const PreviewView& v = preview.view;
    preview.viewRead = v.width > 0 && v.height > 0 && preview.pixels && preview.frame &&
                       readAveraged(*preview.reader, v.rate, v.left, v.top, v.width, v.height, preview.pixels,
                                    preview.mask);
    preview.clearArea = true;
    if (preview.engine) preview.engine->render.reseedParticles = 1;
}

static void showZoom() {
    const PreviewView& v = preview.view;
    const int32_t steps = previewZoomSteps(previewFitRate(preview.filter, previewAreaWidth, previewAreaHeight));
    gtk_widget_set_sensitive(preview.zoomOut, v.zoomStep > 0);
    gtk_widget_set_sensitive(preview.zoomIn, v.zoomStep < steps - 1);
    gchar* text = g_strdup_printf("%.4g%%", 100.0 / v.rate);
    gtk_label_set_text(GTK_LABEL(preview.zoomLabel), text);
    g_free(text);
}

static void drawFrame() {
    const PreviewView& v = preview.view;
    // The area only holds pixels once it is on screen: the first frame clears it.
    if (preview.clearArea)
        gimp_preview_area_fill(GIMP_PREVIEW_AREA(preview.area), 0, 0, previewAreaWidth, previewAreaHeight, 0x40, 0x40,
                               0x40);
    preview.clearArea = false;
    int32_t x, y;
    previewFramePlace(v, previewAreaWidth, previewAreaHeight, &x, &y);
    const int32_t planes = preview.reader->planes;
    gimp_preview_area_draw(GIMP_PREVIEW_AREA(preview.area), x, y, v.width, v.height,
                           planes == 4 ? GIMP_RGBA_IMAGE : GIMP_RGB_IMAGE, preview.frame, v.width * planes);
}

// One frame: the settings of the dialog, the view at its scale and offset, one step of the flames.
static void renderFrame() {
    if (!preview.engine || !preview.viewRead) return;
    const bool wanted = fullScalePreviewWanted(*preview.settings, preview.filter, preview.view);
    if (full.thread && !wanted) {
        g_mutex_lock(&full.lock);
        full.active = false;
        g_mutex_unlock(&full.lock);
    }
    if (wanted && fullScaleRunning()) {
        if (drawFullScaleFrame() && preview.afterFrame) preview.afterFrame();
        return;
    }
    EngineState& e = *preview.engine;
    RenderState& r = e.render;
    renderViewFrame(e, *preview.reader, preview.filter, preview.view, *preview.settings, preview.pixels, preview.mask,
                    preview.frame);
    // The burn swings back and forth only after the first frame, as in the Windows dialog.
    if (!preview.firstFrameDone) {
        r.burnSwing = 1;
        r.burnProgress = e.settings.phase;
        preview.firstFrameDone = true;
    }
    drawFrame();
    if (preview.afterFrame) preview.afterFrame();
}

static bool drawFullScaleFrame() {
    const PreviewView& v = preview.view;
    g_mutex_lock(&full.lock);
    full.settings = *preview.settings;
    full.view = v;
    full.active = true;
    const PreviewView& made = full.frameView;
    const bool fresh = full.fresh && made.rate == v.rate && made.left == v.left && made.top == v.top &&
                       made.width == v.width && made.height == v.height;
    if (fresh) {
        memcpy(preview.frame, full.frame, (size_t)v.width * v.height * (size_t)preview.reader->planes);
        memcpy(full.shownPalette, full.palette, sizeof full.palette);
    }
    full.fresh = false;
    g_mutex_unlock(&full.lock);
    if (fresh) drawFrame();
    return fresh;
}

// The picture as it is, without fire (GIMP's "Preview" unticked).
static void drawPicture() {
    if (!preview.viewRead) return;
    const PreviewView& v = preview.view;
    memcpy(preview.frame, preview.pixels, (size_t)v.width * v.height * (size_t)preview.reader->planes);
    drawFrame();
}

static gboolean tick(gpointer) {
    if (preview.showFire) renderFrame();
    else drawPicture();
    return TRUE;
}

static void previewToggled(GtkToggleButton* button, gpointer) {
    preview.showFire = gtk_toggle_button_get_active(button) != FALSE;
    if (preview.showFire) firePreviewReseed();
}

static void setView(const PreviewView& v) {
    const bool moved = v.rate != preview.view.rate || v.left != preview.view.left || v.top != preview.view.top ||
                       v.width != preview.view.width || v.height != preview.view.height;
    preview.view = v;
    if (moved) readView();
    showZoom();
}

static void zoomBy(int32_t steps) {
    setView(previewZoomTo(preview.view, preview.filter, previewAreaWidth, previewAreaHeight,
                          preview.view.zoomStep + steps));
}

static void zoomInClicked(GtkWidget*, gpointer) { zoomBy(1); }
static void zoomOutClicked(GtkWidget*, gpointer) { zoomBy(-1); }

static gboolean pressed(GtkWidget*, GdkEventButton* event, gpointer) {
    if (event->button != 1) return FALSE;
    preview.dragging = true;
    preview.dragX = event->x;
    preview.dragY = event->y;
    preview.dragOffsetX = preview.view.offsetX;
    preview.dragOffsetY = preview.view.offsetY;
    return TRUE;
}

static gboolean released(GtkWidget*, GdkEventButton* event, gpointer) {
    if (event->button == 1) preview.dragging = false;
    return TRUE;
}

static gboolean moved(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    gint x = (gint)event->x, y = (gint)event->y;
    if (event->is_hint) gdk_window_get_pointer(gtk_widget_get_window(widget), &x, &y, nullptr);
    if (!preview.dragging) return FALSE;
    setView(previewViewAt(preview.filter, previewAreaWidth, previewAreaHeight, preview.view.zoomStep,
                          preview.dragOffsetX - (int32_t)(x - preview.dragX),
                          preview.dragOffsetY - (int32_t)(y - preview.dragY)));
    return TRUE;
}

static GtkWidget* zoomButton(const gchar* icon, const gchar* tip, GCallback clicked) {
    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_container_add(GTK_CONTAINER(button), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_SMALL_TOOLBAR));
    gimp_help_set_help_data(button, tip, nullptr);
    g_signal_connect(button, "clicked", clicked, nullptr);
    return button;
}

GtkWidget* createFirePreview(const DrawableReader* reader, const EngineRect& filter, const FireSettings* settings,
                             int32_t zoomStep, void (*afterFrame)()) {
    memset(&preview, 0, sizeof preview);
    preview.reader = reader;
    preview.filter = filter;
    preview.settings = settings;
    preview.afterFrame = afterFrame;
    preview.engine = new (std::nothrow) EngineState();
    preview.pixels = (uint8_t*)malloc(viewBytes(reader->planes));
    preview.frame = (uint8_t*)malloc(viewBytes(reader->planes));
    if (reader->selection) preview.mask = (uint8_t*)malloc(viewBytes(1));
    if (preview.engine) {
        RenderState& r = preview.engine->render;
        r.renderMode = renderFirstPreview;
        r.stepsPerCall = 1;
        r.gustPos = 0;
    }

    GtkWidget* box = gtk_vbox_new(FALSE, 6);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    GtkWidget* align = gtk_alignment_new(0.5, 0.0, 0.0, 0.0);
    gtk_container_add(GTK_CONTAINER(align), frame);
    gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 0);
    preview.area = gimp_preview_area_new();
    gtk_widget_set_size_request(preview.area, previewAreaWidth, previewAreaHeight);
    gtk_widget_add_events(preview.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                            GDK_POINTER_MOTION_HINT_MASK);
    g_signal_connect(preview.area, "button-press-event", G_CALLBACK(pressed), nullptr);
    g_signal_connect(preview.area, "button-release-event", G_CALLBACK(released), nullptr);
    g_signal_connect(preview.area, "motion-notify-event", G_CALLBACK(moved), nullptr);
    gimp_help_set_help_data(preview.area, "The fire burning on the filtered area; drag to look at another part when zoomed in",
                            nullptr);
    gtk_container_add(GTK_CONTAINER(frame), preview.area);

    GtkWidget* zoomRow = gtk_hbox_new(FALSE, 2);
    preview.zoomOut = zoomButton(GIMP_ICON_ZOOM_OUT, "Zoom out", G_CALLBACK(zoomOutClicked));
    preview.zoomIn = zoomButton(GIMP_ICON_ZOOM_IN, "Zoom in", G_CALLBACK(zoomInClicked));
    preview.zoomLabel = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(zoomRow), preview.zoomOut, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(zoomRow), preview.zoomLabel, FALSE, FALSE, 6);
    gtk_box_pack_start(GTK_BOX(zoomRow), preview.zoomIn, FALSE, FALSE, 0);
    GtkWidget* zoomAlign = gtk_alignment_new(0.5, 0.5, 0.0, 0.0);
    gtk_container_add(GTK_CONTAINER(zoomAlign), zoomRow);
    gtk_box_pack_start(GTK_BOX(box), zoomAlign, FALSE, FALSE, 0);
    // GIMP's filters offer the same switch under their previews.
    GtkWidget* toggle = gtk_check_button_new_with_label("Preview"); // every letter of it is another's mnemonic
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
    gimp_help_set_help_data(toggle, "Show the fire in the preview; unticked, the picture as it is", nullptr);
    g_signal_connect(toggle, "toggled", G_CALLBACK(previewToggled), nullptr);
    gtk_box_pack_start(GTK_BOX(box), toggle, FALSE, FALSE, 0);
    preview.showFire = true;

    preview.view = previewViewAt(filter, previewAreaWidth, previewAreaHeight, zoomStep, 0, 0);
    // Zoomed in, the view starts on the middle of the area.
    if (preview.view.zoomStep > 0)
        preview.view = previewZoomTo(previewViewAt(filter, previewAreaWidth, previewAreaHeight, 0, 0, 0), filter,
                                     previewAreaWidth, previewAreaHeight, zoomStep);
    readView();
    showZoom();
    preview.timer = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, framePeriodMs, tick, nullptr, nullptr);
    return box;
}

void firePreviewReseed() {
    if (preview.engine) preview.engine->render.reseedParticles = 1;
    if (full.thread) {
        g_mutex_lock(&full.lock);
        full.reseed = true;
        g_mutex_unlock(&full.lock);
    }
}

void firePreviewPhaseChanged() {
    if (preview.engine) preview.engine->render.burnProgress = preview.settings->phase;
    if (full.thread) {
        g_mutex_lock(&full.lock);
        full.phaseChanged = true;
        g_mutex_unlock(&full.lock);
    }
}

int32_t firePreviewZoomStep() { return preview.view.zoomStep; }

// The full-size simulation's colours while it draws the view.
const uint8_t (*firePreviewPalette())[4] {
    if (full.thread && full.active) return full.shownPalette;
    return preview.engine ? preview.engine->firePalette : nullptr;
}

void destroyFirePreview() {
    if (preview.timer) g_source_remove(preview.timer);
    preview.timer = 0;
    stopFullScale();
    if (preview.engine) {
        releaseScaledFire(*preview.engine);
        releaseSimulationBuffers(*preview.engine);
        delete preview.engine;
    }
    preview.engine = nullptr;
    free(preview.pixels);
    free(preview.mask);
    free(preview.frame);
    preview.pixels = preview.mask = preview.frame = nullptr;
    preview.area = nullptr;
}
