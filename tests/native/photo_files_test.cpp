// Photographers' files: TIFF and WebP in and out, animated WebP, the colour profile and the EXIF
// and XMP data carried from input to output (read back with the libraries themselves), the EXIF
// orientation applied, and the less common JPEGs decoded. Fixtures are made here with libtiff,
// libjpeg, libspng and libwebp.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <jpeglib.h>
#include <spng.h>
#include <tiffio.h>
#include <zlib.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/metadata.h"
#include "tests/native/zelfire_testing.h"

namespace {

using namespace zelfiretest;
// Whole files, segments and chunks as byte buffers.
typedef std::vector<uint8_t> Bytes;

// ---- fixtures ----------------------------------------------------------------------------------

// A TIFF written by libtiff: `values` are the samples, interleaved, in their own bit depth.
struct TiffLayout {
    // name is the file's name in the test directory; samples per pixel and bits per sample go to
    // their tags as given.
    const char* name;
    int width, height, samples, bits, photometric, compression;
    // planar writes one plane per sample; tiled writes 16 × 16 tiles instead of three-row strips.
    bool planar, tiled;
    int extra; // ExtraSamples value for the sample after the colours, -1 none
    // SampleFormat 1 is unsigned integer and 3 floating point, as the TIFF tag defines them.
    int format; // SampleFormat
};

// Sets every layout tag, then packs values into strips or tiles and writes them; returns false
// when the file cannot be opened or any write fails. After a failed write ok stays false and the
// && skips the remaining writes.
bool writeTiff(const std::string& path, const TiffLayout& t, const std::vector<uint32_t>& values) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)t.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)t.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)t.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)t.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, (uint16_t)t.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, (uint16_t)t.compression);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, (uint16_t)t.format);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, (uint16_t)(t.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    // Predictor 2 is horizontal differencing for integer samples and 3 the floating-point
    // predictor; only the two compressions that use a predictor get one.
    if (t.compression == COMPRESSION_LZW || t.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, (uint16_t)(t.format == 3 ? 3 : 2));
    if (t.extra >= 0) {
        uint16_t extra = (uint16_t)t.extra;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // With separate planes each plane holds one sample per pixel.
    const int perPixel = t.planar ? 1 : t.samples;
    // Rows round up to whole bytes: 21 pixels of one 4-bit sample are 84 bits, 11 bytes.
    const size_t rowBytes = ((size_t)t.width * perPixel * t.bits + 7) / 8;
    // Fills buf with h rows of stride bytes for the w × h region at (x0, y0) of one plane; the
    // buffer starts zeroed, so tile parts past the image edge stay 0 and sub-byte samples can be
    // ORed in.
    auto pack = [&](int plane, int y0, int x0, int w, int h, std::vector<uint8_t>& buf, size_t stride) {
        buf.assign(stride * h, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int s = 0; s < perPixel; s++) {
                    int yy = y0 + y, xx = x0 + x;
                    if (yy >= t.height || xx >= t.width) continue;
                    // Values are interleaved per pixel; with planes the sample number is the
                    // plane, otherwise the position within the pixel.
                    uint32_t v = values[((size_t)yy * t.width + xx) * t.samples + (t.planar ? plane : s)];
                    size_t index = (size_t)x * perPixel + s;
                    uint8_t* row = &buf[(size_t)y * stride];
                    if (t.bits == 16) memcpy(row + 2 * index, &v, 2); // this machine's order, as libtiff wants
                    else if (t.bits == 32) memcpy(row + 4 * index, &v, 4);
                    else if (t.bits == 8) row[index] = (uint8_t)v;
                    else if (t.bits < 8) row[index * t.bits / 8] |= (uint8_t)(v << (8 - t.bits - index * t.bits % 8));
                    // other sizes (12 bits) only serve files that are refused before their pixels are read
                }
    };
    std::vector<uint8_t> buf;
    bool ok = true;
    // Tiles step by 16 over the image, so 37 × 21 takes 3 × 2 tiles, padded past the edges.
    if (t.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        // One tile row's bytes, rounded up like rowBytes.
        const size_t stride = ((size_t)16 * perPixel * t.bits + 7) / 8;
        // Planes come outermost: every tile or row of plane 0 before any of plane 1.
        for (int plane = 0; plane < (t.planar ? t.samples : 1); plane++)
            for (int y = 0; y < t.height; y += 16)
                for (int x = 0; x < t.width; x += 16) {
                    pack(plane, y, x, 16, 16, buf, stride);
                    ok = ok && TIFFWriteTile(tif, buf.data(), (uint32_t)x, (uint32_t)y, 0, (uint16_t)plane) >= 0;
                }
    } else {
        // Strips of three rows, filled one scanline at a time.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u);
        for (int plane = 0; plane < (t.planar ? t.samples : 1); plane++)
            for (int y = 0; y < t.height; y++) {
                pack(plane, y, 0, t.width, 1, buf, rowBytes);
                ok = ok && TIFFWriteScanline(tif, buf.data(), (uint32_t)y, (uint16_t)plane) >= 0;
            }
    }
    TIFFClose(tif);
    return ok;
}

// A JPEG written by libjpeg: a smooth colour picture, the sampling factors given per component,
// and extra segments.
struct JpegMarker {
    // A marker code such as APP1 and the segment's data; jpeg_write_marker adds the marker and
    // length bytes.
    int marker;
    Bytes payload;
};

// The error manager comes first so the error pointer libjpeg holds can be cast back to the whole
// struct.
struct JpegFail {
    jpeg_error_mgr manager;
    jmp_buf jump;
};
// Jumps back to the caller's setjmp instead of letting libjpeg end the process on an error.
void jpegFail(j_common_ptr c) { longjmp(((JpegFail*)c->err)->jump, 1); }

// Red rises across, green down, blue at 128 + (x − y) / 4; width and height must be at least 2,
// since both divide by side − 1. At 50 × 30, x = 49 gives red 255 and blue stays within 121 to
// 140.
Bytes gradient(int width, int height) {
    Bytes rgb((size_t)width * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &rgb[((size_t)y * width + x) * 3];
            p[0] = (uint8_t)(x * 255 / (width - 1)), p[1] = (uint8_t)(y * 255 / (height - 1)), p[2] = (uint8_t)(128 + (x - y) / 4);
        }
    return rgb;
}

// Compresses the gradient at quality 95 into memory; any libjpeg error lands at the setjmp and
// gives an empty buffer.
Bytes makeJpeg(int width, int height, const int factors[3][2], const std::vector<JpegMarker>& markers,
               const Bytes* icc = nullptr) {
    Bytes rgb = gradient(width, height);
    jpeg_compress_struct c;
    JpegFail e;
    c.err = jpeg_std_error(&e.manager);
    e.manager.error_exit = jpegFail;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&c);
        free(out);
        return Bytes();
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = (JDIMENSION)width;
    c.image_height = (JDIMENSION)height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // Sampling factors are set after jpeg_set_defaults, which would otherwise reset them.
    for (int i = 0; i < 3; i++) c.comp_info[i].h_samp_factor = factors[i][0], c.comp_info[i].v_samp_factor = factors[i][1];
    jpeg_start_compress(&c, TRUE);
    // Markers are written between jpeg_start_compress and the first scanline, after libjpeg's own
    // header segments.
    for (const JpegMarker& m : markers) jpeg_write_marker(&c, m.marker, m.payload.data(), (unsigned)m.payload.size());
    // jpeg_write_icc_profile splits a long profile over as many APP2 segments as it needs.
    if (icc) jpeg_write_icc_profile(&c, icc->data(), (unsigned)icc->size());
    for (int y = 0; y < height; y++) {
        JSAMPROW row = &rgb[(size_t)y * width * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated out; its bytes are copied before it is freed.
    Bytes bytes(out, out + size);
    free(out);
    return bytes;
}

// One by one for every component: no subsampling.
const int plainFactors[3][2] = {{1, 1}, {1, 1}, {1, 1}};

void put16le(Bytes& b, uint32_t v) { b.push_back((uint8_t)v), b.push_back((uint8_t)(v >> 8)); }
// 32 bits as two 16-bit halves, low half first, matching the little-endian header.
void put32le(Bytes& b, uint32_t v) { put16le(b, v & 0xFFFF), put16le(b, v >> 16); }

// A camera's EXIF: Make "ZelCam", the orientation, a pointer to the EXIF directory holding
// DateTimeOriginal, and a second directory (the thumbnail's) after the first.
Bytes cameraExif(int orientation) {
    // Little-endian TIFF header: byte order, 42, then the first directory's offset, 8.
    Bytes b = {'I', 'I', 42, 0};
    put32le(b, 8);
    // IFD0 at 8: 3 entries
    put16le(b, 3);
    // A directory is a 2-byte count, 12-byte entries and a 4-byte next pointer: IFD0 ends at 50,
    // the make text fills 50 to 58, the EXIF directory starts at 58, the date at 58 + 2 + 12 + 4 =
    // 76 and the thumbnail's directory 20 bytes later at 96.
    const uint32_t ifd0End = 8 + 2 + 3 * 12 + 4;           // 50
    const uint32_t make = ifd0End, exifDir = make + 8;     // "ZelCam\0" + pad
    const uint32_t dateAt = exifDir + 2 + 12 + 4;          // after the EXIF directory
    const uint32_t thumbDir = dateAt + 20;
    // Each entry is tag, type, count, then a value or an offset: Make (271) as 7 ASCII bytes at
    // make, Orientation (274) as one SHORT held in the value field with padding, the EXIF pointer
    // (34665) as a LONG.
    put16le(b, 271), put16le(b, 2), put32le(b, 7), put32le(b, make);
    put16le(b, 274), put16le(b, 3), put32le(b, 1), put16le(b, (uint32_t)orientation), put16le(b, 0);
    put16le(b, 34665), put16le(b, 4), put32le(b, 1), put32le(b, exifDir);
    // IFD0's next-directory offset, linking it to the thumbnail's directory.
    put32le(b, thumbDir);
    const char makeText[8] = "ZelCam";
    b.insert(b.end(), makeText, makeText + 8);
    put16le(b, 1);
    // DateTimeOriginal (36867): 20 ASCII bytes, terminator included, stored at dateAt.
    put16le(b, 36867), put16le(b, 2), put32le(b, 20), put32le(b, dateAt);
    // The EXIF directory has no next directory.
    put32le(b, 0);
    const char date[20] = "2024:05:01 10:00:00";
    b.insert(b.end(), date, date + 20);
    put16le(b, 1); // the thumbnail's directory: its compression tag
    put16le(b, 259), put16le(b, 3), put32le(b, 1), put32le(b, 6);
    put32le(b, 0);
    return b;
}

// The APP1 payload: the six-byte Exif prefix, then the TIFF block.
Bytes exifSegment(int orientation) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    Bytes e = cameraExif(orientation);
    b.insert(b.end(), e.begin(), e.end());
    return b;
}

// An ICC profile as far as anyone checks: its length, its signature, a tag table of one entry.
Bytes iccProfile(size_t size) {
    // Every byte not set below is 0x5A; size must be at least 144, where the one tag's data
    // starts.
    Bytes b(size, 0x5A);
    // The big-endian profile size, which readers check against the real length.
    b[0] = (uint8_t)(size >> 24), b[1] = (uint8_t)(size >> 16), b[2] = (uint8_t)(size >> 8), b[3] = (uint8_t)size;
    memcpy(&b[16], "RGB ", 4); // the data's colour space
    memcpy(&b[36], "acsp", 4);
    memset(&b[128], 0, 4);
    b[131] = 1;
    memcpy(&b[132], "desc", 4);
    const uint32_t at = 144, n = (uint32_t)size - 144;
    // The one tag entry's offset, 144, and size − 144, both big-endian.
    for (int i = 0; i < 4; i++) b[136 + i] = (uint8_t)(at >> (24 - 8 * i)), b[140 + i] = (uint8_t)(n >> (24 - 8 * i));
    return b;
}

// A packet saying orientation 6, used to check both its carrying and its rewrite to 1.
const char xmpPacket[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description tiff:Orientation=\"6\" "
                         "dc:rights=\"(c) Zel\"/></rdf:RDF></x:xmpmeta>";

Bytes xmpSegment() {
    const char ns[] = "http://ns.adobe.com/xap/1.0/";
    // The namespace goes in with its terminating NUL, which sizeof counts, the packet without one.
    Bytes b(ns, ns + sizeof ns);
    b.insert(b.end(), xmpPacket, xmpPacket + strlen(xmpPacket));
    return b;
}

// A PNG written by libspng, with an eXIf chunk when `exif` is not empty.
Bytes makePng(int width, int height, int channels, const Bytes& pixels, const Bytes& exif, int bits = 8) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr = {(uint32_t)width, (uint32_t)height, (uint8_t)bits,
                      (uint8_t)(channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR), 0, 0, 0};
    spng_set_ihdr(ctx, &ihdr);
    if (!exif.empty()) {
        spng_exif e = {exif.size(), (char*)exif.data()};
        spng_set_exif(ctx, &e);
    }
    int error = spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    // spng_get_png_buffer hands over a malloc'd buffer, freed after the copy.
    void* bytes = error ? nullptr : spng_get_png_buffer(ctx, &size, &error);
    Bytes out;
    if (bytes) out.assign((uint8_t*)bytes, (uint8_t*)bytes + size);
    free(bytes);
    spng_ctx_free(ctx);
    return out;
}

// `png` with one more chunk right after its header: `type`, then `data` deflated by zlib after
// `head` (an iCCP's name and method, an iTXt's keyword and flags).
Bytes withDeflatedChunk(const Bytes& png, const char* type, const Bytes& head, const Bytes& data) {
    uLongf packedSize = compressBound((uLong)data.size());
    Bytes body = head, packed(packedSize);
    EXPECT_EQ(Z_OK, compress2(packed.data(), &packedSize, data.data(), (uLong)data.size(), 9));
    body.insert(body.end(), packed.begin(), packed.begin() + (ptrdiff_t)packedSize);
    Bytes chunk = {(uint8_t)(body.size() >> 24), (uint8_t)(body.size() >> 16), (uint8_t)(body.size() >> 8),
                   (uint8_t)body.size()};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    const uint32_t crc = (uint32_t)crc32(0, &chunk[4], (uInt)(body.size() + 4));
    for (int k = 0; k < 4; k++) chunk.push_back((uint8_t)(crc >> (24 - 8 * k)));
    Bytes out = png;
    // 33 = 8 signature bytes + the 25-byte IHDR chunk (length, type, 13 data bytes, CRC).
    out.insert(out.begin() + 33, chunk.begin(), chunk.end()); // after the signature and IHDR
    return out;
}

// ---- reading back --------------------------------------------------------------------------------

struct Carried {
    Bytes icc, exif, xmp;
};

// Reads the iCCP profile, the eXIf block and the XMP text chunk through libspng.
Carried carriedByPng(const std::string& path) {
    Bytes file = readBytes(path);
    Carried c;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    spng_iccp iccp;
    if (spng_get_iccp(ctx, &iccp) == 0) c.icc.assign(iccp.profile, iccp.profile + iccp.profile_len);
    spng_exif exif;
    if (spng_get_exif(ctx, &exif) == 0) c.exif.assign(exif.data, exif.data + exif.length);
    uint32_t n = 0;
    // The first call, with no array, only gives the number of text chunks.
    if (spng_get_text(ctx, nullptr, &n) == 0 && n > 0) {
        std::vector<spng_text> texts(n);
        spng_get_text(ctx, texts.data(), &n);
        for (const spng_text& t : texts)
            if (strcmp(t.keyword, "XML:com.adobe.xmp") == 0) c.xmp.assign(t.text, t.text + t.length);
    }
    spng_ctx_free(ctx);
    return c;
}

// Keeps APP1 and APP2 segments at full length: the profile comes reassembled from its APP2 chunks,
// EXIF from APP1 after its six-byte prefix, XMP after the namespace and its NUL. On a libjpeg
// error it returns the result as it stands.
Carried carriedByJpeg(const std::string& path) {
    Bytes file = readBytes(path);
    Carried c;
    jpeg_decompress_struct d;
    JpegFail e;
    d.err = jpeg_std_error(&e.manager);
    e.manager.error_exit = jpegFail;
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&d);
        return c;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
    jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&d, &icc, &iccLength)) c.icc.assign(icc, icc + iccLength);
    free(icc);
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        if (m->data_length > 6 && memcmp(m->data, "Exif\0\0", 6) == 0) c.exif.assign(m->data + 6, m->data + m->data_length);
        // sizeof counts the NUL after the namespace, so the packet starts right after it.
        const size_t ns = sizeof "http://ns.adobe.com/xap/1.0/";
        if (m->data_length > ns && memcmp(m->data, "http://ns.adobe.com/xap/1.0/", ns) == 0)
            c.xmp.assign(m->data + ns, m->data + m->data_length);
    }
    jpeg_destroy_decompress(&d);
    return c;
}

