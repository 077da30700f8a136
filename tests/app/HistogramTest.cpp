// The histogram of a render and its clipping marks, on a picture of known pixels.
#include "Histogram.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// A stretch of equal pixels, which lets a test state its picture as colours with counts and work
// out the expected bins by hand.
struct Run {
    SxRgbaBytes colour;
    int count;
};

// A 4 x 4 picture of the runs, in reading order.
std::unique_ptr<SxImageRgbaBytes> Picture(const std::vector<Run>& runs) {
    // Pixel `i` lands in column i % 4 of row i / 4, so pixel 5 is at (1, 1).
    auto picture = std::make_unique<SxImageRgbaBytes>(4, 4);
    int i = 0;
    for (const Run& r : runs)
        for (int n = 0; n < r.count; ++n, ++i)
            picture->PutPixel(r.colour, i % 4, i / 4);
    // The counts of the runs have to add up to the 16 pixels; a shorter list would leave some
    // never written.
    EXPECT_EQ(i, 16);
    return picture;
}

// The fields run alpha, red, green, blue. kClear is white with alpha 0, so a histogram that
// ignored alpha would show it in bin 255.
constexpr SxRgbaBytes kBlack{255, 0, 0, 0}, kWhite{255, 255, 255, 255}, kRed{255, 255, 0, 0},
    kGrey{255, 128, 128, 128}, kGreen{255, 10, 200, 30}, kClear{0, 255, 255, 255};

// In reading order black takes pixels 0 to 2, white 3 and 4, red 5, grey 6 to 9, green 10 and
// clear 11 to 15. That makes 11 that show, and the positions read in the marking test depend on
// this order.
const std::vector<Run> kRuns = {{kBlack, 3}, {kWhite, 2}, {kRed, 1},
                                {kGrey, 4},  {kGreen, 1}, {kClear, 5}};

} // namespace

TEST(Histogram, CountsEachChannelAndTheLuminanceOfThePixelsThatShow) {
    const RenderHistogram h = ComputeHistogram(*Picture(kRuns));
    EXPECT_EQ(h.pixels, 11) << "the five clear pixels are not counted";
    using C = RenderHistogram::Channel;
    const struct {
        C channel;
        std::vector<std::pair<int, int64_t>> bins; // every bin not listed is empty
    } cases[] = {
        {C::Red, {{0, 3}, {10, 1}, {128, 4}, {255, 3}}},
        {C::Green, {{0, 4}, {128, 4}, {200, 1}, {255, 2}}},
        {C::Blue, {{0, 4}, {30, 1}, {128, 4}, {255, 2}}},
        // (54 R + 183 G + 19 B + 128) / 256: red 54, the green 147, grey stays 128.
        {C::Luminance, {{0, 3}, {54, 1}, {128, 4}, {147, 1}, {255, 2}}},
    };
    for (const auto& c : cases) {
        // Starts at zero in every bin, so comparing whole arrays also catches a count in a bin the
        // table does not list.
        std::array<int64_t, 256> expected{};
        for (const auto& [bin, n] : c.bins)
            expected[size_t(bin)] = n;
        EXPECT_EQ(h.counts[c.channel], expected) << "channel " << int(c.channel);
        EXPECT_EQ(
            std::accumulate(h.counts[c.channel].begin(), h.counts[c.channel].end(), int64_t(0)),
            h.pixels);
    }
    // Black and the pure red have a channel at 0; white and the red one at 255.
    EXPECT_EQ(h.clippedShadows, 4);
    EXPECT_EQ(h.clippedHighlights, 3);
    // Shares are taken of the 11 counted pixels, not of all 16. The red pixel is in both counts,
    // so the two shares may overlap.
    EXPECT_DOUBLE_EQ(h.shadowShare(), 4.0 / 11.0);
    EXPECT_DOUBLE_EQ(h.highlightShare(), 3.0 / 11.0);
}

TEST(Histogram, AnEmptyOrWhollyClearPictureCountsNothing) {
    // The elements of a braced list are const and a unique_ptr could not be moved out of them, so
    // raw pointers are used and the loop deletes each one at its end.
    for (const SxImageRgbaBytes* picture :
         {static_cast<const SxImageRgbaBytes*>(Picture({{kClear, 16}}).release()),
          static_cast<const SxImageRgbaBytes*>(new SxImageRgbaBytes())}) {
        const RenderHistogram h = ComputeHistogram(*picture);
        EXPECT_EQ(h.pixels, 0);
        // With no pixels counted the share has to be 0; a plain 0 / 0 would give NaN, which fails
        // this comparison.
        EXPECT_EQ(h.shadowShare(), 0.0);
        EXPECT_EQ(h.highlightShare(), 0.0);
        delete picture;
    }
}

TEST(Histogram, ClippedPixelsAreMarkedAndTheOthersKept) {
    const auto picture = Picture(kRuns);
    const auto marked = MarkClipping(*picture);
    ASSERT_TRUE(marked);
    ASSERT_EQ(marked->width, 4);
    ASSERT_EQ(marked->height, 4);
    auto same = [](SxRgbaBytes a, SxRgbaBytes b) {
        return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    // The mark colours are read from the result instead of being written here, so the test holds
    // for whichever two colours are used, provided they differ.
    const SxRgbaBytes highlight = marked->GetPixel(3, 0); // the first white
    const SxRgbaBytes shadow = marked->GetPixel(0, 0);    // the first black
    EXPECT_FALSE(same(highlight, shadow));
    for (int i = 0; i < 16; ++i) {
        const SxRgbaBytes in = picture->GetPixel(i % 4, i / 4);
        const SxRgbaBytes out = marked->GetPixel(i % 4, i / 4);
        // A clear pixel is kept even though its channels are at 255. Highlights are asked before
        // shadows, so a pixel clipped at both ends is expected in the highlight colour.
        if (in.alpha == 0 || (!IsShadowClipped(in) && !IsHighlightClipped(in)))
            EXPECT_TRUE(same(in, out)) << "pixel " << i << " kept";
        else if (IsHighlightClipped(in))
            EXPECT_TRUE(same(out, highlight)) << "pixel " << i << " marked as a highlight";
        else
            EXPECT_TRUE(same(out, shadow)) << "pixel " << i << " marked as a shadow";
    }
    EXPECT_TRUE(same(marked->GetPixel(1, 1), highlight)) << "pure red: clipped at both ends";
}
