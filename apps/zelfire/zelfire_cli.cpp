// The zelfire command line: commands, options, settings by name, and the three jobs (render an
// image, render the preview animation, make the sample image). Nothing is written until the whole
// command line has been understood.
#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "apps/zelfire/animation.h"
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/photo_source.h"
#include "apps/zelfire/zelfire.h"
#include "engine/engine.h"
#include "engine/fire_scale.h"
#include "presets/preset_codec.h"
#include "safewrite/file_replace.h"

namespace {

// Each command is a distinct bit, so an option's commands are an OR of bits and parseCommandLine
// tests membership with `o->commands & cl->command`. cmdAll is all four bits together (1 + 2 + 4 +
// 8 = 15) and marks the options that go with every command.
enum Command { cmdRender = 1, cmdAnimate = 2, cmdSample = 4, cmdVideo = 8, cmdAll = 15 };

// name, argument, commands it applies to, help
#define ZEL_OPTIONS(X)                                                                                         \
    X(optPreset, "--preset", "FILE", cmdRender | cmdAnimate | cmdVideo, "apply the settings stored in a .zrv preset")      \
    X(optBlock, "--block", "FILE", cmdRender | cmdAnimate | cmdVideo, "apply the settings of a saved 84-byte parameter block") \
    X(optSet, "--set", "NAME=VALUE", cmdRender | cmdAnimate | cmdVideo,                                                    \
      "set one setting (names below; decimal or 0x hex; colours #RRGGBB or a CSS name); repeatable")           \
    X(optScale, "--scale", "auto|PERCENT", cmdRender | cmdAnimate | cmdVideo,                                              \
      "simulate the fire on a copy reduced to PERCENT (1 to 100), or at 768 pixels on its longer side (auto); fireScale") \
    X(optSavePreset, "--save-preset", "FILE", cmdRender | cmdAnimate | cmdVideo,                                           \
      "write the effective settings as a .zrv preset (without IN OUT: only that)")                              \
    X(optRows, "--rows", "N", cmdRender,                                                                        \
      "strip height: the host offers memory for N rows (default: the whole filter rectangle, one strip)")       \
    X(optWalk, "--walk", "advance|continue", cmdRender,                                                         \
      "strip walk: inside start through advanceState (default), or one strip per continue call")                \
    X(optMask, "--mask", "FILE", cmdRender | cmdAnimate, "grey image of the same size used as the selection")   \
    X(optSource, "--source", "bright:L|edges:L|whole|FILE", cmdRender | cmdAnimate | cmdVideo,                             \
      "where flames start on a photo: the parts whose brightest channel is at least L, the edges of strength "  \
      "at least L (0 to 255), or every pixel that is not black, whatever a preset says (the settings "           \
      "flameSource and flameSourceLevel, saved with --save-preset); or a grey image FILE of the same size, "      \
      "white where they start. The flames spread over the untouched photo (video: found anew on every frame; "  \
      "FILE is a grey clip of the same size, or one grey image for every frame)")                                     \
    X(optRect, "--rect", "X,Y,W,H", cmdRender | cmdAnimate, "filter only this rectangle of the image")          \
    X(optFrames, "--frames", "N", cmdAnimate,                                                                   \
      "number of animation frames, 1 to 9999 (default 120: 3 s at 40 frames a second)")                         \
    X(optLoop, "--loop", "", cmdAnimate | cmdVideo,                                                                        \
      "a seamless loop: the fire runs 32 frames before the first and a quarter of the frames (at most 16) "     \
      "after the last, and those are cross-faded into the first ones, so that the last frame leads into the "   \
      "first as any frame into the next; video: the clip is read three times, the first only to let the "      \
      "fire grow, and the loop is the clip's length, without its sound")                                        \
    X(optFps, "--fps", "N", cmdAnimate | cmdVideo,                                                                         \
      "frames a second of the animation, 1 to 120 (default 40, the preview's 25 ms a frame); video: the clip "  \
      "resampled to N frames a second (default: its own timing)")          \
    X(optFireOnly, "--fire-only", "", cmdRender | cmdAnimate | cmdVideo,                                                   \
      "the flames, glow and sparks alone on transparency, to lay over the picture in another program (the "     \
      "picture still says where they start): PNG, WebP, TIFF, BMP; animate: WebP, APNG, WebM, PNG frames; "     \
      "video: WebM, PNG frames")      \
    X(optTarget, "--target", "sticker", cmdAnimate,                                                             \
      "a messenger's video sticker: OUT.webm, VP9 with alpha, 512 pixels on the longer side, 30 frames a "      \
      "second, looped, at most 3 s (90 frames) and 256 KB (the quality is lowered until it fits)")              \
    X(optSize, "--size", "WxH", cmdAnimate | cmdSample,                                                         \
      "animate: the area the image is fitted into (default: the whole image reduced to at most 800 pixels "     \
      "on its longer side; 152x150 is the dialog's preview); sample: the image size (default 480x240)")         \
    X(optQuality, "--quality", "Q", cmdRender | cmdAnimate | cmdVideo,                                                     \
      "JPEG, WebP and video quality, 1 to 100 (default: JPEG 92, WebP 90, video 80; an animated WebP's fire "   \
      "15, the picture under it 90)")                                                                           \
    X(optLossless, "--lossless", "", cmdRender | cmdAnimate, "WebP: keep every pixel exactly (no --quality)")   \
    X(optBackground, "--background", "#RRGGBB", cmdRender,                                                      \
      "what transparency becomes in a JPEG, which cannot hold it (default #000000)")                            \
    X(optStrip, "--strip", "", cmdRender | cmdAnimate,                                                          \
      "write no colour profile, EXIF or XMP (by default the input's are carried into the output)")             \
    X(optNoOrient, "--no-orient", "", cmdRender | cmdAnimate,                                                   \
      "use the pixels as stored, not turned upright as the photo's EXIF orientation says")                      \
    X(optOutDir, "--out-dir", "DIR", cmdRender,                                                                 \
      "many files: zelfire IN1 IN2 ... --out-dir DIR renders each IN into DIR, on every core")                  \
    X(optSuffix, "--suffix", "TEXT", cmdRender, "with --out-dir: added to each file's name (default -fire)")     \
    X(optFormat, "--format", "png|jpg|webp|tif|bmp", cmdRender,                                                 \
      "with --out-dir: the format written (default: each input's own, PNG for GIF and others)")                \
    X(optJobs, "--jobs", "N", cmdRender, "with --out-dir: files rendered at once (default: one per core)")       \
    X(optThreads, "--threads", "N", cmdRender | cmdAnimate | cmdVideo,                                                     \
      "threads one render and its PNG use, 1 to 64, the same bytes at any count (default: every core; with "    \
      "--out-dir the cores shared among the files rendered at once)")                                          \
    X(optNoProgress, "--no-progress", "", cmdAll, "no progress bar (the runs of --out-dir go so)")              \
    X(optDialog, "--dialog", "", cmdRender,                                                                     \
      "Windows programs: open the filter's dialog over IN first and render the settings confirmed there")        \
    X(optPlugin, "--plugin", "PATH", cmdRender,                                                                 \
      "Windows programs: the module to load (default ZelVedu2.8bf beside the program)")                         \
    X(optQuiet, "--quiet", "", cmdAll, "no progress bar and no report on success")                             \
    X(optHelp, "--help", "", cmdAll, "show this text")

// The ids come from the same ZEL_OPTIONS list, in the same order, as optionInfos, so an id is also
// the index of its row. parseCommandLine relies on this when it turns a found row into an id by
// pointer difference. optionCount ends the list and equals the number of options.
enum Option {
#define ZEL_ENUM(id, name, arg, cmds, help) id,
    ZEL_OPTIONS(ZEL_ENUM)
#undef ZEL_ENUM
        optionCount
};

// One row of the option table. An empty `arg` string marks a switch that takes no value:
// findOption refuses `--name=value` for it, and parseCommandLine never takes the next argument as
// its value. `commands` is the OR of the Command bits the option is allowed with.
struct OptionInfo {
    const char* name;
    const char* arg;
    int commands;
    const char* help;
};

// Built from the same macro as Option, so row k describes option id k. printHelp walks it in this
// order, which is therefore the order of the options in --help.
const OptionInfo optionInfos[] = {
#define ZEL_INFO(id, name, arg, cmds, help) {name, arg, cmds, help},
    ZEL_OPTIONS(ZEL_INFO)
#undef ZEL_INFO
};
// Both lists come from the same macro, so their order already matches. This check adds that their
// counts match too, so that `optionInfos[optHelp]` and the id computed from a row's address never
// point outside the table.
static_assert(sizeof optionInfos / sizeof optionInfos[0] == optionCount, "one entry per option");

// Splits the setting list printed by --help into two tables. isDialogField reports groupDialog,
// and settingsAsOptions skips those settings when it describes a preset.
enum SettingGroup { groupFire, groupDialog };

// What each setting does, for --help: name, group, meaning. The dialog's own fields change
// nothing in the picture and are listed apart.
#define ZEL_SETTING_HELP(X)                                                                              \
    X(oxygen, groupFire, "heat every hotter cell loses at each step: more gives shorter flames")       \
    X(turbulence, groupFire, "swirl of the flame blobs and randomness of the cooling")                  \
    X(speckle, groupFire, "size of the heat spot each flame blob leaves")                               \
    X(amplitude, groupFire, "radius of the circle each flame blob sways on")                            \
    X(customGradient, groupFire, "0 the built-in fire colours, 1 the four gradient colours")           \
    X(density, groupFire, "number of flame blobs across the image")                                     \
    X(gradientPos1, groupFire, "place of gradient colour 1 on the ramp")                                \
    X(gradientPos4, groupFire, "place of gradient colour 4 on the ramp")                                \
    X(dialogPage, groupDialog, "page the dialog opens on: 1 the first, 0 the second")                  \
    X(gradientPos2, groupFire, "place of gradient colour 2 on the ramp")                                \
    X(gradientPos3, groupFire, "place of gradient colour 3 on the ramp")                                \
    X(alpha, groupFire, "flame brightness from which a flame hides the image completely")               \
    X(invertSource, groupFire, "1 swaps the parts of the image that burn and those that do not")        \
    X(drops, groupFire, "1 adds falling drops")                                                         \
    X(sourceMode, groupFire,                                                                            \
      "where flames start / are painted: 0 outline / inside, 1 shape / outside, 2 shape / everywhere, " \
      "3 outline / everywhere")                                                                         \
    X(direction, groupFire, "where the heat travels: 0 up, then 45-degree steps counter-clockwise")     \
    X(glow, groupFire, "1 adds a glow around the fire")                                                 \
    X(sparkChaos, groupFire, "how often sparks sway sideways")                                          \
    X(glowSize, groupFire, "radius of the glow")                                                        \
    X(glowVolume, groupFire, "strength of the glow")                                                    \
    X(layers, groupFire, "extra flame layers painted over a final render")                              \
    X(fireScale, groupFire,                                                                             \
      "size of the simulation: 100 and above the image's own pixels, 1 to 99 a copy reduced to that "    \
      "percentage, 0 automatic: images larger than 768 pixels reduced to 768 on the longer side (--scale)") \
    X(sparkHeight, groupFire, "how long sparks fly, as a share of the image height")                    \
    X(sparkDensity, groupFire, "number of sparks, in tens")                                             \
    X(sparks, groupFire, "1 adds sparks")                                                               \
    X(burn, groupFire, "1 burns the image away behind a front lined with flames")                       \
    X(burnShape, groupFire, "shape of the burn front: 0 a band, 1 a wavy line, 2 and 3 a circle")      \
    X(burnDirection, groupFire, "direction of a straight burn front, in 45-degree steps")               \
    X(dropSize, groupFire, "size of the drops")                                                         \
    X(dropDensity, groupFire, "number of drops")                                                        \
    X(burnAnimated, groupFire, "1 lets the burn advance during a final render")                        \
    X(interfaceFlames, groupDialog, "animated flames on the dialog's own controls")                    \
    X(sound, groupDialog, "fire sound while the dialog is open")                                        \
    X(flameSource, groupFire,                                                                           \
      "where flames start on a photo: 0 every pixel that is not black, 1 the bright parts, 2 the edges " \
      "(--source bright:L or edges:L)")                                                                 \
    X(flameSourceLevel, groupFire,                                                                      \
      "brightness (1) or edge strength (2) from which a pixel starts flames: lower starts more")        \
    X(windAngle, groupFire, "direction of the wind, in degrees")                                        \
    X(windStrength, groupFire, "strength of the wind; 0 is none")                                       \
    X(iterations, groupFire, "simulation steps of a final render: more gives fuller flames and takes longer") \
    X(phase, groupFire, "how far the burn has gone, in thousandths")                                    \
    X(gradientColor1, groupFire, "gradient colour 1")                                                   \
    X(gradientColor2, groupFire, "gradient colour 2")                                                   \
    X(gradientColor3, groupFire, "gradient colour 3")                                                   \
    X(gradientColor4, groupFire, "gradient colour 4")                                                   \
    X(glowColor, groupFire, "colour of the glow")

// The name is the stringised macro argument (`#name`), so it is matched by exact, case-sensitive
// strcmp against the names in settingInfos. A misspelt row simply never matches.
struct SettingHelp {
    const char* name;
    SettingGroup group;
    const char* meaning;
};

// Help text keyed by setting name, in the macro's order; printHelp still lists settings in
// settingInfos' order. A setting in settingInfos with no row here gets an empty meaning and is
// counted as a fire setting.
const SettingHelp settingHelps[] = {
#define ZEL_SETTING_HELP_ROW(name, group, meaning) {#name, group, meaning},
    ZEL_SETTING_HELP(ZEL_SETTING_HELP_ROW)
#undef ZEL_SETTING_HELP_ROW
};

// A linear search over every help row by exact name. It returns nullptr for a name without a row;
// settingMeaning and isDialogField turn that into "no meaning" and "not a dialog field".
const SettingHelp* settingHelpFor(const char* name) {
    for (const SettingHelp& h : settingHelps)
        if (strcmp(h.name, name) == 0) return &h;
    return nullptr;
}

// The preview's frames follow each other every 25 ms (its timer).
enum { frameMilliseconds = 25 };
// Without --size the animation shows the whole image at most this large.
enum { animationMostSide = 800 };

// Beyond these the render runs as asked, but the time it takes is announced first.
const int64_t dialogMostIterations = 350, dialogMostLayers = 5;
// An animation file from this size on gets a note that names smaller formats.
const int64_t largeAnimationBytes = (int64_t)20 << 20;

// Everything the command line says, filled in completely by parseCommandLine before any command
// runs; the commands only read it. A zero in rows, fps, quality, jobs or threads means "not
// given": each consumer then picks its own default.
struct CommandLine {
    Command command = cmdRender;
    // Non-option arguments in order. render and animate take IN OUT, video IN OUT, sample OUT, and
    // render with --out-dir takes any number of INs. parseCommandLine checks the count for each
    // case.
    std::vector<const char*> positional;
    std::vector<const char*> passOn; // the options as given, less those of many files (for each file's run)
    FireSettings settings;
    const char* savePreset = nullptr;
    // 0 leaves the strip height to the host, which gives the whole filter rectangle as one strip;
    // --rows accepts 1 to 32767.
    int32_t rows = 0;
    bool continueWalk = false;
    const char* mask = nullptr;
    // After parseCommandLine only photoSourceNone or photoSourceFile remain here: bright:L,
    // edges:L and whole are folded into the settings flameSource and flameSourceLevel.
    PhotoSource source;
    bool useRect = false;
    int32_t rect[4] = {0, 0, 0, 0}; // x, y, w, h
    int frames = 120; // 3 s at the preview's 40 frames a second
    // Tells an explicit `--frames 120` apart from the default. The sticker target uses its own
    // frame count when none was given, and checks the limit only against a given one.
    bool framesGiven = false;
    bool loop = false;
    int fps = 0; // 0: the preview's
    bool fireOnly = false;
    // Set by --target sticker. animateCommand then replaces the defaults of size, frame count and
    // fps, and forces a loop.
    bool sticker = false;
    bool haveSize = false;
    int32_t sizeW = 0, sizeH = 0;
    const char* plugin = nullptr;
    bool dialog = false;
    bool quiet = false;
    bool help = false;
    // 0 lets each writer use its own default (JPEG 92, WebP 90, video 80, as the help says);
    // --quality accepts 1 to 100.
    int quality = 0;
    bool lossless = false;
    // Three bytes taken from the stored colour, lowest byte first (see --background); used only
    // when transparency has to be flattened for a JPEG.
    uint8_t background[3] = {0, 0, 0};
    bool strip = false;
    // Set by --no-orient and passed to the image and mask decoders as `raw`.
    bool raw = false;
    const char* outDir = nullptr;
    // parseCommandLine compares against this exact text to tell whether --suffix was given without
    // --out-dir. An explicit `--suffix -fire` therefore looks the same as no --suffix at all.
    const char* suffix = "-fire";
    const char* format = nullptr;
    int jobs = 0;
    // 0 here means no --threads. renderMany then shares the cores among its workers, and
    // zelfireMain sets no thread count.
    int threads = 0;
    bool noProgress = false;
};

void complain(const char* format, ...) {
    // Prints one line on stderr with the program's prefix, for failures that are not command line
    // mistakes. It returns nothing, so each caller chooses its own exit code (usually exitFailed).
    va_list args;
    va_start(args, format);
    fputs("zelfire: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}

int usageError(const char* format, ...) {
    // Same prefix as complain, followed by a pointer to --help. It always returns exitUsage, so
    // that a parser can write `return usageError(...)` in one step.
    va_list args;
    va_start(args, format);
    fputs("zelfire: ", stderr);
    vfprintf(stderr, format, args);
    fputs("\nTry 'zelfire --help'.\n", stderr);
    va_end(args);
    return exitUsage;
}

// A whole decimal or 0x-hexadecimal number, optionally signed, and nothing else.
bool parseNumber(const char* text, int64_t* out) {
    // Steps: an optional sign, an optional 0x or 0X, then a digit must follow at once, and
    // strtoull must consume everything up to the terminating zero. For example "-0x10" gives -16,
    // "+7" gives 7, while "", "-", "0x", "12abc" and "1.5" are refused.
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // strtoull on its own skips leading blanks and accepts a sign of its own, so without this
    // check "- 5", "+-5" and "0x-1" would be read as numbers.
    if (!(base == 16 ? isxdigit((unsigned char)*p) : isdigit((unsigned char)*p))) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(p, &end, base);
    // The magnitude is capped at 2^40, far inside int64_t, so the negation below cannot overflow.
    // Callers narrow the value further with parseBounded.
    if (errno != 0 || *end != '\0' || v > (1ULL << 40)) return false;
    *out = negative ? -(int64_t)v : (int64_t)v;
    return true;
}

bool parseBounded(const char* text, int64_t low, int64_t high, int64_t* out) {
    // Both bounds are inclusive. For example "0x64" with bounds 1 and 100 gives 100, and "101" is
    // refused; *out may already hold the out-of-range value when false is returned.
    return parseNumber(text, out) && *out >= low && *out <= high;
}

void storageRange(const SettingInfo& info, int64_t* low, int64_t* high) {
    // The values the setting's stored field can hold, not the dialog's range: 0..255 for a
    // one-byte field, the int32 range for a signed wider field, and the uint32 range otherwise.
    // --set accepts anything in this range, which is why the help says any value that fits the
    // field is used as it is.
    if (info.width == 1) {
        *low = 0, *high = 255;
    } else if (info.isSigned) {
        *low = INT32_MIN, *high = INT32_MAX;
    } else {
        *low = 0, *high = UINT32_MAX;
    }
}

// Every unsigned four-byte setting counts as a colour, both for --set parsing and in the help
// table. A new setting of that shape would be read and shown as #RRGGBB.
bool isColour(const SettingInfo& info) { return info.width == 4 && !info.isSigned; }

// Prints the setting names wrapped so that a line does not pass 96 columns. Each name costs its
// length plus one leading space.
void listSettingNames(FILE* out) {
    fputs("valid settings:", out);
    // Starts at 16 because "valid settings:" takes 15 columns. A continuation line begins with one
    // space, so its column restarts at 1.
    int column = 16;
    for (int i = 0; i < settingCount; i++) {
        int n = (int)strlen(settingInfos[i].name) + 1;
        if (column + n > 96) {
            fputs("\n ", out);
            column = 1;
        }
        fprintf(out, " %s", settingInfos[i].name);
        column += n;
    }
    fputc('\n', out);
}

int applySet(const char* assignment, FireSettings* s) {
    // The assignment is split at the first '=', so a value may itself contain '='. An empty name
    // ("=5") or a missing '=' is a usage error. An empty value ("oxygen=") fails later, in
    // parseNumber or parseColour. The setting is changed only on success.
    const char* eq = strchr(assignment, '=');
    if (!eq || eq == assignment) return usageError("--set needs NAME=VALUE, not '%s'", assignment);
    std::string name(assignment, (size_t)(eq - assignment));
    const char* value = eq + 1;
    const SettingInfo* info = findSetting(name.c_str());
    // An unknown name gets both the message and the full list of valid names, and the same
    // exitUsage as usageError, without the --help hint.
    if (!info) {
        complain("--set %s: unknown setting '%s'", assignment, name.c_str());
        listSettingNames(stderr);
        return exitUsage;
    }
    int64_t low, high, v;
    storageRange(*info, &low, &high);
    // Colour settings accept only #RRGGBB or a CSS name through parseColour; the stored value is
    // whatever parseColour produces.
    if (isColour(*info)) {
        uint32_t colour = 0;
        if (parseColour(value, &colour)) {
            setSetting(s, *info, colour);
            return exitOk;
        }
        // A bare number would be taken in the stored byte order (blue first), which nobody means.
        if (parseBounded(value, 0, 0xFFFFFF, &v)) {
            char asStored[8];
            formatColour((uint32_t)v, asStored);
            return usageError("--set %s: a colour is written #RRGGBB (red, green, blue) or as a CSS name such as "
                              "orange; the number %s would be %s", assignment, value, asStored);
        }
        return usageError("--set %s: '%s' is not a colour: write #RRGGBB (red, green, blue) or a CSS name such as "
                          "orange", assignment, value);
    }
    // Non-colour settings take a whole number within the field's storage range. For a one-byte
    // setting, "300" is refused with "from 0 to 255", while "0xFF" is accepted as 255.
    if (!parseBounded(value, low, high, &v))
        return usageError("--set %s: '%s' is not a whole number from %lld to %lld for %s", assignment, value,
                          (long long)low, (long long)high, info->name);
    setSetting(s, *info, v);
    return exitOk;
}

int applyBlockFile(const char* path, FireSettings* s) {
    // Reads the file through readInputFile with parameterBlockSize as its size argument, requires
    // at least that many bytes, checks the signature, and then takes the settings from the block.
    // --preset, --block and --set are applied as they come, so a block can replace settings that
    // earlier options set.
    std::vector<uint8_t> block;
    char error[600];
    if (!readInputFile(path, parameterBlockSize, true, &block, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    // A shorter file is refused before any byte of it is read as a setting, so settingsFromBlock
    // always sees a full block.
    if (block.size() < parameterBlockSize) {
        complain("%s: a parameter block has %d bytes, the file only %zu", path, (int)parameterBlockSize, block.size());
        return exitFailed;
    }
    // The module writes its signature into every block it makes; a dialog cancelled before the
    // first render leaves it zero. Anything else is some other file.
    const uint32_t signature = readLE32(block.data() + blockSignature);
    if (signature != blockSignatureValue && signature != 0) {
        complain("%s: not a parameter block (it does not carry the block's signature)", path);
        return exitFailed;
    }
    settingsFromBlock(s, block.data());
    return exitOk;
}

int applyPresetFile(const char* path, FireSettings* s) {
    // Validity is decided only by decodePreset. The message guesses the reason from the size
    // alone: shorter than presetFileSize is reported as too short, and anything else as a wrong
    // header.
    std::vector<uint8_t> bytes;
    char error[600];
    if (!readInputFile(path, presetFileMostSize, true, &bytes, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    if (!decodePreset(bytes.data(), bytes.size(), s)) {
        complain("%s: not a preset file (%s)", path,
                 bytes.size() < presetFileSize ? "too short" : "it does not start with \"Vex Fire Param 2\"");
        return exitFailed;
    }
    return exitOk;
}

bool parsePair(const char* text, char separator, int64_t* a, int64_t* b) {
    // Splits at the first separator, and each side must be a whole number from 1 to 32767. --size
    // tries 'x' and then 'X', so "640x480" and "640X480" both work, while "640*480" does not.
    const char* sep = strchr(text, separator);
    if (!sep) return false;
    std::string first(text, (size_t)(sep - text));
    return parseBounded(first.c_str(), 1, 32767, a) && parseBounded(sep + 1, 1, 32767, b);
}

bool parseRect(const char* text, int32_t rect[4]) {
    // Exactly four comma-separated numbers. X and Y may be 0 to 32767, W and H 1 to 32767. `rect`
    // is written only when all four pass, so a refused --rect leaves the previous values.
    std::string s(text);
    int64_t v[4];
    size_t start = 0;
    for (int i = 0; i < 4; i++) {
        size_t comma = s.find(',', start);
        // A comma must follow each of the first three fields and none may follow the fourth.
        // "1,2,3" fails at i = 3 and "1,2,3,4,5" fails because the fourth field finds a comma. For
        // example "10,20,300,200" gives x 10, y 20, w 300, h 200.
        if ((i < 3) != (comma != std::string::npos)) return false;
        std::string part = s.substr(start, i < 3 ? comma - start : std::string::npos);
        if (!parseBounded(part.c_str(), i < 2 ? 0 : 1, 32767, &v[i])) return false;
        // On the last field `comma` is npos and this start value is never used again.
        start = comma + 1;
    }
    for (int i = 0; i < 4; i++) rect[i] = (int32_t)v[i];
    return true;
}

const OptionInfo* findOption(const char* arg, const char** inlineValue) {
    *inlineValue = nullptr;
    for (const OptionInfo& o : optionInfos) {
        size_t n = strlen(o.name);
        if (strncmp(arg, o.name, n) != 0) continue;
        if (arg[n] == '\0') return &o;
        if (arg[n] == '=' && o.arg[0]) {
            *inlineValue = arg + n + 1;
            return &o;
        }
    }
    // "-h" is the only short form; any other single-dash word is an unknown option.
    if (strcmp(arg, "-h") == 0) return &optionInfos[optHelp];
    return nullptr;
}

const char* commandName(Command c) {
    // Only the four real commands have names here, and any other value reads "render". It is used
    // only in messages.
    return c == cmdAnimate ? "animate" : c == cmdSample ? "sample" : c == cmdVideo ? "video" : "render";
}

int parseCommandLine(int argc, char** argv, CommandLine* cl) {
    // Settings start from the defaults, and every option is applied as soon as it is read, so
    // --preset, --block and --set take effect in command line order. After the loop come the
    // --source folding and the cross-checks between options and files. The function returns
    // exitOk, exitUsage, or exitFailed for a preset or block that cannot be read, and nothing is
    // written before it returns.
    defaultSettings(&cl->settings);
    int i = 1;
    // A command word is recognised only as the first argument, so "zelfire IN OUT" stays render,
    // and a file named like a command must come second or after "--". "help" sets help and keeps
    // render as the command.
    if (i < argc) {
        if (strcmp(argv[i], "render") == 0) cl->command = cmdRender, i++;
        else if (strcmp(argv[i], "animate") == 0) cl->command = cmdAnimate, i++;
        else if (strcmp(argv[i], "sample") == 0) cl->command = cmdSample, i++;
        else if (strcmp(argv[i], "video") == 0) cl->command = cmdVideo, i++;
        else if (strcmp(argv[i], "help") == 0) cl->help = true, i++;
    }
    bool optionsEnded = false;
    for (; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" is a positional argument, as is every argument after "--". Options and file
        // names may otherwise be mixed in any order.
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            cl->positional.push_back(arg);
            continue;
        }
        if (strcmp(arg, "--") == 0) { // what follows are file names, even those that start with '-'
            optionsEnded = true;
            continue;
        }
        const char* value = nullptr;
        const OptionInfo* o = findOption(arg, &value);
        if (!o) return usageError("unknown option '%s'", arg);
        // Valid because row k of optionInfos is option id k (both come from ZEL_OPTIONS).
        Option id = (Option)(o - optionInfos);
        // Checked before the option's value is taken. For example "zelfire sample OUT --frames 10"
        // stops here and does not consume "10".
        if (!(o->commands & cl->command))
            return usageError("%s does not apply to the %s command", o->name, commandName(cl->command));
        // Keeps the option's own position so that both "--set" and a separate value are copied
        // into passOn.
        const int first = i;
        // A value comes either inline after '=' or as the next argument, which is taken even if it
        // starts with '-'. "--set --quiet" therefore sets nothing and fails in applySet.
        if (o->arg[0] && !value) {
            if (i + 1 >= argc) return usageError("%s needs %s", o->name, o->arg);
            value = argv[++i];
        }
        // passOn is what each --out-dir child gets again. Left out are the options about many
        // files, --save-preset (the parent writes the preset once), and --quiet and --no-progress,
        // which renderMany settles itself.
        if (id != optOutDir && id != optSuffix && id != optFormat && id != optJobs && id != optSavePreset &&
            id != optQuiet && id != optNoProgress)
            for (int k = first; k <= i; k++) cl->passOn.push_back(argv[k]);
        int64_t a = 0, b = 0;
        int status = exitOk;
        switch (id) {
        case optPreset: status = applyPresetFile(value, &cl->settings); break;
        case optBlock: status = applyBlockFile(value, &cl->settings); break;
        case optSet: status = applySet(value, &cl->settings); break;
        // Only fireScale changes, so a --preset or --block given later can still replace it; the
        // dialog's value for auto is fireScaleAutomatic.
        case optScale:
            if (strcmp(value, "auto") == 0)
                cl->settings.fireScale = fireScaleAutomatic;
            else if (parseBounded(value, 1, fireScaleFull, &a))
                cl->settings.fireScale = (uint8_t)a;
            else
                return usageError("--scale: '%s' is neither auto nor a percentage from 1 to 100", value);
            break;
        case optSavePreset: cl->savePreset = value; break;
        case optRows:
            if (!parseBounded(value, 1, 32767, &a)) return usageError("--rows: '%s' is not a number from 1 to 32767", value);
            cl->rows = (int32_t)a;
            break;
        case optWalk:
            if (strcmp(value, "advance") == 0) cl->continueWalk = false;
            else if (strcmp(value, "continue") == 0) cl->continueWalk = true;
            else return usageError("--walk: '%s' is neither advance nor continue", value);
            break;
        case optMask: cl->mask = value; break;
        // parsePhotoSource writes its own explanation into `why`, which is then printed as the
        // usage error.
        case optSource: {
            char why[300];
            if (!parsePhotoSource(value, &cl->source, why, sizeof why)) return usageError("%s", why);
            break;
        }
        case optRect:
            if (!parseRect(value, cl->rect))
                return usageError("--rect: '%s' is not X,Y,W,H (X, Y from 0, W, H from 1, each at most 32767)", value);
            cl->useRect = true;
            break;
        case optFrames:
            if (!parseBounded(value, 1, 9999, &a)) return usageError("--frames: '%s' is not a number from 1 to 9999", value);
            cl->frames = (int)a;
            cl->framesGiven = true;
            break;
        case optLoop: cl->loop = true; break;
        case optFps:
            if (!parseBounded(value, 1, 120, &a)) return usageError("--fps: '%s' is not a number from 1 to 120", value);
            cl->fps = (int)a;
            break;
        case optFireOnly: cl->fireOnly = true; break;
        case optTarget:
            if (strcmp(value, "sticker") != 0) return usageError("--target: '%s' is not a target zelfire knows (sticker)", value);
            cl->sticker = true;
            break;
        case optSize:
            // 'x' is tried first, so "3x2X1" splits at the 'x' and then fails on "2X1".
            if (!parsePair(value, 'x', &a, &b) && !parsePair(value, 'X', &a, &b))
                return usageError("--size: '%s' is not WxH (each 1 to 32767)", value);
            cl->haveSize = true;
            cl->sizeW = (int32_t)a, cl->sizeH = (int32_t)b;
            break;
        case optPlugin: cl->plugin = value; break;
        case optDialog: cl->dialog = true; break;
        case optQuiet: cl->quiet = true; break;
        case optHelp: cl->help = true; break;
        case optQuality:
            if (!parseBounded(value, 1, 100, &a)) return usageError("--quality: '%s' is not a number from 1 to 100", value);
            cl->quality = (int)a;
            break;
        case optLossless: cl->lossless = true; break;
        case optBackground: {
            uint32_t stored = 0;
            if (!parseColour(value, &stored))
                return usageError("--background: '%s' is not a colour: write #RRGGBB or a CSS name such as white", value);
            // The stored colour's bytes are taken from the lowest up, as in a byte-wise copy.
            cl->background[0] = (uint8_t)stored, cl->background[1] = (uint8_t)(stored >> 8);
            cl->background[2] = (uint8_t)(stored >> 16);
            break;
        }
        case optStrip: cl->strip = true; break;
        case optNoOrient: cl->raw = true; break;
        case optOutDir: cl->outDir = value; break;
        case optSuffix: cl->suffix = value; break;
        case optFormat:
            // The text is kept as given, one of exactly these five lowercase spellings. "jpeg" or
            // "PNG" is refused.
            if (strcmp(value, "png") != 0 && strcmp(value, "jpg") != 0 && strcmp(value, "webp") != 0 &&
                strcmp(value, "tif") != 0 && strcmp(value, "bmp") != 0)
                return usageError("--format: '%s' is none of png, jpg, webp, tif, bmp", value);
            cl->format = value;
            break;
        case optJobs:
            if (!parseBounded(value, 1, 64, &a)) return usageError("--jobs: '%s' is not a number from 1 to 64", value);
            cl->jobs = (int)a;
            break;
        case optThreads:
            if (!parseBounded(value, 1, 64, &a)) return usageError("--threads: '%s' is not a number from 1 to 64", value);
            cl->threads = (int)a;
            break;
        case optNoProgress: cl->noProgress = true; break;
        case optionCount: break;
        }
        // The first failing option ends the parse with its status: exitUsage for a bad value,
        // exitFailed for a preset or block file that cannot be read.
        if (status != exitOk) return status;
    }
    // --source bright:L and edges:L are the settings flameSource and flameSourceLevel, whatever
    // order they came in with a preset or a block (a preset without a source would clear them);
    // --source FILE is the renderer's own: the file is the source, and no setting adds another.
    if (cl->source.kind == photoSourceBright || cl->source.kind == photoSourceEdges) {
        // This is reached after every option, so --source wins over any preset or block whatever
        // their order. The level was checked to be 0..255 by parsePhotoSource's forms, as the help
        // says.
        cl->settings.flameSource = cl->source.kind == photoSourceBright ? flameSourceBright : flameSourceEdges;
        cl->settings.flameSourceLevel = (uint8_t)cl->source.level;
        // From here the bright and edges kinds live only in the settings. Later code sees
        // photoSourceNone and builds no separate source layer.
        cl->source = PhotoSource();
    } else if (cl->source.kind == photoSourceWhole) {
        // whole means every non-black pixel, which is flameSource 0; the level is cleared with it.
        cl->settings.flameSource = cl->settings.flameSourceLevel = 0;
        cl->source = PhotoSource();
    }
    // Help returns before the file checks, so "zelfire --help" needs no IN or OUT. Settings errors
    // met before this point are still reported.
    if (cl->help) return exitOk;
    // More steps than any machine finishes: refused before anything is read or rendered.
    if (cl->command == cmdRender && !cl->positional.empty() && cl->settings.iterations > mostFinishableIterations)
        return usageError("iterations %d: a final render of more than %d steps would run for days; the dialog's "
                          "range is 1 to %lld",
                          (int)cl->settings.iterations, (int)mostFinishableIterations, (long long)dialogMostIterations);
    // Checked only after the whole line is read, so "--dialog --help" still shows help.
    if (cl->dialog && !pluginHasDialog())
        return usageError("--dialog: the filter's dialog is shown by the Windows programs (zelfire.exe)");
    if (cl->dialog && cl->positional.empty()) return usageError("--dialog needs IN and OUT");
    // These three are refused without --out-dir even in preset-only use. --suffix is detected only
    // when its text differs from the default.
    if (!cl->outDir && (cl->format || cl->jobs || strcmp(cl->suffix, "-fire") != 0))
        return usageError("--suffix, --format and --jobs go with --out-dir (zelfire IN1 IN2 ... --out-dir DIR)");
    // With --out-dir any number of INs is allowed. The check of each file's name and format is
    // left to planBatch, apart from the WebP encoder being available.
    if (cl->outDir) {
        if (cl->positional.empty()) return usageError("--out-dir needs the files to render: zelfire IN1 IN2 ... --out-dir DIR");
        if (cl->dialog) return usageError("--dialog renders one file, not many");
        if (cl->format && strcmp(cl->format, "webp") == 0 && !canWriteWebp())
            return usageError("--format webp: %s", writableFormats());
        return exitOk;
    }
    // sample wants OUT only; every other command wants IN and OUT.
    size_t wanted = cl->command == cmdSample ? 1 : 2;
    // --save-preset with no files at all: render, animate and video then only write the preset
    // (each command checks positional.empty() first). sample has no settings, so it never counts
    // as preset-only.
    bool presetOnly = cl->command != cmdSample && cl->savePreset && cl->positional.empty();
    // Too many arguments are refused even when preset-only; the first extra one is named.
    if (cl->positional.size() > wanted) return usageError("unexpected argument '%s'", cl->positional[wanted]);
    if (!presetOnly && cl->positional.size() != wanted)
        return usageError(cl->command == cmdSample ? "sample needs OUT" : "%s needs IN and OUT",
                          commandName(cl->command));
    // A still image in a format zelfire does not write is refused before anything is rendered.
    const char* still = cl->command == cmdRender && wanted == cl->positional.size() ? cl->positional[1]
                        : cl->command == cmdSample                                 ? cl->positional[0]
                                                                                   : nullptr;
    if (still && outputFormatFor(still) == outputRefused) return usageError("%s: %s", still, writableFormats());
    if (cl->command == cmdAnimate && wanted == cl->positional.size() && endsWithNoCase(cl->positional[1], ".webp") &&
        !canWriteWebp())
        return usageError("%s: %s", cl->positional[1], writableFormats());
    // Only a still OUT can be JPEG here; the animate and video formats are checked in their own
    // blocks below.
    if (cl->fireOnly && still && outputFormatFor(still) == outputJpeg)
        return usageError("--fire-only: %s: JPEG holds no transparency; write PNG, WebP, TIFF or BMP", still);
    // The video checks apply only when IN and OUT are both given, not in preset-only use.
    if (cl->command == cmdVideo && wanted == cl->positional.size()) {
        const char* out = cl->positional[1];
        const AnimationFormat format = animationFormatFor(out);
        if (format != animationMp4 && format != animationWebm && format != animationPngFrames)
            return usageError("%s: video writes .mp4 (H.264), .webm (VP9) or PNG frames (OUT.png or a name without an "
                              "ending: OUT-0001.png ...)",
                              out);
        if (!canWriteVideo())
            return usageError("video: clips are read and written by the Linux build of zelfire, through FFmpeg");
        if (cl->fireOnly && format == animationMp4)
            return usageError("--fire-only: %s: MP4 (H.264) holds no transparency; write .webm or PNG frames", out);
        // A source clip and a loop cannot be combined; a source clip without a loop is allowed.
        if (cl->source.kind == photoSourceFile && cl->loop)
            return usageError("--loop takes its flames from each frame (bright:L, edges:L or whole), not from a source "
                              "clip");
        if (cl->loop && cl->fps)
            return usageError("--loop keeps the clip's own timing: it goes without --fps");
    }
    // animationFormatFor decides from OUT's name; each refusal names the formats this build can
    // write.
    if (cl->command == cmdAnimate && wanted == cl->positional.size()) {
        const char* out = cl->positional[1];
        const AnimationFormat format = animationFormatFor(out);
        if (format == animationRefused)
            return usageError("%s: animate writes .webp, .apng, .gif, .mp4 or .webm, or PNG frames (OUT.png or a name "
                              "without an ending: OUT-0001.png ...)",
                              out);
        if ((format == animationMp4 || format == animationWebm) && !canWriteVideo())
            return usageError("%s: video (MP4, WebM) is written by the Linux build of zelfire; this program writes "
                              "APNG (.apng), GIF (.gif) and PNG frames", out);
        if (cl->fireOnly && format == animationGif)
            return usageError("--fire-only: %s: GIF has no soft transparency; write .webp, .apng, .webm or PNG frames", out);
        if (cl->fireOnly && format == animationMp4)
            return usageError("--fire-only: %s: MP4 (H.264) holds no transparency; write .webm, .webp, .apng or PNG frames",
                              out);
        // Only an explicit --fps or --frames can disagree with the sticker; when they are absent,
        // animateCommand fills in stickerFps and stickerMostFrames.
        if (cl->sticker) {
            if (format != animationWebm) return usageError("--target sticker: %s: a sticker is a WebM video (.webm)", out);
            if (cl->fps && cl->fps != stickerFps)
                return usageError("--target sticker: a sticker plays at %d frames a second", (int)stickerFps);
            if (cl->framesGiven && cl->frames > stickerMostFrames)
                return usageError("--target sticker: a sticker lasts at most 3 s: --frames at most %d", (int)stickerMostFrames);
        }
    }
    return exitOk;
}

void printHelp() {
    // The usage text is filled from the same tables the parser uses: the option rows, settingInfos
    // for ranges and defaults, and settingHelps for meanings. The animate and video lines change
    // with canWriteVideo, so a build without video names only what it can write.
    printf("zelfire: sets an image on fire with the ZEL Fire 2 filter, as a host would run it.\n\n"
           "usage:\n"
           "  zelfire [render] IN OUT [options]   filter IN (PNG, JPEG, BMP, TIFF or WebP) and write OUT\n"
           "                                      (PNG; JPEG, BMP, TIFF or WebP when OUT ends in .jpg,\n"
           "                                      .jpeg, .bmp, .tif, .tiff or .webp)\n"
           "  zelfire IN1 IN2 ... --out-dir DIR [--suffix -fire] [--format png|jpg|webp|tif|bmp]\n"
           "                                      render each IN into DIR (DIR/NAME-fire.EXT), one file per\n"
           "                                      core at a time; one line per file, then a summary\n"
           "  zelfire animate IN OUT [options]    the dialog's preview animation of the whole image (at most\n"
           "                                      800 pixels on its longer side unless --size), 40 frames a\n"
           "%s"
           "%s"
           "  zelfire sample OUT [--size WxH]     write the built-in sample image (bright text on dark)\n"
           "  zelfire --save-preset FILE [--preset FILE] [--block FILE] [--set NAME=VALUE ...]\n"
           "                                      only write the effective settings as a preset\n\n"
           "Images: each side 1 to %d pixels, at most %lld pixels in all. A photo is turned upright as\n"
           "its EXIF orientation says; its colour profile, EXIF and XMP go into the output where the\n"
           "format holds them (PNG, JPEG, TIFF, WebP). An image with alpha is filtered as 4 planes (alpha\n"
           "in plane 3), others as 3. Every file is written to a temporary file in OUT's folder and\n"
           "replaces OUT only when it is complete (a symbolic link named OUT is replaced, not followed).\n"
           "'--' ends the options: the names after it are files, even when they start with '-'.\n"
           "Settings start from the defaults; --preset, --block and --set apply in the order given.\n\n"
           "options:\n",
           canWriteVideo() ? "                                      second unless --fps: an animated WebP (.webp), APNG (.apng)\n"
                             "                                      or GIF (.gif), a video MP4 (.mp4, H.264) or WebM (.webm,\n"
                             "                                      VP9, with alpha for --fire-only), or frames OUT-0001.png ...\n"
                           : "                                      second unless --fps: an animated PNG (.apng) or GIF (.gif),\n"
                             "                                      or frames OUT-0001.png ...; animated WebP and video (MP4,\n"
                             "                                      WebM) are written by the Linux build of zelfire\n",
           canWriteVideo() ? "  zelfire video IN OUT [options]      set a clip on fire (MP4, MOV, MKV, WebM, GIF, ... as FFmpeg\n"
                             "                                      reads it, an animated WebP, or frames NAME-%04d.png): one\n"
                             "                                      fire through the whole clip at its own timing, over every\n"
                             "                                      frame, its sound copied; OUT .mp4, .webm or PNG frames\n"
                             "                                      OUT-0001.png ...\n"
                           : "",
           (int)maxImageSide, (long long)maxImagePixels);
    for (const OptionInfo& o : optionInfos) {
        char head[48];
        // The head is the option name plus its argument. snprintf cuts it at 47 characters; none
        // of the rows comes near that.
        snprintf(head, sizeof head, "%s%s%s", o.name, o.arg[0] ? " " : "", o.arg);
        // 26 is the width of the name column, so a longer head such as the one for --source is
        // printed on its own line, with the help indented below it.
        if (strlen(head) > 26) printf("  %s\n  %-26s %s\n", head, "", o.help); // a long head on a line of its own
        else printf("  %-26s %s\n", head, o.help);
    }
    // Two passes over settingInfos, one per group, so each table keeps settingInfos' order.
    for (SettingGroup group : {groupFire, groupDialog}) {
        if (group == groupFire)
            printf("\nfire settings (RANGE is the dialog's; any value that fits the field is used as it is;\n"
                   "iterations above %lld or layers above %lld run as asked, with the expected time announced;\n"
                   "iterations above %d are refused):\n",
                   (long long)dialogMostIterations, (long long)dialogMostLayers, (int)mostFinishableIterations);
        else
            printf("\ndialog fields (kept in the parameter block, not in presets; they change nothing in the picture):\n");
        printf("  %-16s %-18s %-9s %s\n", "NAME", "RANGE", "DEFAULT", "MEANING");
        for (int i = 0; i < settingCount; i++) {
            const SettingInfo& info = settingInfos[i];
            const SettingHelp* help = settingHelpFor(info.name);
            // A setting with no help row counts as a fire setting and is printed with an empty
            // meaning.
            if ((help ? help->group : groupFire) != group) continue;
            char range[40], def[24];
            // Colours show their default through formatColour. The others show
            // info.low..info.high, which is the dialog's range and not the wider storage range
            // --set accepts.
            if (isColour(info)) {
                snprintf(range, sizeof range, "colour #RRGGBB");
                formatColour((uint32_t)info.def, def);
            } else {
                snprintf(range, sizeof range, "%lld..%lld", (long long)info.low, (long long)info.high);
                snprintf(def, sizeof def, "%lld", (long long)info.def);
            }
            printf("  %-16s %-18s %-9s %s\n", info.name, range, def, help ? help->meaning : "");
        }
    }
    printf("\nColours are written #RRGGBB (red, green, blue in hexadecimal, as on the web) or as a CSS colour\n"
           "name (red, orange, gold, ...).\n");
    printf("\nexit codes: 0 done; 1 a file could not be read or written, or the filter failed (with\n"
           "            --out-dir: any file failed; the others are still rendered);\n"
           "            2 the command line is wrong (unknown option or setting, bad value);\n"
           "            3 the filter's dialog was cancelled (--dialog);\n"
           "            130 interrupted (Ctrl-C): no partial file is left under OUT's name.\n");
}

// The settings a preset carries that differ from the defaults, as the --set options that make them.
std::string settingsAsOptions(const FireSettings& settings) {
    // Compares each setting with a fresh set of defaults and skips the dialog fields, which
    // presets do not carry. The result starts with a space so it can follow a colon. If only
    // iterations differed and were 200, the result would be " --set iterations=200"; if nothing
    // differs it is " the defaults".
    FireSettings defaults;
    defaultSettings(&defaults);
    std::string out;
    for (int i = 0; i < settingCount; i++) {
        const SettingInfo& info = settingInfos[i];
        const int64_t v = getSetting(settings, info);
        if (isDialogField(info.name) || v == getSetting(defaults, info)) continue;
        char value[32];
        if (isColour(info)) formatColour((uint32_t)v, value);
        else snprintf(value, sizeof value, "%lld", (long long)v);
        out += " --set ";
        out += info.name;
        out += "=";
        out += value;
    }
    return out.empty() ? " the defaults" : out;
}

int savePresetIfAsked(const CommandLine& cl, const FireSettings& settings) {
    // Does nothing without --save-preset. Each command calls it last, so the preset is written
    // only after its render or animation has succeeded. A failed preset write still turns a
    // successful run into exitFailed.
    if (!cl.savePreset) return exitOk;
    // presetFileMostSize bounds what encodePreset writes; only the `size` bytes it reports are
    // written.
    uint8_t bytes[presetFileMostSize];
    const size_t size = encodePreset(settings, bytes);
    char error[600];
    if (!writeWholeFile(cl.savePreset, bytes, size, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    if (!cl.quiet) printf("zelfire: wrote preset %s:%s\n", cl.savePreset, settingsAsOptions(settings).c_str());
    return exitOk;
}

// Makes sure the output can be created before any time is spent rendering: a temporary is
// created beside it and removed again.
int checkWritable(const char* path) {
    // outputOpen and outputAbandon come as a pair: a temporary beside the path is created and
    // dropped, and nothing under the path itself changes. It runs before the plugin is opened and
    // before any frame is rendered.
    ReplacingFile probe;
    char error[600];
    if (!outputOpen(&probe, path, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    outputAbandon(&probe);
    return exitOk;
}

// Each line of `notes` as "zelfire: NAME: line", unless --quiet.
void printNotes(const CommandLine& cl, const char* name, const std::string& notes) {
    // Each line goes through complain, so notes end up on stderr. A trailing newline adds no empty
    // line, because the loop stops once `at` reaches the end; empty notes print nothing.
    if (cl.quiet) return;
    for (size_t at = 0; at < notes.size();) {
        size_t end = notes.find('\n', at);
        if (end == std::string::npos) end = notes.size();
        complain("%s: %.*s", name, (int)(end - at), notes.c_str() + at);
        at = end + 1;
    }
}

// Input image (with its profile and metadata unless --strip), mask and filter rectangle, checked
// against each other. `output`, when given, is the filter host's output buffer, made ready while
// the image decodes.
int loadInput(const CommandLine& cl, const char* in, TestImage* image, ImageMetadata* meta, RunSetup* setup,
              std::vector<uint8_t>* output) {
    // The order matters: the image is decoded first, and its size is then the size the mask must
    // have and the bounds the rectangle must fit in. The settings are copied into setup last, with
    // the source-file adjustment. A rectangle past the image is exitUsage even though it is found
    // only after reading.
    char error[600];
    DecodeOptions options;
    std::string notes;
    options.raw = cl.raw;
    options.meta = meta;
    options.notes = cl.strip ? nullptr : &notes; // nothing is carried: nothing to say about it
    // alsoReady lets the decoder prepare the host's output buffer; renderFile passes null for it
    // when a source layer will replace the image.
    options.alsoReady = output;
    if (!loadImageFileWith(in, options, image, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    // --strip drops whatever the decoder gathered, so the writers get empty metadata.
    if (cl.strip) *meta = ImageMetadata();
    printNotes(cl, in, notes);
    if (cl.mask) {
        if (!loadMaskFile(cl.mask, image->width, image->height, &image->mask, error, sizeof error, cl.raw)) {
            complain("%s", error);
            return exitFailed;
        }
        setup->useMask = true;
    }
    if (cl.useRect) {
        const int32_t* r = cl.rect;
        // The sums are taken in 64 bits. For example --rect 10,20,300,200 fits a 480 x 320 image
        // (310 <= 480, 220 <= 320); --rect 100,50,400,300 does not (500 > 480).
        if ((int64_t)r[0] + r[2] > image->width || (int64_t)r[1] + r[3] > image->height)
            return usageError("--rect %d,%d,%d,%d reaches past the %d x %d image", r[0], r[1], r[2], r[3],
                              image->width, image->height);
        setup->useRect = true;
        // The rectangle is built as y, x, y + h, x + w, which the rest of this code reads back as
        // top, left, bottom and right (width = right - left). The example 10,20,300,200 becomes
        // 20, 10, 220, 310.
        setup->rect = PIRect{(int16_t)r[1], (int16_t)r[0], (int16_t)(r[1] + r[3]), (int16_t)(r[0] + r[2])};
    }
    setup->settings = cl.settings;
    // With a source file the file alone says where flames start, so the setting's own source is
    // switched off for this run. cl.settings keeps its values for --save-preset.
    if (cl.source.kind == photoSourceFile) setup->settings.flameSource = setup->settings.flameSourceLevel = 0;
    return exitOk;
}

// With --source the filter works on the photo as a layer that is opaque only where flames start;
// `photo` keeps the untouched photo to lay the result over.
int applyPhotoSource(const CommandLine& cl, TestImage* image, TestImage* photo) {
    // Does nothing without a source file. Otherwise the mask is made from the untouched image, the
    // image is copied into `photo`, and host.image becomes the layer built from it. From here on
    // host.image is not the photo, which renderFile and animateCommand account for.
    if (cl.source.kind == photoSourceNone) return exitOk;
    char error[600];
    std::vector<uint8_t> mask;
    if (!makeSourceMask(cl.source, *image, &mask, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    *photo = *image;
    *image = sourceLayer(*photo, mask);
    return exitOk;
}

} // namespace

// Inputs are clamped first: at least one step, no negative layers, and a cell scale of at least 1,
// which also catches a NaN scale. With one million pixels, 100 steps, no layers and scale 1, the
// result is (fixed + 100 · step) nanoseconds · 1e6 / 1e9 seconds.
double expectedRenderSeconds(int64_t pixels, int64_t iterations, int64_t layers, double cellScale) {
    if (iterations < 1) iterations = 1;
    if (layers < 0) layers = 0;
    if (!(cellScale >= 1.0)) cellScale = 1.0;
    // Nanoseconds per pixel on one core of the build machine (zelbench): a fixed part, a part
    // per simulation step, and per extra layer the same again for its own steps. At a reduced
    // fire scale the steps run on the cells, the fixed parts still on every pixel.
    const double fixedNs = renderFixedNs, stepNs = renderStepNs, layerNs = renderLayerNs, layerStepNs = renderLayerStepNs;
    // The cells are the pixels divided by the square of the scale. At cellScale 2 each step costs
    // a quarter per pixel, while the fixed part is unchanged.
    const double cells = 1.0 / (cellScale * cellScale);
    double ns = fixedNs + stepNs * (double)iterations * cells +
                (double)layers * (layerNs + layerStepNs * (double)iterations * cells);
    return ns * (double)pixels / 1e9;
}

namespace {

// iterations above 350 or layers above 5 run as asked, after saying how long they take.
void announceLongRender(const CommandLine& cl, const TestImage& img, const RunSetup& setup) {
    // Speaks only beyond the dialog's limits and not with --quiet, and does not change what is
    // rendered. The size is that of the filter rectangle when one is set, since only that area is
    // filtered.
    const FireSettings& s = cl.settings;
    const bool manySteps = s.iterations > dialogMostIterations, manyLayers = s.layers > dialogMostLayers;
    if (cl.quiet || (!manySteps && !manyLayers)) return;
    int64_t w = setup.useRect ? setup.rect.right - setup.rect.left : img.width;
    int64_t h = setup.useRect ? setup.rect.bottom - setup.rect.top : img.height;
    char what[160];
    if (manySteps && manyLayers)
        snprintf(what, sizeof what, "iterations %d and layers %d are beyond the dialog's %lld and %lld",
                 (int)s.iterations, (int)s.layers, (long long)dialogMostIterations, (long long)dialogMostLayers);
    else if (manySteps)
        snprintf(what, sizeof what, "iterations %d is beyond the dialog's %lld", (int)s.iterations,
                 (long long)dialogMostIterations);
    else
        snprintf(what, sizeof what, "layers %d is beyond the dialog's %lld", (int)s.layers, (long long)dialogMostLayers);
    const double cellScale = fireSimulationScale(s.fireScale, (int32_t)w, (int32_t)h);
    double seconds = expectedRenderSeconds(w * h, s.iterations, s.layers, cellScale);
    char when[40];
    // Under 90 s the estimate is shown in seconds, with at least "1 s". Under 5400 s it is shown
    // in minutes: 4000 s gives "67 min". Beyond that it is shown in hours: 7200 s gives "2.0 h".
    if (seconds < 90) snprintf(when, sizeof when, "%.0f s", seconds < 1 ? 1.0 : seconds);
    else if (seconds < 5400) snprintf(when, sizeof when, "%.0f min", seconds / 60);
    else snprintf(when, sizeof when, "%.1f h", seconds / 3600);
    complain("%s: the render runs as asked and takes about %s for %lld x %lld pixels", what, when, (long long)w,
             (long long)h);
}

// Flames from the bright parts or the edges at a level the picture never reaches start nowhere:
// one line says so, with the strongest brightness or edge found, which a lower level reaches.
void adviseFlameSource(const CommandLine& cl, const TestImage& img, const RunSetup& setup, const char* path) {
    // Silent with --quiet, when burning, or when flames do not come from the bright parts or the
    // edges. The area is a view into the image's own pixels: a narrower width and height, the same
    // row stride, and a start moved to the rectangle's top-left corner.
    const FireSettings& s = setup.settings;
    if (cl.quiet || s.burn || (s.flameSource != flameSourceBright && s.flameSource != flameSourceEdges)) return;
    EngineImage area = {img.width, img.height, img.planes, img.pixels.data(), img.width * img.planes, nullptr, 0,
                        nullptr, 0};
    if (setup.useRect) {
        area.width = setup.rect.right - setup.rect.left;
        area.height = setup.rect.bottom - setup.rect.top;
        area.in += ((size_t)setup.rect.top * img.width + setup.rect.left) * img.planes;
    }
    FlameSourceReach reach;
    // Speaks when fewer than one pixel in 10000 starts flames. For example, with 1,000,000 pixels,
    // 50 selected gives 500,000 < 1,000,000 and the note says 0.005%, while 100 selected is enough
    // to stay quiet.
    if (!measureFlameSource(s, area, &reach) || reach.selected * 10000 >= reach.total) return;
    const char* what = s.flameSource == flameSourceEdges ? "edge" : "brightness";
    const char* kind = s.flameSource == flameSourceEdges ? "edges" : "bright";
    // With nothing selected, the suggested level is the strongest value found, which the note says
    // a level at or below reaches.
    if (reach.selected == 0)
        complain("note: --source %s:%d starts flames nowhere in %s: its strongest %s is %d; %s:%d or lower starts some",
                 kind, (int)s.flameSourceLevel, path, what, (int)reach.strongest, kind, (int)reach.strongest);
    else
        complain("note: --source %s:%d starts flames in only %.3f%% of %s (its strongest %s is %d); a lower level "
                 "starts more",
                 kind, (int)s.flameSourceLevel, 100.0 * (double)reach.selected / (double)reach.total, path, what,
                 (int)reach.strongest);
}

// At full scale the fire is drawn in pixels: on a large image its flames come out small. One line
// of advice points to the automatic scale.
void adviseFireScale(const CommandLine& cl, const TestImage& img, const RunSetup& setup) {
    // Only at full scale (fireScale of fireScaleFull or more) and not with --quiet. It stays
    // silent while the longer side of the filtered area is at most twice automaticFireSide.
    if (cl.quiet || cl.settings.fireScale < fireScaleFull) return;
    const int64_t w = setup.useRect ? setup.rect.right - setup.rect.left : img.width;
    const int64_t h = setup.useRect ? setup.rect.bottom - setup.rect.top : img.height;
    if ((w > h ? w : h) <= 2 * automaticFireSide) return;
    complain("note: at fire scale 100 the flames are drawn in pixels and look small on %lld x %lld; --scale auto "
             "gives them the look they have at %d pixels",
             (long long)w, (long long)h, (int)automaticFireSide);
}

// The picture as RGB (one with transparency of its own seen over black, as a frame of it is).
void keepUnder(const TestImage& img, std::vector<uint8_t>* rgb) {
    // Each channel is multiplied by alpha and divided by 255 with integer division: a channel of
    // 200 at alpha 128 gives 100. Images with fewer than four planes count as opaque and are
    // copied as they are.
    const size_t count = (size_t)img.width * (size_t)img.height;
    rgb->resize(count * 3);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = &img.pixels[i * (size_t)img.planes];
        const int a = img.planes >= 4 ? p[3] : 255;
        for (int c = 0; c < 3; c++) (*rgb)[i * 3 + c] = (uint8_t)(p[c] * a / 255);
    }
}

// --fire-only: the render becomes the layer that, laid over the picture, gives it back.
void fireAlone(TestImage* img, const std::vector<uint8_t>& under) {
    // The finished render is flattened the same way keepUnder flattened the picture.
    // unmixFireLayer then finds the RGBA layer that turns `under` back into that render. `under`
    // must have the same size and must be the picture before the fire. The image always ends with
    // four planes.
    std::vector<uint8_t> render;
    keepUnder(*img, &render);
    img->pixels.assign((size_t)img->width * (size_t)img->height * 4, 0);
    unmixFireLayer(render.data(), under.data(), img->width, img->height, img->pixels.data());
    img->planes = 4;
}

// One file: IN rendered into OUT (also each file of --out-dir).
int renderFile(const CommandLine& cl, const char* inPath, const char* outPath) {
    // One file from start to end: load and check the input, build the source layer, check that OUT
    // can be written, open the plugin, give advice, run the filter, read back the settings used,
    // then composite, write, and report. Every failure returns before OUT is touched, and the
    // preset comes only after a successful write.
    char error[600];
    TestHost host;
    RunSetup setup;
    ImageMetadata meta;
    // With --source the filter works on a layer of its own planes: no output of the photo's size.
    std::vector<uint8_t>* output = cl.source.kind == photoSourceNone ? &host.outBuffer : nullptr;
    int status = loadInput(cl, inPath, &host.image, &meta, &setup, output);
    if (status != exitOk) return status;
    TestImage photo;
    status = applyPhotoSource(cl, &host.image, &photo);
    if (status != exitOk) return status;
    status = checkWritable(outPath);
    if (status != exitOk) return status;
    // --fire-only: the picture under the fire, as RGB.
    std::vector<uint8_t> under;
    // The picture under the fire has to be taken before runFilter changes host.image. With a
    // source it is taken later from `photo`, because host.image is then only the layer.
    if (cl.fireOnly && cl.source.kind == photoSourceNone) keepUnder(host.image, &under);
    pluginPrepareRun();
    host.entry = pluginOpen(cl.plugin, error, sizeof error);
    if (!host.entry) {
        complain("%s", error);
        return exitFailed;
    }
    announceLongRender(cl, host.image, setup);
    adviseFireScale(cl, host.image, setup);
    adviseFlameSource(cl, host.image, setup, inPath);
    setup.rows = cl.rows;
    setup.continueWalk = cl.continueWalk;
    setup.progressBar = !cl.quiet && !cl.noProgress && stderrIsTerminal();
    setup.showDialog = cl.dialog;
    int16_t result = runFilter(host, setup);
    // With the dialog the settings are those confirmed in it, as the module stored them.
    FireSettings used = cl.settings;
    // With --dialog the block holds what was confirmed there. It is read while the run is still
    // held, before pluginReleaseRun, and `used` is what --save-preset then writes.
    if (const uint8_t* block = testHostBlock(host)) settingsFromBlock(&used, block);
    const int32_t rows = lastRunRows(host);
    pluginReleaseRun(host);
    // A cancel counts as such only with --dialog; without it a userCanceledErr falls through to
    // the general failure below.
    if (cl.dialog && result == userCanceledErr) {
        complain("the dialog was cancelled; nothing written");
        return exitCancelled;
    }
    if (result == memFullErr) {
        complain("%s: not enough memory for the fire (try a smaller --scale); nothing written", inPath);
        return exitFailed;
    }
    if (result != noErr) {
        complain("%s: the filter failed with result %d; nothing written", inPath, result);
        return exitFailed;
    }
    // The filtered layer (four planes) is laid over the photo in place, with photo.pixels as both
    // the picture and the destination. The photo then becomes the image to write.
    if (cl.source.kind != photoSourceNone) {
        const TestImage& layer = host.image;
        if (cl.fireOnly) keepUnder(photo, &under);
        layOverPhoto(layer.pixels.data(), layer.width * 4, photo.pixels.data(), photo.width * photo.planes,
                     photo.planes, photo.width, photo.height, photo.pixels.data(), photo.width * photo.planes);
        host.image = photo;
    }
    if (cl.fireOnly) fireAlone(&host.image, under);
    const TestImage& img = host.image;
    if (setup.progressBar) {
        fprintf(stderr, "writing %s%s\n", outPath, ellipsis);
        fflush(stderr);
    }
    SaveOptions save;
    std::string notes;
    save.meta = &meta;
    save.quality = cl.quality;
    save.lossless = cl.lossless;
    memcpy(save.background, cl.background, 3);
    save.notes = &notes;
    if (!saveImageFileWith(outPath, img.pixels.data(), img.width, img.height, img.planes, img.width * img.planes, save,
                           error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    printNotes(cl, outPath, notes);
    if (!cl.quiet)
        printf("zelfire: %s -> %s (%d x %d, %d planes, strips of %d rows)\n", inPath, outPath, img.width, img.height,
               img.planes, rows);
    // With --out-dir the parent writes the preset once, after all files, so no child writes it.
    return cl.outDir ? exitOk : savePresetIfAsked(cl, used);
}

// The callback runBatchProcesses calls for each file; `user` is renderMany's copy of the command
// line.
int renderOneOfMany(const void* user, const char* in, const char* out) {
    return renderFile(*(const CommandLine*)user, in, out);
}

// Every input into the output folder, each in a process of its own; one failing file does not stop
// the others, and the exit code says whether any failed.
int renderMany(const CommandLine& cl) {
    // planBatch turns the inputs into pairs of input and output names and refuses a bad plan as a
    // usage error before the folder is made. Files run in runBatchProcesses' workers, failures are
    // collected, and the exit code reports any failure after every file has had its turn.
    std::vector<BatchFile> files;
    char error[600];
    if (!planBatch(cl.positional, cl.outDir, cl.suffix, cl.format, cl.fireOnly, &files, error, sizeof error))
        return usageError("%s", error);
    if (!makeFolder(cl.outDir, error, sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    CommandLine each = cl;
    each.noProgress = true; // the children share the terminal
    // Workers are --jobs or one per core, but never more than there are files.
    int workers = cl.jobs > 0 ? cl.jobs : processorCount();
    if (workers > (int)files.size()) workers = (int)files.size();
    // Without --threads the cores are shared, with at least one thread per render. For example 16
    // cores and 4 workers give 4 threads each, and 3 cores and 4 workers give 1. The zero test
    // keeps the division defined.
    if (cl.threads == 0) {
        const int share = processorCount() / (workers > 0 ? workers : 1);
        pluginUseThreads(share > 1 ? share : 1);
    }
    runBatchProcesses(&files, workers, renderOneOfMany, &each, cl.passOn, cl.quiet);
    std::string failed;
    int failures = 0;
    for (const BatchFile& f : files)
        if (f.status != exitOk) {
            failures++;
            // The failed inputs are named in file order, separated by commas.
            failed += (failed.empty() ? "" : ", ") + f.in;
        }
    if (failures)
        complain("%d of %d files rendered into %s; failed: %s", (int)files.size() - failures, (int)files.size(),
                 cl.outDir, failed.c_str());
    else if (!cl.quiet)
        printf("zelfire: %d file%s rendered into %s\n", (int)files.size(), files.size() == 1 ? "" : "s", cl.outDir);
    // The preset is written whether or not some files failed, but any failure makes the exit code
    // exitFailed, whatever the preset's status.
    const int status = savePresetIfAsked(cl, cl.settings);
    return failures ? exitFailed : status;
}

int renderCommand(const CommandLine& cl) {
    // No files: the parser allowed this only together with --save-preset, so the preset is all
    // there is to do.
    if (cl.positional.empty()) return savePresetIfAsked(cl, cl.settings);
    if (cl.outDir) return renderMany(cl);
    return renderFile(cl, cl.positional[0], cl.positional[1]);
}

// The area the animation fits the image into by default: the whole filter area reduced by the
// smallest whole factor that brings its longer side to 800 pixels or less (the preview reduces by
// whole factors; an area of exactly the reduced size lets that factor be chosen).
void defaultAnimationArea(int32_t width, int32_t height, int32_t* areaW, int32_t* areaH) {
    // For example 3000 x 2000 gives a factor of ceil(3000 / 800) = 4 and an area of 750 x 500.
    // 1601 x 900 gives a factor of 3 and 534 x 300. Images of 800 pixels or less keep their size
    // (factor 1).
    const int32_t longer = width > height ? width : height;
    const int32_t factor = (longer + animationMostSide - 1) / animationMostSide;
    *areaW = (width + factor - 1) / factor;
    *areaH = (height + factor - 1) / factor;
}

// An APNG or a GIF stores every frame's pixels anew where the fire moves: a few seconds of fire
// at a large size take tens of megabytes. One line names the formats that hold them in far less.
void adviseSmallerAnimation(const AnimationRequest& request, int frames) {
    // Only APNG and GIF, and only once the written file is at least 20 << 20 = 20,971,520 bytes.
    // The size is shown in millions of bytes and the length as frames / fps, so 120 frames at 40
    // give 3.0 s.
    if (request.format != animationApng && request.format != animationGif) return;
    struct stat st;
    if (stat(request.path, &st) != 0 || st.st_size < largeAnimationBytes) return;
    const char* smaller = canWriteVideo() && canWriteWebp() ? "an animated WebP (.webp) or a video (.mp4, .webm)"
                          : canWriteVideo()                 ? "a video (.mp4, .webm)"
                          : canWriteWebp()                  ? "an animated WebP (.webp)"
                                                            : "fewer frames or a smaller --size";
    complain("note: %s is %.0f MB for %.1f s of fire; %s holds the same animation in a small part of that",
             request.path, (double)st.st_size / 1e6, (double)frames / request.fps, smaller);
}

// Like renderFile up to the source layer, but the plugin's preview animation replaces the filter
// run. Frames flow from pluginPreviewAnimation through animationTakeFrame into `out`, and
// animationFinish either completes OUT or reports why it could not. The preset is written only
// after that succeeds.
int animateCommand(const CommandLine& cl) {
    if (cl.positional.empty()) return savePresetIfAsked(cl, cl.settings);
    TestHost host;
    RunSetup setup;
    ImageMetadata meta;
    int status = loadInput(cl, cl.positional[0], &host.image, &meta, &setup, nullptr);
    if (status != exitOk) return status;
    TestImage photo;
    status = applyPhotoSource(cl, &host.image, &photo);
    if (status != exitOk) return status;
    // The preview gets the same rectangle and mask the parser and loadInput accepted.
    host.options.useFilterRect = setup.useRect;
    host.options.filterRect = setup.rect;
    host.options.haveMask = setup.useMask;
    adviseFlameSource(cl, host.image, setup, cl.positional[0]);

    const char* outPath = cl.positional[1];
    AnimationRequest request;
    request.format = animationFormatFor(outPath);
    request.path = outPath;
    request.stem = outPath;
    // PNG frames are named from the stem: "fire.png" gives the stem "fire", and a name without an
    // ending is used whole.
    if (request.format == animationPngFrames && endsWithNoCase(outPath, ".png"))
        request.stem.resize(request.stem.size() - 4);
    // Sticker defaults apply only where the user gave nothing. The default rate is 1000 / 25 = 40
    // frames a second, the preview's own.
    request.frames = cl.sticker && !cl.framesGiven ? (int)stickerMostFrames : cl.frames;
    request.fps = cl.sticker ? (int)stickerFps : cl.fps > 0 ? cl.fps : 1000 / frameMilliseconds;
    request.quality = cl.quality;
    request.lossless = cl.lossless;
    // A sticker is always looped, with or without --loop.
    request.loop = cl.loop || cl.sticker; // a sticker plays forever
    request.fireOnly = cl.fireOnly;
    request.overPhoto = cl.source.kind != photoSourceNone;
    request.sticker = cl.sticker;
    request.meta = &meta;
    request.bar = !cl.quiet && !cl.noProgress && stderrIsTerminal();
    const bool single = request.format != animationPngFrames;
    // For PNG frames the first frame's name is what is tested for writing.
    status = checkWritable(single ? outPath : animationFrameName(request.stem, 0).c_str());
    if (status != exitOk) return status;

    AnimationOutput out;
    animationBegin(&out, request);
    char error[600] = "";
    pluginPrepareRun();
    int32_t areaW = cl.sizeW, areaH = cl.sizeH;
    // --size wins, then the sticker's square of stickerSide, then the reduced filter area from
    // defaultAnimationArea.
    if (!cl.haveSize && cl.sticker)
        areaW = areaH = stickerSide;
    else if (!cl.haveSize)
        defaultAnimationArea(setup.useRect ? setup.rect.right - setup.rect.left : host.image.width,
                             setup.useRect ? setup.rect.bottom - setup.rect.top : host.image.height, &areaW, &areaH);
    bool ok = pluginPreviewAnimation(host, setup.settings, areaW, areaH, out.rendered, animationTakeFrame, &out, error,
                                     sizeof error);
    // Ends the progress bar's line before any message is printed.
    if (request.bar) fprintf(stderr, "\n");
    // The animation's own result is passed in, so animationFinish can finish OUT or drop it, and a
    // failure from either step leaves its text in `error`.
    ok = animationFinish(&out, ok, error, sizeof error);
    if (!ok) {
        complain("%s", error);
        return exitFailed;
    }
    if (!cl.quiet) {
        char scale[120] = "", extra[120] = "";
        // A reduction above 1 means the animation shows the whole image's flames drawn smaller;
        // the note gives the factor.
        if (out.reduction > 1.0)
            snprintf(scale, sizeof scale, ", the flames of the whole image at its fire scale, shown %.2f times smaller",
                     out.reduction);
        if (request.sticker)
            snprintf(extra, sizeof extra, ", %lld bytes at quality %d", (long long)out.videoBytes, out.videoQualityUsed);
        if (single)
            printf("zelfire: %s -> %s (%d frame%s at %d a second%s%s%s%s)\n", cl.positional[0], outPath, out.written,
                   out.written == 1 ? "" : "s", request.fps, request.loop ? ", looped" : "", request.fireOnly ? ", fire only" : "", extra, scale);
        else
            printf("zelfire: %s -> %s-0001.png ... (%d frame%s%s%s)\n", cl.positional[0], request.stem.c_str(),
                   out.written, out.written == 1 ? "" : "s", request.fireOnly ? ", fire only" : "", scale);
        adviseSmallerAnimation(request, out.written);
    }
    return savePresetIfAsked(cl, cl.settings);
}

// ---- zelfire video ------------------------------------------------------------------------------

struct VideoRun {
    // The command line of the run. fireClipFrame and writeClipFrame read OUT's name, --fire-only
    // and the source file from it.
    const CommandLine* cl = nullptr;
    // A copy of the settings with the flame source cleared when a source clip is used, so the clip
    // alone decides where flames start.
    FireSettings settings;
    // Null until the first frame gives the clip's size; videoCommand hands it to videoFireEnd
    // after the transcode.
    VideoFire* fire = nullptr;
    // `fired` holds each frame after the fire as RGB, `rgb` the RGB copy that writeClipFrame makes
    // for a PNG frame.
    std::vector<uint8_t> fired, rgb;
    std::vector<uint8_t> layer, layerFired; // with a source clip: the frame opaque where flames start
    bool sourceChecked = false;             // its first frame was found grey
    std::string stem; // PNG frames
    // Whether the progress line is drawn: not with --quiet or --no-progress, and only when stderr
    // is a terminal.
    bool bar = false;
    // Set on the first frame, so the scale and source advice is given once, before the bar starts.
    bool advised = false;
};

// With a source clip the fire works on the frame as a layer that is opaque where the source's
// frame is light (as --source FILE does for a photo), and the result is laid over the frame.
// The source must be grey: its first frame is checked, as a source picture is.
bool fireOverSourceClip(VideoRun& run, const ClipFrame& frame, char* error, size_t errorSize) {
    // Only the first frame of the source is checked for colour. Later frames are used as they
    // come, with sourcePixelSet deciding per pixel. The fire runs on the four-plane layer (the
    // frame's RGB, opaque where the source is set), and the result is laid over the frame into
    // run.fired as RGB.
    const size_t count = (size_t)frame.width * (size_t)frame.height;
    const uint8_t* s = frame.source;
    if (!run.sourceChecked)
        for (size_t i = 0; i < count; i++, s += 3) {
            if (!sourcePixelGrey(s)) {
                snprintf(error, errorSize, "%s: the source must be a grey clip (white where flames start, black "
                         "elsewhere); this one has colours", run.cl->source.file);
                return false;
            }
        }
    run.sourceChecked = true;
    run.layer.resize(count * 4);
    run.layerFired.resize(count * 4);
    s = frame.source;
    for (size_t i = 0; i < count; i++, s += 3) {
        memcpy(&run.layer[i * 4], frame.rgb + i * 3, 3);
        run.layer[i * 4 + 3] = sourcePixelSet(s) ? 255 : 0;
    }
    if (!videoFireFrame(run.fire, run.layer.data(), frame.seconds, run.layerFired.data(), error, errorSize)) return false;
    layOverPhoto(run.layerFired.data(), frame.width * 4, frame.rgb, frame.width * 3, 3, frame.width, frame.height,
                 run.fired.data(), frame.width * 3);
    return true;
}

// The transcoder calls this once for each decoded frame in order. On the first frame the fire is
// made at the frame's size, with four planes if a source clip comes with it, three otherwise. Each
// call fills `rgba`, either as the opaque fired frame or as the fire alone for --fire-only; false
// stops the transcode, with the reason in `error`.
bool fireClipFrame(void* user, const ClipFrame& frame, uint8_t* rgba, char* error, size_t errorSize) {
    VideoRun& run = *(VideoRun*)user;
    const size_t count = (size_t)frame.width * (size_t)frame.height;
    if (!run.fire) {
        run.fire = videoFireBegin(run.settings, frame.width, frame.height, frame.source ? 4 : 3, error, errorSize);
        if (!run.fire) return false;
        run.fired.resize(count * 3);
    }
    if (!run.advised) { // said once, on the first frame, before the bar starts
        run.advised = true;
        TestImage first;
        first.width = frame.width, first.height = frame.height, first.planes = 3;
        first.pixels.assign(frame.rgb, frame.rgb + count * 3);
        RunSetup setup;
        setup.settings = run.settings;
        // adviseFireScale reads the scale from the command line's settings, so a copy carries the
        // run's settings. The flame-source note is skipped with a source clip, whose source is a
        // clip and not a setting.
        CommandLine quietForScale = *run.cl;
        quietForScale.settings = run.settings;
        adviseFireScale(quietForScale, first, setup);
        if (!frame.source) adviseFlameSource(quietForScale, first, setup, run.cl->positional[0]);
    }
    if (frame.source) {
        if (!fireOverSourceClip(run, frame, error, errorSize)) return false;
    } else if (!videoFireFrame(run.fire, frame.rgb, frame.seconds, run.fired.data(), error, errorSize)) {
        return false;
    }
    // --fire-only gives the layer that, laid over the original frame, gives back the fired frame.
    if (run.cl->fireOnly) {
        unmixFireLayer(run.fired.data(), frame.rgb, frame.width, frame.height, rgba);
        return true;
    }
    // Otherwise every pixel is made fully opaque.
    for (size_t i = 0; i < count; i++) {
        rgba[i * 4] = run.fired[i * 3], rgba[i * 4 + 1] = run.fired[i * 3 + 1], rgba[i * 4 + 2] = run.fired[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    return true;
}

// Used only for PNG frames. The transcoder's index starts at 0, and indices up to 9998 are
// written; anything later stops the run with a message that points to a video format.
bool writeClipFrame(void* user, const uint8_t* rgba, int32_t width, int32_t height, int64_t index, char* error,
                    size_t errorSize) {
    VideoRun& run = *(VideoRun*)user;
    if (index >= 9999) {
        snprintf(error, errorSize, "%s: PNG frames are numbered up to 9999; write a video (.mp4, .webm) for a longer "
                 "clip", run.cl->positional[1]);
        return false;
    }
    const std::string name = animationFrameName(run.stem, (int)index);
    // Fire-only frames keep their alpha. All others are written as three-plane RGB, with the
    // opaque alpha dropped.
    if (run.cl->fireOnly) return saveImageFile(name.c_str(), rgba, width, height, 4, width * 4, error, errorSize);
    const size_t count = (size_t)width * (size_t)height;
    run.rgb.resize(count * 3);
    for (size_t i = 0; i < count; i++)
        run.rgb[i * 3] = rgba[i * 4], run.rgb[i * 3 + 1] = rgba[i * 4 + 1], run.rgb[i * 3 + 2] = rgba[i * 4 + 2];
    return saveImageFile(name.c_str(), run.rgb.data(), width, height, 3, width * 3, error, errorSize);
}

// The time left is elapsed time times frames remaining over frames done: 100 of about 400 after 20
// s gives 60 s. Without an estimate, or once it is reached, only the count and elapsed time are
// shown.
void showClipProgress(void* user, int64_t frames, int64_t expected, double seconds) {
    const VideoRun& run = *(const VideoRun*)user;
    if (!run.bar) return;
    if (expected > frames && frames > 0) {
        const double left = seconds * (double)(expected - frames) / (double)frames;
        fprintf(stderr, "\rzelfire: frame %lld of about %lld, %.0f s left   ", (long long)frames, (long long)expected,
                left);
    } else {
        fprintf(stderr, "\rzelfire: frame %lld, %.0f s   ", (long long)frames, seconds);
    }
    fflush(stderr);
}

// Builds a ClipJob and hands the whole clip to transcodeClip, which drives fireClipFrame for each
// frame and, for PNG frames, writeClipFrame. The fire is ended whether or not the transcode
// succeeded. On success the report is printed and the preset written.
int videoCommand(const CommandLine& cl) {
    if (cl.positional.empty()) return savePresetIfAsked(cl, cl.settings);
    const char* inPath = cl.positional[0];
    const char* outPath = cl.positional[1];
    const AnimationFormat format = animationFormatFor(outPath);
    VideoRun run;
    run.cl = &cl;
    run.settings = cl.settings;
    // The same rule as loadInput's: with a source clip the settings' own flame source is cleared.
    if (cl.source.kind == photoSourceFile) run.settings.flameSource = run.settings.flameSourceLevel = 0;
    run.bar = !cl.quiet && !cl.noProgress && stderrIsTerminal();
    ClipJob job;
    job.in = inPath;
    job.out = outPath;
    job.kind = format == animationWebm ? videoWebm : videoMp4;
    job.quality = cl.quality;
    job.alpha = cl.fireOnly;
    job.fps = cl.fps;
    job.loop = cl.loop;
    job.source = cl.source.kind == photoSourceFile ? cl.source.file : nullptr;
    job.fire = fireClipFrame;
    job.progress = showClipProgress;
    job.user = &run;
    // For PNG frames job.write is set. Its presence then decides which name is checked for writing
    // and which summary line is printed.
    if (format == animationPngFrames) {
        run.stem = outPath;
        if (endsWithNoCase(outPath, ".png")) run.stem.resize(run.stem.size() - 4);
        job.write = writeClipFrame;
    }
    int status = checkWritable(job.write ? animationFrameName(run.stem, 0).c_str() : outPath);
    if (status != exitOk) return status;
    pluginPrepareRun();
    ClipReport report;
    char error[600] = "";
    const bool ok = transcodeClip(job, &report, error, sizeof error);
    videoFireEnd(run.fire);
    if (run.bar) fprintf(stderr, "\n");
    if (!ok) {
        complain("%s; nothing written", error);
        return exitFailed;
    }
    if (!cl.quiet) {
        char sound[80] = "", turned[40] = "";
        if (report.sounds)
            snprintf(sound, sizeof sound, ", %d sound stream%s copied", report.sounds, report.sounds == 1 ? "" : "s");
        if (report.rotation) snprintf(turned, sizeof turned, ", turned %d degrees upright", report.rotation);
        // The span is taken as frames - 1 intervals, and the printed length adds one interval. 91
        // frames over 3.0 s give 30 frames a second and a length of 3.0 + 1/30, about 3.03 s.
        const double frameRate = report.seconds > 0 && report.frames > 1 ? (double)(report.frames - 1) / report.seconds : 0;
        if (job.write)
            printf("zelfire: %s -> %s-0001.png ... (%lld frames, %d x %d%s%s%s)\n", inPath, run.stem.c_str(),
                   (long long)report.frames, report.width, report.height, cl.loop ? ", looped" : "",
                   cl.fireOnly ? ", fire only" : "", turned);
        else
            printf("zelfire: %s -> %s (%lld frames, %d x %d, %.2f s%s%s%s%s)\n", inPath, outPath,
                   (long long)report.frames, report.width, report.height,
                   report.seconds + (frameRate > 0 ? 1.0 / frameRate : 0.0), cl.loop ? ", looped" : "",
                   cl.fireOnly ? ", fire only" : "", sound, turned);
        printf("zelfire: decoding %.1f s, fire %.1f s, encoding %.1f s\n", report.decodeSeconds, report.fireSeconds,
               report.encodeSeconds);
        // The source clip ran out before the input did, and its last frame was used for the rest.
        if (report.sourceShort && report.sourceFrames > 1)
            complain("note: %s ends after %lld frames, before the clip: its last frame stood for the rest",
                     job.source, (long long)report.sourceFrames);
        // Sound that could not go into a loop or into PNG frames is reported as left out, not as
        // an error.
        if (report.soundsLeft)
            complain("note: %s: %d sound stream%s of %s not written", cl.loop ? "a loop holds no sound" : "PNG frames hold no sound",
                     report.soundsLeft, report.soundsLeft == 1 ? "" : "s", inPath);
    }
    return savePresetIfAsked(cl, cl.settings);
}

int sampleCommand(const CommandLine& cl) {
    // Without --size the sample is 480 x 240, written as three-plane RGB in the format OUT's name
    // selects.
    TestImage img = makeSampleImage(cl.haveSize ? cl.sizeW : 480, cl.haveSize ? cl.sizeH : 240);
    char error[600];
    if (!saveImageFile(cl.positional[0], img.pixels.data(), img.width, img.height, 3, img.width * 3, error,
                       sizeof error)) {
        complain("%s", error);
        return exitFailed;
    }
    if (!cl.quiet) printf("zelfire: wrote sample %s (%d x %d)\n", cl.positional[0], img.width, img.height);
    return exitOk;
}

} // namespace

const char* settingMeaning(const char* name) {
    // nullptr for a name with no help row.
    const SettingHelp* help = settingHelpFor(name);
    return help ? help->meaning : nullptr;
}

bool isDialogField(const char* name) {
    // False both for fire settings and for names with no help row.
    const SettingHelp* help = settingHelpFor(name);
    return help && help->group == groupDialog;
}

int zelfireMain(int argc, char** argv) {
    // Interrupt handling is installed first, so Ctrl-C during any later step is handled. No
    // arguments at all is a usage error, not help.
    interruptInstall();
    CommandLine cl;
    if (argc < 2) return usageError("nothing to do");
    int status = parseCommandLine(argc, argv, &cl);
    if (status != exitOk) return status;
    if (cl.help) {
        printHelp();
        return exitOk;
    }
    // An explicit --threads is applied once for the whole process. Without it renderMany may set a
    // per-worker share, and the other commands keep the plugin's own default.
    if (cl.threads > 0) pluginUseThreads(cl.threads);
    // The parser has already checked each command's file count, so every command can index
    // `positional` directly, or finds it empty only in preset-only use.
    switch (cl.command) {
    case cmdAnimate: return animateCommand(cl);
    case cmdSample: return sampleCommand(cl);
    case cmdVideo: return videoCommand(cl);
    default: return renderCommand(cl);
    }
}
