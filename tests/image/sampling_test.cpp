// Samplers, point and rectangle blits, resizing.
#include "ImageFixtures.h"
#include "Streaming.h"

#include <algorithm>
#include <vector>

namespace {

std::unique_ptr<SxImageRgbaBytes> RedRow(std::initializer_list<int> reds) {
    auto img = std::make_unique<SxImageRgbaBytes>(int(reds.size()), 1);
    int x = 0;
    for (int r : reds)
        img->PutPixel(Px(255, r, 0, 0), x++, 0);
    return img;
}
std::unique_ptr<SxImageAlphaByte> GreyRow(std::initializer_list<int> values) {
    auto img = std::make_unique<SxImageAlphaByte>(int(values.size()), 1);
    int x = 0;
    for (int v : values)
        img->pixels[x++] = uint8_t(v);
    return img;
}

struct SampleCase {
    std::vector<int> row;
    float x, y;
    ScImageResizeType type;
    int rgbaRed; // the RGBA sampler's red
    int grey;    // the single-channel sampler on the same values
};

TEST(Sampler, WorkedValuesOfEachKind) {
    const SampleCase cases[] = {
        // RGBA bilinear truncates, the 8-bit fixed-point one rounds
        {{0, 255}, 0.5f, 0, ScResizeBilinear, 127, 127},
        {{10, 11}, 0.9f, 0, ScResizeBilinear, 10, 11},
        // the 8-bit weight is truncated: trunc(0.999 * 256) = 255, not 256
        {{0, 255}, 0.999f, 0, ScResizeBilinear, 254, 254},
        // the last column has no right neighbour: its own value
        {{10, 20, 200}, 2.0f, 0, ScResizeBilinear, 200, 200},
        // cubic convolution reproduces a ramp and rounds 127.5 up
        {{0, 10, 20, 30}, 1.5f, 0, ScResizeBicubic, 15, 15},
        {{0, 0, 255, 255}, 1.5f, 0, ScResizeBicubic, 128, 128},
        // overshoot and undershoot next to an edge are clamped
        {{0, 0, 255, 255, 255}, 2.5f, 0, ScResizeBicubic, 255, 255},
        {{0, 0, 0, 255, 255}, 1.5f, 0, ScResizeBicubic, 0, 0},
        // neighbours past the edges repeat the edge value
        {{40, 80}, 0.0f, 0, ScResizeBicubic, 40, 40},
        // C2 passes through the ramp too; types 3 and 4 sample as C2 (RGBA)
        // and as bicubic (single channel)
        {{0, 10, 20, 30}, 1.5f, 0, ScResizeC2, 15, 15},
        {{0, 10, 20, 30}, 1.5f, 0, ScResizeAverage, 15, 15},
        {{0, 0, 255, 255, 255}, 2.5f, 0, ScResizeAuto, 255, 255},
        // nearest reads the flat index trunc(width * y + x)
        {{5, 6, 7}, 1.9f, 0, ScResizeNearest, 6, 6},
    };
    for (const auto& c : cases) {
        auto rgba = std::make_unique<SxImageRgbaBytes>(int(c.row.size()), 1);
        auto grey = std::make_unique<SxImageAlphaByte>(int(c.row.size()), 1);
        for (size_t i = 0; i < c.row.size(); ++i) {
            rgba->PutPixel(Px(255, c.row[i], 0, 0), int(i), 0);
            grey->pixels[i] = uint8_t(c.row[i]);
        }
        EXPECT_EQ(rgba->GetInterpolatedPixel(c.x, c.y, c.type).red, c.rgbaRed)
            << "type " << c.type << " x " << c.x;
        EXPECT_EQ(grey->GetInterpolatedPixel(c.x, c.y, c.type), c.grey)
            << "type " << c.type << " x " << c.x;
    }
}

TEST(Sampler, RgbaBilinearIsThreeTruncatingBlends) {
    // Exact bilinear at the centre of (0 1 / 1 2) is 1; the blends give
    // 0 (0.5 truncated) on top, 1 (1.5 truncated) below, then 0.
    SxImageRgbaBytes img(2, 2);
    img.PutPixel(Px(0, 0, 0, 0), 0, 0);
    img.PutPixel(Px(0, 1, 0, 0), 1, 0);
    img.PutPixel(Px(0, 1, 0, 0), 0, 1);
    img.PutPixel(Px(0, 2, 0, 0), 1, 1);
    EXPECT_EQ(img.GetInterpolatedPixel(0.5f, 0.5f, ScResizeBilinear).red, 0);
    // rows below the last are clamped to it
    EXPECT_EQ(img.GetInterpolatedPixel(1.0f, 7.0f, ScResizeBilinear).red, 2);
}

TEST(Sampler, RgbaBilinearMatchesThreePixelBlends) {
    auto img = RandomRgba(13, 9, 10);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> ux(0.0f, 12.0f), uy(-0.5f, 9.5f);
    for (int i = 0; i < 2000; ++i) {
        float x = ux(rng), y = uy(rng);
        int y0 = std::min(std::max(int(y), 0), 8), y1 = y0 < 8 ? y0 + 1 : y0;
        int x0 = int(x), x1 = x0 < 12 ? x0 + 1 : x0;
        SxRgbaBytes top = img->GetPixel(x0, y0), bottom = img->GetPixel(x0, y1);
        top.Blend(img->GetPixel(x1, y0), x - float(x0));
        bottom.Blend(img->GetPixel(x1, y1), x - float(x0));
        top.Blend(bottom, y - float(y0));
        ASSERT_EQ(img->GetInterpolatedPixel(x, y, ScResizeBilinear), top) << x << "," << y;
    }
}

TEST(Sampler, CubicKindsReturnThePixelAtIntegralPositions) {
    auto rgba = RandomRgba(5, 4, 11);
    auto grey = RandomGrey(5, 4, 12);
    for (ScImageResizeType type : {ScResizeBicubic, ScResizeC2})
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(rgba->GetInterpolatedPixel(float(x), float(y), type),
                          rgba->GetPixel(x, y))
                    << type << " " << x << "," << y;
                EXPECT_EQ(grey->GetInterpolatedPixel(float(x), float(y), type),
                          grey->getValue(x, y));
            }
}

