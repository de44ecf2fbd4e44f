// Reading a drawable and its selection for the engine, and writing the result back through the
// shadow buffer (drawable_io.h).
#include "apps/gimp/drawable_io.h"
#include <string.h>

// Lets the engine read a drawable and the image's selection, and write its result back.
// openDrawable fills a DrawableAccess with the pixel format, buffer references, the drawable's
// offsets in the image, the filter rectangle from the selection's bounds on the drawable, and a
// DrawableReader whose read callback is readDrawable, with its user pointer set to that same
// DrawableAccess, so the struct must stay in place while the reader is used. readDrawable copies a
// rectangle of pixels and, when asked, the matching selection coverage. writeFilterArea sends the
// filter rectangle through the shadow buffer, and closeDrawable drops the buffer references.
static bool readDrawable(void* user, int32_t left, int32_t top, int32_t width, int32_t rows, uint8_t* pixels,
                         uint8_t* mask) {
    const DrawableAccess& a = *(const DrawableAccess*)user;
    // Written as subtractions, so left plus width cannot overflow: with a width of 100, left 90
    // and width 20 are refused, since 90 > 80.
    if (width < 1 || rows < 1 || left < 0 || top < 0 || left > a.reader.width - width || top > a.reader.height - rows)
        return false;
    const GeglRectangle r = {left, top, width, rows};
    gegl_buffer_get(a.pixels, &r, 1.0, a.format, pixels, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    if (mask && a.selection) {
        // The selection is in image coordinates; its values are coverage, 0 to 255.
        const GeglRectangle m = {left + a.offsetX, top + a.offsetY, width, rows};
        gegl_buffer_get(a.selection, &m, 1.0, babl_format("Y u8"), mask, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    }
    return true;
}

DrawableOpen openDrawable(gint32 drawable, DrawableAccess* a) {
    memset(a, 0, sizeof *a);
    a->drawable = drawable;
    a->image = gimp_item_get_image(drawable);
    // image and drawable are set before any check, so they are filled whatever the answer.
    if (!gimp_drawable_is_rgb(drawable)) return drawableNotRgb;
    if (gimp_item_is_group(drawable)) return drawableGroup;
    gint x = 0, y = 0, w = 0, h = 0;
    // An intersection of zero width or height counts as not touched.
    if (!gimp_drawable_mask_intersect(drawable, &x, &y, &w, &h) || w < 1 || h < 1) return drawableNotTouched;
    const bool alpha = gimp_drawable_has_alpha(drawable);
    // 8-bit values in the drawable's own colour space: an 8-bit image is read and written unchanged.
    a->format = babl_format_with_space(alpha ? "R'G'B'A u8" : "R'G'B' u8", gimp_drawable_get_format(drawable));
    a->pixels = gimp_drawable_get_buffer(drawable);
    gimp_drawable_offsets(drawable, &a->offsetX, &a->offsetY);
    if (!gimp_selection_is_empty(a->image)) a->selection = gimp_drawable_get_buffer(gimp_image_get_selection(a->image));
    a->filter = EngineRect{x, y, x + w, y + h};
    a->reader.user = a;
    a->reader.width = gimp_drawable_width(drawable);
    a->reader.height = gimp_drawable_height(drawable);
    a->reader.planes = alpha ? 4 : 3;
    a->reader.selection = a->selection != nullptr;
    a->reader.read = readDrawable;
    // A missing pixel buffer also counts as not touched.
    return a->pixels ? drawableReady : drawableNotTouched;
}

void closeDrawable(DrawableAccess* a) {
    if (a->pixels) g_object_unref(a->pixels);
    if (a->selection) g_object_unref(a->selection);
    // Both are cleared, so a second close unrefs nothing.
    a->pixels = a->selection = nullptr;
}

void writeFilterArea(DrawableAccess* a, const uint8_t* pixels, size_t stride) {
    const EngineRect& f = a->filter;
    const GeglRectangle r = {f.left, f.top, f.right - f.left, f.bottom - f.top};
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(a->drawable);
    // Rows of the source lie stride bytes apart.
    gegl_buffer_set(shadow, &r, 0, a->format, pixels, (gint)stride);
    gegl_buffer_flush(shadow);
    g_object_unref(shadow);
    // TRUE asks the merge to push an undo step.
    gimp_drawable_merge_shadow(a->drawable, TRUE);
    gimp_drawable_update(a->drawable, r.x, r.y, r.width, r.height);
}
