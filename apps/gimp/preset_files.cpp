// Preset Load and Save for the GIMP dialog (preset_files.h).
#include "apps/gimp/preset_files.h"
#include <stdio.h>
#include <string.h>
#include "safewrite/file_replace.h"
#include "presets/preset_codec.h"

// Leaves folder empty unless executable names a path whose directory holds a folder of that name
// and the whole joined path fits in capacity with its terminator, so a caller never gets a cut-off
// path.
void presetLibraryBeside(const char* executable, char* folder, size_t capacity) {
    folder[0] = '\0';
    if (!executable || !executable[0]) return;
    gchar* dir = g_path_get_dirname(executable);
    gchar* library = g_build_filename(dir, "Devi20Rodev", nullptr);
    if (g_file_test(library, G_FILE_TEST_IS_DIR) && strlen(library) < capacity) snprintf(folder, capacity, "%s", library);
    g_free(library);
    g_free(dir);
}

void guideBeside(const char* executable, char* path, size_t capacity) {
    path[0] = '\0';
    if (!executable || !executable[0]) return;
    gchar* dir = g_path_get_dirname(executable);
    gchar* guide = g_build_filename(dir, "vedu2ps.pdf", nullptr);
    // Same rule as the preset folder, but the target must be a regular file.
    if (g_file_test(guide, G_FILE_TEST_IS_REGULAR) && strlen(guide) < capacity) snprintf(path, capacity, "%s", guide);
    g_free(guide);
    g_free(dir);
}

static void addPresetFilters(GtkFileChooser* chooser) {
    GtkFileFilter* presets = gtk_file_filter_new();
    gtk_file_filter_set_name(presets, "ZEL Fire presets (*.zrv)");
    gtk_file_filter_add_pattern(presets, "*.zrv");
    // Upper-case extensions are listed too, so a file named in capitals still shows under the
    // preset filter; "All files" is the second choice.
    gtk_file_filter_add_pattern(presets, "*.ZRV");
    gtk_file_chooser_add_filter(chooser, presets);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

static GtkWidget* presetChooser(GtkWindow* parent, const char* title, GtkFileChooserAction action, const char* accept,
                                const char* folder) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(title, parent, action, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, accept,
                                                     GTK_RESPONSE_ACCEPT, nullptr);
    // Accept is placed by the platform's button order and made the default, so Enter confirms the
    // choice.
    gtk_dialog_set_alternative_button_order(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL, -1);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    addPresetFilters(GTK_FILE_CHOOSER(chooser));
    // A null or empty folder leaves the chooser at GTK's own starting folder.
    if (folder && folder[0]) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
    return chooser;
}

static void tell(GtkWindow* parent, const char* text) {
    // The text goes in as a %s argument, so a percent sign in a file name is shown and not read as
    // a format.
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), "ZEL Fire");
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

bool loadPresetWithChooser(GtkWindow* parent, const char* folder, FireSettings* settings) {
    GtkWidget* chooser = presetChooser(parent, "Load ZEL Fire Preset", GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_OPEN, folder);
    gchar* path = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
        path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    // The chooser is destroyed before the file is read, so an error box never opens over it; on
    // cancel path stays null and the call returns false without a message.
    gtk_widget_destroy(chooser);
    if (!path) return false;
    // A file that is no preset leaves the settings as they are.
    const bool ok = loadPresetFile(path, settings);
    // Only a failed load shows a message naming the chosen path; path is freed on both outcomes.
    if (!ok) {
        gchar* text = g_strdup_printf("%s cannot be read or is not a ZEL Fire preset.", path);
        tell(parent, text);
        g_free(text);
    }
    g_free(path);
    return ok;
}

bool savePresetWithChooser(GtkWindow* parent, const char* folder, const FireSettings& settings) {
    GtkWidget* chooser = presetChooser(parent, "Save ZEL Fire Preset", GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_SAVE, folder);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    // The suggested name already carries the preset extension, and GTK asks before an existing
    // file is replaced.
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "fire.zrv");
    gchar* chosen = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
        chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    gtk_widget_destroy(chooser);
    if (!chosen) return false;
    char path[replacePathCapacity];
    // The name is copied into a fixed buffer so completePresetName can extend it in place; the
    // GLib string is freed at once.
    snprintf(path, sizeof path, "%s", chosen);
    g_free(chosen);
    if (!completePresetName(path, sizeof path)) {
        tell(parent, "The file name is too long.");
        return false;
    }
    // encodePreset returns how many of these bytes it filled, and only that many are written.
    uint8_t bytes[presetFileMostSize];
    const size_t size = encodePreset(settings, bytes);
    ReplacingFile file;
    // Open, write and commit run in that order and stop at the first failure, so a commit only
    // follows a complete write.
    bool ok = replacingOpen(&file, path) && replacingWrite(&file, bytes, size) && replacingCommit(&file);
    if (!ok) {
        char why[600];
        // The reason is taken from the file before replacingAbandon discards it.
        describeWriteFailure(&file, path, why, sizeof why);
        replacingAbandon(&file);
        tell(parent, why);
    }
    return ok;
}
