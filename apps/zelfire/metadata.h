// What a photo carries besides its pixels: the colour profile (ICC), the EXIF data (camera, date,
// place, copyright, orientation) and the XMP packet. They are read from the file's own bytes,
// checked, and written into every output format that can hold them. EXIF travels as a TIFF-shaped
// block (a byte-order mark, directories of tagged entries) rebuilt by our own code: the whitelisted
// descriptive tags of the first directory and the EXIF, GPS and interoperability directories, never
// the thumbnail of the original picture.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

struct ImageMetadata {
    std::vector<uint8_t> icc;  // the ICC profile, whole
    std::vector<uint8_t> exif; // TIFF-shaped, little-endian, without JPEG's "Exif\0\0" prefix
    std::vector<uint8_t> xmp;  // the XMP packet (XML in UTF-8)
};

// The most of each that zelfire carries: what one JPEG segment holds for EXIF and XMP, and a
// profile far larger than any real one (they are a few kilobytes to a few hundred).
enum : size_t { maxExifBytes = 65527, maxXmpBytes = 65502, maxIccBytes = 4u << 20 };

// One entry of a TIFF-shaped directory, its value in little-endian order; `sub` holds the entries
// of the directory a pointer tag (EXIF, GPS, interoperability) leads to.
struct TiffEntry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;
    std::vector<TiffEntry> sub;
    bool isDirectory;
};

enum TiffType : uint16_t {
    tiffByte = 1, tiffAscii = 2, tiffShort = 3, tiffLong = 4, tiffRational = 5, tiffSbyte = 6, tiffUndefined = 7,
    tiffSshort = 8, tiffSlong = 9, tiffSrational = 10, tiffFloat = 11, tiffDouble = 12, tiffIfd = 13
};
// Bytes of one value of a type, 0 for a type we do not know.
uint32_t tiffTypeSize(uint16_t type);

// Reads the directory at `offset` of TIFF-shaped bytes (byte order from their first two bytes),
// keeping the entries `keep` accepts and following the pointer tags into their directories.
// Every offset and count is checked against the bytes; false when anything is out of place.
typedef bool (*TiffTagFilter)(uint16_t tag);
bool readTiffDirectory(const uint8_t* bytes, size_t size, uint32_t offset, TiffTagFilter keep,
                       std::vector<TiffEntry>* entries);
// Appends the directory (entries sorted by tag) to `out`, whose first byte is the TIFF header's:
// values of more than 4 bytes and sub-directories follow it. Returns the directory's offset.
uint32_t writeTiffDirectory(const std::vector<TiffEntry>& entries, std::vector<uint8_t>* out);
// The tags of a first directory that are about the photo, not about how its pixels are stored.
bool isDescriptiveTag(uint16_t tag);
TiffEntry tiffShortEntry(uint16_t tag, uint16_t value);

enum { exifOrientationTag = 274, exifDirectoryTag = 34665, gpsDirectoryTag = 34853, interopDirectoryTag = 40965 };

// Rebuilds EXIF from TIFF-shaped bytes (a JPEG's or PNG's EXIF block, or a whole TIFF file whose first
// directory holds them): false when the block is damaged.
bool rebuildExif(const uint8_t* bytes, size_t size, std::vector<uint8_t>* exif);
// The orientation tag (1 to 8), 0 when there is none or it is out of range.
int exifOrientation(const std::vector<uint8_t>& exif);
// Sets the orientation tag to 1 (normal), once the pixels have been turned.
void exifSetOrientationNormal(std::vector<uint8_t>* exif);
// Sets the EXIF image size (PixelXDimension, PixelYDimension) to the pixels written.
void exifSetImageSize(std::vector<uint8_t>* exif, int32_t width, int32_t height);
// tiff:Orientation in the XMP packet set to 1 as well (viewers that read XMP would turn it again).
void xmpOrientationNormal(std::vector<uint8_t>* xmp);

// Reads the metadata of a file that probeImage accepted (image_files.h): each block checked, and
// dropped with a line in `notes` when damaged or larger than zelfire carries.
struct ImageProbe;
void readImageMetadata(const uint8_t* data, size_t size, const ImageProbe& probe, ImageMetadata* meta,
                       std::string* notes);
// A profile that is plainly an ICC profile: its length field, its signature, its tag table.
bool iccLooksSound(const std::vector<uint8_t>& icc);

// The segments a JPEG carries them in, each a marker and its payload (APP1 EXIF, APP1 XMP, APP2
// ICC in chunks), and the same spliced into a JPEG file after its SOI and JFIF segments.
struct JpegSegment {
    uint8_t marker;
    std::vector<uint8_t> payload;
};
std::vector<JpegSegment> jpegMetadataSegments(const ImageMetadata& meta);
void jpegInsertSegments(std::vector<uint8_t>* jpeg, const std::vector<JpegSegment>& segments);

// zlib streams (the PNG colour profile): zlib natively, stb's inflate and deflate in the Windows
// programs. inflateBounded tells a damaged stream from one that holds more than `most` bytes.
enum InflateResult { inflateDone, inflateDamaged, inflateTooLarge };
InflateResult inflateBounded(const uint8_t* data, size_t size, size_t most, std::vector<uint8_t>* out);
// `effort` 9: the smallest stream (a profile, written once); 6: the usual balance (animation frames).
bool deflateBytes(const uint8_t* data, size_t size, int effort, std::vector<uint8_t>* out);
// PNG chunks for a file written without a library that takes them: iCCP, eXIf and the XMP iTXt,
// spliced after IHDR.
void pngInsertMetadata(std::vector<uint8_t>* png, const ImageMetadata& meta);
// The CRC that ends a PNG chunk: of its 4-byte type, then its `size` bytes of data (our own code: the
// Windows programs have no zlib).
uint32_t pngCrc(const uint8_t* type, const uint8_t* data, size_t size);
