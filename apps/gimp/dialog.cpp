// The plug-in's dialog (dialog.h): its window and layout, the widgets of dialog_table.cpp's rows
// made by one loop, the settings written by the widgets' signals and shown again after Reset and
// Load, and the palette strip that shows the flame colours of the preview's last frame.
#include "apps/gimp/dialog.h"
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>
#include <math.h>
#include <string.h>
#include "frontend/dialog_table.h"
#include "apps/gimp/preset_files.h"
#include "engine/fire_scale.h"
#include "apps/gimp/preview.h"

// Keeps the dialog in one static state: the working settings, the widgets of each row, the frame
// tables and the palette strip. runFireDialog clears that state, builds the window with
// buildWindow (one row per dialogControls entry through buildControl), then showSettings writes
// the settings into the widgets while refreshing is set, so their signals store nothing.
// Afterwards every widget's signal handler passes its value through changeSetting into
// dialog.settings, which the preview reads through the pointer it was given; Reset and Load
// replace the settings and call showSettings again. OK copies the settings and the preview's zoom
// back into the caller's values.
enum { responseReset = 1, scaleWidth = 150, spinWidth = 6, controlCapacity = 64, frameCapacity = 16, stripHeight = 12 };

// The widgets of one dialogControls entry, at the same index; which fields are filled depends on
// the row's kind, and a colour button without a label of its own uses only widget.
struct ControlWidgets {
    GtkObject* adjustment; // a scale's, or the fire scale's percentage
    GtkWidget* widget;     // a check box, colour button or list, or the fire scale's "Auto"
    // radios[i] is the button of choices[i]; buildControl makes at most eight.
    GtkWidget* radios[8];
};

// One GtkTable for each distinct pair of place and frame name; rows counts the rows attached so
// far, so the next row goes at row index rows.
struct FrameTable {
    ControlPlace place;
    const char* name;
    GtkWidget* table;
    gint rows;
};

// Zeroed by runFireDialog at each opening; every signal handler reaches the widgets and settings
// here, since its user data carries only the control's index.
static struct {
    FireSettings settings; // what the controls show and the preview burns
    ControlWidgets controls[controlCapacity];
    bool refreshing; // the controls are being set from the settings: their signals change nothing
    GtkWidget* window;
    GtkWidget* notebook;
    // Controls placed on placePageOne go to pages[0], those of any other page place to pages[1].
    GtkWidget* pages[2];
    GtkWidget* underPreview;
    FrameTable frames[frameCapacity];
    int frameCount;
    GtkWidget* strip;
    // A copy of the last palette drawn (256 entries of 4 bytes), compared with the preview's
    // palette so an unchanged one is not drawn again; stripValid says whether the copy holds a
    // drawn palette.
    uint8_t stripShown[256][4];
    bool stripValid;
    // Both strings belong to the caller and are only read while the dialog is open.
    const char* presetFolder;
    const char* guide;
} dialog;

// ---- Settings from the widgets ----------------------------------------------------------------

static const char* const gradientStops[4] = {"gradientPos1", "gradientPos2", "gradientPos3", "gradientPos4"};

// A name that findSetting does not know reads as 0.
static int64_t settingValue(const char* name) {
    const SettingInfo* info = findSetting(name);
    return info ? getSetting(dialog.settings, *info) : 0;
}

// The four stops of the gradient stay in order: a stop moves only between its neighbours.
static int64_t keepGradientOrder(const char* setting, int64_t v) {
    // Only the four gradient stops are clamped; any other setting passes unchanged. Example: stops
    // at 10, 60, 120 and 200, moving the second to 150 gives 120 (its upper neighbour); the first
    // stop's lower bound is 0 and the last's upper bound is 255.
    for (int k = 0; k < 4; k++) {
        if (strcmp(setting, gradientStops[k]) != 0) continue;
        const int64_t low = k > 0 ? settingValue(gradientStops[k - 1]) : 0;
        const int64_t high = k < 3 ? settingValue(gradientStops[k + 1]) : 255;
        return v < low ? low : (v > high ? high : v);
    }
    return v;
}