TEST(Sampler, PositionsOutsideTheBufferStayInsideMemory) {
    // Callers are meant to stay inside. A stray position must neither crash
    // nor read outside: nearest gives the zero pixel, the others clamp to the
    // edge (the single pixel of a 1 x 1 buffer).
    auto rgba = RedRow({100});
    auto grey = GreyRow({100});
    for (float x : {-5.0f, 3.0f, 1e9f})
        for (float y : {-2.0f, 0.0f, 4.0f}) {
            EXPECT_EQ(rgba->GetInterpolatedPixel(x, y, ScResizeNearest), Px(0, 0, 0, 0));
            EXPECT_EQ(grey->GetInterpolatedPixel(x, y, ScResizeNearest), 0);
            EXPECT_EQ(grey->GetInterpolatedPixel(x, y, ScResizeBilinear), 100) << x << "," << y;
            for (ScImageResizeType type : {ScResizeBicubic, ScResizeC2}) {
                EXPECT_EQ(rgba->GetInterpolatedPixel(x, y, type).red, 100)
                    << type << " " << x << "," << y;
                EXPECT_EQ(grey->GetInterpolatedPixel(x, y, type), 100);
            }
            (void)rgba->GetInterpolatedPixel(x, y,
                                             ScResizeBilinear); // extrapolates, but inside memory
        }
}

