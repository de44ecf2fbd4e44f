// The plug-in's dialog in GIMP's own style: a GimpDialog with the live preview and its zoom, the
// flame direction and the fire scale on the left, the settings of both pages in a notebook on the
// right (built from the rows of dialog_table.cpp), Load and Save of presets, Reset, Cancel and OK.
#pragma once
#include "engine/engine.h"
#include "frontend/fire_walk.h"
#include "apps/gimp/run_settings.h"

// Shows the dialog over the drawable's filter area, starting from `values`; true when the user
// confirmed with OK (or Enter), and then `values` holds the settings, page and zoom to use.
// `presetFolder` is where Load and Save start (may be empty); `guide` the user's guide (a PDF) that
// the dialog's Help button opens (empty: no Help button).
bool runFireDialog(const DrawableReader& reader, const EngineRect& filter, const char* presetFolder, const char* guide,
                   LastValues* values);
