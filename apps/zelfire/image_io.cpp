// Reading and writing image files: the file is read whole, its header and structure are checked
// (image_probe.cpp) before a decoder sees it, and each way a file can be unusable gets one plain
// sentence. The photo's orientation is applied and its profile and metadata kept for the output.
// Writing picks the format by the name's ending and goes through a temporary file.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/zelfire.h"
#include "host/engine_adapter.h"
#include "host/large_buffers.h"
#include "host/platform.h"

// Compares the last strlen(suffix) bytes of text with suffix, ignoring ASCII case, so "photo.JPG"
// matches ".jpg". The cast to unsigned char keeps bytes above 127 valid for tolower. A suffix
// longer than the text never matches.
bool endsWithNoCase(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    if (m > n) return false;
    for (size_t i = 0; i < m; i++)
        if (tolower((unsigned char)text[n - m + i]) != tolower((unsigned char)suffix[i])) return false;
    return true;
}

namespace {

// Turns a probe result into the user's sentence in why and returns true only for probeOk. Every
// other result writes why and returns false, and loadPixels then puts the path in front of it.
bool describeProbe(ProbeResult result, const ImageProbe& probe, size_t size, char* why, size_t whySize) {
    switch (result) {
    case probeOk: return true;
    case probeNotImage:
        // An empty file ends as probeNotImage because no signature matches zero bytes, so the size
        // is checked here to say that the file is empty.
        snprintf(why, whySize, "not an image (%ssupported: %s)", size == 0 ? "the file is empty; " : "", readableFormats);
        return false;
    case probeOtherFormat:
        snprintf(why, whySize, "not a supported format: %s (supported: %s)", probe.detail, readableFormats);
        return false;
    case probeTruncated:
        snprintf(why, whySize, "truncated: the file ends before the image it announces");
        return false;
    case probeTooLarge:
        // The message names the limit that was crossed. A side over maxImageSide is reported
        // first; otherwise the pixel count was too large, and its product is printed.
        if (probe.width > maxImageSide || probe.height > maxImageSide)
            snprintf(why, whySize, "too large: %lld x %lld pixels; each side may be at most %d (and the image at most %lld pixels)",
                     (long long)probe.width, (long long)probe.height, (int)maxImageSide, (long long)maxImagePixels);
        else
            snprintf(why, whySize, "too large: %lld x %lld is %lld pixels; the image may have at most %lld (each side at most %d)",
                     (long long)probe.width, (long long)probe.height, (long long)(probe.width * probe.height),
                     (long long)maxImagePixels, (int)maxImageSide);
        return false;
    case probeDamaged:
        snprintf(why, whySize, "damaged: %s", probe.detail);
        return false;
    case probeUnsupported:
        snprintf(why, whySize, "not supported: %s", probe.detail);
        return false;
    }
    // Reached only by a value outside the cases above; it counts as a failure and writes nothing
    // to why.
    return false;
}

// The file read whole, then checked and decoded.
bool loadPixels(const char* path, const DecodeOptions& options, TestImage* image, char* error, size_t errorSize) {
    std::vector<uint8_t> bytes;
    // When the read fails, error is passed on as readInputFile left it. Only a decode failure gets
    // the path added here.
    if (!readInputFile(path, maxImageFileBytes, false, &bytes, error, errorSize)) return false;
    char why[400];
    if (decodeImageFile(bytes.data(), bytes.size(), options, image, why, sizeof why)) return true;
    snprintf(error, errorSize, "%s: %s", path, why);
    return false;
}

// JPEG has no transparency: what shows through it becomes the background, not the colours that
// happen to be stored under it.
std::vector<uint8_t> flattened(const ImageToWrite& image, const uint8_t background[3], bool* seeThrough) {
    // Reads four bytes a pixel (RGBA) with rows rowBytes apart, and writes tightly packed RGB,
    // width * 3 bytes a row. saveImageFileWith calls this only for 4-plane images.
    std::vector<uint8_t> rgb((size_t)image.width * image.height * 3);
    *seeThrough = false;
    for (int32_t y = 0; y < image.height; y++) {
        const uint8_t* p = image.pixels + (size_t)y * image.rowBytes;
        uint8_t* q = &rgb[(size_t)y * image.width * 3];
        for (int32_t x = 0; x < image.width; x++, p += 4, q += 3) {
            const uint32_t a = p[3];
            // Reports whether any pixel is not fully opaque, so the caller adds its note only when
            // flattening changed a colour.
            if (a != 255) *seeThrough = true;
            // Blends each channel over the background by alpha and rounds to the nearest value.
            // For a = 128, a stored 200 and a background of 255: (25600 + 32385 + 127) / 255 =
            // 227. An opaque pixel keeps its colour exactly, and a fully transparent one becomes
            // the background.
            for (int c = 0; c < 3; c++) q[c] = (uint8_t)((p[c] * a + background[c] * (255 - a) + 127) / 255);
        }
    }
    return rgb;
}

// The decoding (task 0), and the caller's other buffer made ready beside it (task 1).
struct DecodeJob {
    const uint8_t* data;
    size_t size;
    const ImageProbe* probe;
    int planes;
    // width * height * planes of the decoded image, which is also the size prepared in alsoReady.
    size_t bytes;
    TestImage* image;
    // The caller's second buffer, or null, in which case only task 0 is run.
    std::vector<uint8_t>* alsoReady;
    char* reason;
    size_t reasonSize;
    std::string* notes;
    // Set only by task 0, and read by decodeImageFile after platformRunTasks returns.
    bool ok;
};

// Task 1 touches only alsoReady, and task 0 touches only the image, so both can be handed to
// platformRunTasks together.
void decodeOrReady(void* context, int32_t task) {
    DecodeJob& j = *(DecodeJob*)context;
    if (task == 1) {
        reserveOnLargePages(j.alsoReady, j.bytes);
        populateBuffer(j.alsoReady->data(), j.bytes);
        return;
    }
    const ImageProbe& probe = *j.probe;
    // A PNG decodes in the image's own memory, with a byte more a row for the filter types.
    const size_t room = probe.format == imagePng ? pngDecodeRoom(probe, j.planes) : j.bytes;
    reserveOnLargePages(&j.image->pixels, room);
    populateBuffer(j.image->pixels.data(), room);
    // assign resizes the buffer to room and fills it with zeros, so any byte a decoder does not
    // write is zero rather than whatever was there before.
    j.image->pixels.assign(room, 0);
    uint8_t* const pixels = j.image->pixels.data();
    // Anything not PNG, JPEG, TIFF or WebP goes to the BMP decoder, just as probeImage sends any
    // other match to probeBmp. Only the JPEG decoder is given notes.
    switch (probe.format) {
    case imagePng: j.ok = decodePng(j.data, j.size, probe, pixels, room, j.planes, j.reason, j.reasonSize); break;
    case imageJpeg: j.ok = decodeJpeg(j.data, j.size, probe, pixels, j.planes, j.reason, j.reasonSize, j.notes); break;
    case imageTiff: j.ok = decodeTiff(j.data, j.size, probe, pixels, j.planes, j.reason, j.reasonSize); break;
    case imageWebp: j.ok = decodeWebp(j.data, j.size, probe, pixels, j.planes, j.reason, j.reasonSize); break;
    default: j.ok = decodeBmp(j.data, j.size, probe, pixels, j.planes, j.reason, j.reasonSize); break;
    }
}

} // namespace

