// The main settings dialog.
#include "dialog/main_dialog.h"

// The settings dialog plugs in here; until then a run goes on with the stored settings.
bool runMainDialog(PluginState*) { return true; }
