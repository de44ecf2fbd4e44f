// PNG written by our own chunk writer, in every build: the rows with the Up filter, the image data
// cut into bands of rows that the worker threads filter and compress at once (png_deflate.h: ISA-L's
// fast deflate natively, zlib's run-length matching in the Windows programs), each band ending on
// a byte boundary with an empty stored block (a sync flush), so that the bands joined are one valid
// zlib stream, its Adler-32 combined from the bands'. A 24-megapixel render is written in a
// fraction of a second (zelbench measures it), with the colour profile (iCCP), EXIF (eXIf) and
// XMP (iTXt).
#include <stdio.h>
#include <string.h>
#include <memory>
#include <new>
#include <vector>
#include <zlib.h>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/metadata.h"
#include "apps/zelfire/png_deflate.h"
#include "host/engine_adapter.h"
#include "host/large_buffers.h"
#include "host/platform.h"

namespace {

void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// One chunk: length, type, data, CRC of type and data.
bool writeChunk(ReplacingFile* out, const char type[4], const uint8_t* bytes, size_t length) {
    uint8_t head[8];
    putBigEndian32(head, (uint32_t)length);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    for (size_t done = 0; done < length;) {
        const size_t part = length - done > (1u << 30) ? (1u << 30) : length - done;
        crc = crc32(crc, bytes + done, (uInt)part);
        done += part;
    }
    uint8_t tail[4];
    putBigEndian32(tail, (uint32_t)crc);
    return replacingWrite(out, head, 8) && (length == 0 || replacingWrite(out, bytes, length)) &&
           replacingWrite(out, tail, 4);
}

// The profile (iCCP, zlib-compressed), EXIF (eXIf) and XMP (iTXt, uncompressed) of the photo.
bool writeMetadata(ReplacingFile* out, const ImageMetadata& meta) {
    if (!meta.icc.empty()) {
        static const char name[] = "ICC Profile";
        std::vector<uint8_t> packed;
        if (!deflateBytes(meta.icc.data(), meta.icc.size(), 9, &packed)) return false;
        std::vector<uint8_t> chunk(name, name + sizeof name); // the name and its NUL
        chunk.push_back(0);                                   // compression method: deflate
        chunk.insert(chunk.end(), packed.begin(), packed.end());
        if (!writeChunk(out, "iCCP", chunk.data(), chunk.size())) return false;
    }
    if (!meta.exif.empty() && !writeChunk(out, "eXIf", meta.exif.data(), meta.exif.size())) return false;
    if (!meta.xmp.empty()) {
        static const char keyword[] = "XML:com.adobe.xmp";
        std::vector<uint8_t> chunk(keyword, keyword + sizeof keyword); // with its NUL
        const uint8_t flags[4] = {0, 0, 0, 0}; // not compressed, method 0, empty language, empty translation
        chunk.insert(chunk.end(), flags, flags + 4);
        chunk.insert(chunk.end(), meta.xmp.begin(), meta.xmp.end());
        if (!writeChunk(out, "iTXt", chunk.data(), chunk.size())) return false;
    }
    return true;
}

// A band of rows, filtered (Up) and deflated on its own: its deflate bytes and the Adler-32 of its
// filtered bytes.
struct PngBand {
    int32_t y0, y1;
    size_t at, room, deflated; // the band's room in the shared output, and how much of it it filled
    uint32_t adler;
    bool ok;
};

struct PngBands {
    const ImageToWrite* image;
    std::vector<PngBand>* bands;
    uint8_t* output; // every band's room, one after the other
};

void compressBand(void* context, int32_t index) {
    const PngBands& job = *(const PngBands*)context;
    const ImageToWrite& im = *job.image;
    PngBand& band = (*job.bands)[(size_t)index];
    const bool last = (size_t)index + 1 == job.bands->size();
    const size_t rowBytes = (size_t)im.width * (size_t)im.planes;
    std::vector<uint8_t> filtered;
    reserveOnLargePages(&filtered, (rowBytes + 1) * (size_t)(band.y1 - band.y0));
    filtered.resize((rowBytes + 1) * (size_t)(band.y1 - band.y0));
    for (int32_t y = band.y0; y < band.y1; y++) {
        uint8_t* row = filtered.data() + (size_t)(y - band.y0) * (rowBytes + 1);
        const uint8_t* px = im.pixels + (size_t)y * (size_t)im.rowBytes;
        row[0] = 2; // Up
        if (y == 0) {
            memcpy(row + 1, px, rowBytes);
            continue;
        }
        const uint8_t* up = px - im.rowBytes;
        for (size_t i = 0; i < rowBytes; i++) row[1 + i] = (uint8_t)(px[i] - up[i]);
    }
    band.ok = pngDeflateBand(filtered.data(), filtered.size(), last, job.output + band.at, band.room, &band.deflated,
                             &band.adler);
}

} // namespace