// Ignored while refreshing, so the widget writes of showSettings do not loop back into the
// settings; an unknown setting name changes nothing. Rows marked reseed restart the preview, and
// the phase has a notice of its own.
static void changeSetting(int index, int64_t value) {
    if (dialog.refreshing) return;
    const DialogControl& c = dialogControls[index];
    const SettingInfo* info = findSetting(c.setting);
    if (!info) return;
    setSetting(&dialog.settings, *info, value);
    if (c.reseed) firePreviewReseed();
    if (strcmp(c.setting, "phase") == 0) firePreviewPhaseChanged();
}

// Every signal of a row is connected with the row's index packed as a pointer.
static int indexOf(gpointer data) { return GPOINTER_TO_INT(data); }

static void scaleChanged(GtkAdjustment* adjustment, gpointer data) {
    if (dialog.refreshing) return;
    // The adjustment holds a double; llround takes the nearest whole value, halves away from zero.
    const int64_t v = (int64_t)llround(gtk_adjustment_get_value(adjustment));
    const int64_t kept = keepGradientOrder(dialogControls[indexOf(data)].setting, v);
    // A clamped value is not stored on this pass: setting the adjustment emits value-changed
    // again, and that second call finds the value in order and stores it.
    if (kept != v) {
        gtk_adjustment_set_value(adjustment, (gdouble)kept); // comes back here with the kept value
        return;
    }
    changeSetting(indexOf(data), v);
}

static void checkToggled(GtkToggleButton* button, gpointer data) {
    changeSetting(indexOf(data), gtk_toggle_button_get_active(button) ? 1 : 0);
}

// Packs red into the low byte, green into the next and blue into the third: red 255, green 128,
// blue 0 gives 0x0080FF.
static uint32_t colourRefOf(const GimpRGB& rgb) {
    guchar r, g, b;
    gimp_rgb_get_uchar(&rgb, &r, &g, &b);
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
}

// The inverse of colourRefOf; the colour is always fully opaque, and any bits above the third byte
// are dropped.
static GimpRGB rgbOf(uint32_t colourRef) {
    GimpRGB rgb;
    gimp_rgba_set_uchar(&rgb, (guchar)(colourRef & 0xFF), (guchar)((colourRef >> 8) & 0xFF),
                        (guchar)((colourRef >> 16) & 0xFF), 255);
    return rgb;
}

static void colourChanged(GimpColorButton* button, gpointer data) {
    GimpRGB rgb;
    gimp_color_button_get_color(button, &rgb);
    changeSetting(indexOf(data), colourRefOf(rgb));
}

// Both the button being switched off and the one switched on emit toggled; only the newly active
// one carries on. The value comes from the object data that buildControl attached to each button.
static void radioToggled(GtkToggleButton* button, gpointer data) {
    if (!gtk_toggle_button_get_active(button)) return;
    // Read before changeSetting overwrites it, so chooseFlameSourceLevel can compare the new
    // source with the old one.
    const uint8_t previousSource = dialog.settings.flameSource;
    changeSetting(indexOf(data), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "zel-value")));
    // Bright parts and edges measure on scales of their own: the chosen kind's level.
    if (!dialog.refreshing && strcmp(dialogControls[indexOf(data)].setting, "flameSource") == 0 &&
        chooseFlameSourceLevel(&dialog.settings, previousSource)) {
        // dialogControlOf returns a pointer into dialogControls, so subtracting the table's start
        // gives the row's index in dialog.controls.
        const DialogControl* level = dialogControlOf("flameSourceLevel");
        const int index = (int)(level - dialogControls);
        // The settings already hold the new level; refreshing keeps the scale's own signal from
        // storing it a second time.
        dialog.refreshing = true;
        gtk_adjustment_set_value(GTK_ADJUSTMENT(dialog.controls[index].adjustment),
                                 (gdouble)dialog.settings.flameSourceLevel);
        dialog.refreshing = false;
    }
}

