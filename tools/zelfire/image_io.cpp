// Reading and writing image files: the file is read whole, its header and structure are checked
// (image_probe.cpp) before a decoder sees it, and each way a file can be unusable gets one plain
// sentence. Writing picks the format by the name's ending and goes through a temporary file.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <vector>
#include "tools/zelfire/image_files.h"
#include "tools/zelfire/zelfire.h"

// Compares the last strlen(suffix) characters ignoring case: "A.JPG" ends with ".jpg"; a suffix
// longer than the text never matches.
bool endsWithNoCase(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    if (m > n) return false;
    for (size_t i = 0; i < m; i++)
        if (tolower((unsigned char)text[n - m + i]) != tolower((unsigned char)suffix[i])) return false;
    return true;
}

namespace {

const char supportedFormats[] = "zelfire reads PNG, JPEG and BMP files";

// Reads the file into bytes, or writes one sentence beginning with the path into error. An empty
// file reads successfully with no bytes; decodeImageBytes then names it empty.
bool readWholeFile(const char* path, std::vector<uint8_t>* bytes, char* error, size_t errorSize) {
    struct stat st;
    if (stat(path, &st) != 0) {
        int e = errno;
        if (e == ENOENT || e == ENOTDIR) snprintf(error, errorSize, "%s: not found", path);
        else if (e == EACCES) snprintf(error, errorSize, "%s: permission denied", path);
        else snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(e));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        snprintf(error, errorSize, "%s: is a folder, not an image", path);
        return false;
    }
    // The size cap is applied before anything is read, so a huge file costs no memory.
    if ((int64_t)st.st_size > maxImageFileBytes) {
        snprintf(error, errorSize, "%s: too large: the file has %lld bytes, zelfire reads at most %lld", path,
                 (long long)st.st_size, (long long)maxImageFileBytes);
        return false;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        int e = errno;
        if (e == EACCES || e == EPERM) snprintf(error, errorSize, "%s: permission denied", path);
        else snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(e));
        return false;
    }
    // The size stat gave is a hint; a file that grows is read up to the limit and no further.
    bytes->clear();
    bytes->reserve((size_t)st.st_size);
    uint8_t chunk[1 << 16];
    bool tooLarge = false;
    for (;;) {
        size_t n = fread(chunk, 1, sizeof chunk, f);
        if (n == 0) break;
        // Checked before each append, so bytes never exceeds maxImageFileBytes even when the file
        // holds more than stat said.
        if ((int64_t)(bytes->size() + n) > maxImageFileBytes) {
            tooLarge = true;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    bool failed = ferror(f) != 0;
    // errno is taken before fclose, which may change it.
    int e = errno;
    fclose(f);
    // Too large is reported ahead of a read error when both happened.
    if (tooLarge) {
        snprintf(error, errorSize, "%s: too large: zelfire reads files of at most %lld bytes", path,
                 (long long)maxImageFileBytes);
        return false;
    }
    if (failed) {
        snprintf(error, errorSize, "%s: cannot be read (%s)", path, strerror(e));
        return false;
    }
    return true;
}

// The file read whole, then checked and decoded.
bool loadPixels(const char* path, int planes, TestImage* image, char* error, size_t errorSize) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, &bytes, error, errorSize)) return false;
    // The decoder's phrase is prefixed with the path, e.g. "in.png: truncated: ...".
    char why[400];
    if (decodeImageBytes(bytes.data(), bytes.size(), planes, image, why, sizeof why)) return true;
    snprintf(error, errorSize, "%s: %s", path, why);
    return false;
}

} // namespace

