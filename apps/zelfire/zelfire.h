// zelfire, the standalone renderer: runs the filter module's real selector sequence over an image
// file through the filter host, renders the dialog's preview animation, and makes a sample image.
// The command line lives in zelfireMain so that the tests and the benchmark can call it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>
#include "dialog/preview_math.h"
#include "engine/settings.h"
#include "filterhost/filter_host.h"

enum { exitOk = 0, exitFailed = 1, exitUsage = 2, exitCancelled = 3 };

int zelfireMain(int argc, char** argv);

// --help's words for a setting (nullptr for a name it does not know), and whether the field
// belongs to the dialog rather than to the fire.
const char* settingMeaning(const char* name);
bool isDialogField(const char* name);
// Seconds a final render of `pixels` pixels takes on one core of the build machine, roughly (the
// fire's content moves it by a factor of two either way): announced before a render beyond the
// dialog's ranges. zelbench prints it beside its measured renders. `cellScale` is the fire
// scale's image pixels per simulation cell (fireSimulationScale): the steps run on that many
// times fewer cells on each side.
double expectedRenderSeconds(int64_t pixels, int64_t iterations, int64_t layers, double cellScale = 1.0);
// Its parts in nanoseconds per pixel, between zelbench's lettering and a photograph that burns
// everywhere: a fixed part, one per simulation step, and per extra layer one and one per step.
const double renderFixedNs = 150.0, renderStepNs = 3.0, renderLayerNs = 40.0, renderLayerStepNs = 2.5;

// Image files (image_io.cpp): PNG, JPEG, BMP, TIFF and WebP, each side 1 to 32767 and at most 100
// million pixels (image_files.h). Loaded images have 3 planes, or 4 when the file has alpha, and
// are turned as their EXIF orientation says. A file that cannot be used gets one plain sentence in
// `error`: not found, permission denied, truncated, not an image, not a supported format, too
// large, damaged.
bool loadImageFile(const char* path, TestImage* image, char* error, size_t errorSize);
struct DecodeOptions;
bool loadImageFileWith(const char* path, const DecodeOptions& options, TestImage* image, char* error, size_t errorSize);
// `raw`: the mask's pixels as stored, not turned by its orientation (--no-orient).
bool loadMaskFile(const char* path, int32_t width, int32_t height, std::vector<uint8_t>* mask, char* error,
                  size_t errorSize, bool raw = false);
// Reads a regular file whole (or, with `prefix`, its first `most` bytes); anything else (a folder,
// a pipe, a device) and a file of more than `most` bytes is refused with a sentence in `error`
// (input_file_posix.cpp, input_file_win32.cpp).
bool readInputFile(const char* path, int64_t most, bool prefix, std::vector<uint8_t>* bytes, char* error,
                   size_t errorSize);
enum OutputFormat { outputPng, outputJpeg, outputBmp, outputTiff, outputWebp, outputRefused };
// JPEG for .jpg/.jpeg, BMP for .bmp, TIFF for .tif/.tiff, WebP for .webp (where this build writes
// it), refused for the endings of formats zelfire does not write (.gif, .tga, ...), PNG for anything else.
OutputFormat outputFormatFor(const char* path);
// "zelfire writes PNG, JPEG (.jpg), ..." for the messages.
const char* writableFormats();
// Whether this build decodes WebP (the Windows programs: where the system has a WebP decoder).
bool canReadWebp();
// Writes through a temporary beside the target (output_file.cpp); the target is replaced only
// when everything succeeded, and `error` says why not.
bool saveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                   int32_t rowBytes, char* error, size_t errorSize);
struct ImageMetadata;
struct SaveOptions {
    const ImageMetadata* meta = nullptr; // profile, EXIF and XMP, where the format holds them
    int quality = 0;                     // JPEG and lossy WebP, 1 to 100; 0: the format's default
    bool lossless = false;               // WebP
    uint8_t background[3] = {0, 0, 0};   // what transparency becomes in a JPEG
    std::string* notes = nullptr;        // a line when transparency was flattened
};
bool saveImageFileWith(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                       int32_t rowBytes, const SaveOptions& options, char* error, size_t errorSize);
bool endsWithNoCase(const char* text, const char* suffix);