bool encodePng(ReplacingFile* out, const ImageToWrite& image, char* why, size_t whySize) {
    const int32_t planes = image.planes;
    if (planes != 1 && planes != 3 && planes != 4) {
        snprintf(why, whySize, "PNG is written with 1, 3 or 4 planes");
        return false;
    }
    if (image.width <= 0 || image.height <= 0 || !image.pixels) {
        snprintf(why, whySize, "no pixels to write");
        return false;
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    putBigEndian32(ihdr, (uint32_t)image.width);
    putBigEndian32(ihdr + 4, (uint32_t)image.height);
    ihdr[8] = 8;
    ihdr[9] = planes == 1 ? 0 : planes == 3 ? 2 : 6;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    bool ok = replacingWrite(out, signature, 8) && writeChunk(out, "IHDR", ihdr, 13);
    if (ok && image.meta) ok = writeMetadata(out, *image.meta);
    if (!ok) {
        snprintf(why, whySize, "cannot write the file");
        return false;
    }

    // Bands of about 4 MB of pixels whatever the thread count, so that the file's bytes are the
    // same at every count; a band is at most 256 MB, so that its sizes fit 32 bits.
    const size_t rowBytes = (size_t)image.width * (size_t)planes;
    const int32_t threads = workerThreads() < 1 ? 1 : workerThreads();
    int64_t rowsPerBand = (int64_t)((4u << 20) / (rowBytes + 1));
    const int64_t most = (int64_t)((256u << 20) / (rowBytes + 1));
    if (rowsPerBand > most) rowsPerBand = most;
    if (rowsPerBand < 1) rowsPerBand = 1;
    std::vector<PngBand> bands;
    size_t room = 0;
    for (int64_t y = 0; y < image.height; y += rowsPerBand) {
        const int32_t y1 = (int32_t)(y + rowsPerBand < image.height ? y + rowsPerBand : image.height);
        const size_t bandRoom = pngDeflateRoom((rowBytes + 1) * (size_t)(y1 - y));
        bands.push_back(PngBand{(int32_t)y, y1, room, bandRoom, 0, 1, false});
        room += bandRoom;
    }
    // One block for every band's output, not zeroed: only what the deflate writes is ever touched.
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[room]);
    if (!output) {
        snprintf(why, whySize, "not enough memory to compress the image data");
        return false;
    }
    preferLargePages(output.get(), room);
    PngBands job = {&image, &bands, output.get()};
    platformRunTasks(nullptr, threads, (int32_t)bands.size(), compressBand, &job);

    // The zlib header (deflate, 32 KB window, the fastest level; 0x7801 is a multiple of 31), the
    // bands, the Adler-32 of everything they hold.
    uint8_t header[2] = {0x78, 0x01};
    uLong adler = 1;
    for (const PngBand& b : bands) {
        ok = ok && b.ok;
        adler = adler32_combine(adler, b.adler, (z_off_t)((rowBytes + 1) * (size_t)(b.y1 - b.y0)));
    }
    if (!ok) {
        snprintf(why, whySize, "the image data could not be compressed");
        return false;
    }
    uint8_t trailer[4];
    putBigEndian32(trailer, (uint32_t)adler);
    ok = writeChunk(out, "IDAT", header, 2);
    for (const PngBand& b : bands) ok = ok && writeChunk(out, "IDAT", output.get() + b.at, b.deflated);
    ok = ok && writeChunk(out, "IDAT", trailer, 4) && writeChunk(out, "IEND", nullptr, 0);
    if (!ok) snprintf(why, whySize, "cannot write the file");
    return ok;
}