// The mux is made without copying the data (last argument 0), so each chunk is copied into the
// result before the mux is deleted; "XMP " is the chunk name with its trailing space.
Carried carriedByWebp(const std::string& path) {
    Bytes file = readBytes(path);
    Carried c;
    WebPData data = {file.data(), file.size()};
    WebPMux* mux = WebPMuxCreate(&data, 0);
    if (!mux) return c;
    WebPData chunk;
    if (WebPMuxGetChunk(mux, "ICCP", &chunk) == WEBP_MUX_OK) c.icc.assign(chunk.bytes, chunk.bytes + chunk.size);
    if (WebPMuxGetChunk(mux, "EXIF", &chunk) == WEBP_MUX_OK) c.exif.assign(chunk.bytes, chunk.bytes + chunk.size);
    if (WebPMuxGetChunk(mux, "XMP ", &chunk) == WEBP_MUX_OK) c.xmp.assign(chunk.bytes, chunk.bytes + chunk.size);
    WebPMuxDelete(mux);
    return c;
}

// libtiff's own view: the profile tag, XMP, Make in the first directory and DateTimeOriginal in
// the EXIF directory (given back as an EXIF block's text for the checks below).
Carried carriedByTiff(const std::string& path) {
    Carried c;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return c;
    uint32_t n = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &n, &data)) c.icc.assign((uint8_t*)data, (uint8_t*)data + n);
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &n, &data)) c.xmp.assign((uint8_t*)data, (uint8_t*)data + n);
    char* make = nullptr;
    // The EXIF part is built as text: the make, the orientation as one digit, then the date, so
    // contains() can check it as it checks an EXIF block.
    if (TIFFGetField(tif, TIFFTAG_MAKE, &make)) c.exif.insert(c.exif.end(), make, make + strlen(make));
    uint16_t orientation = 0;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation)) c.exif.push_back((uint8_t)('0' + orientation));
    toff_t exifAt = 0;
    // TIFFReadEXIFDirectory makes the EXIF directory current, so the date is read from it and the
    // first directory is not read again.
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifAt) && TIFFReadEXIFDirectory(tif, exifAt)) {
        char* date = nullptr;
        if (TIFFGetField(tif, EXIFTAG_DATETIMEORIGINAL, &date)) c.exif.insert(c.exif.end(), date, date + strlen(date));
    }
    TIFFClose(tif);
    return c;
}

