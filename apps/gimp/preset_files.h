// Load and Save of ".zrv" presets from the GIMP dialog: GTK file choosers that start in the
// preset library beside the plug-in, and the preset codec the Windows dialog uses, so that both
// read and write the same files.
#pragma once
#include <gtk/gtk.h>
#include "engine/settings.h"

// The library folder beside the plug-in's executable ("Devi20Rodev"), or an empty string.
void presetLibraryBeside(const char* executable, char* folder, size_t capacity);
// The user's guide beside the plug-in's executable ("vedu2ps.pdf"), or an empty string.
void guideBeside(const char* executable, char* path, size_t capacity);

// Asks for a preset and applies it to *settings; false when the user cancelled or the file was no
// preset (then a message says so and *settings is untouched).
bool loadPresetWithChooser(GtkWindow* parent, const char* folder, FireSettings* settings);
// Asks for a file name (".zrv" appended when it has no extension) and writes the settings; a
// failed write says why and leaves any old file as it was.
bool savePresetWithChooser(GtkWindow* parent, const char* folder, const FireSettings& settings);