// When no entry is active, nothing is stored.
static void listChanged(GimpIntComboBox* list, gpointer data) {
    gint v = 0;
    if (gimp_int_combo_box_get_active(list, &v)) changeSetting(indexOf(data), v);
}

// The percentage of the fire scale is greyed while "Auto" is ticked (its label stays).
static void showFireScalePercent(const ControlWidgets& w, bool automatic) {
    gtk_widget_set_sensitive(GTK_WIDGET(GIMP_SCALE_ENTRY_SCALE(w.adjustment)), !automatic);
    gtk_widget_set_sensitive(GTK_WIDGET(GIMP_SCALE_ENTRY_SPINBUTTON(w.adjustment)), !automatic);
}

// The fire scale: "Auto" ticked is 0, otherwise the percentage.
static void fireScaleChanged(GtkWidget*, gpointer data) {
    const ControlWidgets& w = dialog.controls[indexOf(data)];
    const bool automatic = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.widget));
    showFireScalePercent(w, automatic);
    changeSetting(indexOf(data), automatic ? 0 : (int64_t)llround(gtk_adjustment_get_value(GTK_ADJUSTMENT(w.adjustment))));
}

// The stored page is the reverse of the notebook's index: notebook page 0 stores 1 and page 1
// stores 0, and showSettings maps it back the same way.
static void pageSwitched(GtkNotebook*, gpointer, guint page, gpointer) {
    if (!dialog.refreshing) dialog.settings.dialogPage = page == 0 ? 1 : 0;
}

// ---- The widgets from the settings (opening, Reset, Load) -------------------------------------

static void showControl(int index) {
    const DialogControl& c = dialogControls[index];
    const ControlWidgets& w = dialog.controls[index];
    const int64_t v = settingValue(c.setting);
    switch (c.kind) {
    case controlScale: gtk_adjustment_set_value(GTK_ADJUSTMENT(w.adjustment), (gdouble)v); break;
    case controlCheck: gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.widget), v != 0); break;
    case controlColour: {
        const GimpRGB rgb = rgbOf((uint32_t)v);
        gimp_color_button_set_color(GIMP_COLOR_BUTTON(w.widget), &rgb);
        break;
    }
    // Activates the button whose value equals the setting; a value matching no choice leaves the
    // buttons as they are.
    case controlRadio:
        for (int i = 0; i < c.choiceCount; i++)
            if (c.choices[i].value == v) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.radios[i]), TRUE);
        break;
    case controlList: gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(w.widget), (gint)v); break;
    // 0 ticks "Auto" and shows 100 in the greyed percentage; a value above 100, e.g. 250, leaves
    // "Auto" unticked and shows 100, while the settings keep 250 until the user changes the row.
    case controlFireScale:
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.widget), v == 0);
        gtk_adjustment_set_value(GTK_ADJUSTMENT(w.adjustment), v == 0 || v > 100 ? 100.0 : (gdouble)v);
        showFireScalePercent(w, v == 0);
        break;
    }
}

// Every row is refreshed from dialog.settings, then the notebook page; refreshing is set around
// both so none of the emitted signals changes the settings.
static void showSettings() {
    dialog.refreshing = true;
    for (int i = 0; i < dialogControlCount; i++) showControl(i);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(dialog.notebook), dialog.settings.dialogPage == 0 ? 1 : 0);
    dialog.refreshing = false;
}

// ---- The palette strip -------------------------------------------------------------------------

// The flame colours from cool (left) to hot (right), as the last preview frame painted them.
static void drawStrip() {
    const uint8_t (*palette)[4] = firePreviewPalette();
    if (!dialog.strip || !palette) return;
    // An unchanged palette is not drawn again.
    if (dialog.stripValid && memcmp(dialog.stripShown, palette, sizeof dialog.stripShown) == 0) return;
    memcpy(dialog.stripShown, palette, sizeof dialog.stripShown);
    dialog.stripValid = true;
    // Every column x repeats entry x down all stripHeight rows: 256 x 12 x 3 = 9216 bytes on the
    // stack.
    guchar rows[stripHeight][256 * 3];
    for (int x = 0; x < 256; x++) {
        for (int y = 0; y < stripHeight; y++) {
            rows[y][x * 3] = palette[x][2];
            rows[y][x * 3 + 1] = palette[x][1];
            rows[y][x * 3 + 2] = palette[x][0];
        }
    }
    gimp_preview_area_draw(GIMP_PREVIEW_AREA(dialog.strip), 0, 0, 256, stripHeight, GIMP_RGB_IMAGE, &rows[0][0], 256 * 3);
}