// Turns each probe result into one phrase in why; only on probeOk are the image's size, planes and
// a zeroed pixel buffer set up and the format's decoder run.
bool decodeImageBytes(const uint8_t* data, size_t size, int planes, TestImage* image, char* why, size_t whySize) {
    ImageProbe probe;
    switch (probeImage(data, size, &probe)) {
    case probeOk: break;
    case probeNotImage:
        snprintf(why, whySize, "not an image (%s%s)", size == 0 ? "the file is empty; " : "", supportedFormats);
        return false;
    case probeTruncated:
        snprintf(why, whySize, "truncated: the file ends before the image it announces");
        return false;
    case probeTooLarge:
        // The message names the limit that was broken: 40000 x 100 breaks the side limit, while
        // 20000 x 6000 keeps both sides under 32767 but is 120 million pixels.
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
    // planes 0 means as many as the image has: 4 with alpha, else 3.
    if (planes == 0) planes = probe.alpha ? 4 : 3;
    image->width = (int32_t)probe.width;
    image->height = (int32_t)probe.height;
    image->planes = planes;
    image->mask.clear();
    image->pixels.assign((size_t)probe.width * (size_t)probe.height * (size_t)planes, 0);
    char reason[200] = "";
    bool ok;
    switch (probe.format) {
    case imagePng: ok = decodePng(data, size, probe, image->pixels.data(), planes, reason, sizeof reason); break;
    case imageJpeg: ok = decodeJpeg(data, size, probe, image->pixels.data(), planes, reason, sizeof reason); break;
    // probeOk comes only with one of the three formats, so the remaining case is BMP.
    default: ok = decodeBmp(data, size, probe, image->pixels.data(), planes, reason, sizeof reason); break;
    }
    if (!ok) {
        snprintf(why, whySize, "damaged: %s", reason[0] ? reason : "the decoder gave up");
        // The pixels are dropped on failure so a half-decoded image is never handed back.
        image->pixels.clear();
        return false;
    }
    return true;
}

bool loadImageFile(const char* path, TestImage* image, char* error, size_t errorSize) {
    return loadPixels(path, 0, image, error, errorSize);
}

bool loadMaskFile(const char* path, int32_t width, int32_t height, std::vector<uint8_t>* mask, char* error,
                  size_t errorSize) {
    TestImage grey;
    // Asked for three planes whatever the file holds, so the luma loop below reads one layout for
    // every mask.
    if (!loadPixels(path, 3, &grey, error, errorSize)) return false;
    if (grey.width != width || grey.height != height) {
        snprintf(error, errorSize, "%s: the mask is %d x %d pixels, the image %d x %d", path, (int)grey.width,
                 (int)grey.height, (int)width, (int)height);
        return false;
    }
    // Luma in whole numbers, so that a grey file gives back its own values.
    mask->resize((size_t)width * (size_t)height);
    for (size_t i = 0; i < mask->size(); i++) {
        const uint8_t* p = &grey.pixels[i * 3];
        (*mask)[i] = (uint8_t)((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
    }
    return true;
}

// Chooses by ending, ignoring case: "shot.JPEG" is JPEG, "shot.tiff" is refused, and a name with
// no known ending, such as "shot", is PNG.
OutputFormat outputFormatFor(const char* path) {
    if (endsWithNoCase(path, ".jpg") || endsWithNoCase(path, ".jpeg")) return outputJpeg;
    if (endsWithNoCase(path, ".bmp")) return outputBmp;
    for (const char* other : {".tga", ".gif", ".tif", ".tiff", ".webp"})
        if (endsWithNoCase(path, other)) return outputRefused;
    return outputPng;
}

bool saveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                   int32_t rowBytes, char* error, size_t errorSize) {
    OutputFormat format = outputFormatFor(path);
    if (format == outputRefused) {
        snprintf(error, errorSize, "%s: zelfire writes PNG, JPEG (.jpg) and BMP images", path);
        return false;
    }
    // rowBytes must cover at least one packed row: 10 pixels of 3 planes need 30.
    if (!pixels || width < 1 || height < 1 || planes < 1 || planes > 4 || rowBytes < width * planes) {
        snprintf(error, errorSize, "%s: nothing to write", path);
        return false;
    }
    ReplacingFile file;
    if (!outputOpen(&file, path, error, errorSize)) return false;
    const ImageToWrite image = {pixels, width, height, planes, rowBytes};
    char why[200] = "";
    bool encoded = format == outputJpeg  ? encodeJpeg(&file, image, jpegQuality, why, sizeof why)
                   : format == outputBmp ? encodeBmp(&file, image, why, sizeof why)
                                         : encodePng(&file, image, why, sizeof why);
    // An encoder failure with no write error recorded gets the encoder's reason and the temporary
    // file is abandoned; when a write failed, file.error already holds it and the file goes on to
    // outputCommit with that error.
    if (!encoded && file.error == writeOk) {
        snprintf(error, errorSize, "cannot write %s: %s", path, why);
        outputAbandon(&file);
        return false;
    }
    return outputCommit(&file, path, error, errorSize);
}