TEST(C2Interpolate, PassesThroughTheInnerPointsAndReproducesLines) {
    const float sets[][4] = {{0, 1, 2, 3}, {255, 0, 255, 0}, {-4, 10, 7.5f, 100}};
    for (const auto& p : sets) {
        EXPECT_FLOAT_EQ(C2Interpolate(0.0f, p[0], p[1], p[2], p[3]), p[1]);
        EXPECT_FLOAT_EQ(C2Interpolate(1.0f, p[0], p[1], p[2], p[3]), p[2]);
    }
    EXPECT_FLOAT_EQ(C2Interpolate(0.5f, 0, 1, 2, 3), 1.5f);
    EXPECT_FLOAT_EQ(C2Interpolate(0.25f, 0, 10, 20, 30), 12.5f);
    // a step: both curvature terms count (A = 33.867, B = 105.586, s = 0.15625)
    EXPECT_FLOAT_EQ(C2Interpolate(0.25f, 0, 0, 255, 255), 45.0732422f);
    EXPECT_FLOAT_EQ(C2Interpolate(0.5f, 0, 0, 255, 255), 127.5f);
}

// A source whose pixels name their own coordinates, and a destination filled
// with a marker, so that every blit can be checked pixel by pixel.
std::unique_ptr<SxImageRgbaBytes> CoordImage(int w, int h) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(Px(255, x + 1, y + 1, 0), x, y);
    return img;
}
const SxRgbaBytes kMarker = Px(1, 0, 0, 9);

struct PointBlitCase {
    SxRect r;
    SxPoint p;
    int bx, by, bw, bh; // destination block written
    int sx, sy;         // source pixel copied to (bx, by)
};

TEST(PointBlit, ClipsTheInclusiveRectangleToSourceAndDestination) {
    const PointBlitCase cases[] = {
        {{1, 0, 2, 1}, {0, 0}, 0, 0, 2, 2, 1, 0},
        {{0, 0, 3, 2}, {-1, -1}, 0, 0, 3, 2, 1, 1},
        {{0, 0, 3, 2}, {3, 2}, 3, 2, 2, 2, 0, 0},
        {{-2, -1, 1, 0}, {0, 0}, 2, 1, 2, 1, 0, 0},
        {{0, 0, 10, 10}, {1, 0}, 1, 0, 4, 3, 0, 0},
        // the point is truncated before the offset: dx = trunc(2 - 0.5) = 1
        {{0.5f, 0, 1.5f, 0}, {2.9f, 0}, 2, 0, 1, 1, 1, 0},
    };
    auto src = CoordImage(4, 3);
    for (const auto& c : cases) {
        SxImageRgbaBytes dst(5, 4);
        dst.Fill(kMarker);
        dst.Blit(src.get(), c.r, c.p);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                bool in = x >= c.bx && x < c.bx + c.bw && y >= c.by && y < c.by + c.bh;
                SxRgbaBytes want = in ? src->GetPixel(c.sx + x - c.bx, c.sy + y - c.by) : kMarker;
                EXPECT_EQ(dst.GetPixel(x, y), want)
                    << "case p=(" << c.p.x << "," << c.p.y << ") at " << x << "," << y;
            }
    }
}

TEST(PointBlit, SingleChannelOffsetUsesTheUntruncatedPoint) {
    SxImageAlphaByte src(4, 1);
    for (int x = 0; x < 4; ++x)
        src.pixels[x] = uint8_t(10 + x);
    SxImageAlphaByte dst(5, 1);
    dst.Blit(&src, SxRect{0.5f, 0, 1.5f, 0}, SxPoint{2.9f, 0});
    // dx = trunc(2.9 - 0.5) = 2: columns 2..3 from source 0..1
    const uint8_t expected[5] = {0, 0, 10, 11, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(dst.pixels[x], expected[x]) << x;
}

TEST(RectBlit, EqualSizesCopyUnscaledWhateverTheType) {
    auto src = CoordImage(4, 3);
    for (int type = 0; type <= 6; ++type) {
        SxImageRgbaBytes dst(5, 4);
        dst.Fill(kMarker);
        dst.Blit(src.get(), SxRect{0, 0, 3, 2}, SxRect{1, 1, 4, 3}, ScImageResizeType(type));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                SxRgbaBytes want = x >= 1 && y >= 1 ? src->GetPixel(x - 1, y - 1) : kMarker;
                EXPECT_EQ(dst.GetPixel(x, y), want) << "type " << type << " at " << x << "," << y;
            }
        SxImageAlphaByte grey(5, 4);
        SxImageAlphaByte greySrc(src.get());
        grey.Blit(&greySrc, SxRect{0, 0, 3, 2}, SxRect{1, 1, 4, 3}, ScImageResizeType(type));
        EXPECT_EQ(grey.getValue(4, 3), greySrc.getValue(3, 2)) << type;
        EXPECT_EQ(grey.getValue(0, 0), 0) << type;
    }
}