// A copy into a string so the search works on raw bytes, NULs included.
bool contains(const Bytes& b, const char* text) {
    const std::string s(b.begin(), b.end());
    return s.find(text) != std::string::npos;
}

// ---- TIFF ------------------------------------------------------------------------------------------

TEST_F(ZelfireTest, TiffVariantsReadAsTheirPixels) {
    const TiffLayout cases[] = {
        {"rgb8.tif", 21, 13, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, -1, 1},
        {"rgb8-lzw.tif", 21, 13, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, false, -1, 1},
        {"rgb16-deflate.tif", 21, 13, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, false, false, -1, 1},
        {"rgba8-packbits.tif", 21, 13, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, false, false, EXTRASAMPLE_UNASSALPHA, 1},
        {"rgba16-lzw.tif", 21, 13, 4, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, false, EXTRASAMPLE_UNASSALPHA, 1},
        {"rgb8-planes.tif", 21, 13, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_LZW, true, false, -1, 1},
        {"rgb8-tiles.tif", 37, 21, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, false, true, -1, 1},
        {"grey8.tif", 21, 13, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false, -1, 1},
        {"grey16.tif", 21, 13, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, false, false, -1, 1},
        {"greyalpha8.tif", 21, 13, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false, EXTRASAMPLE_UNASSALPHA, 1},
        {"white-is-zero4.tif", 21, 13, 1, 4, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, false, false, -1, 1},
        {"bilevel1.tif", 21, 13, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, false, -1, 1},
        {"premultiplied.tif", 21, 13, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, EXTRASAMPLE_ASSOCALPHA, 1},
    };
    for (const TiffLayout& t : cases) {
        // The largest sample: 1 for 1 bit, 255 for 8, 65535 for 16.
        const uint32_t top = (1u << t.bits) - 1;
        std::vector<uint32_t> values((size_t)t.width * t.height * t.samples);
        // A multiplicative hash spread over the sample values of the depth.
        for (size_t i = 0; i < values.size(); i++) values[i] = (uint32_t)((i * 2654435761u) >> 7) % (top + 1);
        const bool alpha = t.extra >= 0;
        if (t.extra == EXTRASAMPLE_ASSOCALPHA) // premultiplied: no colour above its alpha
            for (size_t p = 0; p < values.size(); p += 4)
                for (int c = 0; c < 3; c++) values[p + c] = values[p + c] * values[p + 3] / top;
        ASSERT_TRUE(writeTiff(file(t.name), t, values)) << t.name;
        TestImage img = load(file(t.name));
        ASSERT_EQ(t.width, img.width) << t.name;
        ASSERT_EQ(t.height, img.height) << t.name;
        // Alpha comes back as a fourth plane; every other layout, grey included, as three.
        ASSERT_EQ(alpha ? 4 : 3, img.planes) << t.name;
        const int colours = t.photometric == PHOTOMETRIC_RGB ? 3 : 1;
        for (int i = 0; i < t.width * t.height; i++) {
            const uint32_t* v = &values[(size_t)i * t.samples];
            const uint8_t* p = &img.pixels[(size_t)i * img.planes];
            // Expected 8-bit value: 16 bits keep the high byte, smaller depths scale, so 4-bit 15
            // and 1-bit 1 both give 255.
            auto eight = [&](uint32_t x) { return t.bits == 16 ? x >> 8 : t.bits == 8 ? x : x * 255 / top; };
            const uint32_t a = alpha ? eight(v[colours]) : 255;
            for (int c = 0; c < 3; c++) {
                // Grey fills all three channels from its one sample.
                uint32_t want = eight(v[colours == 3 ? c : 0]);
                // White-is-zero reads inverted.
                if (t.photometric == PHOTOMETRIC_MINISWHITE) want = 255 - want;
                // Premultiplied colours come back divided by alpha, within 2 for rounding; at
                // alpha 0 or 255 they must match exactly.
                if (t.extra == EXTRASAMPLE_ASSOCALPHA && a > 0 && a < 255) {
                    EXPECT_NEAR((int)(want * 255 / a), (int)p[c], 2) << t.name << " pixel " << i;
                    continue;
                }
                ASSERT_EQ(want, p[c]) << t.name << " pixel " << i << " channel " << c;
            }
            if (alpha) {
                ASSERT_EQ(a, p[3]) << t.name << " pixel " << i;
            }
        }
    }
}

