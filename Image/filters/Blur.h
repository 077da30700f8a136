// Running-sum box blur.
#pragma once

#include "Imager.h"

// Averages every channel (alpha included) of source over a 2r x 2r window and
// writes the result to destination, with r = (int)(radius + 0.5). The window
// of output (x, y) spans columns x-r+1 .. x+r and rows y-r+1 .. y+r, so it
// reaches one pixel further right and down than left and up; near the edges it
// holds only the pixels that exist. Sums are 32-bit floats, the average is
// truncated toward zero; the cost per pixel does not depend on r.
//
// The work area is the overlap of the two buffers; destination pixels outside
// it are left alone. A radius below 1 copies source into a distinct
// destination and leaves an identical one unchanged. Source and destination
// may be the same buffer (the blur then reads a private copy).
//
// Returns false when scratch memory cannot be had; destination is then left
// untouched. Rows are split across worker threads with identical results.
bool BoxBlur(const SxImageRgbaBytes* source, SxImageRgbaBytes* destination, float radius);
