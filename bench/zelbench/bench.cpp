// zelbench: how fast the filter renders and how much memory it takes. A final render of a large
// procedural image (bright lettering on a dark ground) with the defaults, with sparks and glow,
// with two layers, beyond the dialog's ranges (beside the time zelfire announces for those), and
// at reduced fire scales (automatic, with the host's reduced copy or the plug-in's own reduction of
// the strips, and 25 %); small images with settings that once wasted time; then writing the
// rendered image as PNG, JPEG and BMP, and preview frames at the dialog's size. It measures and
// prints; it is no test and checks nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <vector>
#include <string>
#include "apps/zelfire/image_files.h"
#include "apps/zelfire/zelfire.h"
#include "engine/engine.h"
#include "engine/fire_scale.h"

namespace {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// CPU time of this process: on a machine shared with other work it shows what a run costs even
// when the wall clock waits for a core.
double cpuMs() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// Peak resident memory since the last reset, in MiB (-1 when the system does not say).
double peakRssMiB() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double kib = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0) kib = atof(line + 6);
    fclose(f);
    return kib < 0 ? -1 : kib / 1024.0;
}

// Lets the next peak start from what is resident now (Linux 4.0 and later).
bool resetPeakRss() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool ok = fputs("5", f) >= 0;
    return (fclose(f) == 0) && ok;
}

struct Case {
    const char* name;
    void (*adjust)(FireSettings* s);
    bool continueWalk; // a host without advanceState: one strip per continue call
};

void asDefault(FireSettings*) {}
void withSparksAndGlow(FireSettings* s) { s->sparks = 1, s->glow = 1; }
void withTwoLayers(FireSettings* s) { s->layers = 2; }
void withManySteps(FireSettings* s) { s->iterations = 400; }
void withManyStepsAndLayers(FireSettings* s) { s->iterations = 400, s->layers = 3; }
void atAutomaticScale(FireSettings* s) { s->fireScale = 0; }
void atAutomaticScaleWithEverything(FireSettings* s) {
    s->fireScale = 0, s->sparks = 1, s->glow = 1, s->layers = 2, s->drops = 1;
}
void atQuarterScale(FireSettings* s) { s->fireScale = 25; }
void withFarCircleBurn(FireSettings* s) { s->burn = 1, s->burnShape = 2, s->phase = INT32_MAX; }
void withGlow(FireSettings* s) { s->glow = 1; }

// Settings that once wasted time on images of their own: a burn circle far beyond the image,
// and a one-pixel-wide image in strips of one row (each strip is a simulation of its own).
struct SmallCase {
    const char* name;
    int32_t width, height, rows; // rows 0: one strip
    void (*adjust)(FireSettings* s);
};

struct FrameClock {
    double start, first = 0, last = 0;
    int count = 0;
};