// A 16-bit TIFF and a 16-bit PNG of the same samples must load to identical 8-bit pixels.
TEST_F(ZelfireTest, SixteenBitTiffGivesThePixelsOfTheSixteenBitPng) {
    const int w = 17, h = 9;
    std::vector<uint32_t> values((size_t)w * h * 3);
    Bytes png16;
    for (size_t i = 0; i < values.size(); i++) {
        values[i] = (uint32_t)((i * 40503u + 977u) & 0xFFFF);
        png16.push_back((uint8_t)values[i]), png16.push_back((uint8_t)(values[i] >> 8)); // libspng takes this machine's order
    }
    const TiffLayout t = {"deep.tif", w, h, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, false, -1, 1};
    ASSERT_TRUE(writeTiff(file("deep.tif"), t, values));
    writeBytes(file("deep.png"), makePng(w, h, 3, png16, Bytes(), 16));
    TestImage fromTiff = load(file("deep.tif")), fromPng = load(file("deep.png"));
    ASSERT_EQ(fromPng.pixels.size(), fromTiff.pixels.size());
    EXPECT_EQ(fromPng.pixels, fromTiff.pixels);
}

// CMYK, floating point, Lab and 12-bit TIFFs each end the run with the failure status and an error
// naming the file and the kind of TIFF.
TEST_F(ZelfireTest, TiffsOfOtherKindsAreRefusedByName) {
    const struct {
        TiffLayout layout;
        const char* says;
    } cases[] = {
        {{"cmyk.tif", 8, 8, 4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, false, false, -1, 1}, "not supported: a CMYK TIFF"},
        {{"float.tif", 8, 8, 3, 32, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, -1, 3},
         "not supported: a TIFF of floating-point samples"},
        {{"lab.tif", 8, 8, 3, 8, PHOTOMETRIC_CIELAB, COMPRESSION_NONE, false, false, -1, 1}, "not supported: a Lab TIFF"},
        {{"rgb12.tif", 8, 8, 3, 12, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, -1, 1}, "not supported: a TIFF of a sample size"},
    };
    for (const auto& c : cases) {
        // These files are refused before their pixels are read, so the 12-bit values need no
        // packing.
        std::vector<uint32_t> values((size_t)8 * 8 * c.layout.samples, 7);
        ASSERT_TRUE(writeTiff(file(c.layout.name), c.layout, values)) << c.layout.name;
        Outcome o = zelfire({file(c.layout.name), file("out.png"), "--quiet"});
        EXPECT_EQ(exitFailed, o.status) << c.layout.name;
        EXPECT_NE(std::string::npos, o.err.find(file(c.layout.name) + ": " + c.says)) << o.err;
    }
    // Cut short: every strip must lie inside the file.
    Bytes whole = readBytes(file("cmyk.tif"));
    const TiffLayout rgb = {"rgb.tif", 30, 20, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, false, -1, 1};
    ASSERT_TRUE(writeTiff(file("rgb.tif"), rgb, std::vector<uint32_t>(30 * 20 * 3, 99)));
    whole = readBytes(file("rgb.tif"));
    ImageProbe probe;
    ASSERT_EQ(probeOk, probeImage(whole.data(), whole.size(), &probe));
    int refused = 0;
    // Prefixes of 0, 7, 14 and on bytes, all shorter than the file: every one of the (size + 6) /
    // 7 must be refused.
    for (size_t n = 0; n < whole.size(); n += 7) refused += probeImage(whole.data(), n, &probe) != probeOk;
    EXPECT_EQ((int)((whole.size() + 6) / 7), refused);
}

// ---- WebP ------------------------------------------------------------------------------------------

