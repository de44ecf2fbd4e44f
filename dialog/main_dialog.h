// The main settings dialog: modal, owned by the host window, with the run's state as its
// creation parameter.
#pragma once
#include <stdint.h>

struct PluginState;

// Runs the dialog for the run in `state`; true when it ended with OK.
bool runMainDialog(PluginState* state);