// Colours (colours.cpp): "#RRGGBB", "#RGB" or a CSS colour name into the stored 0x00BBGGRR; and a
// stored colour as "#RRGGBB".
bool parseColour(const char* text, uint32_t* stored);
void formatColour(uint32_t stored, char out[8]);

// Many files at once (batch.cpp, batch_posix.cpp, batch_win32.cpp).
struct BatchFile {
    std::string in, out;
    int status; // the file's exit code, -1 until it ran
};
// Each input's output in `outDir`: its name without the ending, the suffix, then the format's
// ending (`format`, or the input's own when zelfire writes it, else png). False when two outputs
// would land on one file, an output would be one of the inputs (compared by the files themselves,
// not only by name), or `fireOnly` would be written as JPEG.
bool planBatch(const std::vector<const char*>& inputs, const char* outDir, const char* suffix, const char* format,
               bool fireOnly, std::vector<BatchFile>* files, char* error, size_t errorSize);
typedef int (*BatchRenderProc)(const void* user, const char* in, const char* out);
// Renders every file in a process of its own, `workers` at a time, and records each exit code:
// POSIX forks and calls `render` in the child; Windows starts the program again with `passOn` (the
// options as given) and IN OUT.
void runBatchProcesses(std::vector<BatchFile>* files, int workers, BatchRenderProc render, const void* user,
                       const std::vector<const char*>& passOn, bool quiet);
int processorCount();
// Whether two names are one existing file (links and "./" included).
bool sameFile(const char* a, const char* b);
// Makes the output folder (one level) unless it exists.
bool makeFolder(const char* path, char* error, size_t errorSize);

// The built-in sample: bright "ZEL FIRE" lettering and a few sparks of light on a dark ground.
TestImage makeSampleImage(int32_t width, int32_t height);

// One filter run through the module's entry point (run.cpp).
struct RunSetup {
    FireSettings settings;
    int32_t rows = 0;          // strip height through the memory offered; 0 = the whole filter rectangle
    bool continueWalk = false; // host without advanceState: one strip per continue selector
    bool useRect = false;
    PIRect rect = {0, 0, 0, 0};
    bool useMask = false;
    bool progressBar = false;
    bool showDialog = false; // the filter asks for its settings in its own dialog first
    bool copyImage = false;  // give the module copies of the image, as a host that trusts no filter
    // Bytes 33 to 35 of the block as an earlier version or a host may have left them (null: as
    // settingsToBlock writes them).
    const uint8_t* blockPadding = nullptr;
};
// host.entry and host.image are set by the caller; the filtered image is left in host.image.
// Returns the first non-zero result code of the run, or 0.
int16_t runFilter(TestHost& host, const RunSetup& setup);
// Strip height the module settled on in the last run (rowsPerPass of its block), 0 if unknown.
int32_t lastRunRows(TestHost& host);

struct PreviewFrame {
    const uint8_t* pixels;
    int32_t rowBytes, width, height, planes;
    int index;
    double simulationReduction; // preview pixels per simulation cell (1.0: the preview's own pixels)
    const uint8_t* input;       // the host's copy of the previewed area the frame was rendered over
    int32_t inputRowBytes;
};
typedef bool (*PreviewFrameSink)(void* user, const PreviewFrame& frame);