bool timeFrame(void* user, const PreviewFrame&) {
    FrameClock& c = *(FrameClock*)user;
    double t = nowMs();
    if (c.count++ == 0) c.first = t - c.start;
    c.last = t;
    return true;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Where the time of a whole zelfire run on a photo goes: reading the file (decode), the final
// render with the defaults, writing the result (encode), each at 1, 2 and every core; best and
// median of `repeats` runs, wall clock (and CPU for the sum), since other work on the machine
// stretches single runs. The photo is a PNG or JPEG file, or without one the procedural image
// written as PNG first.
// The photo's settings: the defaults, at the automatic fire scale with --photo-auto.
static bool photoAutomatic = false;

int photoTimes(const char* photo, const TestImage& procedural, int repeats) {
    char folder[] = "/tmp/zelbenchXXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string out = std::string(folder) + "/fire.png";
    std::string in = photo ? photo : std::string(folder) + "/photo.png";
    char error[600] = "";
    if (!photo && !saveImageFile(in.c_str(), procedural.pixels.data(), procedural.width, procedural.height,
                                 procedural.planes, procedural.width * procedural.planes, error, sizeof error)) {
        printf("photo: %s\n", error);
        return 1;
    }
    std::vector<int> counts = {1, 2};
    const int all = processorCount();
    if (all > 2) counts.push_back(all);
    printf("\nphoto %s, %d runs each: best / median wall ms (CPU ms of the whole run)\n", photo ? photo : "(the "
           "procedural image as PNG)", repeats);
    printf("%-8s %17s %17s %17s %24s %10s\n", "threads", "decode", "render", "encode", "whole run", "file MiB");
    for (int threads : counts) {
        pluginUseThreads(threads);
        std::vector<double> decode, render, encode, whole, cpu;
        double mib = 0;
        for (int r = 0; r < repeats; r++) {
            TestHost host;
            const double c0 = cpuMs(), t0 = nowMs();
            DecodeOptions options;
            options.alsoReady = &host.outBuffer; // as zelfire does
            if (!loadImageFileWith(in.c_str(), options, &host.image, error, sizeof error)) {
                printf("photo: %s\n", error);
                return 1;
            }
            const double t1 = nowMs();
            host.entry = pluginOpen(nullptr, nullptr, 0);
            RunSetup setup;
            defaultSettings(&setup.settings);
            if (photoAutomatic) setup.settings.fireScale = fireScaleAutomatic;
            pluginPrepareRun();
            const int16_t result = runFilter(host, setup);
            pluginReleaseRun(host);
            const double t2 = nowMs();
            const TestImage& im = host.image;
            const bool ok = saveImageFile(out.c_str(), im.pixels.data(), im.width, im.height, im.planes,
                                          im.width * im.planes, error, sizeof error);
            const double t3 = nowMs();
            if (result != noErr || !ok) {
                printf("photo: %s\n", ok ? "the filter reported an error" : error);
                return 1;
            }
            decode.push_back(t1 - t0), render.push_back(t2 - t1), encode.push_back(t3 - t2);
            whole.push_back(t3 - t0), cpu.push_back(cpuMs() - c0);
            FILE* f = fopen(out.c_str(), "rb");
            if (f) {
                fseek(f, 0, SEEK_END);
                mib = (double)ftell(f) / (1024.0 * 1024.0);
                fclose(f);
            }
        }
        auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        printf("%-8d %8.0f / %6.0f %8.0f / %6.0f %8.0f / %6.0f %8.0f / %6.0f (%6.0f) %10.2f\n", threads, best(decode),
               medianOf(decode), best(render), medianOf(render), best(encode), medianOf(encode), best(whole),
               medianOf(whole), medianOf(cpu), mib);
    }
    pluginUseThreads(all); // every core again
    remove(out.c_str());
    if (!photo) remove(in.c_str());
    rmdir(folder);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int32_t width = 6000, height = 4000;
    int frames = 100;
    bool onlyWrites = false;
    const char* only = nullptr;
    const char* photo = nullptr;
    int repeats = 3;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--only-writes") == 0) {
            onlyWrites = true;
            continue;
        }
        if (strcmp(argv[i], "--size") == 0 && i + 1 < argc && sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            i++;
        } else if (strcmp(argv[i], "--photo") == 0 && i + 1 < argc) {
            photo = argv[++i];
        } else if (strcmp(argv[i], "--photo-auto") == 0) {
            photoAutomatic = true;
        } else if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc && (repeats = atoi(argv[i + 1])) >= 1) {
            i++;
        } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc && (frames = atoi(argv[i + 1])) >= 2) {
            i++;
        } else {
            fprintf(stderr, "usage: zelbench [--size WxH] [--frames N] [--only-writes] [--only TEXT] [--photo FILE] "
                            "[--repeat N] [--photo-auto]   (defaults 6000x4000, 100 preview frames; --only-writes: only the image "
                            "file writes, of the unrendered image; --only: only the runs whose name holds TEXT, among "
                            "them \"writes\", \"photo\", \"preview 100\" and \"preview auto\"; --photo-auto: the photo at the automatic fire scale; --photo: the file the "
                            "decode, render and encode times at 1, 2 and every core are taken on, --repeat times "
                            "each, 3 by default)\n");
            return 2;
        }
    }
    if (width < 1 || height < 1 || width > 32767 || height > 32767) {
        fprintf(stderr, "zelbench: each side must be 1 to 32767\n");
        return 2;
    }
    const TestImage source = makeSampleImage(width, height);
    const double megapixels = (double)width * height / 1e6;
    bool peakResets = resetPeakRss();
    printf("zelbench: %d x %d RGB (%.1f megapixels), procedural lettering on a dark ground\n", width, height,
           megapixels);
    printf("%-32s %8s %8s %8s %13s %10s %14s %12s %11s\n", "final render", "ms", "CPU ms", "MP/s", "peak RSS MiB",
           "strip rows", "sim B/strip px", "engine B/px", "announced s");

    const Case cases[] = {{"defaults", asDefault, false},
                          {"sparks + glow", withSparksAndGlow, false},
                          {"layers 2", withTwoLayers, false},
                          {"iterations 400", withManySteps, false},
                          {"iterations 400, layers 3", withManyStepsAndLayers, false},
                          {"scale auto", atAutomaticScale, false},
                          {"scale auto, own reduction", atAutomaticScale, true},
                          {"scale auto, all layers and glow", atAutomaticScaleWithEverything, false},
                          {"scale 25 %", atQuarterScale, false},
                          {"scale 25 %, own reduction", atQuarterScale, true}};
    TestImage rendered = source;
    for (const Case& c : cases) {
        if (onlyWrites) break;
        if (only && !strstr(c.name, only)) continue;
        TestHost host;
        host.image = source;
        host.entry = pluginOpen(nullptr, nullptr, 0);
        RunSetup setup;
        defaultSettings(&setup.settings);
        c.adjust(&setup.settings);
        setup.continueWalk = c.continueWalk;
        pluginPrepareRun();
        resetPeakRss();
        engineMemory.peak = engineMemory.inUse;
        double t0 = nowMs(), c0 = cpuMs();
        int16_t result = runFilter(host, setup);
        double ms = nowMs() - t0, cpu = cpuMs() - c0;
        int32_t rows = lastRunRows(host);
        pluginReleaseRun(host);
        if (rows > height) rows = height;
        // At the full scale, the four simulation buffers of one strip: (W + 4) x (rows + 5) bytes
        // each, per pixel of the strip. And everything the engine held at its peak (simulation
        // buffers, reduced copy, kept fire, row buffers), per pixel of the image.
        char perStrip[32] = "-";
        if (setup.settings.fireScale >= 100 && rows > 0)
            snprintf(perStrip, sizeof perStrip, "%.2f", 4.0 * (width + 4.0) * (rows + 5.0) / ((double)width * rows));
        double enginePerPixel = (double)(engineMemory.peak - engineMemory.inUse) / ((double)width * height);
        double announced = expectedRenderSeconds((int64_t)width * height, setup.settings.iterations, setup.settings.layers,
                                                 fireSimulationScale(setup.settings.fireScale, width, height));
        printf("%-32s %8.0f %8.0f %8.2f %13.1f %10d %14s %12.3f %11.1f%s\n", c.name, ms, cpu,
               megapixels / (ms / 1000.0), peakRssMiB(), rows, perStrip, enginePerPixel, announced,
               result == noErr ? "" : "  (the filter reported an error)");
        if (c.adjust == asDefault) rendered = host.image;
    }

    const SmallCase smallCases[] = {{"64 x 64, burn circle, phase 2^31-1", 64, 64, 0, withFarCircleBurn},
                                    {"1 x 32767, one strip", 1, 32767, 0, asDefault},
                                    {"1 x 32767, strips of one row", 1, 32767, 1, asDefault},
                                    {"1 x 32767, rows of one, glow", 1, 32767, 1, withGlow}};
    bool smallHeader = false;
    for (const SmallCase& c : smallCases) {
        if (onlyWrites) break;
        if (only && !strstr(c.name, only)) continue;
        if (!smallHeader) printf("\n%-36s %8s %8s\n", "final render, small images", "ms", "CPU ms");
        smallHeader = true;
        TestHost host;
        host.image = makeSampleImage(c.width, c.height);
        host.entry = pluginOpen(nullptr, nullptr, 0);
        RunSetup setup;
        defaultSettings(&setup.settings);
        c.adjust(&setup.settings);
        setup.rows = c.rows;
        pluginPrepareRun();
        double t0 = nowMs(), c0 = cpuMs();
        int16_t result = runFilter(host, setup);
        double ms = nowMs() - t0, cpu = cpuMs() - c0;
        pluginReleaseRun(host);
        printf("%-36s %8.1f %8.1f%s\n", c.name, ms, cpu, result == noErr ? "" : "  (the filter reported an error)");
    }

    // Writing the default render the way zelfire does (through a temporary file beside the target),
    // and a photograph's worth of detail: smooth gradients with grain, which compress far worse.
    TestImage grainy;
    grainy.width = width, grainy.height = height, grainy.planes = 3;
    grainy.pixels.resize((size_t)width * height * 3);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            uint32_t h = (uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u;
            h ^= h >> 13, h *= 0x5BD1E995u, h ^= h >> 15;
            uint8_t* p = &grainy.pixels[((size_t)y * width + x) * 3];
            p[0] = (uint8_t)((x * 200 / width) + (h & 15));
            p[1] = (uint8_t)((y * 200 / height) + (h >> 4 & 15));
            p[2] = (uint8_t)(((x + y) * 100 / (width + height)) + (h >> 8 & 31));
        }
    char folder[] = "/tmp/zelbenchXXXXXX";
    if ((!only || strstr("writes", only)) && mkdtemp(folder)) {
        printf("\n%-22s %10s %10s %10s %12s\n", "write", "ms", "CPU ms", "MP/s", "file MiB");
        struct Write {
            const char* name;
            const TestImage* image;
        };
        const Write writes[] = {{"render.png", &rendered},  {"render.jpg", &rendered},  {"render.bmp", &rendered},
                                {"grainy.png", &grainy}, {"grainy.jpg", &grainy}};
        for (const Write& w : writes) {
            const char* name = w.name;
            const TestImage& image = *w.image;
            std::string path = std::string(folder) + "/" + name;
            char error[600] = "";
            double t0 = nowMs(), c0 = cpuMs();
            bool ok = saveImageFile(path.c_str(), image.pixels.data(), image.width, image.height, image.planes,
                                    image.width * image.planes, error, sizeof error);
            double ms = nowMs() - t0, cpu = cpuMs() - c0;
            FILE* f = fopen(path.c_str(), "rb");
            double mib = 0;
            if (f) {
                fseek(f, 0, SEEK_END);
                mib = (double)ftell(f) / (1024.0 * 1024.0);
                fclose(f);
            }
            printf("%-22s %10.0f %10.0f %10.2f %12.1f%s%s\n", name, ms, cpu, megapixels / (ms / 1000.0), mib,
                   ok ? "" : "  ", error);
            remove(path.c_str());
        }
        rmdir(folder);
    }

    if (onlyWrites) return 0;
    if ((!only || strstr("photo", only)) && photoTimes(photo, source, repeats) != 0) return 1;
    // The dialog's preview: at the full fire scale it simulates its own reduced copy; at the
    // automatic scale it steps the simulation of the whole image on the final render's grid and
    // shows it reduced to the preview (one tick: a simulation step and the painting).
    // Flames from the photo's edges or bright parts lay the copy as a layer, the edges found first.
    const struct {
        const char* name;
        bool automatic, sparks;
        uint8_t source, level;
    } previews[] = {{"preview 100", false, false, flameSourceWhole, 0},
                    {"preview auto", true, false, flameSourceWhole, 0},
                    {"preview auto, sparks", true, true, flameSourceWhole, 0},
                    {"preview auto, edges", true, false, flameSourceEdges, 40},
                    {"preview auto, bright parts", true, false, flameSourceBright, 200}};
    for (const auto& p : previews) {
        const bool automatic = p.automatic;
        if (only && !strstr(p.name, only)) continue;
        TestHost host;
        host.image = source;
        FireSettings settings;
        defaultSettings(&settings);
        if (automatic) settings.fireScale = fireScaleAutomatic;
        settings.sparks = p.sparks;
        settings.flameSource = p.source;
        settings.flameSourceLevel = p.level;
        pluginPrepareRun();
        resetPeakRss();
        FrameClock clock;
        char error[300] = "";
        const double previewCpu = cpuMs();
        clock.start = nowMs();
        bool ok = pluginPreviewAnimation(host, settings, 152, 150, frames, timeFrame, &clock, error, sizeof error);
        if (!ok || clock.count < 2) {
            printf("preview: %s\n", error);
            return 1;
        }
        int32_t pw = host.record.outRect.right - host.record.outRect.left;
        int32_t ph = host.record.outRect.bottom - host.record.outRect.top;
        double later = (clock.last - clock.start - clock.first) / (clock.count - 1);
        printf("\npreview at 152 x 150 (%d x %d delivered), %s: first frame %.2f ms (with the host's "
               "reductions), later frames %.3f ms each (%d frames; all frames %.3f CPU ms each), peak RSS %.1f MiB\n",
               pw, ph, p.name, clock.first, later, clock.count - 1,
               (cpuMs() - previewCpu) / clock.count, peakRssMiB());
    }
    if (!peakResets) printf("(peak RSS could not be reset between runs: each figure is the peak so far)\n");
    return 0;
}
