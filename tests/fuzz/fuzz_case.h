// One fuzz input as a filter run: a tiny image, what the host offers, and the 84-byte parameter
// block the host hands back, all taken from the fuzzer's bytes. Shared by the filter and preview
// targets, so that their seeds are the same files.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "filterhost/filter_host.h"

// Input layout (missing bytes read as zero; pixels and mask repeat the bytes that are there):
//   0 width - 1 (mod 24)      1 height - 1 (mod 24)     2 planes - 3 (mod 3)
//   3 host flags (below)      4 strip rows (0: the host's default)
//   5..8 filter rectangle: left, top, right margin, bottom margin (mod the image size)
//   9 abort after this many abort checks, with hostAborts   10 failures after this many allocations
//   11, 12 preview area width and height - 1 (mod 160)      13 preview frames - 1 (mod 3)
//   14..97 the parameter block (iterations, layers, sparkDensity and rowsPerPass cut down)
//   98.. pixels, then the mask
enum {
    fuzzBlockAt = 14,
    fuzzPixelsAt = 14 + 84,
    fuzzMaxSide = 24,
    // Steps, layers, sparks (each takes 500 warm-up steps) and the remembered strip height are cut
    // down so that every input runs in milliseconds.
    fuzzMaxIterations = 12,
    fuzzMaxLayers = 2,
    fuzzMaxSparkDensity = 4,
    fuzzMaxRowsPerPass = 3 * fuzzMaxSide,
};

enum FuzzHostFlag : uint8_t {
    hostWalksByContinue = 1,   // no advanceState: one strip per continue call
    hostHasMask = 2,           // a selection
    hostUsesRect = 4,          // a filter rectangle inside the image
    hostSkipsParameters = 8,   // no parameters selector: the host has no block to give
    hostGrey = 16,             // an image mode other than RGB
    hostPlain = 32,            // no handle suite, no displayPixels, no sampling, no padding
    hostAborts = 64,           // abortProc answers yes after byte 9 calls
    hostRunsOutOfMemory = 128, // handles and the engine's memory fail after byte 10 allocations
};

struct FuzzCase {
    TestImage image;
    uint8_t flags;
    int32_t rows;
    PIRect rect;
    int abortAfter, failAfter;
    int32_t previewWidth, previewHeight, previewFrames;
    uint8_t block[84];
};

void readFuzzCase(const uint8_t* data, size_t size, FuzzCase* fc);
// The host of the run: image, options and entry point set, not yet set up.
void prepareFuzzHost(const FuzzCase& fc, TestHost* host);
// The engine's share of the case's memory failures (the host's handles fail by their own option).
void startFuzzAllocationFailures(const FuzzCase& fc);
void stopFuzzAllocationFailures();
// What a host does when it unloads the module: gives back the parameter block and the plug-in's
// state in its data slot. Returns the host handles still alive after that (0 when all came back).
int releaseFuzzHost(TestHost* host);
