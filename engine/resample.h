// Resampling between an image area and the reduced grid its fire is simulated on: the area
// average that reduces an image (a box filter, strip by strip), and the bilinear enlargement of a
// grid of values back to pixels. Integer arithmetic only, so that every build gives the same bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

// One axis: pixel x of the area covers [x + origin, x + origin + 1) and cell i of the grid covers
// [i x num / den, (i + 1) x num / den) in the same units; num / den pixels per cell.
struct AxisMap {
    int32_t num, den, origin;
};
// A grid of `cells` cells tiling `size` pixels exactly.
inline AxisMap tilingMap(int32_t size, int32_t cells) { return AxisMap{size, cells, 0}; }

// The cell whose box holds the centre of pixel x, within 0..cells - 1.
int32_t cellOfPixel(const AxisMap& m, int32_t x, int32_t cells);
// Where the centre of pixel x falls between cell centres: the cell on its left (or at it) and the
// weight of the next cell in 256ths (0..255); clamped to the grid at both ends.
void cellPosition(const AxisMap& m, int32_t x, int32_t cells, int32_t* cell, int32_t* next, int32_t* weight);

// The area average of a whole area onto cellsX x cellsY cells, fed one source row at a time from
// the top (rows may come in strips of any height). Each cell is the average of the pixels its box
// covers, partly covered pixels counting with the share they lie inside, rounded to nearest. The
// mask, when there is one, is averaged like one more plane.
struct BoxReduction {
    int32_t width, height;   // the area
    int32_t cellsX, cellsY;  // the grid
    int32_t planes;
    uint8_t* pixels;         // cellsX x cellsY x planes
    uint8_t* mask;           // cellsX x cellsY, or null
    // Work: per source column its first cell and the weight it gives that cell (the rest goes to the
    // next); per grid row being gathered, weighted sums of every channel.
    int32_t* firstCell;
    uint32_t* firstWeight;
    uint32_t* rowSums;       // cellsX x channels
    int32_t* wholeStart;     // per cell, the columns wholly inside it: [wholeStart, wholeEnd)
    int32_t* wholeEnd;
    int32_t* cuts;           // the columns a cell boundary cuts, cutCount of them
    int32_t cutCount;
    uint64_t* sums;          // 2 grid rows x cellsX x channels
    int32_t sumRow;          // the grid row held in the first half of sums
    int32_t nextRow;         // the source row expected next
};
// False (nothing held) when a size is not positive, the grid is larger than the area, or memory
// is short.
bool beginBoxReduction(BoxReduction* b, int32_t width, int32_t height, int32_t cellsX, int32_t cellsY, int32_t planes,
                       bool mask);
// The next source row: width x planes bytes, and its mask row (null: nothing selected).
void addBoxRow(BoxReduction* b, const uint8_t* pixels, const uint8_t* mask);
// Writes the grid rows still gathered (rows never fed count as zero).
void finishBoxReduction(BoxReduction* b);
// Frees the work and the results.
void releaseBoxReduction(BoxReduction* b);

// Bilinear enlargement of a cellsX x cellsY grid of bytes to the pixels of an area. The columns
// are set up once for the `count` pixels from column x0 on; each row is then one call.
struct Enlargement {
    int32_t count;
    int32_t* cell;    // count entries: left cell, next cell
    int32_t* next;
    int32_t* weight;  // of the next cell, in 256ths
};
bool beginEnlargement(Enlargement* e, const AxisMap& columns, int32_t cellsX, int32_t x0, int32_t count);
void releaseEnlargement(Enlargement* e);
// Pixel row y (in the row map's coordinates) into out[0..count): each value is the grid
// interpolated at the pixel's centre, rounded to nearest. Returns whether any value is non-zero.
bool enlargeRow(const uint8_t* grid, int32_t cellsX, int32_t cellsY, const Enlargement& columns, const AxisMap& rows,
                int32_t y, uint8_t* out);
