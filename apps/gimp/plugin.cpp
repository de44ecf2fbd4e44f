// The GIMP plug-in's procedure: query registers "plug-in-zel-fire" with its arguments and its
// place under Filters > Light and Shadow; run takes the settings from the run mode (the dialog,
// the arguments, or the last values GIMP keeps), renders the fire through the engine with
// progress in GIMP's status bar, and writes it back through the shadow buffer with an undo step.
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "apps/gimp/dialog.h"
#include "apps/gimp/drawable_io.h"
#include "frontend/fire_walk.h"
#include "apps/gimp/preset_files.h"
#include "apps/gimp/run_settings.h"

// Names the procedure and keys the last values GIMP keeps for it. query registers the procedure;
// run opens the drawable, starts from firstValues overlaid with any stored last values, takes the
// settings by run mode (the dialog, the arguments, or those last values unchanged), renders
// through renderInto and stores the settings after a successful run. A failure's message goes back
// to the caller as a second return value. main saves the program's path before gimp_main, since
// run finds the preset folder and the guide beside it.
static const char procedureName[] = "plug-in-zel-fire";

// Settings that belong to the Windows dialog, not to the fire: no argument names them.
static bool dialogOnly(const char* name) {
    return !strcmp(name, "dialogPage") || !strcmp(name, "interfaceFlames") || !strcmp(name, "sound");
}

// The procedure's help: how the arguments work, then every setting with its range and default.
static const char* helpText() {
    // Static, so the returned text stays valid after the call; settings that dialogOnly names are
    // left out.
    static char text[6000];
    int n = snprintf(text, sizeof text,
                     "Sets the layer on fire: flames rise from the bright parts of the layer, from the selection or "
                     "from a burn-away front, shaped by wind, sparks, drops, glow and a colour ramp.\n\n"
                     "Non-interactive calls take the settings from the arguments: \"preset\" names a .zrv preset file "
                     "to start from (an empty string starts from the defaults), and \"settings\" overrides single "
                     "settings as NAME=VALUE, separated by spaces or commas, for example \"iterations=80 sparks=1 "
                     "glowColor=#FF8000\". Values are whole numbers; colours may be written #RRGGBB. Where flames "
                     "start on a photo may be written source=edges:40, source=bright:235 or source=whole (the settings "
                     "flameSource and flameSourceLevel). Runs with last values use the settings of the last run.\n\n"
                     "Settings (dialog range, default):\n");
    // snprintf returns the length it would have written, so once the text no longer fits, n
    // reaches the buffer's size and the loop stops with the text cut short.
    for (int i = 0; i < settingCount && n > 0 && n < (int)sizeof text; i++) {
        const SettingInfo& s = settingInfos[i];
        if (dialogOnly(s.name)) continue;
        n += snprintf(text + n, sizeof text - (size_t)n, "  %s: %lld to %lld, %lld\n", s.name, (long long)s.low,
                      (long long)s.high, (long long)s.def);
    }
    return text;
}

static void query() {
    // Non-interactive callers pass all five; run refuses any other count in that mode.
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, (gchar*)"run-mode", (gchar*)"The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }"},
        {GIMP_PDB_IMAGE, (gchar*)"image", (gchar*)"Input image"},
        {GIMP_PDB_DRAWABLE, (gchar*)"drawable", (gchar*)"Input drawable (an RGB or RGBA layer)"},
        {GIMP_PDB_STRING, (gchar*)"preset", (gchar*)"A preset file (.zrv) to start from; empty: the defaults"},
        {GIMP_PDB_STRING, (gchar*)"settings", (gchar*)"Settings that override the preset: NAME=VALUE separated by spaces or commas, e.g. \"iterations=80 sparks=1\""},
    };
    gimp_install_procedure(procedureName, "Set the layer on fire", helpText(), "ZEL Fire 2 developers",
                           "MIT licence", "2024", "ZEL _Fire...", "RGB*", GIMP_PLUGIN, G_N_ELEMENTS(arguments), 0,
                           arguments, nullptr);
    gimp_plugin_menu_register(procedureName, "<Image>/Filters/Light and Shadow");
}

