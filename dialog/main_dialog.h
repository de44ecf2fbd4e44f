// The main settings dialog: modal, owned by the host window, with the run's state as its
// creation parameter.
#pragma once
#include <stdint.h>
#include "host/platform.h"

struct PluginState;

// Runs the dialog for the run in `state`: confirmed, cancelled, or not shown when its window could
// not be made.
DialogOutcome runMainDialog(PluginState* state);
