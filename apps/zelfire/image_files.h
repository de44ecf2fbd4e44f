// Image files of zelfire: what a file's header says (checked before any pixel is decoded), and
// the codecs behind it. Natively PNG goes through our own reader of its common kind (libdeflate
// inflating) and libspng for the others, and our own writer (ISA-L deflating), JPEG through libjpeg-turbo, TIFF through
// libtiff and WebP through libwebp (codec_png.cpp, codec_jpeg.cpp, codec_tiff.cpp, codec_webp.cpp);
// the Windows programs decode through the Windows Imaging Component (codec_wic.cpp). BMP has a
// careful reader and writer of our own (bmp_codec.cpp), and TIFF a writer of our own
// (tiff_writer.cpp), the same in every build.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string>
#include "apps/zelfire/metadata.h"
#include "safewrite/file_replace.h"

// Every image zelfire reads: each side 1 to 32767 (the host interface counts in 16 bits) and at
// most 100 million pixels in all.
enum { maxImageSide = 32767 };
const int64_t maxImagePixels = 100000000;
// A file larger than this is refused before it is read (a 100-megapixel BMP is 400 MB).
const int64_t maxImageFileBytes = (int64_t)1 << 30;

enum ImageFormat { imageUnknown = 0, imagePng, imageJpeg, imageBmp, imageTiff, imageWebp };

// The formats zelfire reads, for the messages about the others.
extern const char readableFormats[]; // "PNG, JPEG, BMP, TIFF, WebP"

enum ProbeResult {
    probeOk = 0,
    probeNotImage,   // no signature zelfire knows
    probeTruncated,  // the data ends before the header or the image data it announces
    probeTooLarge,   // a side beyond 32767 or more than maxImagePixels in all
    probeDamaged,    // the structure contradicts itself
    probeUnsupported, // a valid file of a kind zelfire does not read (detail says which)
    probeOtherFormat  // a file of another image format (detail names it: "a GIF image")
};

// How a BMP stores its pixels, as far as the reader needs it.
struct BmpLayout {
    uint32_t dataOffset;
    uint32_t bitCount;     // 1, 4, 8, 16, 24 or 32
    uint32_t masks[4];     // red, green, blue, alpha for 16 and 32 bits
    uint32_t paletteOffset;
    uint32_t paletteCount; // entries, at most 256
    uint32_t paletteEntry; // 3 bytes (the old core header) or 4
    uint64_t rowBytes;     // stored row, padded to 4 bytes
    bool topDown;          // a negative height: first row at the top
};

// What the first directory of a TIFF says, as far as the checks and the decoders need it.
struct TiffLayout {
    bool bigEndian;
    uint32_t directory;       // offset of the first directory
    uint32_t photometric;     // 0, 1 grey, 2 RGB, 3 palette
    uint32_t bits;            // bits of every sample: 1, 2, 4, 8 or 16
    uint32_t samples;         // samples a pixel
    bool associatedAlpha;     // the colours are premultiplied by the alpha sample
    uint32_t orientation;     // tag 274, 0 when absent
};

struct ImageProbe {
    ImageFormat format;
    int64_t width, height; // as the header gives them (a top-down BMP's height made positive)
    bool alpha;            // decoded with 4 planes (PNG with an alpha channel or tRNS, BMP with an alpha
                           // mask, TIFF and WebP with alpha)
    bool animated;         // a WebP animation: its first frame is read
    BmpLayout bmp;
    TiffLayout tiff;
    char detail[96];       // what is damaged or unsupported
};

// Reads the header and walks the file's structure (PNG chunks up to IEND, JPEG segments up to
// EOI, the BMP pixel rows) without decoding anything.
ProbeResult probeImage(const uint8_t* data, size_t size, ImageProbe* probe);