TEST(RectBlit, NearestMapsCornersAndZeroesOutsideTheSource) {
    auto src = CoordImage(4, 4);
    SxImageRgbaBytes dst(3, 3);
    dst.Fill(kMarker);
    dst.Blit(src.get(), SxRect{0, 0, 4, 4}, SxRect{0, 0, 2, 2}, ScResizeNearest);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.GetPixel(x, y), src->GetPixel(2 * x, 2 * y)) << x << "," << y;
    EXPECT_EQ(dst.GetPixel(2, 0), Px(0, 0, 0, 0)); // source column 4 does not exist
}

TEST(RectBlit, AutoAndUnknownTypesDrawNothing) {
    auto src = CoordImage(4, 4);
    for (int type : {4, 6, 99}) {
        SxImageRgbaBytes dst(3, 3);
        dst.Fill(kMarker);
        dst.Blit(src.get(), SxRect{0, 0, 4, 4}, SxRect{0, 0, 2, 2}, ScImageResizeType(type));
        for (int64_t i = 0; i < dst.pixelCount(); ++i)
            ASSERT_EQ(dst.pixels[i], kMarker) << type;
    }
    SxImageAlphaByte greySrc(src.get());
    SxImageAlphaByte grey(3, 3);
    grey.Blit(&greySrc, SxRect{0, 0, 4, 4}, SxRect{0, 0, 2, 2}, ScResizeC2);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(grey.pixels[i], 0);
}

TEST(RectBlit, AreaAverageOfAPhotoFillsThePreviewAndSharesBoundaryPixels) {
    // red = x * x, green = y, blue = x * y (mod 256), so that box sums differ
    // when a boundary pixel is shared or not.
    const int W = 4000, H = 3000;
    SxImageRgbaBytes src(W, H);
    for (int y = 0; y < H; ++y) {
        SxRgbaBytes* row = src.GetRowPtr(y);
        for (int x = 0; x < W; ++x)
            row[x] = Px(255, (x * x) & 255, y & 255, (x * y) & 255);
    }
    SxImageRgbaBytes dst(1024, 768);
    dst.Fill(kMarker);
    dst.Blit(&src, SxRect{0, 0, float(W), float(H)}, SxRect{0, 0, 1024, 768}, ScResizeAverage);
    for (int64_t i = 0; i < dst.pixelCount(); ++i)
        ASSERT_EQ(dst.pixels[i].alpha, 255) << i;
    // (0, 0): columns 0-3 and rows 0-3; red (0+1+4+9)*4/16 = 3.5, blue 36/16 = 2.25
    EXPECT_EQ(dst.GetPixel(0, 0), Px(255, 3, 1, 2));
    // (1, 0): columns 3-7 (3.906 .. 7.8125) and rows 0-3; red 135*4/20 = 27
    EXPECT_EQ(dst.GetPixel(1, 0).red, 27);
}

TEST(Resize, BilinearToAThirdOfTheHeightSamplesEveryThirdRow) {
    auto img = RandomRgba(100, 300, 21);
    std::unique_ptr<SxImageRgbaBytes> orig(img->Clone());
    img->Resize(100, 100, ScResizeBilinear);
    ASSERT_EQ(img->width, 100);
    ASSERT_EQ(img->height, 100);
    EXPECT_TRUE(img->ownsPixels);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(img->GetPixel(x, y), orig->GetPixel(x, 3 * y)) << x << "," << y;
}