// ---- Progress ----------------------------------------------------------------------------------

struct Progress {
    double shown;
};

// GIMP's status bar moves forward only, in steps of a percent.
static void showProgress(void* user, int64_t done, int64_t total) {
    Progress& p = *(Progress*)user;
    if (total <= 0) return;
    const double f = (double)done / (double)total;
    if (f < p.shown + 0.01) return;
    p.shown = f;
    gimp_progress_update(f > 1.0 ? 1.0 : f);
}

// ---- Run ---------------------------------------------------------------------------------------

static char programPath[4096];

// Stored data of any other size is ignored, and v keeps what it held.
static void loadLastValues(LastValues* v) {
    const gint size = gimp_get_data_size(procedureName);
    if (size != lastValuesSize) return;
    uint8_t bytes[lastValuesSize];
    gimp_get_data(procedureName, bytes);
    decodeLastValues(bytes, sizeof bytes, v);
}

static void storeLastValues(const LastValues& v) {
    uint8_t bytes[lastValuesSize];
    encodeLastValues(v, bytes);
    gimp_set_data(procedureName, bytes, sizeof bytes);
}

// Each output row is the filter width times the planes, e.g. 1000 x 800 pixels of RGBA: 4000 bytes
// a row, 3,200,000 in all. A size that would overflow size_t is treated like a failed allocation.
static GimpPDBStatusType renderInto(DrawableAccess* a, const FireSettings& settings, char* error, size_t errorSize) {
    if (!finishableSettings(settings, error, errorSize)) return GIMP_PDB_CALLING_ERROR;
    const EngineRect& f = a->filter;
    const size_t stride = (size_t)(f.right - f.left) * (size_t)a->reader.planes;
    const size_t rows = (size_t)(f.bottom - f.top);
    uint8_t* out = rows <= SIZE_MAX / stride ? (uint8_t*)malloc(stride * rows) : nullptr;
    if (!out) {
        snprintf(error, errorSize, "There is not enough memory to set an area of %d x %d pixels on fire.",
                 (int)(f.right - f.left), (int)rows);
        return GIMP_PDB_EXECUTION_ERROR;
    }
    // A run beyond the dialog's steps says so where GIMP shows its progress (whose Cancel ends it).
    char title[160] = "ZEL Fire";
    if (settings.iterations > 350)
        snprintf(title, sizeof title, "ZEL Fire: %d steps (the dialog's most is 350): this takes a while; Cancel stops it",
                 (int)settings.iterations);
    gimp_progress_init(title);
    Progress progress = {0.0};
    const EngineCallbacks callbacks = {&progress, showProgress, nullptr};
    const FireWalkResult r = renderFinalFire(settings, f, a->reader, out, stride, callbacks);
    GimpPDBStatusType status = GIMP_PDB_SUCCESS;
    // Only a finished render writes pixels back; a cancelled or failed one leaves the drawable as
    // it was.
    switch (r) {
    case fireWalkDone:
        writeFilterArea(a, out, stride);
        gimp_progress_update(1.0);
        break;
    case fireWalkCancelled: status = GIMP_PDB_CANCEL; break;
    case fireWalkNoMemory:
        snprintf(error, errorSize, "There is not enough memory to set this area on fire.");
        status = GIMP_PDB_EXECUTION_ERROR;
        break;
    case fireWalkReadFailed:
        snprintf(error, errorSize, "The layer's pixels could not be read.");
        status = GIMP_PDB_EXECUTION_ERROR;
        break;
    }
    free(out);
    return status;
}

