// zelfire, the standalone renderer: runs the filter module's real selector sequence over an image
// file through the test host, renders the dialog's preview animation, and makes a sample image.
// The command line lives in zelfireMain so that the tests and the benchmark can call it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <vector>
#include "dialog/preview_math.h"
#include "engine/settings.h"
#include "tools/testhost/testhost.h"

enum { exitOk = 0, exitFailed = 1, exitUsage = 2, exitCancelled = 3 };

int zelfireMain(int argc, char** argv);

// Image files (image_io.cpp). Loaded images have 3 planes, or 4 when the file has alpha.
bool loadImageFile(const char* path, TestImage* image, char* error, size_t errorSize);
bool loadMaskFile(const char* path, int32_t width, int32_t height, std::vector<uint8_t>* mask, char* error,
                  size_t errorSize);
// PNG, or BMP/TGA/JPG when the name ends so. Nothing is left behind when writing fails.
bool saveImageFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t planes,
                   int32_t rowBytes);
bool endsWithNoCase(const char* text, const char* suffix);

// The built-in sample: bright "ZEL FIRE" lettering and a few sparks of light on a dark ground.
TestImage makeSampleImage(int32_t width, int32_t height);

// One filter run through the module's entry point (run.cpp).
struct RunSetup {
    FireSettings settings;
    int32_t rows = 0;          // strip height through the memory offered; 0 = the host's default
    bool continueWalk = false; // host without advanceState: one strip per continue selector
    bool useRect = false;
    PIRect rect = {0, 0, 0, 0};
    bool useMask = false;
    bool progressBar = false;
    bool showDialog = false; // the filter asks for its settings in its own dialog first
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
};
typedef bool (*PreviewFrameSink)(void* user, const PreviewFrame& frame);

// The module seam (plugin_native.cpp links the module in, plugin_win32.cpp loads the DLL).
// pluginOpen: the module's entry point; `path` names the module file where that is possible.
FilterEntryProc pluginOpen(const char* path, char* error, size_t errorSize);
// Whether this build can show the filter's dialog (the Windows programs, which load the module).
bool pluginHasDialog();
// Puts the module-wide state back as it is when the module loads (a no-op for a loaded DLL).
void pluginPrepareRun();
// Puts the module code linked into the program back as it is at load.
void resetLinkedEngine();
// Renders `frames` preview frames (preview_animation.cpp, with the linked module code) the way the main dialog does on its opening and timer ticks,
// handing each frame to `sink`. host.image and host.options are set by the caller.
bool pluginPreviewAnimation(TestHost& host, const FireSettings& settings, int32_t areaWidth, int32_t areaHeight,
                            int frames, PreviewFrameSink sink, void* user, char* error, size_t errorSize);
bool stderrIsTerminal();

// Animated GIF output (gif_giflib.cpp, or gif_none.cpp when the library is missing).
struct GifWriter;
bool gifAvailable();
GifWriter* gifOpen(const char* path, int32_t width, int32_t height);
// rgb: width x height x 3 bytes, top row first; delay in hundredths of a second.
bool gifAddFrame(GifWriter* gif, const uint8_t* rgb, int delayCs);
bool gifClose(GifWriter* gif); // false when any write failed; the file is then removed
