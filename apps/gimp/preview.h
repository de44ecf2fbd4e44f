// The dialog's live preview: a GimpPreviewArea on which an engine of its own burns the previewed
// part of the filter area, one preview frame every 25 ms, with zoom buttons and dragging. At a
// reduced fire scale it simulates the whole area, as the final render does, and shows the part in
// view.
#pragma once
#include <gtk/gtk.h>
#include "engine/engine.h"
#include "frontend/fire_walk.h"

// Builds the preview (frame, zoom buttons) over the drawable's filter area; the frames burn the
// settings `settings` points to, which the dialog edits. `afterFrame` runs after every frame.
GtkWidget* createFirePreview(const DrawableReader* reader, const EngineRect& filter, const FireSettings* settings,
                             int32_t zoomStep, void (*afterFrame)());
// The settings changed where the flames are born: they start afresh.
void firePreviewReseed();
// The phase changed: the burn swings from there.
void firePreviewPhaseChanged();
int32_t firePreviewZoomStep();
// The flame colours of the last frame (blue, green, red, 0 for heat 0 to 255).
const uint8_t (*firePreviewPalette())[4];
// Stops the frames and frees the preview's engine and copies.
void destroyFirePreview();
