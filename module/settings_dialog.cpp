// The Windows module's answer to the filtering drive's request for the settings dialog (the
// platform seam, host/platform.h): the main dialog. It lives here, above both, so that the plug-in
// interface never includes the windows that are built on it.
#include "dialog/main_dialog.h"
#include "host/platform.h"

DialogOutcome platformOpenSettingsDialog(PluginState* state) { return runMainDialog(state); }