void applyOrientation(TestImage* image, int orientation) {
    // Orientations 2 to 8 rearrange the pixels; 1 and every other value leave the image as it is.
    // Values 5 to 8 swap width and height.
    if (orientation < 2 || orientation > 8) return;
    const int32_t w = image->width, h = image->height, planes = image->planes;
    const bool swap = orientation >= 5;
    const int32_t ow = swap ? h : w, oh = swap ? w : h;
    std::vector<uint8_t> out;
    reserveOnLargePages(&out, image->pixels.size());
    out.resize(image->pixels.size());
    for (int32_t y = 0; y < oh; y++)
        for (int32_t x = 0; x < ow; x++) {
            int32_t sx, sy; // the stored pixel shown at (x, y)
            // Example for 6 with w = 4 and h = 3: the output is 3 wide and 4 high, and its
            // top-left pixel (0, 0) takes the stored pixel (0, 2), the first pixel of the bottom
            // row.
            switch (orientation) {
            case 2: sx = w - 1 - x, sy = y; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sx = x, sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            default: sx = w - 1 - y, sy = x; break; // 8
            }
            memcpy(&out[((size_t)y * ow + x) * planes], &image->pixels[((size_t)sy * w + sx) * planes], (size_t)planes);
        }
    // out has the same byte count as the old pixels, since only width and height trade places.
    // After the swap, the old pixels are freed when out goes out of scope.
    image->pixels.swap(out);
    image->width = ow;
    image->height = oh;
}