// ---- Building ----------------------------------------------------------------------------------

static GtkWidget* newTable() {
    // Four columns: the label in column 0, the widget in columns 1 to 4, and column 3 for the
    // colour buttons and "Auto" placed at a row's end.
    GtkWidget* table = gtk_table_new(1, 4, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_table_set_row_spacings(GTK_TABLE(table), 2);
    return table;
}

// The table of a frame on a page (made on first use), or the table under the preview.
static FrameTable* tableFor(const DialogControl& c) {
    for (int i = 0; i < dialog.frameCount; i++)
        if (dialog.frames[i].place == c.place &&
            (dialog.frames[i].name == c.frame || (c.frame && dialog.frames[i].name && !strcmp(dialog.frames[i].name, c.frame))))
            return &dialog.frames[i];
    // With all frameCapacity tables in use there is no table, and buildControl leaves the row out.
    if (dialog.frameCount == frameCapacity) return nullptr;
    FrameTable* f = &dialog.frames[dialog.frameCount++];
    f->place = c.place;
    f->name = c.frame;
    f->table = newTable();
    f->rows = 0;
    if (c.place == placeUnderPreview) {
        gtk_box_pack_start(GTK_BOX(dialog.underPreview), f->table, FALSE, FALSE, 0);
        return f;
    }
    GtkWidget* frame = gimp_frame_new(c.frame);
    GtkWidget* box = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(frame), box);
    if (c.frame && strcmp(c.frame, "Gradient") == 0) {
        dialog.strip = gimp_preview_area_new();
        gtk_widget_set_size_request(dialog.strip, 256, stripHeight);
        gimp_help_set_help_data(dialog.strip, "The flame colours, from the coolest (left) to the hottest (right)", nullptr);
        GtkWidget* align = gtk_alignment_new(0.0, 0.5, 0.0, 0.0);
        gtk_container_add(GTK_CONTAINER(align), dialog.strip);
        gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), f->table, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(dialog.pages[c.place == placePageOne ? 0 : 1]), frame, FALSE, FALSE, 0);
    return f;
}

// The label is returned so the caller can point its mnemonic at the row's widget.
static GtkWidget* rowLabel(FrameTable* f, const char* text) {
    GtkWidget* label = gtk_label_new_with_mnemonic(text);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    gtk_table_attach(GTK_TABLE(f->table), label, 0, 1, f->rows, f->rows + 1, GTK_FILL, GTK_FILL, 0, 0);
    return label;
}

// Spans columns 1 to 4 of the current row.
static void attachRest(FrameTable* f, GtkWidget* widget) {
    gtk_table_attach(GTK_TABLE(f->table), widget, 1, 4, f->rows, f->rows + 1, GTK_FILL, GTK_FILL, 0, 0);
}

// The scale starts at info.def until showSettings writes the actual value; it moves in steps of 1
// (10 a page) and shows no decimals. A field of any width other than 4 bytes is entered from 0 to
// 255.
static GtkObject* scaleRow(FrameTable* f, const char* label, const SettingInfo& info, int64_t shownLow,
                           int64_t shownHigh, const char* tip) {
    // The scale shows the dialog's range; the entry takes whatever the field can hold (a preset's
    // value beyond the range stays as it is).
    const bool wide = info.width == 4;
    const gdouble low = wide ? (info.isSigned ? -2147483648.0 : 0.0) : 0.0;
    const gdouble high = wide ? (info.isSigned ? 2147483647.0 : 4294967295.0) : 255.0;
    return gimp_scale_entry_new(GTK_TABLE(f->table), 0, f->rows, label, scaleWidth, spinWidth, (gdouble)info.def,
                                (gdouble)shownLow, (gdouble)shownHigh, 1.0, 10.0, 0, FALSE, low, high, tip, nullptr);
}