TEST(Resize, AutoPicksBilinearToShrinkAndAverageToGrow) {
    auto base = RandomRgba(40, 30, 22);
    struct Case {
        int w, h;
        ScImageResizeType as;
    };
    for (Case c : {Case{17, 11, ScResizeBilinear}, Case{61, 45, ScResizeAverage}}) {
        std::unique_ptr<SxImageRgbaBytes> a(base->Clone()), b(base->Clone());
        a->Resize(c.w, c.h, ScResizeAuto);
        b->Resize(c.w, c.h, c.as);
        EXPECT_TRUE(SameBytes(*a, *b)) << c.w;
    }
    // A type nothing draws leaves an all-zero buffer of the new size.
    std::unique_ptr<SxImageRgbaBytes> z(base->Clone());
    z->Resize(40, 20, ScResizeAuto);
    ASSERT_EQ(z->height, 20);
    for (int64_t i = 0; i < z->pixelCount(); ++i)
        ASSERT_EQ(z->pixels[i], Px(0, 0, 0, 0));
}

TEST(GreyFromRgbaBlit, EqualSizesConvertInPlaceWithExclusiveEdges) {
    auto src = CoordImage(4, 3);
    SxImageAlphaByte dst(4, 3);
    std::memset(dst.pixels, 7, 12);
    // sizes 2 x 1 on both sides: rows 1 .. < 2, columns 1 .. < 3, at the
    // source's own position whatever the destination rectangle says.
    dst.Blit(src.get(), SxRect{1, 1, 3, 2}, SxRect{0, 0, 2, 1}, ScResizeBilinear);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            bool in = y == 1 && (x == 1 || x == 2);
            int want = in ? (x + 1 + y + 1) / 3 : 7; // grey of (x + 1, y + 1, 0)
            EXPECT_EQ(dst.getValue(x, y), want) << x << "," << y;
        }
}

TEST(RectBlit, SamplingKindsMatchTheSamplerAtMappedPositions) {
    // The blits precompute per-column taps; every destination pixel must
    // still equal the sampler at s.left + (x - d.left) * (s.right - s.left) * kx.
    struct Case {
        SxRect s, d;
        int dstW, dstH;
    };
    const Case cases[] = {
        {{0, 0, 37, 23}, {0, 0, 20, 12}, 20, 12}, // shrink
        {{0, 0, 37, 23}, {0, 0, 90, 61}, 95, 66}, // grow, last columns past the source
        {{2.5f, 1.25f, 30, 20.5f}, {3.5f, -2, 40, 33}, 38, 30}, // fractional, clipped
    };
    auto rgba = RandomRgba(37, 23, 51);
    auto grey = RandomGrey(37, 23, 52);
    for (const auto& c : cases)
        for (ScImageResizeType type : {ScResizeBilinear, ScResizeBicubic, ScResizeC2}) {
            SxImageRgbaBytes out(c.dstW, c.dstH);
            out.Blit(rgba.get(), c.s, c.d, type);
            SxImageAlphaByte gout(c.dstW, c.dstH);
            gout.Blit(grey.get(), c.s, c.d, type);
            const float kx = 1.0f / float(int(c.d.right - c.d.left));
            const float ky = 1.0f / float(int(c.d.bottom - c.d.top));
            for (int y = std::max(int(c.d.top), 0); y <= std::min(int(c.d.bottom), c.dstH - 1); ++y)
                for (int x = std::max(int(c.d.left), 0); x <= std::min(int(c.d.right), c.dstW - 1);
                     ++x) {
                    float mx = c.s.left + (float(x) - c.d.left) * (c.s.right - c.s.left) * kx;
                    float my = c.s.top + (float(y) - c.d.top) * (c.s.bottom - c.s.top) * ky;
                    ASSERT_EQ(out.GetPixel(x, y), rgba->GetInterpolatedPixel(mx, my, type))
                        << type << " at " << x << "," << y;
                    if (type != ScResizeC2) { // the single-channel blit draws nothing for C2
                        ASSERT_EQ(gout.getValue(x, y), grey->GetInterpolatedPixel(mx, my, type))
                            << type << " at " << x << "," << y;
                    }
                }
        }
}

