// Pixel, colour and geometry types, the two image buffers, sampling and blits.
//
// Every operation here is plain C++ over flat arrays: no Qt, no codec. Pixel
// arithmetic is single-precision float truncated toward zero and clamped to
// 0..255 unless a function says otherwise; each formula is evaluated in the
// order it is written (the build uses -ffp-contract=off), because reordering
// moves the last bit of a float and, after truncation, a whole byte.
//
// The kernels of this folder and of the looks' render steps take the picture
// they write first, then the pictures they read, then their parameters (the
// member functions write self). BoxBlur, MedianFilter and ctmf are the
// exception: their documented interface reads source, destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Helpers

// Integer minimum and maximum. Float coordinates passed here are truncated
// toward zero by the conversion to int before the comparison.
inline int IMax(int a, int b) {
    return a > b ? a : b;
}
inline int IMin(int a, int b) {
    return a < b ? a : b;
}
// Float minimum and maximum: when either operand is not a number the second
// operand is returned (the threshold relies on this for 0/0).
inline float FMax(float a, float b) {
    return a > b ? a : b;
}
inline float FMin(float a, float b) {
    return a < b ? a : b;
}

// A uniform float in [0, 1) in 65535 steps, from an unseeded system source.
float RandomFloat();
// One uniform 32-bit value from the system's random source: the program's one
// source of random numbers (random looks and the random choice of a look).
uint32_t RandomUInt32();

// ---------------------------------------------------------------------------
// SxRgbaBytes: one pixel, bytes in memory order alpha, red, green, blue.
struct SxRgbaBytes {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;

    // self = self*(1-f) + other*f per channel, truncated and clamped.
    void Blend(SxRgbaBytes other, float f);
    // Straight-alpha source-over of other onto self, in double precision.
    void Merge(SxRgbaBytes other);

    static constexpr SxRgbaBytes Make(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
        return SxRgbaBytes{a, r, g, b};
    }
    friend bool operator==(const SxRgbaBytes&, const SxRgbaBytes&) = default;
};
static_assert(sizeof(SxRgbaBytes) == 4, "SxRgbaBytes must stay exactly four bytes");

// Whether all `count` pixels from `pixels` on are opaque (alpha 255).
bool AllOpaque(const SxRgbaBytes* pixels, int64_t count);

using SxAlphaByte = uint8_t;

class SxImageRgbaBytes;
class SxImageAlphaByte;
// Sets a photo's alpha aside: every pixel's alpha goes into `alpha` (of the
// image's size) and the pixel is left opaque with its colours untouched. A
// plane of another size (or without pixels) leaves both alone.
void TakeAlpha(SxImageRgbaBytes* image, SxImageAlphaByte* alpha);
// alpha = alpha * coverage / 255, rounded to nearest, for each pixel of
// image's rows against rows [firstRow, firstRow + image height) of coverage
// (of image's width). Coverage 255 leaves a pixel exactly as it was.
void MultiplyAlpha(SxImageRgbaBytes* image, const SxImageAlphaByte* coverage, int32_t firstRow = 0);

// Asks the system to back the untouched block `memory` (`bytes` long) with
// large pages where it can: for blocks of a few MB and more, such as a photo's
// pixels or a file's bytes, faulting in and later unmapping a 2 MB page costs
// a fraction of doing so for its 512 small ones. Only the 2 MB-aligned inside
// of the block is advised; nothing changes for small blocks or on a system
// that does not offer large pages. The contents are unaffected.
void AdviseLargePages(void* memory, size_t bytes);

struct SxPoint {
    float x;
    float y;
};

struct SxRect {
    float left;
    float top;
    float right;
    float bottom;

    // Replaces self by the largest rectangle of self's aspect ratio that fits
    // the box, centred, in the box's own frame (origin 0, 0).
    void FitToAspect(SxRect box);
};

// The ellipse record handed to every render call. No look reads it.
struct SxEllipse {
    SxPoint p1{0, 0};
    SxPoint p2{1, 1};
    double r1 = 0;
    double r2 = 0;
    bool flag = false;
    double extra[6] = {0, 0, 0, 0, 0, 0};
    SxPoint p3{0, 0};
    SxPoint p4{0, 0};
};

enum ScImageResizeType : int32_t {
    ScResizeNearest = 0,
    ScResizeBilinear = 1,
    ScResizeBicubic = 2,
    ScResizeAverage = 3,
    ScResizeAuto = 4,
    ScResizeC2 = 5,
};

// The cubic blend through p1 (t = 0) and p2 (t = 1).
float C2Interpolate(float t, float p0, float p1, float p2, float p3);

typedef struct _MagickWand MagickWand; // the quantiser's own handle type

// ---------------------------------------------------------------------------
// SxImageRgbaBytes: packed pixels, rows top-down, stride width * 4 bytes.
class SxImageRgbaBytes {
  public:
    SxRgbaBytes* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool ownsPixels = false;

    SxImageRgbaBytes() = default;
    // All bytes zero (transparent black). When the memory cannot be had (or
    // w or h is not positive) pixels stays null and width and height are 0:
    // callers test pixels == nullptr for "could not allocate".
    SxImageRgbaBytes(int32_t w, int32_t h);
    // A copy of another buffer (new pixels, zeroed, then Copy); null pixels
    // and 0 x 0 when the memory cannot be had.
    explicit SxImageRgbaBytes(const SxImageRgbaBytes* other);
    // Adopts pixel memory allocated with allocatePixels (owns it). A null
    // pointer gives an empty 0 x 0 buffer.
    SxImageRgbaBytes(SxRgbaBytes* adopted, int32_t w, int32_t h);
    virtual ~SxImageRgbaBytes();

