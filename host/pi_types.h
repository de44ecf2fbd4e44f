// Our own declarations of the host interface records, written from the binary facts of the
// published filter interface. FilterRecord is packed to 4 bytes (hosts declare it that way on
// both Windows targets); every other record has natural alignment.
#pragma once
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows every callback and record function type below uses the cdecl convention, so
// the host and the module agree on who clears the stack. Other targets use the compiler's default
// convention.
#define PI_CALL __cdecl
#else
#define PI_CALL
#endif

// This boolean is one byte wide, so adjacent flags pack tightly. For example, haveMask sits at 93,
// right after isFloating at 92, and the layout checks below depend on that.
typedef uint8_t PIBoolean;
typedef int16_t OSErr;
typedef uint32_t OSType;
typedef int32_t Fixed;
// Handle is an opaque pointer, so any field of this type follows pointer width: 4 bytes on x86, 8
// on x64.
typedef void* Handle;

// The first character goes into the high byte. For example, PI_FOURCC('a','b','c','d') gives
// 0x61626364, and each argument is cut to 8 bits before shifting.
#define PI_FOURCC(a, b, c, d) \
    ((OSType)(((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | (uint32_t)(uint8_t)(d)))

// Result codes are negative 16-bit values, and noErr is zero.
enum : int16_t {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    userCanceledErr = -128,
    filterBadParameters = -30100,
    filterBadMode = -30101,
};

// Selector numbers tell the entry point which call this is. Selector 0 comes with an AboutRecord;
// selectors 1 to 5 come with a FilterRecord, as PluginState.filter notes.
enum : int16_t {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};

enum : int16_t { plugInModeRGBColor = 3 };

// What a host does with the parts of a request outside the image, by the value of inputPadding,
// outputPadding or maskPadding (0 to 255 fill them with that byte).
enum : int16_t {
    paddingReplicate = -1, // the nearest edge pixel
    paddingUndefined = -2, // whatever the buffer held
    paddingRefused = -3,   // advanceState fails when the request leaves the image
};

// The vertical coordinate comes first, then the horizontal one. Both are 16-bit, making the record
// 4 bytes as checked at the end.
struct PIPoint { int16_t v, h; };
struct PIRect { int16_t top, left, bottom, right; };
// These are 32-bit bounds, unlike the 16-bit PIRect, so PSPixelMap can describe areas larger than
// 32767.
struct VRect { int32_t top, left, bottom, right; };
struct PSRGBColor { uint16_t red, green, blue; };
struct PlugInMonitor { Fixed gamma, redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY, ambient; };

// The window handle is held as intptr_t so the record is exactly one pointer wide on both targets,
// which the size check relies on.
struct PlatformData { intptr_t hwnd; };

// This record keeps natural alignment. On x64, planeBytes ends at offset 36 and baseAddr moves to
// 40, leaving a 4-byte gap that the x86 layout does not have.
struct PSPixelMap {
    int32_t version;
    VRect bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
    void* mat;
    void* masks;
    int32_t maskPhaseRow;
    int32_t maskPhaseCol;
};

// Callback types the host fills into FilterRecord. All of them carry PI_CALL, so calls through
// them use the host's convention.
typedef PIBoolean(PI_CALL* TestAbortProc)(void);
typedef void(PI_CALL* ProgressProc)(int32_t done, int32_t total);
typedef OSErr(PI_CALL* AdvanceStateProc)(void);
typedef OSErr(PI_CALL* DisplayPixelsProc)(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                                          void* platformContext);
typedef void(PI_CALL* HostProc)(int16_t selector, intptr_t* data);
typedef void(PI_CALL* ProcessEventProc)(void* event);

typedef Handle(PI_CALL* NewPIHandleProc)(int32_t size);
typedef void(PI_CALL* DisposePIHandleProc)(Handle h);
typedef int32_t(PI_CALL* GetPIHandleSizeProc)(Handle h);
typedef OSErr(PI_CALL* SetPIHandleSizeProc)(Handle h, int32_t newSize);
typedef void*(PI_CALL* LockPIHandleProc)(Handle h, PIBoolean moveHigh);
typedef void(PI_CALL* UnlockPIHandleProc)(Handle h);
typedef void(PI_CALL* RecoverSpaceProc)(int32_t size);
typedef void(PI_CALL* DisposeRegularHandleProc)(Handle h);

// Two 16-bit counts come before the function pointers. On x64, 4 padding bytes follow them, so
// newProc lands at offset 8; on x86 it lands at 4.
struct HandleProcs {
    int16_t handleProcsVersion;
    int16_t numHandleProcs;
    NewPIHandleProc newProc;
    DisposePIHandleProc disposeProc;
    GetPIHandleSizeProc getSizeProc;
    SetPIHandleSizeProc setSizeProc;
    LockPIHandleProc lockProc;
    UnlockPIHandleProc unlockProc;
    RecoverSpaceProc recoverSpaceProc;
    DisposeRegularHandleProc disposeRegularHandleProc;
};

// The reserved tail fixes the size. On x86, 3 pointers (12 bytes) plus 244 gives 256. On x64, 24
// plus 244 gives 268, rounded up to 272 for 8-byte alignment.
struct AboutRecord {
    PlatformData* platformData;
    void* sSPBasic;
    void* plugInRef;
    char reserved[244];
};

#pragma pack(push, 4)
// Packing to 4 lets 8-byte pointers sit on 4-byte boundaries on x64. For example, progressProc
// lands at 12, not 16, so every later x64 offset differs from natural layout.
struct FilterRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    PIPoint imageSize;
    int16_t planes;
    PIRect filterRect;
    PSRGBColor background;
    PSRGBColor foreground;
    int32_t maxSpace;
    int32_t bufferSpace;
    PIRect inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    PIRect outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    // The three flags take offsets 92 to 94 on x86. One padding byte follows, so maskRect starts
    // at 96.
    PIBoolean isFloating;
    PIBoolean haveMask;
    PIBoolean autoMask;
    PIRect maskRect;
    void* maskData;
    int32_t maskRowBytes;
    // Each color is 4 raw bytes, not a padded struct, so hostSig follows directly at 120 on x86.
    uint8_t backColor[4];
    uint8_t foreColor[4];
    OSType hostSig;
    HostProc hostProc;
    int16_t imageMode;
    Fixed imageHRes;
    Fixed imageVRes;
    PIPoint floatCoord;
    PIPoint wholeSize;
    PlugInMonitor monitor;
    PlatformData* platformData;
    void* bufferProcs;
    void* resourceProcs;
    ProcessEventProc processEvent;
    DisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    PIBoolean supportsDummyChannels;
    PIBoolean supportsAlternateLayouts;
    int16_t wantLayout;
    int16_t filterCase;
    int16_t dummyPlaneValue;
    void* premiereHook;
    AdvanceStateProc advanceState;
    // The two flags sit at 228 and 229 on x86. Two padding bytes then bring getPropertyObsolete to
    // 232.
    PIBoolean supportsAbsolute;
    PIBoolean wantsAbsolute;
    void* getPropertyObsolete;
    PIBoolean cannotUndo;
    PIBoolean supportsPadding;
    // Each of the three padding fields holds either a byte from 0 to 255 or one of the negative
    // padding codes above.
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    char samplingSupport;
    char reservedByte;
    Fixed inputRate;
    Fixed maskRate;
    void* colorServices;
    int16_t inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks, inNonLayerPlanes;
    int16_t outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks, outNonLayerPlanes;
    int16_t absLayerPlanes, absTransparencyMask, absLayerMasks, absInvertedLayerMasks, absNonLayerPlanes;
    int16_t inPreDummyPlanes, inPostDummyPlanes, outPreDummyPlanes, outPostDummyPlanes;
    int32_t inColumnBytes, inPlaneBytes, outColumnBytes, outPlaneBytes;
    void* imageServicesProcs;
    void* propertyProcs;
    int16_t inTileHeight, inTileWidth;
    PIPoint inTileOrigin;
    int16_t absTileHeight, absTileWidth;
    PIPoint absTileOrigin;
    int16_t outTileHeight, outTileWidth;
    PIPoint outTileOrigin;
    int16_t maskTileHeight, maskTileWidth;
    PIPoint maskTileOrigin;
    void* descriptorParameters;
    void* errorString;
    void* channelPortProcs;
    void* documentInfo;
    void* sSPBasic;
    void* plugInRef;
    int32_t depth;
    Handle iCCprofileData;
    int32_t iCCprofileSize;
    int32_t canUseICCProfiles;
    int32_t hasImageScrap;
    void* bigDocumentData;
    void* input3DScene;
    void* output3DScene;
    PIBoolean createNewLayer;
    Handle iCCWorkingProfileData;
    int32_t iCCWorkingProfileSize;
    // Under 4-byte packing, the 64-bit counts need only 4-byte alignment. bufferSpace64 follows
    // iCCWorkingProfileSize directly: 420 + 4 = 424 on x86, 540 + 4 = 544 on x64.
    int64_t bufferSpace64;
    int64_t maxSpace64;
    PIBoolean allowOverrangeColors;
    // The tail sets the total size. On x86, 440 + 1 + 45 = 486, rounded to 488 by the packing. On
    // x64, 560 + 1 + 45 = 606, rounded to 608.
    char reserved[45];
};
#pragma pack(pop)

// Layout checks. The native (LP64) build shares the x64 layout because every integer field
// has an explicit width.
#define PI_OFF(type, field, x86, x64) \
    static_assert(offsetof(type, field) == (sizeof(void*) == 4 ? (x86) : (x64)), #type "." #field)
// Each check picks the x86 or x64 expected offset by pointer size. A field out of place stops the
// build with the type and field name as the message.
PI_OFF(FilterRecord, abortProc, 4, 4);
PI_OFF(FilterRecord, progressProc, 8, 12);
PI_OFF(FilterRecord, parameters, 12, 20);
PI_OFF(FilterRecord, imageSize, 16, 28);
PI_OFF(FilterRecord, planes, 20, 32);
PI_OFF(FilterRecord, filterRect, 22, 34);
PI_OFF(FilterRecord, maxSpace, 44, 56);
PI_OFF(FilterRecord, bufferSpace, 48, 60);
PI_OFF(FilterRecord, inRect, 52, 64);
PI_OFF(FilterRecord, inLoPlane, 60, 72);
PI_OFF(FilterRecord, inHiPlane, 62, 74);
PI_OFF(FilterRecord, outRect, 64, 76);
PI_OFF(FilterRecord, outLoPlane, 72, 84);
PI_OFF(FilterRecord, outHiPlane, 74, 86);
PI_OFF(FilterRecord, inData, 76, 88);
PI_OFF(FilterRecord, inRowBytes, 80, 96);
PI_OFF(FilterRecord, outData, 84, 100);
PI_OFF(FilterRecord, outRowBytes, 88, 108);
PI_OFF(FilterRecord, haveMask, 93, 113);
PI_OFF(FilterRecord, maskRect, 96, 116);
PI_OFF(FilterRecord, maskData, 104, 124);
PI_OFF(FilterRecord, maskRowBytes, 108, 132);
PI_OFF(FilterRecord, hostSig, 120, 144);
PI_OFF(FilterRecord, imageMode, 128, 156);
PI_OFF(FilterRecord, imageHRes, 132, 160);
PI_OFF(FilterRecord, monitor, 148, 176);
PI_OFF(FilterRecord, platformData, 188, 216);
PI_OFF(FilterRecord, displayPixels, 204, 248);
PI_OFF(FilterRecord, handleProcs, 208, 256);
PI_OFF(FilterRecord, filterCase, 216, 268);
PI_OFF(FilterRecord, advanceState, 224, 280);
PI_OFF(FilterRecord, getPropertyObsolete, 232, 292);
PI_OFF(FilterRecord, supportsPadding, 237, 301);
PI_OFF(FilterRecord, inputPadding, 238, 302);
PI_OFF(FilterRecord, outputPadding, 240, 304);
PI_OFF(FilterRecord, maskPadding, 242, 306);
PI_OFF(FilterRecord, samplingSupport, 244, 308);
PI_OFF(FilterRecord, inputRate, 248, 312);
PI_OFF(FilterRecord, maskRate, 252, 316);
PI_OFF(FilterRecord, colorServices, 256, 320);
PI_OFF(FilterRecord, inColumnBytes, 300, 368);
PI_OFF(FilterRecord, imageServicesProcs, 316, 384);
PI_OFF(FilterRecord, descriptorParameters, 356, 432);
PI_OFF(FilterRecord, depth, 380, 480);
PI_OFF(FilterRecord, iCCprofileData, 384, 484);
PI_OFF(FilterRecord, canUseICCProfiles, 392, 496);
PI_OFF(FilterRecord, bigDocumentData, 400, 504);
PI_OFF(FilterRecord, createNewLayer, 412, 528);
PI_OFF(FilterRecord, iCCWorkingProfileData, 416, 532);
PI_OFF(FilterRecord, bufferSpace64, 424, 544);
PI_OFF(FilterRecord, allowOverrangeColors, 440, 560);
// The total size is checked too, so a change to the reserved tail or to packing fails the build
// even when every listed offset still matches.
static_assert(sizeof(FilterRecord) == (sizeof(void*) == 4 ? 488 : 608), "FilterRecord size");

PI_OFF(HandleProcs, numHandleProcs, 2, 2);
PI_OFF(HandleProcs, newProc, 4, 8);
PI_OFF(HandleProcs, disposeProc, 8, 16);
PI_OFF(HandleProcs, getSizeProc, 12, 24);
PI_OFF(HandleProcs, setSizeProc, 16, 32);
PI_OFF(HandleProcs, lockProc, 20, 40);
PI_OFF(HandleProcs, unlockProc, 24, 48);
PI_OFF(HandleProcs, recoverSpaceProc, 28, 56);
PI_OFF(HandleProcs, disposeRegularHandleProc, 32, 64);
static_assert(sizeof(HandleProcs) == (sizeof(void*) == 4 ? 36 : 72), "HandleProcs size");

PI_OFF(AboutRecord, sSPBasic, 4, 8);
PI_OFF(AboutRecord, plugInRef, 8, 16);
PI_OFF(AboutRecord, reserved, 12, 24);
static_assert(sizeof(AboutRecord) == (sizeof(void*) == 4 ? 256 : 272), "AboutRecord size");
static_assert(sizeof(PlatformData) == sizeof(void*), "PlatformData size");

PI_OFF(PSPixelMap, imageMode, 20, 20);
PI_OFF(PSPixelMap, rowBytes, 24, 24);
PI_OFF(PSPixelMap, baseAddr, 36, 40);
PI_OFF(PSPixelMap, mat, 40, 48);
PI_OFF(PSPixelMap, masks, 44, 56);
PI_OFF(PSPixelMap, maskPhaseRow, 48, 64);

// These small records have only 16-bit members, so they carry no padding on either target.
static_assert(sizeof(PIRect) == 8 && sizeof(PIPoint) == 4 && sizeof(PSRGBColor) == 6, "small records");
// Ten 32-bit Fixed values give 40 bytes.
static_assert(sizeof(PlugInMonitor) == 40, "PlugInMonitor size");
