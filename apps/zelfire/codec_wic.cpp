// PNG, JPEG, TIFF and WebP in the Windows programs: the system's Windows Imaging Component
// (windowscodecs and ole32 are system DLLs). It sees a file only after probeImage has checked its
// size and structure; pixels come out as 8-bit BGR or BGRA and are swapped to our RGB order. WIC
// decodes WebP only where Windows has its WebP codec (the WebP Image Extension) and encodes no
// WebP at all; TIFF is written by our own writer in every build. Encoding goes into a memory
// stream; the photo's profile and metadata are spliced into its bytes (metadata.cpp), which are
// then written through the temporary file like every output.
#include <windows.h>
#include <initguid.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>
#include <wincodec.h>
#include <vector>
#include "apps/zelfire/image_files.h"

namespace {

// WebP's container, as WIC names it (not in every SDK's headers).
const GUID containerWebp = {0xE094B0E2, 0x67F2, 0x45B3, {0xB0, 0xEA, 0x11, 0x53, 0x37, 0xCA, 0x7C, 0xF3}};

// Builds the factory on the first call only: COM is set up as multithreaded on the calling thread,
// and `tried` means a failed creation is not attempted again. Every later call returns the same
// pointer, or null, and the factory is never released.
IWICImagingFactory* imagingFactory() {
    static IWICImagingFactory* factory = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        CoInitializeEx(nullptr, COINIT_MULTITHREADED); // already initialised is fine too
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    (void**)&factory)))
            factory = nullptr;
    }
    return factory;
}

// Nulls the pointer after releasing it, and skips a null one, so cleanup can release every
// interface whether or not the step that makes it ever ran.
template <class T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// True when `hr` is a failure, with `why` filled. For example, E_FAIL gives "… (Windows Imaging
// Component error 0x80004005)"; on success `why` is left untouched.
bool failed(HRESULT hr, const char* what, char* why, size_t whySize) {
    if (SUCCEEDED(hr)) return false;
    snprintf(why, whySize, "%s (Windows Imaging Component error 0x%08lX)", what, (unsigned long)hr);
    return true;
}

// Each step runs only while `hr` still holds success, so the first failure skips the rest and is
// reported once at the end. Only frame 0 is read. `pixels` must hold probe.width × probe.height ×
// planes bytes with no row padding, with `planes` 3 or 4.
bool decodeWic(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
               size_t whySize) {
    IWICImagingFactory* factory = imagingFactory();
    if (!factory) {
        snprintf(why, whySize, "the Windows Imaging Component is not available");
        return false;
    }
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0, height = 0;
    const UINT stride = (UINT)probe.width * (UINT)planes;
    HRESULT hr = factory->CreateStream(&stream);
    // The stream reads the caller's buffer in place, so `data` must stay alive until the stream is
    // released below.
    if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory((BYTE*)data, (DWORD)size);
    if (SUCCEEDED(hr)) hr = factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
    // A frame whose size differs from the probe would overrun `pixels`, which is sized from the
    // probe. It is turned into a failure, reported as a refused file.
    if (SUCCEEDED(hr) && ((int64_t)width != probe.width || (int64_t)height != probe.height)) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
    // BGRA is the one target every source format converts to (Wine's converter has no way from
    // a palette to 24-bit BGR); alpha is dropped here when the image has none.
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    // The converted rows are fetched 64 at a time, so the scratch buffer stays at width × 4 × 64
    // bytes, e.g. 1,024,000 for a width of 4000.
    const int band = 64;
    std::vector<uint8_t> rows;
    for (UINT y = 0; SUCCEEDED(hr) && y < height; y += band) {
        // The last band is shorter: a height of 150 gives bands of 64, 64 and 22 rows.
        const UINT count = height - y < (UINT)band ? height - y : (UINT)band;
        WICRect rect = {0, (INT)y, (INT)width, (INT)count};
        rows.resize((size_t)width * 4 * count);
        hr = converter->CopyPixels(&rect, width * 4, (UINT)rows.size(), rows.data());
        const uint8_t* p = rows.data();
        uint8_t* q = pixels + (size_t)y * stride;
        for (size_t i = 0; SUCCEEDED(hr) && i < (size_t)width * count; i++, p += 4, q += planes) {
            // WIC's B,G,R order is swapped into R,G,B. With 3 planes the alpha byte p[3] is
            // skipped.
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
            if (planes == 4) q[3] = p[3];
        }
    }
    bool ok = !failed(hr, "the system decoder refused the file", why, whySize);
    // Released in the reverse order of creation; any left null by an early failure are skipped.
    release(converter), release(frame), release(decoder), release(stream);
    return ok;
}