// The whole reading of a file held in memory: probeImage, then the decoder of its format, into
// `planes` planes (0: 3, or 4 when the image has alpha), then the EXIF orientation applied (unless
// `raw`). On failure `why` holds one plain phrase ("truncated: ...", "too large: ...", "not an
// image (...)", "not a supported format (...)", "damaged: ...").
struct TestImage;
bool decodeImageBytes(const uint8_t* data, size_t size, int planes, TestImage* image, char* why, size_t whySize);
struct DecodeOptions {
    int planes = 0;
    bool raw = false;             // --no-orient: the pixels as stored
    ImageMetadata* meta = nullptr; // receives the profile, EXIF and XMP (ready to write)
    std::string* notes = nullptr;  // one line for each thing dropped or repaired
    // A buffer the caller fills later with an image of the decoded one's size (the filter host's
    // output): given room on large pages, its memory put in place on a second thread while this
    // one decodes (a 24-megapixel image's first touch takes a tenth of a second).
    std::vector<uint8_t>* alsoReady = nullptr;
};
bool decodeImageFile(const uint8_t* data, size_t size, const DecodeOptions& options, TestImage* image, char* why,
                     size_t whySize);
// The EXIF orientation (1 to 8) turned into pixels: 5 to 8 swap width and height.
void applyOrientation(TestImage* image, int orientation);

// Decoders: width x height x planes bytes into `pixels` (planes 3, or 4 for an image with alpha),
// top row first. `why` gets the decoder's reason on failure, `notes` a line for a flaw it decoded
// past (a JPEG's warnings). Called only after probeImage said ok. A PNG decoder given `room` of
// at least pngDecodeRoom bytes at `pixels` may use them as it works (the rows with their filter
// bytes) instead of memory of its own.
size_t pngDecodeRoom(const ImageProbe& probe, int planes);
bool decodePng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, size_t room, int planes,
               char* why, size_t whySize);
bool decodeJpeg(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize, std::string* notes);
bool decodeBmp(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize);
bool decodeTiff(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize);
bool decodeWebp(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize);

// Encoders: `planes` 1 (grey), 3 or 4 (JPEG has no alpha: the caller flattens it); rows
// `rowBytes` apart. The bytes go to `out` through replacingWrite, so a failed write is recorded
// there with its reason; false with the encoder's own reason in `why` when the encoder fails.
// `meta` (may be null) goes into the file where the format holds it.
struct ImageToWrite {
    const uint8_t* pixels;
    int32_t width, height, planes, rowBytes;
    const ImageMetadata* meta;
};
bool encodePng(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize);
bool encodeJpeg(ReplacingFile* out, const ImageToWrite& image, int quality, char* why, size_t whySize);
bool encodeBmp(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize);
bool encodeTiff(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize);
// quality 0 to 100 for lossy WebP; `lossless` keeps every pixel.
bool encodeWebp(ReplacingFile* out, const ImageToWrite& image, int quality, bool lossless, char* why, size_t whySize);
// Whether this build writes WebP (the Windows Imaging Component has no WebP encoder).
bool canWriteWebp();

// Animated WebP (codec_webp.cpp, libwebp): frames of RGB, each shown from its
// timestamp in milliseconds; the file goes through outputOpen like every output.
struct WebpAnimation;
WebpAnimation* webpAnimationOpen(const char* path, int32_t width, int32_t height, int quality, bool lossless,
                                 char* error, size_t errorSize);
bool webpAnimationAddFrame(WebpAnimation* a, const uint8_t* rgb, int timestampMs, char* error, size_t errorSize);
// The same with RGBA (not premultiplied): the animation keeps the frame's transparency.
bool webpAnimationAddRgbaFrame(WebpAnimation* a, const uint8_t* rgba, int timestampMs, char* error, size_t errorSize);
// Ends the animation at `endMs`, puts `meta` (may be null) into it and moves the file into place.
// Frees the writer.
bool webpAnimationClose(WebpAnimation* a, int endMs, const ImageMetadata* meta, char* error, size_t errorSize);
void webpAnimationAbandon(WebpAnimation* a);

// The qualities zelfire writes by default.
enum { jpegQuality = 92, webpQuality = 90, webpAnimationQuality = 15 };
