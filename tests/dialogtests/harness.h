// The main dialog's Windows tests: a small harness that opens the real dialog the way an image
// editor does (a run of the filter host whose start selector shows it), plays a script inside the
// dialog's own message loop, and closes every window it opened. One line per check, then
// "N passed, M failed".
#pragma once
#include <windows.h>
#include <stdint.h>
#include "engine/settings.h"
#include "filterhost/filter_host.h"

bool check(bool ok, const char* what);
bool checkf(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));

typedef void (*DialogTestFunction)();
int registerDialogTest(const char* name, DialogTestFunction function);
#define DIALOG_TEST(name)                                                                                \
    static void name();                                                                                  \
    static const int name##Registration __attribute__((unused)) = registerDialogTest(#name, name);       \
    static void name()

// Runs the registered tests (--out FOLDER for pictures, --only NAME-PART); the exit code.
int runDialogTests(int argc, char** argv);
// The module's resources come from this program, and the real pointer is parked.
void useModuleResourcesOfThisProgram();

// Where pictures go (--out FOLDER; default: the current folder).
const char* outputFolder();
// A real photograph for the pictures of the help (--photo FILE, a 24-bit BMP), or null; and a
// preset for its look (--preset FILE), or null.
const char* photoFile();
const char* presetFile();

void pumpMessages();
void pumpFor(int milliseconds);

// The module as it is when a host loads it: engine, working settings, generator, the dialog's
// zoom and the toolkit's hover state.
void resetModule();

// A host over `image` that asks for the settings (parameters, prepare, start with the dialog,
// the walk, finish), with the settings placed in the block before start.
void prepareHost(TestHost& host, const TestImage& image, const FireSettings& settings);

// Runs the host; `script` is called inside the dialog's message loop once it is open and should
// end it (OK or Cancel). A dialog still open when the script returns, or after ten minutes, is
// cancelled and counts as a failure. Returns the run's result.
typedef void (*DialogScript)(HWND dialog, void* user);
int16_t runWithDialog(TestHost& host, DialogScript script, void* user);

// The run's first result without the dialog: the reference a dialog run must match.
int16_t runWithoutDialog(TestHost& host);

// Mouse messages straight to a window (coordinates in its client area), each followed by a pump.
void mouseMove(HWND hwnd, int x, int y, WPARAM keys = 0);
void mouseDown(HWND hwnd, int x, int y);
void mouseUp(HWND hwnd, int x, int y);
void click(HWND hwnd, int x, int y);
// A notification as a control sends it, and its handling.
void command(HWND dialog, int id, int code = 0);
// Keyboard message to the dialog through the dialog manager, as the modal loop handles it.
void key(HWND dialog, UINT vk);

// Arms a watch for a window of this thread that the dialog is about to open (a file dialog, a
// message box, the About box): once a visible top-level window matches, `script` runs inside
// that window's own message loop. Gives up after `seconds`. Returns at once.
typedef bool (*WindowMatch)(HWND window);
void onNextWindow(WindowMatch match, DialogScript script, void* user, int seconds = 20);
bool isFileDialogTitled(HWND window, const char* title);
bool isMessageBox(HWND window); // a dialog box with a Yes or OK button that is not ours
// Presses a button of a dialog box as a click would.
void pressButton(HWND window, int id);

// Every dialog box of this thread other than the main dialog is cancelled while this runs
// (colour chooser, file dialogs): between start and stop.
void startNestedCanceller();
long stopNestedCanceller();

// Writes the window as it is on the screen (frame included) to a 24-bit BMP.
bool captureWindow(HWND hwnd, const char* path);

// A photo-like test picture: sky, sun, hills and a lake, with bright and dark parts.
TestImage makePhotoImage(int32_t width, int32_t height);
// The photo of --photo when it is given and reads as a 24-bit BMP, else makePhotoImage.
TestImage photoImage(int32_t width, int32_t height);