// Shrunk, and enlarged (the texture path, which keeps each source row's
// horizontal blends) to widths with and without a remainder of four pixels,
// also partly outside the destination.
TEST(GreyFromRgbaBlit, SamplesGreyOfTheRgbaSampler) {
    auto src = RandomRgba(37, 23, 31);
    struct Case {
        int dstW, dstH;
        SxRect d;
    };
    const Case cases[] = {{20, 12, {0, 0, 20, 12}},
                          {101, 67, {0, 0, 101, 67}},
                          {96, 70, {0, 0, 96, 70}},
                          {90, 60, {-7, -3, 95, 71}}};
    const SxRect s{0, 0, 37, 23};
    for (const Case& c : cases) {
        for (ScImageResizeType type : {ScResizeNearest, ScResizeBilinear, ScResizeBicubic}) {
            SxImageAlphaByte dst(c.dstW, c.dstH);
            dst.Blit(src.get(), s, c.d, type);
            const float dw = c.d.right - c.d.left, dh = c.d.bottom - c.d.top;
            for (int y = 0; y < c.dstH; ++y)
                for (int x = 0; x < c.dstW; ++x) {
                    float mx = 0 + (float(x) - c.d.left) * (37.0f - 0) * (1.0f / dw);
                    float my = 0 + (float(y) - c.d.top) * (23.0f - 0) * (1.0f / dh);
                    SxRgbaBytes p = type == ScResizeNearest
                                        ? src->GetPixel(int(mx), int(my))
                                        : src->GetInterpolatedPixel(mx, my, type);
                    if (type == ScResizeNearest && c.d.left != 0)
                        continue; // nearest's own index rule, checked in the shrunk cases
                    ASSERT_EQ(dst.getValue(x, y), (p.red + p.green + p.blue) / 3)
                        << type << " " << x << "," << y << " of " << c.dstW << " x " << c.dstH;
                }
        }
    }
}

} // namespace

// The area average made a few rows at a time, as the rows of a photo arrive:
// every split gives the rows of the whole blit, and each row reads no photo
// row past LastSourceRowOfAverage (rows below it are spoiled before the row
// is made). Shrinking, enlarging, a box size that is no whole number, and
// boxes of up to 2^24 / 255 pixels (the integer sums) and beyond (float).
TEST(AverageRows, RowsMadeAsThePhotoArrivesEqualTheWholeBlit) {
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{600, 400, 97, 61},
                          {37, 23, 80, 61},
                          {45, 300, 45, 7},
                          {3000, 2000, 11, 7},
                          {64, 64, 64, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        auto photo = RandomRgba(c.sw, c.sh, uint32_t(c.sw + c.dh));
        SxImageRgbaBytes whole(c.dw, c.dh);
        whole.Fill(SxRgbaBytes{255, 0, 0, 0});
        whole.Blit(photo.get(), SxRect{0, 0, float(c.sw), float(c.sh)},
                   SxRect{0, 0, float(c.dw), float(c.dh)}, ScResizeAverage);
        for (int step : {1, 5, c.dh}) {
            SxImageRgbaBytes rows(c.dw, c.dh);
            rows.Fill(SxRgbaBytes{255, 0, 0, 0});
            for (int r0 = 0; r0 < c.dh; r0 += step) {
                const int r1 = std::min(c.dh, r0 + step);
                const int last = LastSourceRowOfAverage(r1 - 1, c.sh, c.dh);
                ASSERT_GE(last, 0);
                ASSERT_LT(last, c.sh);
                // The photo rows not yet arrived hold something else.
                std::unique_ptr<SxImageRgbaBytes> partial(photo->Clone());
                for (int y = last + 1; y < c.sh; ++y)
                    std::fill(partial->GetRowPtr(y), partial->GetRowPtr(y) + c.sw,
                              SxRgbaBytes{7, 250, 3, 128});
                BlitAverageRows(&rows, partial.get(), r0, r1 - r0);
            }
            EXPECT_TRUE(SameBytes(rows, whole)) << "rows " << step << " at a time";
        }
        for (int r = 1; r < c.dh; ++r)
            EXPECT_LE(LastSourceRowOfAverage(r - 1, c.sh, c.dh),
                      LastSourceRowOfAverage(r, c.sh, c.dh));
    }
}