TEST_F(ZelfireTest, WebpAnimationDecodesBackToTheFrames) {
    // Eight PNG frames with the same settings, named from f-0001.png on, are the reference for
    // each WebP frame.
    ASSERT_EQ(exitOk, zelfire({"animate", input, file("f.png"), "--frames", "8", "--set", "sparks=1", "--quiet"}).status);
    for (bool lossless : {false, true}) {
        std::vector<std::string> args = {"animate", input, file("a.webp"), "--frames", "8", "--set", "sparks=1", "--quiet"};
        if (lossless) args.push_back("--lossless");
        Outcome o = zelfire(args);
        ASSERT_EQ(exitOk, o.status) << o.err;
        WebpShown webp;
        // decodeWebpAnimation gives the shown frames as RGBA and each one's end time in ends.
        ASSERT_TRUE(decodeWebpAnimation(readBytes(file("a.webp")), &webp));
        EXPECT_EQ(40u, webp.width);
        EXPECT_EQ(24u, webp.height);
        EXPECT_EQ(8u, webp.frameCount);
        // A loop count of 0 in a WebP animation means it repeats without end.
        EXPECT_EQ(0u, webp.loops);
        int frame = 0;
        for (size_t shown = 0; shown < webp.frames.size(); shown++) {
            const uint8_t* rgba = webp.frames[shown].data();
            const int timestamp = webp.ends[shown];
            char name[32];
            // File numbers start at 1, frame indices at 0.
            snprintf(name, sizeof name, "f-%04d.png", frame + 1);
            TestImage png = load(file(name));
            EXPECT_EQ(25 * (frame + 1), timestamp) << "frame " << frame; // the end of the frame's 25 ms
            long error = 0;
            int worst = 0;
            for (int i = 0; i < 40 * 24; i++)
                for (int c = 0; c < 3; c++) {
                    // The PNG has three bytes a pixel, the decoded frame four.
                    const int d = abs(png.pixels[(size_t)i * 3 + c] - rgba[(size_t)i * 4 + c]);
                    error += d;
                    worst = d > worst ? d : worst;
                }
            // Lossy: a fire of bright sparks on a tiny picture is the hardest case for its halved colour
            // resolution (11 levels a channel on average in the first frame, at quality 90), and the
            // frames of fire at the default quality stay under 18.
            if (lossless) EXPECT_EQ(0, worst) << "frame " << frame;
            else EXPECT_LT(error, 40 * 24 * 3 * 18) << "frame " << frame;
            frame++;
        }
        EXPECT_EQ(8, frame);
    }
    // The lossy frames are encoded on several threads at once: the same bytes on one.
    ASSERT_EQ(exitOk, zelfire({"animate", input, file("b.webp"), "--frames", "8", "--set", "sparks=1", "--quiet",
                               "--threads", "3"}).status);
    ASSERT_EQ(exitOk, zelfire({"animate", input, file("c.webp"), "--frames", "8", "--set", "sparks=1", "--quiet",
                               "--threads", "1"}).status);
    EXPECT_EQ(readBytes(file("b.webp")), readBytes(file("c.webp")));
}

// The left half of a picture brightens by one level a frame in red and darkens by one level every
// other frame in green, steps an encoder may take for no change at all; after 60 frames the last
// frame decoded must still show where the picture went, not where it started (with the encoder's
// threshold at quality 70 it is 31 levels off). A spot moves on the right half: only the first
// frame covers the whole canvas.
TEST_F(ZelfireTest, LossyWebpAnimationsDoNotDriftFromTheFrames) {
    const int32_t w = 64, h = 48, frames = 60;
    char error[300] = "";
    WebpAnimation* a = webpAnimationOpen(file("drift.webp").c_str(), w, h, webpAnimationQuality, false, error,
                                         sizeof error);
    ASSERT_NE(nullptr, a) << error;
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    // The left half drifts (red 60 + f, green 180 − f / 2), the right half stays at 90 and 140
    // except a 7 × 7 spot centred on column 40 + f / 6, row 24; blue alternates 100 and 101 by
    // column.
    auto paint = [&](int f) {
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                uint8_t* p = &rgb[((size_t)y * w + x) * 3];
                const bool spot = abs(x - 40 - f / 6) < 4 && abs(y - 24) < 4, drifting = x < 32;
                p[0] = spot ? 255 : (uint8_t)(drifting ? 60 + f : 90);
                p[1] = spot ? 200 : (uint8_t)(drifting ? 180 - f / 2 : 140);
                p[2] = spot ? 0 : (uint8_t)(100 + (x & 1));
            }
    };
    // Each frame is given its start time, 25 × f ms.
    for (int f = 0; f < frames; f++) {
        paint(f);
        ASSERT_TRUE(webpAnimationAddFrame(a, rgb.data(), 25 * f, error, sizeof error)) << error;
    }
    // The close gives the end of the last frame, 1500 ms.
    ASSERT_TRUE(webpAnimationClose(a, 25 * frames, nullptr, error, sizeof error)) << error;
    const Bytes webp = readBytes(file("drift.webp"));
    WebpShown anim;
    ASSERT_TRUE(decodeWebpAnimation(webp, &anim));
    ASSERT_GT(anim.frames.size(), 1u);
    EXPECT_EQ(25 * frames, anim.ends.back()); // frames that show nothing new lengthen the one before
    const uint8_t* shown = anim.frames.back().data();
    // The last shown frame is compared with the last painted picture, f = 59: red 119 and green
    // 151 on the left.
    double error0 = 0, error1 = 0;
    for (int32_t i = 0; i < w * h; i++) {
        error0 += abs(shown[(size_t)i * 4] - rgb[(size_t)i * 3]);
        error1 += abs(shown[(size_t)i * 4 + 1] - rgb[(size_t)i * 3 + 1]);
    }
    EXPECT_LT(error0 / (w * h), 6.0) << "red"; // drifting, half of the picture would be 59 levels off
    EXPECT_LT(error1 / (w * h), 6.0) << "green"; // and 29
    // What never changed (the top right, away from the spot) is still the first frame's drawing.
    int redrawn = 0;
    // Rows 0 to 15 of the right half lie above the spot, which covers rows 21 to 27.
    for (int32_t y = 0; y < 16; y++)
        for (int32_t x = 32; x < w; x++)
            for (int c = 0; c < 3; c++) {
                const size_t i = ((size_t)y * w + x) * 4 + c;
                redrawn += anim.frames.back()[i] != anim.frames[0][i];
            }
    EXPECT_EQ(0, redrawn);
    // Counts the frames whose rectangle is the whole canvas; only the first may be.
    WebPData data = {webp.data(), webp.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    ASSERT_NE(nullptr, demux);
    WebPIterator it;
    int whole = 0;
    // WebPDemux numbers frames from 1.
    if (WebPDemuxGetFrame(demux, 1, &it)) {
        do whole += it.width == w && it.height == h;
        while (WebPDemuxNextFrame(&it));
        WebPDemuxReleaseIterator(&it);
    }
    EXPECT_EQ(1, whole);
    WebPDemuxDelete(demux);
}