// Builds one row in its frame's table and connects its signals with the row's index; only rows
// with a label advance f->rows.
static void buildControl(int index) {
    const DialogControl& c = dialogControls[index];
    const SettingInfo* info = findSetting(c.setting);
    FrameTable* f = tableFor(c);
    // An unknown setting or a full set of frames leaves the row out.
    if (!info || !f) return;
    ControlWidgets& w = dialog.controls[index];
    gpointer data = GINT_TO_POINTER(index);
    // A row without a label adds no row: its colour button goes into column 3 of the row built
    // just before it in the same table.
    if (!c.label) {
        // At the end of the row before it (a gradient stop's colour beside its place).
        const GimpRGB black = rgbOf(0);
        GtkWidget* button = gimp_color_button_new(c.tooltip, 40, 16, &black, GIMP_COLOR_AREA_FLAT);
        w.widget = button;
        gimp_help_set_help_data(button, c.tooltip, nullptr);
        g_signal_connect(button, "color-changed", G_CALLBACK(colourChanged), data);
        gtk_table_attach(GTK_TABLE(f->table), button, 3, 4, f->rows - 1, f->rows, GTK_FILL, GTK_FILL, 0, 0);
        return;
    }
    switch (c.kind) {
    case controlScale: {
        // A scale row whose scaleLow and scaleHigh are both 0 has no dialog range and shows the
        // field's own low to high.
        const bool shown = c.scaleLow != 0 || c.scaleHigh != 0;
        w.adjustment = scaleRow(f, c.label, *info, shown ? c.scaleLow : info->low, shown ? c.scaleHigh : info->high,
                                c.tooltip);
        g_signal_connect(w.adjustment, "value-changed", G_CALLBACK(scaleChanged), data);
        break;
    }
    case controlCheck:
        w.widget = gtk_check_button_new_with_mnemonic(c.label);
        gimp_help_set_help_data(w.widget, c.tooltip, nullptr);
        g_signal_connect(w.widget, "toggled", G_CALLBACK(checkToggled), data);
        gtk_table_attach(GTK_TABLE(f->table), w.widget, 0, 4, f->rows, f->rows + 1, GTK_FILL, GTK_FILL, 0, 0);
        break;
    case controlColour: {
        GtkWidget* label = rowLabel(f, c.label);
        const GimpRGB black = rgbOf(0);
        w.widget = gimp_color_button_new(c.label, 40, 16, &black, GIMP_COLOR_AREA_FLAT);
        gimp_help_set_help_data(w.widget, c.tooltip, nullptr);
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), w.widget);
        g_signal_connect(w.widget, "color-changed", G_CALLBACK(colourChanged), data);
        GtkWidget* align = gtk_alignment_new(0.0, 0.5, 0.0, 0.0);
        gtk_container_add(GTK_CONTAINER(align), w.widget);
        attachRest(f, align);
        break;
    }
    case controlRadio: {
        rowLabel(f, c.label);
        GtkWidget* row = gtk_hbox_new(FALSE, 6);
        GSList* group = nullptr;
        // Each button joins the group of the ones before it, and its choice's value travels in its
        // object data for radioToggled.
        for (int i = 0; i < c.choiceCount && i < 8; i++) {
            GtkWidget* radio = gtk_radio_button_new_with_mnemonic(group, c.choices[i].label);
            group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
            g_object_set_data(G_OBJECT(radio), "zel-value", GINT_TO_POINTER(c.choices[i].value));
            gimp_help_set_help_data(radio, c.tooltip, nullptr);
            g_signal_connect(radio, "toggled", G_CALLBACK(radioToggled), data);
            gtk_box_pack_start(GTK_BOX(row), radio, FALSE, FALSE, 0);
            w.radios[i] = radio;
        }
        attachRest(f, row);
        break;
    }
    case controlList: {
        GtkWidget* label = rowLabel(f, c.label);
        w.widget = gimp_int_combo_box_new(nullptr, 0, nullptr);
        for (int i = 0; i < c.choiceCount; i++)
            gimp_int_combo_box_append(GIMP_INT_COMBO_BOX(w.widget), GIMP_INT_STORE_VALUE, c.choices[i].value,
                                      GIMP_INT_STORE_LABEL, c.choices[i].label, -1);
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), w.widget);
        gimp_help_set_help_data(w.widget, c.tooltip, nullptr);
        g_signal_connect(w.widget, "changed", G_CALLBACK(listChanged), data);
        attachRest(f, w.widget);
        break;
    }
    case controlFireScale: {
        // A percentage row with "Auto" beside it, which stands for 0.
        w.adjustment = gimp_scale_entry_new(GTK_TABLE(f->table), 0, f->rows, c.label, 100, spinWidth, 100.0, 1.0, 100.0,
                                            1.0, 10.0, 0, TRUE, 0.0, 0.0, c.tooltip, nullptr);
        w.widget = gtk_check_button_new_with_mnemonic(dialogButtonLabels[dialogButtonAuto]);
        gimp_help_set_help_data(w.widget, c.tooltip, nullptr);
        gtk_table_attach(GTK_TABLE(f->table), w.widget, 3, 4, f->rows, f->rows + 1, GTK_FILL, GTK_FILL, 0, 0);
        g_signal_connect(w.widget, "toggled", G_CALLBACK(fireScaleChanged), data);
        // Both widgets share one handler, which reads both of them each time.
        g_signal_connect(w.adjustment, "value-changed", G_CALLBACK(fireScaleChanged), data);
        break;
    }
    }
    // The next row of this table goes below this one.
    f->rows++;
}