bool decodeImageFile(const uint8_t* data, size_t size, const DecodeOptions& options, TestImage* image, char* why,
                     size_t whySize) {
    ImageProbe probe;
    // Probing comes first, so a decoder only sees data whose size and structure passed the checks.
    // The WebP test comes after it, so a WebP file is still recognised before it is refused here.
    if (!describeProbe(probeImage(data, size, &probe), probe, size, why, whySize)) return false;
    if (probe.format == imageWebp && !canReadWebp()) {
        snprintf(why, whySize, "not supported: this program reads WebP only where Windows has a WebP decoder "
                               "(the WebP Image Extension)");
        return false;
    }
    // planes 0 asks for the file's own layout: 4 planes when the probe saw alpha, otherwise 3.
    const int planes = options.planes == 0 ? (probe.alpha ? 4 : 3) : options.planes;
    image->width = (int32_t)probe.width;
    image->height = (int32_t)probe.height;
    image->planes = planes;
    // Clearing the mask here means a reused TestImage keeps no mask from an earlier image.
    image->mask.clear();
    const size_t bytes = (size_t)probe.width * (size_t)probe.height * (size_t)planes;
    // reason starts empty, so a decoder that fails without a word still produces the sentence "the
    // decoder gave up".
    char reason[300] = "";
    std::string notes;
    DecodeJob job = {data, size, &probe, planes, bytes, image, options.alsoReady, reason, sizeof reason, &notes, false};
    // With alsoReady, two tasks are given workerThreads() threads; without it, one task runs on
    // one thread.
    platformRunTasks(nullptr, options.alsoReady ? workerThreads() : 1, options.alsoReady ? 2 : 1, decodeOrReady, &job);
    const bool ok = job.ok;
    if (!ok) {
        snprintf(why, whySize, "damaged: %s", reason[0] ? reason : "the decoder gave up");
        // On failure the pixels are dropped, so the caller never receives a half-decoded image.
        image->pixels.clear();
        return false;
    }
    // Trims PNG's larger decode room back to the packed pixel size. For the other formats, room
    // already equals bytes.
    image->pixels.resize(bytes);
    if (probe.animated) notes += "an animated WebP: its first frame is used\n";
    ImageMetadata meta;
    readImageMetadata(data, size, probe, &meta, &notes);
    // A TIFF's own tag is also its EXIF's; either way the EXIF carried says what the pixels are.
    const int orientation = !meta.exif.empty() || probe.format != imageTiff ? exifOrientation(meta.exif)
                                                                            : (int)probe.tiff.orientation;
    // raw keeps the stored pixels and the metadata as they are. Otherwise the pixels are turned
    // upright and both EXIF and XMP are set to normal, so whatever reads the output does not
    // rotate it a second time.
    if (!options.raw) {
        if (orientation >= 2 && orientation <= 8) applyOrientation(image, orientation);
        exifSetOrientationNormal(&meta.exif);
        xmpOrientationNormal(&meta.xmp);
    }
    // meta and notes reach the caller only on success, and notes are added to what the caller
    // already holds.
    if (options.meta) *options.meta = meta;
    if (options.notes) *options.notes += notes;
    return true;
}

bool decodeImageBytes(const uint8_t* data, size_t size, int planes, TestImage* image, char* why, size_t whySize) {
    DecodeOptions options;
    options.planes = planes;
    return decodeImageFile(data, size, options, image, why, whySize);
}

bool loadImageFile(const char* path, TestImage* image, char* error, size_t errorSize) {
    return loadPixels(path, DecodeOptions(), image, error, errorSize);
}

bool loadImageFileWith(const char* path, const DecodeOptions& options, TestImage* image, char* error, size_t errorSize) {
    return loadPixels(path, options, image, error, errorSize);
}