// Pictures whose sides are not whole blocks, down to one pixel: a spot crosses the picture and
// leaves it, then nothing moves. Every frame decodes to its picture within the lossy bound, the
// still frames at the end lengthen the one before, and a frame with transparency cannot follow.
TEST_F(ZelfireTest, LossyWebpAnimationsOfEverySize) {
    const struct {
        int32_t w, h;
    } sizes[] = {{1, 1}, {7, 5}, {9, 17}, {33, 8}};
    for (const auto& size : sizes) {
        const int32_t w = size.w, h = size.h, frames = 12;
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        char error[300] = "";
        WebpAnimation* a = webpAnimationOpen(file("sizes.webp").c_str(), w, h, webpAnimationQuality, false, error,
                                             sizeof error);
        ASSERT_NE(nullptr, a) << error;
        std::vector<std::vector<uint8_t>> pictures;
        for (int f = 0; f < frames; f++) {
            std::vector<uint8_t> rgb((size_t)w * h * 3);
            // The spot's column is f × (w + 2) / 8 − 1: for w = 7 it runs from −1 at frame 0 to 6
            // at frame 7; −9 is off every picture, so frames 8 to 11 are the same.
            const int32_t spot = f < 8 ? f * (w + 2) / 8 - 1 : -9; // gone after frame 7
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    uint8_t* p = &rgb[((size_t)y * w + x) * 3];
                    // The spot is three columns wide and covers every row.
                    const bool on = abs(x - spot) < 2;
                    p[0] = on ? 250 : 40, p[1] = on ? 220 : (uint8_t)(60 + y * 4), p[2] = on ? 90 : 120;
                }
            ASSERT_TRUE(webpAnimationAddFrame(a, rgb.data(), 25 * f, error, sizeof error)) << error;
            pictures.push_back(rgb);
        }
        // An RGBA frame is refused once the animation holds RGB frames.
        EXPECT_FALSE(webpAnimationAddRgbaFrame(a, std::vector<uint8_t>((size_t)w * h * 4).data(), 25 * frames, error,
                                               sizeof error));
        ASSERT_TRUE(webpAnimationClose(a, 25 * frames, nullptr, error, sizeof error)) << error;
        WebpShown anim;
        ASSERT_TRUE(decodeWebpAnimation(readBytes(file("sizes.webp")), &anim));
        ASSERT_EQ((uint32_t)w, anim.width);
        ASSERT_EQ((uint32_t)h, anim.height);
        ASSERT_GE(anim.frames.size(), 2u);
        EXPECT_EQ(25 * frames, anim.ends.back());
        for (size_t shown = 0; shown < anim.frames.size(); shown++) {
            // An end time of 300 ms gives picture 11.
            const int f = anim.ends[shown] / 25 - 1; // the last picture this frame shows
            ASSERT_TRUE(f >= 0 && f < frames) << anim.ends[shown];
            long total = 0;
            for (int32_t i = 0; i < w * h; i++)
                for (int c = 0; c < 3; c++) total += abs(anim.frames[shown][(size_t)i * 4 + c] - pictures[f][(size_t)i * 3 + c]);
            // Under 24 levels per channel on average.
            EXPECT_LT(total, (long)w * h * 3 * 24) << "frame " << f;
        }
    }
}