// The module seam (plugin_native.cpp links the module in, plugin_win32.cpp loads the DLL).
// pluginOpen: the module's entry point; `path` names the module file where that is possible.
FilterEntryProc pluginOpen(const char* path, char* error, size_t errorSize);
// Whether this build can show the filter's dialog (the Windows programs, which load the module).
bool pluginHasDialog();
// The threads the module renders with from now on (1 to 64; the bytes are the same at any count):
// set in the linked-in engine, and in the environment (ZEL_THREADS) for a module loaded later and
// for the processes of --out-dir.
void pluginUseThreads(int threads);
// Puts the module-wide state back as it is when the module loads (a no-op for a loaded DLL).
void pluginPrepareRun();
// Frees what a run left behind once its results are read: the module's handles and, for the module
// linked into the program, its engine buffers (a loaded module keeps its own until it unloads).
void pluginReleaseRun(TestHost& host);
// Frees the module's own handles the host keeps between runs (the state block in the data slot and
// the parameter block) once nothing more is read from them; the fields become empty.
void releaseModuleHandles(TestHost& host);
// Puts the module code linked into the program back as it is at load.
void resetLinkedEngine();
// Renders `frames` preview frames (preview_animation.cpp, with the linked module code) the way the main dialog does on its opening and timer ticks,
// handing each frame to `sink`. host.image and host.options are set by the caller.
bool pluginPreviewAnimation(TestHost& host, const FireSettings& settings, int32_t areaWidth, int32_t areaHeight,
                            int frames, PreviewFrameSink sink, void* user, char* error, size_t errorSize);

// A video set on fire (zelfire video): the dialog's preview over a picture that changes every frame,
// width x height x planes bytes (3, or 4 for a layer whose transparency says where flames start),
// the whole frame in view. The fire carries on from frame to frame and
// takes a step for every videoStepMilliseconds of the clip's time (`seconds` from its start).
enum { videoStepMilliseconds = 25 };
struct VideoFire;
VideoFire* videoFireBegin(const FireSettings& settings, int32_t width, int32_t height, int32_t planes, char* error,
                          size_t errorSize);
// `out` gets the frame on fire (width x height x planes).
bool videoFireFrame(VideoFire* v, const uint8_t* pixels, double seconds, uint8_t* out, char* error, size_t errorSize);
void videoFireEnd(VideoFire* v);

// Every file zelfire writes (output_file.cpp) goes through safewrite/file_replace.h; the write in
// progress is known to the interrupt handler, which removes its temporary on Ctrl-C.
struct ReplacingFile;
bool outputOpen(ReplacingFile* f, const char* path, char* error, size_t errorSize);
bool outputCommit(ReplacingFile* f, const char* path, char* error, size_t errorSize);
void outputAbandon(ReplacingFile* f);
bool writeWholeFile(const char* path, const void* bytes, size_t size, char* error, size_t errorSize);

// The console (console_posix.cpp, console_win32.cpp).
bool stderrIsTerminal();
extern const char ellipsis[]; // "…" where the console shows it, "..." on the Windows console
// Ctrl-C (and on POSIX a termination signal) removes the temporary of the write in progress and
// ends the program with status 130, or as killed by that signal.
void interruptInstall();
// The write the handler knows about (nullptr: none); the hold keeps the handler out while a
// temporary is created, committed or removed.
void interruptTrack(ReplacingFile* f);
void interruptHold();
void interruptRelease();

// Animated GIF output (gif_writer.cpp, our own encoder, the same bytes in every build): a palette
// of up to 256 colours made for each frame from its pixels, no dithering; from the second frame on
// only the rectangle that changed is stored, its unchanged pixels transparent.
struct GifWriter;
// Starts the file (through outputOpen); nullptr with `error` set when it cannot be created.
GifWriter* gifOpen(const char* path, int32_t width, int32_t height, char* error, size_t errorSize);
// rgb: width x height x 3 bytes, top row first; delay in hundredths of a second.
bool gifAddFrame(GifWriter* gif, const uint8_t* rgb, int delayCs);
// Writes the trailer and moves the file into place; false with `error` when any write failed
// (the target is then untouched). Frees the writer.
bool gifClose(GifWriter* gif, char* error, size_t errorSize);
// Drops the file being written (the target stays as it was) and frees the writer.
void gifAbandon(GifWriter* gif);
// Why the last gifAddFrame failed: "cannot write PATH: the disk is full", ...
void gifWriteError(const GifWriter* gif, char* error, size_t errorSize);