    SxImageRgbaBytes(const SxImageRgbaBytes&) = delete;
    SxImageRgbaBytes& operator=(const SxImageRgbaBytes&) = delete;

    // Pixel memory for w*h pixels, zeroed, or null when it cannot be had.
    // Release with freePixels. While a PixelMemoryReuse scope is open, large
    // blocks freed are kept for the next allocations they fit.
    static SxRgbaBytes* allocatePixels(int64_t count);
    static void freePixels(SxRgbaBytes* p);

    SxImageRgbaBytes* Clone() const;
    int64_t BytesPerRow() const { return int64_t(width) * 4; }
    int64_t pixelCount() const { return int64_t(width) * height; }

    SxRgbaBytes GetPixel(int x, int y) const {
        if (x < 0 || x >= width || y < 0 || y >= height)
            return SxRgbaBytes{0, 0, 0, 0};
        return pixels[x + int64_t(y) * width];
    }
    void GetPixel(SxRgbaBytes& out, int x, int y) const {
        if (x < 0 || x >= width || y < 0 || y >= height)
            return;
        out = pixels[x + int64_t(y) * width];
    }
    void PutPixel(SxRgbaBytes p, int x, int y) { pixels[x + int64_t(y) * width] = p; }
    SxRgbaBytes* GetRowPtr(int y) const { return pixels + int64_t(y) * width; }

    void Fill(SxRgbaBytes colour);
    void Copy(const SxImageRgbaBytes* source);
    void Blend(const SxImageRgbaBytes* source, float f);
    // Composites colour over self with per-pixel coverage from mask.
    void Merge(SxRgbaBytes colour, const SxImageAlphaByte* mask);
    // Composites source over self within rect (inclusive right/bottom), or everywhere.
    void Merge(const SxImageRgbaBytes* source, const SxRect* rect);

    SxRgbaBytes GetInterpolatedPixel(float x, float y, ScImageResizeType type) const;
    // Unscaled copy of rectangle r of source to point p.
    void Blit(const SxImageRgbaBytes* source, SxRect r, SxPoint p);
    // Scaled copy of rectangle s of source into rectangle d of self.
    void Blit(const SxImageRgbaBytes* source, SxRect s, SxRect d, ScImageResizeType type);
    // Replaces self by a resampled copy of the new size. When the new pixels
    // cannot be allocated self becomes empty (null pixels, 0 x 0).
    void Resize(int32_t newWidth, int32_t newHeight, ScImageResizeType type);

    // Bridge to the colour quantiser (defined with the codecs). The wand holds
    // its own copy of the pixels, map "ARGB", 8 bits per sample.
    MagickWand* GetMagickImage() const;
    // The wand's pixels replace self's; the wand is destroyed.
    void UpdateFromMagickImage(MagickWand* wand);
};

// ---------------------------------------------------------------------------
// SxImageAlphaByte: one byte per value, stride width bytes. Always owns its
// memory, which comes from std::calloc and is released with std::free.
class SxImageAlphaByte {
  public:
    SxAlphaByte* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    SxImageAlphaByte() = default;
    // All values 0; null pixels and 0 x 0 when the memory cannot be had.
    SxImageAlphaByte(int32_t w, int32_t h);
    // Grey level (red + green + blue) / 3 of each pixel, integer, alpha ignored.
    explicit SxImageAlphaByte(const SxImageRgbaBytes* source);
    ~SxImageAlphaByte();

    SxImageAlphaByte(const SxImageAlphaByte&) = delete;
    SxImageAlphaByte& operator=(const SxImageAlphaByte&) = delete;

    SxAlphaByte getValue(int x, int y) const { return pixels[x + int64_t(y) * width]; }
    SxAlphaByte* GetRowPtr(int y) const { return pixels + int64_t(y) * width; }

    void Copy(const SxImageAlphaByte* source);

    SxAlphaByte GetInterpolatedPixel(float x, float y, ScImageResizeType type) const;
    void Blit(const SxImageAlphaByte* source, SxRect r, SxPoint p);
    void Blit(const SxImageAlphaByte* source, SxRect s, SxRect d, ScImageResizeType type);
    // Grey of an RGBA source, (r + g + b) / 3 in float, truncated.
    void Blit(const SxImageRgbaBytes* source, SxRect s, SxRect d, ScImageResizeType type);
};

// While a scope is open, the pixel blocks of large pictures (photos, not
// previews or textures) that are freed are kept, up to `blocks` of them, and
// handed to the next pictures that fit them, zeroed as a fresh block is. A
// batch that decodes one photo after another on each of its workers then
// reuses memory the system has already mapped, instead of faulting in and
// clearing every page of a new block for every photo and unmapping it after.
// The kept blocks are freed when the last scope closes. Scopes may nest; the
// largest `blocks` of the open ones counts.
class PixelMemoryReuse {
  public:
    explicit PixelMemoryReuse(int blocks);
    ~PixelMemoryReuse();
    PixelMemoryReuse(const PixelMemoryReuse&) = delete;
    PixelMemoryReuse& operator=(const PixelMemoryReuse&) = delete;

    // Blocks kept now (for tests and benchmarks).
    static int keptBlocks();

  private:
    int m_previous;
};