// When the loader answers false, the widgets and the preview are left as they are; otherwise the
// loaded settings are shown and the preview restarted.
static void loadClicked(GtkWidget*, gpointer) {
    if (!loadPresetWithChooser(GTK_WINDOW(dialog.window), dialog.presetFolder, &dialog.settings)) return;
    showSettings();
    firePreviewReseed();
}

// Saves the working settings as they stand, whether or not OK is pressed later.
static void saveClicked(GtkWidget*, gpointer) {
    savePresetWithChooser(GTK_WINDOW(dialog.window), dialog.presetFolder, dialog.settings);
}

// The button's clicked signal carries no user data; its handler reads the dialog's state.
static GtkWidget* presetButton(const char* label, const gchar* stock, const char* tip, GCallback clicked) {
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_stock(stock, GTK_ICON_SIZE_BUTTON));
    gimp_help_set_help_data(button, tip, nullptr);
    g_signal_connect(button, "clicked", clicked, nullptr);
    return button;
}

// Help (the button GIMP adds, and F1): the user's guide in the desktop's PDF viewer, as GIMP's own
// filters open their pages of GIMP's help.
static void openGuide(const gchar*, gpointer) {
    if (!dialog.guide || !dialog.guide[0]) return;
    gchar* uri = g_filename_to_uri(dialog.guide, nullptr, nullptr);
    if (uri && !gtk_show_uri(gtk_widget_get_screen(dialog.window), uri, GDK_CURRENT_TIME, nullptr))
        g_message("The guide %s could not be opened: open it with your PDF viewer.", dialog.guide);
    g_free(uri);
}

