// ENTRYPOINT: keeps the run's state block in the host's data slot, hands each selector to its
// handler and reports the result code.
#include "host/entry.h"
#include <string.h>
#include "host/handles.h"
#include "host/platform.h"

static void showAboutMessage(PluginState* state) {
    char text[256] = {0}, caption[60] = {0};
    platformLoadString(16000, text, sizeof text);
    platformLoadString(16001, caption, sizeof caption);
    const AboutRecord* about = (const AboutRecord*)state->filter;
    intptr_t owner = (about && about->platformData) ? about->platformData->hwnd : 0;
    platformMessageBox(owner, text, caption, messageInformation);
}

extern "C" void PI_CALL ENTRYPOINT(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    // A host that offers no slot still gets a working call; the state then lives only here.
    static intptr_t slotlessData = 0;
    if (!data) data = &slotlessData;

    Handle stateHandle = (Handle)*data;
    if (!stateHandle || !isPluginHandle(stateHandle)) {
        stateHandle = allocatePluginHandle(sizeof(PluginState));
        if (!stateHandle) {
            if (result) *result = memFullErr;
            return;
        }
        *data = (intptr_t)stateHandle;
    }

    PluginState state;
    memcpy(&state, pluginHandleData(stateHandle), sizeof state);
    state.filter = record;
    state.result = noErr;

    switch (selector) {
    case filterSelectorAbout: showAboutMessage(&state); break;
    case filterSelectorParameters: doParameters(&state); break;
    case filterSelectorPrepare: doPrepare(&state); break;
    case filterSelectorStart: doStart(&state); break;
    case filterSelectorContinue: doContinue(&state); break;
    case filterSelectorFinish: break;
    default: state.result = filterBadParameters; break;
    }

    if (result) *result = state.result;
    memcpy(pluginHandleData(stateHandle), &state, sizeof state);
}