TEST_F(ZelfireTest, WebpStillImagesGoInAndOut) {
    // A lossless WebP and a PNG rendered with the same settings must hold the same pixels.
    ASSERT_EQ(exitOk, zelfire({input, file("lossless.webp"), "--lossless", "--set", "iterations=4", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({input, file("same.png"), "--set", "iterations=4", "--quiet"}).status);
    EXPECT_EQ(load(file("same.png")).pixels, load(file("lossless.webp")).pixels);
    // Lossless keeps grey and transparency exactly.
    Bytes rgba, grey;
    // 5 × 3 RGBA pixels with varied alpha.
    for (int i = 0; i < 15; i++) rgba.insert(rgba.end(), {(uint8_t)(i * 17), (uint8_t)(200 - i * 9), (uint8_t)(i * i), (uint8_t)(255 - i * 5)});
    for (int i = 0; i < 15; i++) grey.push_back((uint8_t)(i * 13));
    SaveOptions exact;
    exact.lossless = true;
    char error[600];
    // The numbers after the pixels are 5 × 3, the plane count and the row length in bytes (5 × 4 =
    // 20, 5 × 1 = 5).
    ASSERT_TRUE(saveImageFileWith(file("rgba.webp").c_str(), rgba.data(), 5, 3, 4, 20, exact, error, sizeof error)) << error;
    ASSERT_TRUE(saveImageFileWith(file("grey.webp").c_str(), grey.data(), 5, 3, 1, 5, exact, error, sizeof error)) << error;
    EXPECT_EQ(rgba, load(file("rgba.webp")).pixels);
    TestImage g = load(file("grey.webp"));
    // Grey comes back as three planes; each pixel's green must equal its grey.
    for (int i = 0; i < 15; i++) EXPECT_EQ(grey[i], g.pixels[(size_t)i * 3 + 1]) << i;
    // Quality changes the size; the file reads back as a WebP of the input's size.
    ASSERT_EQ(exitOk, zelfire({input, file("q10.webp"), "--quality", "10", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({input, file("q95.webp"), "--quality", "95", "--quiet"}).status);
    // Lower quality must give a smaller file.
    EXPECT_LT(readBytes(file("q10.webp")).size(), readBytes(file("q95.webp")).size());
    int w = 0, h = 0;
    Bytes q = readBytes(file("q95.webp"));
    ASSERT_TRUE(WebPGetInfo(q.data(), q.size(), &w, &h));
    EXPECT_EQ(40, w);
    EXPECT_EQ(24, h);
    // A WebP input renders like the PNG of its pixels.
    ASSERT_EQ(exitOk, zelfire({file("lossless.webp"), file("a.png"), "--set", "iterations=3", "--quiet"}).status);
    ASSERT_EQ(exitOk, zelfire({file("same.png"), file("b.png"), "--set", "iterations=3", "--quiet"}).status);
    // Byte-equal outputs show the WebP input decoded to exactly the PNG's pixels.
    EXPECT_EQ(readBytes(file("a.png")), readBytes(file("b.png")));
}

// ---- profile and metadata ----------------------------------------------------------------------------

TEST_F(ZelfireTest, ProfileAndMetadataSurviveEveryFormat) {
    // 70000 bytes is more than one APP2 segment can hold, since a segment's 16-bit length field
    // caps it below 64 KiB.
    const Bytes icc = iccProfile(70000); // more than one JPEG segment holds
    // The source photo: EXIF with orientation 1 and XMP in APP1 segments, the profile in APP2.
    writeBytes(file("camera.jpg"), makeJpeg(48, 32, plainFactors, {{JPEG_APP0 + 1, exifSegment(1)}, {JPEG_APP0 + 1, xmpSegment()}}, &icc));
    const struct {
        const char* name;
        Carried (*read)(const std::string&);
        bool exifBlock; // EXIF as a block (else libtiff's tags)
    } cases[] = {{"out.png", carriedByPng, true}, {"out.jpg", carriedByJpeg, true}, {"out.tif", carriedByTiff, false},
                 {"out.webp", carriedByWebp, true}};
    // Each output format must carry the profile byte for byte, the make, the date and the XMP
    // rights.
    for (const auto& c : cases) {
        Outcome o = zelfire({file("camera.jpg"), file(c.name), "--set", "iterations=2", "--quiet"});
        ASSERT_EQ(exitOk, o.status) << o.err;
        Carried got = c.read(file(c.name));
        EXPECT_EQ(icc, got.icc) << c.name;
        EXPECT_TRUE(contains(got.exif, "ZelCam")) << c.name;
        EXPECT_TRUE(contains(got.exif, "2024:05:01 10:00:00")) << c.name;
        EXPECT_TRUE(contains(got.xmp, "dc:rights=\"(c) Zel\"")) << c.name;
        if (c.exifBlock) {
            // 1 is upright.
            EXPECT_EQ(1, exifOrientation(got.exif)) << c.name;
            // The thumbnail's directory (of the photo before the fire) stays behind.
            std::vector<TiffEntry> first;
            ASSERT_TRUE(readTiffDirectory(got.exif.data(), got.exif.size(), 8, nullptr, &first)) << c.name;
            // Offset of IFD0's next-directory field, 8 + 2 + 12 × entries, 46 for three entries;
            // zero there means the thumbnail's directory is gone.
            const size_t next = 8 + 2 + 12 * first.size();
            ASSERT_LE(next + 4, got.exif.size());
            EXPECT_EQ(0, got.exif[next] | got.exif[next + 1] | got.exif[next + 2] | got.exif[next + 3]) << c.name;
        }
        // --strip: nothing of it.
        o = zelfire({file("camera.jpg"), file(c.name), "--set", "iterations=2", "--strip", "--quiet"});
        ASSERT_EQ(exitOk, o.status) << o.err;
        got = c.read(file(c.name));
        EXPECT_TRUE(got.icc.empty()) << c.name;
        EXPECT_FALSE(contains(got.exif, "ZelCam")) << c.name;
        EXPECT_TRUE(got.xmp.empty()) << c.name;
    }
    // The animation keeps the profile too.
    ASSERT_EQ(exitOk, zelfire({"animate", file("camera.jpg"), file("a.webp"), "--frames", "2", "--quiet"}).status);
    EXPECT_EQ(icc, carriedByWebp(file("a.webp")).icc);
}

TEST_F(ZelfireTest, DamagedOrOversizedMetadataIsDroppedWithANote) {
    const Bytes icc = iccProfile(300);
    Bytes badIcc = icc;
    badIcc[3] ^= 1; // the length field no longer says the profile's length
    // A TIFF header whose first directory offset, 200, lies past the end of its 8-byte block.
    Bytes shortExif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 200, 0, 0, 0};
    Bytes chunkOfTwo = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 2, 1, 2, 3}; // chunk 2 missing
    // The XMP namespace and its NUL, then text that is not XML.
    Bytes notXml = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm',
                    '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0, 'n', 'o', 0, 'x', 'm', 'l'};
    // Just over 4 MiB, above the carrying limit.
    const Bytes hugeIcc = iccProfile((4u << 20) + 1000);
    Bytes cmykIcc = icc;
    // The same profile, its data colour space now CMYK.
    memcpy(&cmykIcc[16], "CMYK", 4);
    const Bytes png = makePng(16, 16, 3, gradient(16, 16), {});
    // iCCP head: profile name, NUL, compression method 0.
    const Bytes iccpHead = {'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
    // iTXt head: keyword, NUL, compression flag 1, method 0, then an empty language tag and an
    // empty translated keyword, each ended by a NUL.
    const Bytes xmpHead = {'X', 'M', 'L', ':', 'c', 'o', 'm', '.', 'a', 'd', 'o', 'b', 'e', '.', 'x', 'm', 'p', 0, 1, 0, 0, 0};
    Bytes hugeXmp(xmpPacket, xmpPacket + sizeof xmpPacket - 1);
    // 70000 spaces push the packet over 64 KiB.
    hugeXmp.insert(hugeXmp.end() - 14, 70000, ' '); // room within the packet, before its end tag
    const struct {
        const char* name;
        Bytes jpeg; // or a PNG
        const char* note;
    } cases[] = {
        {"cmykicc.jpg", makeJpeg(16, 16, plainFactors, {}, &cmykIcc),
         "the colour profile is for CMYK data, not for the RGB pixels zelfire writes"},
        {"hugeicc.png", withDeflatedChunk(png, "iCCP", iccpHead, hugeIcc), "the colour profile is larger than zelfire carries (4 MiB)"},
        {"cmykicc.png", withDeflatedChunk(png, "iCCP", iccpHead, cmykIcc),
         "the colour profile is for CMYK data, not for the RGB pixels zelfire writes"},
        {"hugexmp.png", withDeflatedChunk(png, "iTXt", xmpHead, hugeXmp), "the XMP packet is larger than a JPEG holds (64 KiB)"},
        {"badicc.jpg", makeJpeg(16, 16, plainFactors, {}, &badIcc), "the colour profile is damaged"},
        {"hugeicc.jpg", makeJpeg(16, 16, plainFactors, {}, &hugeIcc), "the colour profile is larger than zelfire carries (4 MiB)"},
        {"missingchunk.jpg", makeJpeg(16, 16, plainFactors, {{JPEG_APP0 + 2, chunkOfTwo}}), "the colour profile is damaged"},
        {"badexif.jpg", makeJpeg(16, 16, plainFactors, {{JPEG_APP0 + 1, shortExif}}), "the EXIF data is damaged"},
        {"badxmp.jpg", makeJpeg(16, 16, plainFactors, {{JPEG_APP0 + 1, notXml}}), "the XMP packet is damaged"},
    };
    // Each damaged or oversized part is dropped with a note naming the file and the reason; the
    // run still succeeds, and the PNG output has no profile.
    for (const auto& c : cases) {
        writeBytes(file(c.name), c.jpeg);
        Outcome o = zelfire({file(c.name), file("out.png"), "--set", "iterations=1"});
        EXPECT_EQ(exitOk, o.status) << c.name << o.err;
        EXPECT_NE(std::string::npos, o.err.find(file(c.name) + ": " + c.note + "; it is not carried into the output"))
            << o.err;
        EXPECT_TRUE(carriedByPng(file("out.png")).icc.empty()) << c.name;
    }
}

// ---- orientation -----------------------------------------------------------------------------------

TEST_F(ZelfireTest, ExifOrientationIsAppliedOnReading) {
    // Stored 3 x 2: a b c / d e f, each pixel its letter in red.
    Bytes stored;
    // Each pixel's red byte is its letter, so the shown order reads back as text.
    for (char letter : {'a', 'b', 'c', 'd', 'e', 'f'}) stored.insert(stored.end(), {(uint8_t)letter, 10, 20});
    const struct {
        int orientation;
        int width;
        const char* shown; // row by row
    } cases[] = {
        {1, 3, "abcdef"}, {2, 3, "cbafed"}, {3, 3, "fedcba"}, {4, 3, "defabc"},
        {5, 2, "adbecf"}, {6, 2, "daebfc"}, {7, 2, "fcebda"}, {8, 2, "cfbead"},
    };
    // Orientations 5 to 8 swap the sides, giving width 2 and height 3.
    for (const auto& c : cases) {
        // The EXIF block goes into the PNG's eXIf chunk.
        writeBytes(file("o.png"), makePng(3, 2, 3, stored, cameraExif(c.orientation)));
        TestImage img = load(file("o.png"));
        ASSERT_EQ(c.width, img.width) << c.orientation;
        // 6 / width is the height: 2 for width 3, 3 for width 2.
        ASSERT_EQ(6 / c.width, img.height) << c.orientation;
        std::string shown;
        for (size_t i = 0; i < img.pixels.size(); i += 3) shown += (char)img.pixels[i];
        EXPECT_EQ(c.shown, shown) << "orientation " << c.orientation;
        // The output says "upright"; --no-orient keeps the stored pixels and their tag.
        ASSERT_EQ(exitOk, zelfire({file("o.png"), file("out.png"), "--set", "iterations=1", "--quiet"}).status);
        EXPECT_EQ(1, exifOrientation(carriedByPng(file("out.png")).exif)) << c.orientation;
        ASSERT_EQ(exitOk, zelfire({file("o.png"), file("raw.png"), "--set", "iterations=1", "--no-orient", "--quiet"}).status);
        TestImage raw;
        DecodeOptions asStored;
        // Raw loading keeps the pixels as stored, so width 3 whatever the tag says.
        asStored.raw = true;
        char error[600];
        ASSERT_TRUE(loadImageFileWith(file("raw.png").c_str(), asStored, &raw, error, sizeof error)) << error;
        EXPECT_EQ(3, raw.width);
        EXPECT_EQ(c.orientation, exifOrientation(carriedByPng(file("raw.png")).exif));
    }
    // A phone photo lying on its side: 128 x 96 stored, shown 96 x 128, and its XMP says upright.
    writeBytes(file("phone.jpg"), makeJpeg(128, 96, plainFactors, {{JPEG_APP0 + 1, exifSegment(6)}, {JPEG_APP0 + 1, xmpSegment()}}));
    ASSERT_EQ(exitOk, zelfire({file("phone.jpg"), file("phone.png"), "--set", "iterations=1", "--quiet"}).status);
    TestImage phone = load(file("phone.png"));
    // Orientation 6 turns 128 × 96 stored into 96 × 128 shown.
    EXPECT_EQ(96, phone.width);
    EXPECT_EQ(128, phone.height);
    // The XMP orientation is rewritten to 1 along with the EXIF tag.
    EXPECT_TRUE(contains(carriedByPng(file("phone.png")).xmp, "tiff:Orientation=\"1\""));
}

// ---- JPEG ------------------------------------------------------------------------------------------

TEST_F(ZelfireTest, EveryJpegLibjpegDecodesIsRead) {
    const struct {
        const char* name;
        int factors[3][2];
    } layouts[] = {
        {"3x1.jpg", {{3, 1}, {1, 1}, {1, 1}}}, {"4x2.jpg", {{4, 2}, {1, 1}, {1, 1}}}, {"1x4.jpg", {{1, 4}, {1, 1}, {1, 1}}},
        {"2x4.jpg", {{2, 4}, {1, 1}, {1, 1}}}, {"per-component.jpg", {{2, 2}, {2, 1}, {1, 2}}},
    };
    const Bytes want = gradient(50, 30);
    // Each set of sampling factors must decode close to the gradient, under 6 per sample on
    // average, and render.
    for (const auto& l : layouts) {
        writeBytes(file(l.name), makeJpeg(50, 30, l.factors, {}));
        Outcome o = zelfire({file(l.name), file("out.png"), "--set", "iterations=1", "--quiet"});
        EXPECT_EQ(exitOk, o.status) << l.name << ": " << o.err;
        // The JPEG itself is decoded here, not the output.
        TestImage img = load(file(l.name));
        ASSERT_EQ(want.size(), img.pixels.size()) << l.name;
        long error = 0;
        for (size_t i = 0; i < want.size(); i++) error += abs(want[i] - img.pixels[i]);
        EXPECT_LT(error, (long)want.size() * 6) << l.name;
    }
    // Stray bytes before the end marker: read, with a note, as viewers show it with a warning.
    Bytes stray = makeJpeg(40, 24, plainFactors, {});
    // Inserted before the last two bytes, the end-of-image marker.
    stray.insert(stray.end() - 2, {0x12, 0x34, 0x56});
    writeBytes(file("stray.jpg"), stray);
    Outcome o = zelfire({file("stray.jpg"), file("out.png"), "--set", "iterations=1"});
    EXPECT_EQ(exitOk, o.status) << o.err;
    EXPECT_NE(std::string::npos, o.err.find("stray.jpg: the JPEG data has a flaw the decoder read past (Corrupt JPEG data"))
        << o.err;
    // 12-bit and lossless JPEGs are what they are: not supported, not "damaged".
    Bytes deep = makeJpeg(16, 16, plainFactors, {}), lossless = deep;
    // Starting at 2 skips the start-of-image marker; the first SOF0 marker (FF C0) has its
    // precision byte, after the two marker bytes and two length bytes, set to 12 in one copy, and
    // in the other the marker becomes SOF3, the lossless kind.
    for (size_t i = 2; i + 4 < deep.size(); i++)
        if (deep[i] == 0xFF && deep[i + 1] == 0xC0) {
            deep[i + 4] = 12;
            lossless[i + 1] = 0xC3;
            break;
        }
    writeBytes(file("deep.jpg"), deep);
    writeBytes(file("lossless.jpg"), lossless);
    o = zelfire({file("deep.jpg"), file("out.png"), "--quiet"});
    EXPECT_NE(std::string::npos, o.err.find("deep.jpg: not supported: a JPEG of 12 bits a sample")) << o.err;
    o = zelfire({file("lossless.jpg"), file("out.png"), "--quiet"});
    EXPECT_NE(std::string::npos, o.err.find("lossless.jpg: not supported: a lossless JPEG")) << o.err;
}

// JPEG holds no transparency: what shows through becomes the background, said once.
TEST_F(ZelfireTest, TransparencyIsFlattenedIntoAJpeg) {
    Bytes magenta;
    // Magenta with alpha 0 everywhere, so only the background shows.
    for (int i = 0; i < 16 * 8; i++) magenta.insert(magenta.end(), {255, 0, 255, 0});
    writeBytes(file("clear.png"), makePng(16, 8, 4, magenta, Bytes()));
    const struct {
        std::vector<std::string> extra;
        int r, g, b;
        const char* says;
    } cases[] = {{{}, 0, 0, 0, "#000000"}, {{"--background", "#FFFFFF"}, 255, 255, 255, "#FFFFFF"},
                 {{"--background", "orange"}, 255, 165, 0, "#FFA500"}};
    // The default background is black; the named colour orange is 255, 165, 0 and the note gives
    // it in hex. JPEG loss is allowed 3 levels.
    for (const auto& c : cases) {
        std::vector<std::string> args = {file("clear.png"), file("out.jpg"), "--set", "density=0", "--set", "iterations=1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Outcome o = zelfire(args);
        ASSERT_EQ(exitOk, o.status) << o.err;
        EXPECT_NE(std::string::npos, o.err.find(std::string("flattened over ") + c.says)) << o.err;
        // The first and last "flattened" at the same position means the note appears once.
        EXPECT_EQ(o.err.find("flattened"), o.err.rfind("flattened")); // once
        TestImage img = load(file("out.jpg"));
        EXPECT_NEAR(c.r, img.pixels[0], 3);
        EXPECT_NEAR(c.g, img.pixels[1], 3);
        EXPECT_NEAR(c.b, img.pixels[2], 3);
    }
}

TEST_F(ZelfireTest, OtherImageFormatsAreNamedWithTheOnesWeRead) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, "not a supported format: a GIF image (supported: PNG, JPEG, BMP, TIFF, WebP)"},
        {"photo.heic", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0}, "not a supported format: a HEIF image"},
        {"big.tif", {'I', 'I', 43, 0, 8, 0, 0, 0}, "not supported: a BigTIFF file"},
        {"notes.txt", {'h', 'e', 'l', 'l', 'o'}, "not an image (supported: PNG, JPEG, BMP, TIFF, WebP)"},
    };
    // Each unsupported input fails with an error naming the file and what its bytes were
    // recognised as.
    for (const auto& c : cases) {
        writeBytes(file(c.name), c.bytes);
        Outcome o = zelfire({file(c.name), file("out.png"), "--quiet"});
        EXPECT_EQ(exitFailed, o.status) << c.name;
        EXPECT_NE(std::string::npos, o.err.find(file(c.name) + ": " + c.says)) << o.err;
    }
}

} // namespace