// The order matters: underPreview and the notebook pages must exist before buildControl fills
// them, and the preview is given a pointer to dialog.settings, the same settings the controls
// write. The Help button and its callback exist only when a guide path is set.
static void buildWindow(const DrawableReader& reader, const EngineRect& filter, int32_t zoomStep) {
    const bool guide = dialog.guide && dialog.guide[0];
    dialog.window = gimp_dialog_new("ZEL Fire", "zelfire", nullptr, (GtkDialogFlags)0, guide ? openGuide : nullptr,
                                    guide ? "zelfire-guide" : nullptr,
                                    GIMP_STOCK_RESET, responseReset, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OK,
                                    GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog.window), responseReset, GTK_RESPONSE_OK,
                                             GTK_RESPONSE_CANCEL, -1);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.window), GTK_RESPONSE_OK);
    gimp_window_set_transient(GTK_WINDOW(dialog.window));

    GtkWidget* columns = gtk_hbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(columns), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog.window))), columns, TRUE, TRUE, 0);

    GtkWidget* left = gtk_vbox_new(FALSE, 12);
    gtk_box_pack_start(GTK_BOX(columns), left, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), createFirePreview(&reader, filter, &dialog.settings, zoomStep, drawStrip), FALSE,
                       FALSE, 0);
    dialog.underPreview = gtk_vbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(left), dialog.underPreview, FALSE, FALSE, 0);

    GtkWidget* right = gtk_vbox_new(FALSE, 6);
    gtk_box_pack_start(GTK_BOX(columns), right, TRUE, TRUE, 0);
    GtkWidget* presets = gtk_hbox_new(FALSE, 6);
    GtkWidget* presetsLabel = gtk_label_new("Presets:");
    gtk_box_pack_start(GTK_BOX(presets), presetsLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(presets),
                       presetButton(dialogButtonLabels[dialogButtonLoad], GTK_STOCK_OPEN, "Load the settings of a preset (.zrv)", G_CALLBACK(loadClicked)),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(presets),
                       presetButton(dialogButtonLabels[dialogButtonSave], GTK_STOCK_SAVE, "Save the settings as a preset (.zrv)", G_CALLBACK(saveClicked)),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(right), presets, FALSE, FALSE, 0);

    dialog.notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(right), dialog.notebook, TRUE, TRUE, 0);
    for (int p = 0; p < 2; p++) {
        dialog.pages[p] = gtk_vbox_new(FALSE, 12);
        gtk_container_set_border_width(GTK_CONTAINER(dialog.pages[p]), 12);
        gtk_notebook_append_page(GTK_NOTEBOOK(dialog.notebook), dialog.pages[p], gtk_label_new(dialogPageTitles[p]));
    }
    for (int i = 0; i < dialogControlCount; i++) buildControl(i);
    // Connected only after the pages are appended, so adding them does not write dialogPage.
    g_signal_connect(dialog.notebook, "switch-page", G_CALLBACK(pageSwitched), nullptr);
}

// The dialog's state is cleared first, so nothing of an earlier opening is kept. The loop runs
// until any response other than Reset; only OK confirms, and on any other answer values is left
// untouched.
bool runFireDialog(const DrawableReader& reader, const EngineRect& filter, const char* presetFolder, const char* guide,
                   LastValues* values) {
    memset(&dialog, 0, sizeof dialog);
    // Each row needs a slot in dialog.controls; with more rows than slots the dialog does not
    // open.
    if (dialogControlCount > controlCapacity) return false;
    dialog.settings = values->settings;
    dialog.presetFolder = presetFolder;
    dialog.guide = guide;
    buildWindow(reader, filter, values->zoomStep);
    showSettings();
    gtk_widget_show_all(dialog.window);
    // Enter confirms at once, as in GIMP's own filter dialogs.
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog.window), GTK_RESPONSE_OK))
        gtk_widget_grab_focus(ok);

    bool confirmed = false;
    for (;;) {
        const gint response = gimp_dialog_run(GIMP_DIALOG(dialog.window));
        if (response == responseReset) {
            // Reset restores the working settings, shows them and restarts the preview, then waits
            // for the next response.
            resetWorkingSettings(&dialog.settings);
            dialog.settings.fireScale = fireScaleAutomatic; // the dialog's own start, as firstValues
            showSettings();
            firePreviewReseed();
            continue;
        }
        // Cancel, closing the window or any response other than OK leaves confirmed false.
        confirmed = response == GTK_RESPONSE_OK;
        break;
    }
    if (confirmed) {
        values->settings = dialog.settings;
        values->zoomStep = firePreviewZoomStep();
    }
    // The preview is destroyed before the window that holds it.
    destroyFirePreview();
    gtk_widget_destroy(dialog.window);
    dialog.window = nullptr;
    return confirmed;
}