// The mask is decoded as 3 planes whatever its file holds. Its size, taken after orientation
// unless raw is set, must equal the image's size.
bool loadMaskFile(const char* path, int32_t width, int32_t height, std::vector<uint8_t>* mask, char* error,
                  size_t errorSize, bool raw) {
    TestImage grey;
    DecodeOptions options;
    options.planes = 3;
    options.raw = raw;
    if (!loadPixels(path, options, &grey, error, errorSize)) return false;
    if (grey.width != width || grey.height != height) {
        snprintf(error, errorSize, "%s: the mask is %d x %d pixels, the image %d x %d", path, (int)grey.width,
                 (int)grey.height, (int)width, (int)height);
        return false;
    }
    // Luma in whole numbers, so that a grey file gives back its own values.
    mask->resize((size_t)width * (size_t)height);
    // The weights 77 + 150 + 29 add up to 256, so a grey pixel v gives v * 256 >> 8 = v exactly. A
    // pure red pixel of 255 gives 255 * 77 >> 8 = 76.
    for (size_t i = 0; i < mask->size(); i++) {
        const uint8_t* p = &grey.pixels[i * 3];
        (*mask)[i] = (uint8_t)((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
    }
    return true;
}

// A name says what it holds: only the endings of the formats written are taken; any other name
// (another format's ending, or none) is refused rather than written as a PNG it does not name.
OutputFormat outputFormatFor(const char* path) {
    if (endsWithNoCase(path, ".png")) return outputPng;
    if (endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg")) return outputJpeg;
    if (endsWithNoCase(path, ".bmp")) return outputBmp;
    if (endsWithNoCase(path, ".tif") || endsWithNoCase(path, ".tiff")) return outputTiff;
    // Where canWriteWebp is false, a .webp name is refused rather than written in some other
    // format.
    if (endsWithNoCase(path, ".webp")) return canWriteWebp() ? outputWebp : outputRefused;
    return outputRefused;
}

const char* writableFormats() {
    // This is the sentence saveImageFileWith prints after the path for a refused name. Its list
    // matches the endings outputFormatFor accepts under the same canWriteWebp answer.
    return canWriteWebp() ? "zelfire writes images ending in .png, .jpg or .jpeg, .bmp, .tif or .tiff, and .webp"
                          : "this program writes images ending in .png, .jpg or .jpeg, .bmp, and .tif or .tiff "
                            "(WebP: the Linux build of zelfire)";
}

bool saveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                   int32_t rowBytes, char* error, size_t errorSize) {
    return saveImageFileWith(path, pixels, width, height, planes, rowBytes, SaveOptions(), error, errorSize);
}

bool saveImageFileWith(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                       int32_t rowBytes, const SaveOptions& options, char* error, size_t errorSize) {
    // The name is checked before the pixels, so a bad name is reported even when there is nothing
    // to write. Nothing is opened until both checks pass.
    OutputFormat format = outputFormatFor(path);
    if (format == outputRefused) {
        snprintf(error, errorSize, "%s: %s", path, writableFormats());
        return false;
    }
    // rowBytes must cover width * planes. For example, 100 pixels of 4 planes need rowBytes of at
    // least 400.
    if (!pixels || width < 1 || height < 1 || planes < 1 || planes > 4 || rowBytes < width * planes) {
        snprintf(error, errorSize, "%s: nothing to write", path);
        return false;
    }
    ImageMetadata meta;
    // The metadata is copied, and the copy's EXIF size is set to the dimensions being written. The
    // caller's ImageMetadata is left unchanged.
    if (options.meta) {
        meta = *options.meta;
        exifSetImageSize(&meta.exif, width, height);
    }
    ImageToWrite image = {pixels, width, height, planes, rowBytes, &meta};
    std::vector<uint8_t> flat;
    // A 4-plane image bound for JPEG is replaced by its flattened RGB copy, 3 planes and width * 3
    // bytes a row. image points into flat, so flat must live until encoding ends.
    if (format == outputJpeg && planes == 4) {
        bool seeThrough = false;
        flat = flattened(image, options.background, &seeThrough);
        image = ImageToWrite{flat.data(), width, height, 3, width * 3, &meta};
        if (seeThrough && options.notes) {
            char line[200];
            snprintf(line, sizeof line,
                     "JPEG has no transparency: the transparent parts are flattened over #%02X%02X%02X (--background)\n",
                     options.background[0], options.background[1], options.background[2]);
            *options.notes += line;
        }
    }
    ReplacingFile file;
    if (!outputOpen(&file, path, error, errorSize)) return false;
    char why[200] = "";
    bool encoded;
    switch (format) {
    case outputJpeg:
        // A quality of 0 or below selects jpegQuality; WebP does the same with webpQuality.
        encoded = encodeJpeg(&file, image, options.quality > 0 ? options.quality : jpegQuality, why, sizeof why);
        break;
    case outputBmp: encoded = encodeBmp(&file, image, why, sizeof why); break;
    case outputTiff: encoded = encodeTiff(&file, image, why, sizeof why); break;
    case outputWebp:
        encoded = encodeWebp(&file, image, options.quality > 0 ? options.quality : webpQuality, options.lossless, why,
                             sizeof why);
        break;
    default: encoded = encodePng(&file, image, why, sizeof why); break;
    }
    // An encoder failure without a write error gets the encoder's reason, and the output is
    // abandoned. A failure with file.error set goes on to outputCommit, as does every success.
    if (!encoded && file.error == writeOk) {
        snprintf(error, errorSize, "cannot write %s: %s", path, why);
        outputAbandon(&file);
        return false;
    }
    return outputCommit(&file, path, error, errorSize);
}