// The return values and the error text are static because GIMP reads them after run returns.
static void run(const gchar*, gint count, const GimpParam* param, gint* returnCount, GimpParam** returns) {
    static GimpParam values[2];
    static char error[600];
    error[0] = '\0';
    *returnCount = 1;
    *returns = values;
    values[0].type = GIMP_PDB_STATUS;
    GimpPDBStatusType status = GIMP_PDB_SUCCESS;

    gegl_init(nullptr, nullptr);
    // Without arguments the run counts as non-interactive.
    const GimpRunMode mode = count > 0 ? (GimpRunMode)param[0].data.d_int32 : GIMP_RUN_NONINTERACTIVE;
    DrawableAccess access;
    memset(&access, 0, sizeof access);
    // With fewer than three arguments nothing is opened; the branch below reports that case before
    // this answer is looked at.
    const DrawableOpen opened = count >= 3 ? openDrawable(param[2].data.d_drawable, &access) : drawableNotRgb;
    LastValues last = firstValues();
    loadLastValues(&last);

    if (count < 3) {
        snprintf(error, sizeof error, "%s needs a run mode, an image and a drawable.", procedureName);
        status = GIMP_PDB_CALLING_ERROR;
    } else if (opened == drawableNotRgb) {
        snprintf(error, sizeof error,
                 "ZEL Fire works on RGB and RGBA layers. Convert the image to RGB first (Image > Mode > RGB).");
        status = GIMP_PDB_EXECUTION_ERROR;
    } else if (opened == drawableGroup) {
        snprintf(error, sizeof error, "ZEL Fire works on a layer's own pixels: choose a layer inside the group.");
        status = GIMP_PDB_EXECUTION_ERROR;
    } else if (opened == drawableNotTouched) {
        // Success without rendering, and without storing the last values.
        status = GIMP_PDB_SUCCESS; // the selection leaves this layer alone: nothing to set on fire
    } else {
        switch (mode) {
        case GIMP_RUN_INTERACTIVE: {
            gimp_ui_init("zelfire", FALSE);
            char folder[4096];
            presetLibraryBeside(programPath, folder, sizeof folder);
            char guide[4096];
            guideBeside(programPath, guide, sizeof guide);
            // The dialog works on last and, on OK, leaves the chosen settings and zoom in it.
            if (!runFireDialog(access.reader, access.filter, folder, guide, &last)) status = GIMP_PDB_CANCEL;
            break;
        }
        case GIMP_RUN_NONINTERACTIVE:
            if (count != 5) {
                snprintf(error, sizeof error, "%s takes 5 arguments: run mode, image, drawable, preset, settings.",
                         procedureName);
                status = GIMP_PDB_CALLING_ERROR;
            } else if (!settingsFromArguments(param[3].data.d_string, param[4].data.d_string, &last.settings, error,
                                              sizeof error)) {
                status = GIMP_PDB_CALLING_ERROR;
            }
            break;
        // Any other mode renders the last values as loaded.
        default: break; // with the last values
        }
        if (status == GIMP_PDB_SUCCESS) status = renderInto(&access, last.settings, error, sizeof error);
        if (status == GIMP_PDB_SUCCESS) {
            storeLastValues(last);
            // Displays are refreshed unless the run is non-interactive.
            if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
        }
    }
    // Runs whatever openDrawable answered, as drawable_io.h requires.
    closeDrawable(&access);
    values[0].data.d_status = status;
    // A message is returned only with a failing status.
    if (error[0] && status != GIMP_PDB_SUCCESS) {
        *returnCount = 2;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = error;
    }
}

static const GimpPlugInInfo pluginInfo = {nullptr, nullptr, query, run};

// programPath must be filled before gimp_main, which calls run.
int main(int argc, char** argv) {
    // GIMP starts the plug-in by its full path: the preset library lies beside it.
    if (argc > 0 && argv[0]) snprintf(programPath, sizeof programPath, "%s", argv[0]);
    return gimp_main(&pluginInfo, argc, argv);
}
