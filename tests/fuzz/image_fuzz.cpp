// Fuzz target: the whole reading of an image file held in memory, as zelfire reads every input:
// the checks of probeImage, the decoder of the format (PNG, JPEG, BMP, TIFF, WebP), the colour
// profile, EXIF and XMP read and rebuilt, the orientation applied. Whatever the bytes, a file is
// refused with a reason or gives exactly width x height x planes bytes, within the caps; the
// rebuilt EXIF reads back as the directories it was made of.
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/metadata.h"
#include "apps/zelfire/zelfire.h"

static void require(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "image_fuzz: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A header may claim up to 100 megapixels; decoding that many from a few kilobytes only costs
    // time. The checks of such a header are fuzzed all the same.
    ImageProbe probe;
    if (probeImage(data, size, &probe) == probeOk && probe.width * probe.height > (1 << 20)) return 0;
    for (int planes : {0, 3}) {
        TestImage image;
        ImageMetadata meta;
        std::string notes;
        DecodeOptions options;
        options.planes = planes;
        options.meta = &meta;
        options.notes = &notes;
        options.raw = planes == 3;
        char why[400] = "";
        if (!decodeImageFile(data, size, options, &image, why, sizeof why)) {
            require(why[0] != '\0', "a refusal without a reason");
            continue;
        }
        require(image.width >= 1 && image.height >= 1 && image.width <= maxImageSide && image.height <= maxImageSide,
                "a size beyond the caps");
        require(image.planes == (planes ? planes : image.planes) && (image.planes == 3 || image.planes == 4),
                "planes other than asked");
        require(image.pixels.size() == (size_t)image.width * image.height * image.planes, "pixels of the wrong size");
        require(meta.icc.size() <= maxIccBytes && meta.exif.size() <= maxExifBytes && meta.xmp.size() <= maxXmpBytes,
                "metadata beyond the caps");
        if (!meta.exif.empty()) {
            std::vector<TiffEntry> entries;
            require(readTiffDirectory(meta.exif.data(), meta.exif.size(), 8, nullptr, &entries), "rebuilt EXIF unreadable");
            std::vector<uint8_t> again;
            require(rebuildExif(meta.exif.data(), meta.exif.size(), &again) && again == meta.exif,
                    "rebuilt EXIF not stable");
            if (!options.raw) require(exifOrientation(meta.exif) <= 1, "orientation left after turning the pixels");
        }
        if (!meta.icc.empty()) require(iccLooksSound(meta.icc), "an unsound profile carried");
        // What is carried goes into the segments of a JPEG whole.
        size_t carried = 0;
        for (const JpegSegment& s : jpegMetadataSegments(meta)) carried += s.payload.size() <= 65533 ? 1 : 0;
        require(carried == jpegMetadataSegments(meta).size(), "a segment larger than a JPEG holds");
    }
    return 0;
}