// quality < 0: PNG; otherwise JPEG at that quality.
bool encodeWic(ReplacingFile* out, const ImageToWrite& image, int quality, char* why, size_t whySize) {
    IWICImagingFactory* factory = imagingFactory();
    if (!factory) {
        snprintf(why, whySize, "the Windows Imaging Component is not available");
        return false;
    }
    const bool jpeg = quality >= 0;
    // JPEG has no alpha: 4 planes go out as 3.
    const int planes = image.planes == 1 ? 1 : (jpeg || image.planes == 3) ? 3 : 4;
    WICPixelFormatGUID format = planes == 1 ? GUID_WICPixelFormat8bppGray
                                : planes == 3 ? GUID_WICPixelFormat24bppBGR
                                              : GUID_WICPixelFormat32bppBGRA;
    // SetPixelFormat may replace `format` with the nearest one the encoder supports. The copy lets
    // the check below refuse that instead of writing rows in a layout the encoder reads
    // differently.
    const WICPixelFormatGUID wanted = format;
    IStream* memory = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* options = nullptr;
    // TRUE ties the memory's lifetime to the stream, so releasing `memory` frees it.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &memory);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(jpeg ? GUID_ContainerFormatJpeg : GUID_ContainerFormatPng, nullptr, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(memory, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, &options);
    // The property bag can come back null; the options are then skipped and the frame is
    // initialised with null.
    if (SUCCEEDED(hr) && jpeg && options) {
        PROPBAG2 name;
        memset(&name, 0, sizeof name);
        name.pstrName = (LPOLESTR)L"ImageQuality";
        VARIANT value;
        memset(&value, 0, sizeof value);
        value.vt = VT_R4;
        // WIC takes quality as a fraction: 85 becomes 0.85.
        value.fltVal = (float)quality / 100.0f;
        options->Write(1, &name, &value); // an encoder without the option keeps its default
        name.pstrName = (LPOLESTR)L"JpegYCrCbSubsampling";
        value.vt = VT_UI1;
        // 4:4:4 keeps colour at full resolution instead of halving it.
        value.bVal = WICJpegYCrCbSubsampling444;
        options->Write(1, &name, &value);
    }
    if (SUCCEEDED(hr)) hr = frame->Initialize(options);
    if (SUCCEEDED(hr)) hr = frame->SetSize((UINT)image.width, (UINT)image.height);
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr) && !IsEqualGUID(format, wanted)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    // The rows in BGR(A), a band at a time.
    const int32_t band = 64;
    const UINT stride = (UINT)image.width * (UINT)planes;
    std::vector<uint8_t> rows;
    for (int32_t y = 0; SUCCEEDED(hr) && y < image.height; y += band) {
        int32_t count = image.height - y < band ? image.height - y : band;
        rows.resize((size_t)stride * count);
        for (int32_t r = 0; r < count; r++) {
            // Source rows follow `rowBytes` and step by `image.planes`, while target rows are
            // packed at `stride`. A 4-plane source written as 3 planes thus leaves its alpha
            // behind.
            const uint8_t* p = image.pixels + (size_t)(y + r) * (size_t)image.rowBytes;
            uint8_t* q = &rows[(size_t)r * stride];
            for (int32_t x = 0; x < image.width; x++, p += image.planes, q += planes) {
                if (planes == 1) {
                    q[0] = p[0];
                } else {
                    q[0] = p[2], q[1] = p[1], q[2] = p[0];
                    if (planes == 4) q[3] = p[3];
                }
            }
        }
        // Each call appends `count` rows after those already written, so the bands must go in
        // top-to-bottom order.
        hr = frame->WritePixels((UINT)count, stride, (UINT)rows.size(), rows.data());
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    HGLOBAL global = nullptr;
    if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(memory, &global);
    STATSTG stat;
    memset(&stat, 0, sizeof stat);
    // The stream's size gives the number of encoded bytes to copy; the HGLOBAL alone does not give
    // that count.
    if (SUCCEEDED(hr)) hr = memory->Stat(&stat, STATFLAG_NONAME);
    bool ok = !failed(hr, "the system encoder failed", why, whySize);
    if (ok) {
        const uint8_t* bytes = (const uint8_t*)GlobalLock(global);
        if (bytes) {
            std::vector<uint8_t> file(bytes, bytes + (size_t)stat.cbSize.QuadPart);
            // Metadata is spliced into the finished bytes: as JPEG segments when `jpeg`, otherwise
            // into the PNG.
            if (image.meta && jpeg) jpegInsertSegments(&file, jpegMetadataSegments(*image.meta));
            else if (image.meta) pngInsertMetadata(&file, *image.meta);
            replacingWrite(out, file.data(), file.size());
        }
        GlobalUnlock(global);
        // A lock that yields no pointer means nothing was written; it is reported as out of
        // memory.
        if (!bytes) ok = !failed(E_OUTOFMEMORY, "the encoded image could not be read back", why, whySize);
    }
    release(options), release(frame), release(encoder), release(memory);
    return ok;
}

} // namespace

