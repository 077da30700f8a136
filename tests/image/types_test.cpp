// Pixel mixing, aspect fitting and the random source.
#include "ImageFixtures.h"

#include <cmath>
#include <set>
#include <vector>

namespace {

struct BlendCase {
    SxRgbaBytes self, other;
    float f;
    SxRgbaBytes expected;
};

TEST(PixelBlend, TruncatesAndClampsPerChannel) {
    const BlendCase cases[] = {
        // 127.5 truncated, not rounded
        {Px(255, 200, 100, 0), Px(255, 0, 0, 255), 0.5f, Px(255, 100, 50, 127)},
        // 10.3 truncated
        {Px(0, 10, 0, 0), Px(0, 11, 0, 0), 0.3f, Px(0, 10, 0, 0)},
        // alpha mixes like a colour
        {Px(0, 0, 0, 0), Px(200, 0, 0, 0), 0.25f, Px(50, 0, 0, 0)},
        // f = 0 keeps self, f = 1 copies other exactly
        {Px(1, 2, 3, 4), Px(251, 252, 253, 254), 0.0f, Px(1, 2, 3, 4)},
        {Px(1, 2, 3, 4), Px(251, 252, 253, 254), 1.0f, Px(251, 252, 253, 254)},
        // factors outside [0, 1] overshoot and are clamped at both ends
        {Px(10, 10, 200, 0), Px(200, 200, 10, 0), 2.0f, Px(255, 255, 0, 0)},
        {Px(10, 10, 200, 0), Px(200, 200, 10, 0), -1.0f, Px(0, 0, 255, 0)},
    };
    for (const auto& c : cases) {
        SxRgbaBytes p = c.self;
        p.Blend(c.other, c.f);
        EXPECT_EQ(p, c.expected) << "f=" << c.f << " self " << c.self << " other " << c.other;
    }
}

struct MergeCase {
    SxRgbaBytes self, other, expected;
};

TEST(PixelMerge, SourceOverInDoublePrecision) {
    const MergeCase cases[] = {
        // 255 * 128 / 255 = 128 exactly
        {Px(255, 0, 0, 0), Px(128, 255, 0, 0), Px(255, 128, 0, 0)},
        // onto transparent: other's colour, other's alpha
        {Px(0, 50, 0, 0), Px(128, 200, 0, 0), Px(128, 200, 0, 0)},
        // both transparent: alpha and colour 0
        {Px(0, 90, 90, 90), Px(0, 10, 20, 30), Px(0, 0, 0, 0)},
        // opaque other replaces self
        {Px(77, 1, 2, 3), Px(255, 9, 8, 7), Px(255, 9, 8, 7)},
        // transparent other over a visible pixel leaves it unchanged
        {Px(1, 250, 3, 128), Px(0, 0, 255, 0), Px(1, 250, 3, 128)},
        // partial over partial: A = 160.78 (truncated), colour rounded
        {Px(100, 50, 50, 50), Px(100, 200, 200, 200), Px(160, 143, 143, 143)},
        {Px(200, 10, 10, 10), Px(51, 250, 250, 250), Px(211, 68, 68, 68)},
    };
    for (const auto& c : cases) {
        SxRgbaBytes p = c.self;
        p.Merge(c.other);
        EXPECT_EQ(p, c.expected) << "self " << c.self << " other " << c.other;
    }
}

struct FitCase {
    SxRect rect, box, expected;
};

// One pixel short of opaque anywhere in a row, in a group of four or in the
// tail after the last whole group, makes the row not opaque.
TEST(AllOpaque, FindsAnyPixelShortOfOpaque) {
    std::vector<SxRgbaBytes> row(11, SxRgbaBytes::Make(255, 1, 2, 3));
    EXPECT_TRUE(AllOpaque(row.data(), int64_t(row.size())));
    EXPECT_TRUE(AllOpaque(row.data(), 0));
    for (size_t at = 0; at < row.size(); ++at) {
        for (uint8_t alpha : {uint8_t(0), uint8_t(254)}) {
            std::vector<SxRgbaBytes> r = row;
            r[at].alpha = alpha;
            r[at].red = 255; // colour bytes of 255 do not pass for alpha
            EXPECT_FALSE(AllOpaque(r.data(), int64_t(r.size()))) << "at " << at;
            EXPECT_EQ(AllOpaque(r.data(), int64_t(at)), true) << "before " << at;
        }
    }
}

TEST(RectFitToAspect, IntegerFitCentredInTheBoxFrame) {
    const FitCase cases[] = {
        {{0, 0, 4000, 3000}, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {{0, 0, 3000, 4000}, {0, 0, 1024, 768}, {224, 0, 800, 768}},
        {{0, 0, 1, 1}, {0, 0, 1024, 768}, {128, 0, 896, 768}},
        // scaled up, wider than the box
        {{0, 0, 100, 50}, {0, 0, 1024, 768}, {0, 128, 1024, 640}},
        // integer divisions truncate in both branches (1000 / 7 = 142.86)
        {{0, 0, 7, 5}, {0, 0, 200, 200}, {0, 29, 200, 171}},
        {{0, 0, 5, 7}, {0, 0, 200, 200}, {29, 0, 171, 200}},
        // the box's origin is not added: the result is in 0..200
        {{0, 0, 300, 200}, {10, 10, 210, 210}, {0, 33, 200, 166}},
        // empty rectangles are left as they are
        {{0, 0, 0, 500}, {0, 0, 1024, 768}, {0, 0, 0, 500}},
        {{5, 5, 900, 5.5f}, {0, 0, 1024, 768}, {5, 5, 900, 5.5f}},
    };
    for (const auto& c : cases) {
        SxRect r = c.rect;
        r.FitToAspect(c.box);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(RandomUInt32, DrawsVary) {
    // Three equal 32-bit draws in a row happen once in 2^64 times.
    const uint32_t a = RandomUInt32(), b = RandomUInt32(), c = RandomUInt32();
    EXPECT_FALSE(a == b && b == c);
}

TEST(RandomFloat, StaysInUnitIntervalOnA65535Grid) {
    std::set<float> seen;
    for (int i = 0; i < 20000; ++i) {
        float v = RandomFloat();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        float steps = v * 65535.0f;
        ASSERT_NEAR(steps, std::round(steps), 1e-2) << v;
        seen.insert(v);
    }
    // 20000 draws from 65535 values: a constant or badly biased source shows here.
    EXPECT_GT(seen.size(), 15000u);
}

} // namespace
