// TIFF-shaped directories, as EXIF blocks and TIFF files hold them: read with every offset and
// count checked against the bytes, written little-endian with values of more than four bytes
// after the directory. EXIF is rebuilt through them rather than copied, so that only known,
// checked entries travel and the thumbnail of the unburnt photo stays behind.
#include <string.h>
#include <algorithm>
#include "apps/zelfire/metadata.h"

namespace {

struct Reader {
    const uint8_t* d;
    size_t size;
    bool big;
    uint64_t* budget; // bytes of entries and values left to read: directories that point at each
                      // other many times cannot make a copy larger than this
    uint32_t u16(uint64_t at) const {
        return big ? (uint32_t)d[at] << 8 | d[at + 1] : (uint32_t)d[at] | (uint32_t)d[at + 1] << 8;
    }
    uint32_t u32(uint64_t at) const {
        return big ? (uint32_t)d[at] << 24 | (uint32_t)d[at + 1] << 16 | (uint32_t)d[at + 2] << 8 | d[at + 3]
                   : (uint32_t)d[at] | (uint32_t)d[at + 1] << 8 | (uint32_t)d[at + 2] << 16 | (uint32_t)d[at + 3] << 24;
    }
};

// Directories nest at most this deep (first, EXIF, interoperability) and hold at most this many
// entries; all of them together at most this many bytes (twice what a JPEG's EXIF segment holds).
enum { mostDepth = 3, mostEntries = 1000 };
const uint64_t mostBytesRead = 131072;

bool isPointerTag(uint16_t tag) {
    return tag == exifDirectoryTag || tag == gpsDirectoryTag || tag == interopDirectoryTag;
}

bool keepAll(uint16_t tag) { return tag != 0; }

// Inside the EXIF and GPS directories everything but pointers elsewhere is kept.
bool keepInSub(uint16_t tag) { return tag != 513 && tag != 514 && tag != 273 && tag != 279; }

bool readDirectory(const Reader& r, uint32_t offset, TiffTagFilter keep, int depth, std::vector<TiffEntry>* out) {
    if (depth > mostDepth || (uint64_t)offset + 2 > r.size) return false;
    const uint32_t count = r.u16(offset);
    if (count > mostEntries || (uint64_t)offset + 2 + 12 * (uint64_t)count > r.size) return false;
    if (12 * (uint64_t)count > *r.budget) return false;
    *r.budget -= 12 * (uint64_t)count;
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t e = offset + 2 + 12 * (uint64_t)i;
        TiffEntry entry;
        entry.tag = (uint16_t)r.u16(e);
        entry.type = (uint16_t)r.u16(e + 2);
        entry.count = r.u32(e + 4);
        entry.isDirectory = false;
        if (!keep(entry.tag)) continue;
        const uint32_t unit = tiffTypeSize(entry.type);
        if (unit == 0) continue; // a type nobody defined: not carried
        const uint64_t bytes = (uint64_t)unit * entry.count;
        if (bytes > r.size) return false;
        const uint64_t at = bytes <= 4 ? e + 8 : (uint64_t)r.u32(e + 8);
        if (at + bytes > r.size || bytes > *r.budget) return false;
        *r.budget -= bytes;
        if (isPointerTag(entry.tag)) {
            if ((entry.type != tiffLong && entry.type != tiffIfd) || entry.count != 1) return false;
            entry.isDirectory = true;
            entry.type = tiffLong;
            if (!readDirectory(r, r.u32(at), keepInSub, depth + 1, &entry.sub)) return false;
            out->push_back(entry);
            continue;
        }
        // Values in little-endian order, element by element.
        entry.value.resize((size_t)bytes);
        const uint32_t element = entry.type == tiffRational || entry.type == tiffSrational ? 4 : unit;
        for (uint64_t k = 0; k < bytes; k += element)
            for (uint32_t b = 0; b < element; b++)
                entry.value[(size_t)(k + b)] = r.big ? r.d[at + k + element - 1 - b] : r.d[at + k + b];
        out->push_back(entry);
    }
    return true;
}

void put16(std::vector<uint8_t>& o, size_t at, uint32_t v) { o[at] = (uint8_t)v, o[at + 1] = (uint8_t)(v >> 8); }
void put32(std::vector<uint8_t>& o, size_t at, uint32_t v) { put16(o, at, v & 0xFFFF), put16(o, at + 2, v >> 16); }

bool byTag(const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; }

TiffEntry* findEntry(std::vector<TiffEntry>& entries, uint16_t tag) {
    for (TiffEntry& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

TiffEntry longEntry(uint16_t tag, uint32_t value) {
    TiffEntry e = {tag, tiffLong, 1, {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)},
                   {}, false};
    return e;
}

} // namespace

uint32_t tiffTypeSize(uint16_t type) {
    switch (type) {
    case tiffByte: case tiffAscii: case tiffSbyte: case tiffUndefined: return 1;
    case tiffShort: case tiffSshort: return 2;
    case tiffLong: case tiffSlong: case tiffFloat: case tiffIfd: return 4;
    case tiffRational: case tiffSrational: case tiffDouble: return 8;
    default: return 0;
    }
}

TiffEntry tiffShortEntry(uint16_t tag, uint16_t value) {
    TiffEntry e = {tag, tiffShort, 1, {(uint8_t)value, (uint8_t)(value >> 8)}, {}, false};
    return e;
}