// A packed buffer with no row padding: 100 × 50 pixels at 4 planes needs 20,000 bytes.
size_t pngDecodeRoom(const ImageProbe& probe, int planes) {
    return (size_t)probe.width * (size_t)probe.height * (size_t)planes;
}

// The size argument is not used. All four decoders share decodeWic, whose decoder is picked by WIC
// from the bytes themselves (no vendor is given).
bool decodePng(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, size_t, int planes,
               char* why, size_t whySize) {
    return decodeWic(data, size, probe, pixels, planes, why, whySize);
}

// The string argument is neither read nor filled here.
bool decodeJpeg(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize, std::string*) {
    return decodeWic(data, size, probe, pixels, planes, why, whySize);
}

bool decodeTiff(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize) {
    return decodeWic(data, size, probe, pixels, planes, why, whySize);
}

bool decodeWebp(const uint8_t* data, size_t size, const ImageProbe& probe, uint8_t* pixels, int planes, char* why,
                size_t whySize) {
    return decodeWic(data, size, probe, pixels, planes, why, whySize);
}

// Checked once by asking the factory for a decoder of the WebP container. `known` is -1 until
// then, then 0 or 1; a missing factory counts as 0.
bool canReadWebp() {
    static int known = -1;
    if (known < 0) {
        IWICImagingFactory* factory = imagingFactory();
        IWICBitmapDecoder* decoder = nullptr;
        known = factory && SUCCEEDED(factory->CreateDecoder(containerWebp, nullptr, &decoder)) ? 1 : 0;
        release(decoder);
    }
    return known == 1;
}

// Writing WebP is refused here; the functions below only report that.
bool canWriteWebp() { return false; }

bool encodeWebp(ReplacingFile*, const ImageToWrite&, int, bool, char* why, size_t whySize) {
    snprintf(why, whySize, "this program does not write WebP");
    return false;
}

// Always null with the reason in `error`, so the frame, close and abandon functions below do
// nothing and return false without setting an error.
WebpAnimation* webpAnimationOpen(const char* path, int32_t, int32_t, int, bool, char* error, size_t errorSize) {
    snprintf(error, errorSize, "%s: this program does not write WebP", path);
    return nullptr;
}

bool webpAnimationAddFrame(WebpAnimation*, const uint8_t*, int, char*, size_t) { return false; }
bool webpAnimationAddRgbaFrame(WebpAnimation*, const uint8_t*, int, char*, size_t) { return false; }
bool webpAnimationClose(WebpAnimation*, int, const ImageMetadata*, char*, size_t) { return false; }
void webpAnimationAbandon(WebpAnimation*) {}

// `quality` is passed through unchanged, so a negative value would make encodeWic write PNG.
bool encodeJpeg(ReplacingFile* out, const ImageToWrite& image, int quality, char* why, size_t whySize) {
    return encodeWic(out, image, quality, why, whySize);
}