bool readTiffDirectory(const uint8_t* bytes, size_t size, uint32_t offset, TiffTagFilter keep,
                       std::vector<TiffEntry>* entries) {
    if (size < 8 || !(bytes[0] == bytes[1] && (bytes[0] == 'I' || bytes[0] == 'M'))) return false;
    uint64_t budget = mostBytesRead;
    Reader r = {bytes, size, bytes[0] == 'M', &budget};
    if (r.u16(2) != 42) return false;
    entries->clear();
    return readDirectory(r, offset, keep ? keep : keepAll, 0, entries);
}

uint32_t writeTiffDirectory(const std::vector<TiffEntry>& unsorted, std::vector<uint8_t>* out) {
    std::vector<TiffEntry> entries = unsorted;
    std::stable_sort(entries.begin(), entries.end(), byTag);
    std::vector<uint8_t>& o = *out;
    if (o.size() & 1) o.push_back(0); // directories start on a word boundary
    const uint32_t at = (uint32_t)o.size();
    o.resize(o.size() + 2 + 12 * entries.size() + 4, 0);
    put16(o, at, (uint32_t)entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        const TiffEntry& e = entries[i];
        const size_t slot = at + 2 + 12 * i;
        put16(o, slot, e.tag);
        put16(o, slot + 2, e.type);
        put32(o, slot + 4, e.count);
        if (e.isDirectory) {
            const uint32_t sub = writeTiffDirectory(e.sub, out);
            put32(o, slot + 8, sub);
        } else if (e.value.size() <= 4) {
            if (!e.value.empty()) memcpy(&o[slot + 8], e.value.data(), e.value.size());
        } else {
            if (o.size() & 1) o.push_back(0);
            put32(o, slot + 8, (uint32_t)o.size());
            o.insert(o.end(), e.value.begin(), e.value.end());
        }
    }
    return at;
}

bool isDescriptiveTag(uint16_t tag) {
    switch (tag) {
    case 270:   // ImageDescription
    case 271:   // Make
    case 272:   // Model
    case 274:   // Orientation
    case 282:   // XResolution
    case 283:   // YResolution
    case 296:   // ResolutionUnit
    case 305:   // Software
    case 306:   // DateTime
    case 315:   // Artist
    case 316:   // HostComputer
    case 33432: // Copyright
    case 18246: // Rating
    case 18249: // RatingPercent
    case 40091: case 40092: case 40093: case 40094: case 40095: // Windows' title, comment, author, keywords, subject
    case exifDirectoryTag:
    case gpsDirectoryTag: return true;
    default: return false;
    }
}

bool rebuildExif(const uint8_t* bytes, size_t size, std::vector<uint8_t>* exif) {
    if (size < 8) return false;
    Reader r = {bytes, size, bytes[0] == 'M', nullptr};
    std::vector<TiffEntry> entries;
    if (!readTiffDirectory(bytes, size, r.u32(4), isDescriptiveTag, &entries)) return false;
    exif->assign({'I', 'I', 42, 0, 8, 0, 0, 0});
    writeTiffDirectory(entries, exif);
    return true;
}

namespace {

// Our own EXIF blocks only (rebuilt, little-endian): read, changed, written again.
bool editExif(std::vector<uint8_t>* exif, void (*change)(std::vector<TiffEntry>&, int32_t, int32_t), int32_t a,
              int32_t b) {
    std::vector<TiffEntry> entries;
    if (exif->size() < 8 || !readTiffDirectory(exif->data(), exif->size(), 8, nullptr, &entries)) return false;
    change(entries, a, b);
    exif->assign({'I', 'I', 42, 0, 8, 0, 0, 0});
    writeTiffDirectory(entries, exif);
    return true;
}

void orientationNormal(std::vector<TiffEntry>& entries, int32_t, int32_t) {
    if (TiffEntry* e = findEntry(entries, exifOrientationTag)) *e = tiffShortEntry(exifOrientationTag, 1);
}

void imageSize(std::vector<TiffEntry>& entries, int32_t width, int32_t height) {
    TiffEntry* sub = findEntry(entries, exifDirectoryTag);
    if (!sub || !sub->isDirectory) return;
    for (uint16_t tag : {(uint16_t)40962, (uint16_t)40963})
        if (TiffEntry* e = findEntry(sub->sub, tag)) *e = longEntry(tag, (uint32_t)(tag == 40962 ? width : height));
}

} // namespace

int exifOrientation(const std::vector<uint8_t>& exif) {
    std::vector<TiffEntry> entries;
    if (exif.size() < 8) return 0;
    Reader r = {exif.data(), exif.size(), exif[0] == 'M', nullptr};
    if (!readTiffDirectory(exif.data(), exif.size(), r.u32(4), nullptr, &entries)) return 0;
    TiffEntry* e = findEntry(entries, exifOrientationTag);
    if (!e || e->type != tiffShort || e->count != 1) return 0;
    const int v = e->value[0] | e->value[1] << 8;
    return v >= 1 && v <= 8 ? v : 0;
}

void exifSetOrientationNormal(std::vector<uint8_t>* exif) { editExif(exif, orientationNormal, 0, 0); }

void exifSetImageSize(std::vector<uint8_t>* exif, int32_t width, int32_t height) {
    editExif(exif, imageSize, width, height);
}
