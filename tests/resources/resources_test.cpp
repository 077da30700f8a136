// The generated resource folder: names, sizes, tone of the textures, the
// order the pickers show, and byte-for-byte repeatability of the generator.
#include "ImageOps.h"
#include "Imager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both strings are built from macros the build must define. The std::string around
// KESTROVA_BINARY_DIR gives the + a string object to work on, since two literals cannot be added.
const std::string kRes = KESTROVA_BUILD_RESOURCES;
const std::string kGenerator = std::string(KESTROVA_BINARY_DIR) + "/Resources/kestrova-resgen";

// The match is on these exact spellings, so a mixed-case ending such as ".Png" is not listed.
bool HasImageSuffix(const std::string& n) {
    for (const char* s : {".jpg", ".JPG", ".png", ".PNG"}) {
        std::string suf(s);
        // The length test must come first: for a three-character name the unsigned subtraction
        // would wrap and compare would throw std::out_of_range.
        if (n.size() >= suf.size() && n.compare(n.size() - suf.size(), suf.size(), suf) == 0)
            return true;
    }
    return false;
}

// The pickers' listing rule: the four suffixes, case-insensitive order.
std::vector<std::string> ListImages(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code overload a missing folder gives an empty list instead of an exception.
    // Loops over that list then run zero times, so the minimum counts in the first test are what
    // expose a missing Overlays or Borders folder.
    for (const auto& e : fs::directory_iterator(kRes + "/" + folder, ec))
        if (e.is_regular_file() && HasImageSuffix(e.path().filename().string()))
            names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so sorting makes front() and whole-list
    // comparisons meaningful. Ignoring case matters: by byte value 'O' (79) precedes 'a' (97),
    // which would put "Overlay_13.jpg" ahead of "a-none.png".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                // std::tolower is undefined for negative values
                                                // other than EOF, which a plain char can hold for
                                                // non-ASCII names, hence the casts.
                                                return std::tolower(static_cast<unsigned char>(x)) <
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
    });
    return names;
}

// Returns null when decoding fails, after recording a non-fatal failure with the decoder's
// message. ASSERT_TRUE cannot be used here because it needs a function returning void, so callers
// assert on the pointer themselves.
std::unique_ptr<SxImageRgbaBytes> Decode(const std::string& rel) {
    ImageStatus status;
    auto img = DecodeImageFile(kRes + "/" + rel, &status);
    EXPECT_TRUE(img) << rel << ": " << status.message;
    return img;
}

// Binary mode keeps the bytes as stored, which the repeatability test depends on. A file that
// cannot be opened reads as an empty string, with no error raised.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plain mean of the three channels, with alpha ignored. Pure white gives 765 / 3 = 255.0 and black
// 0.0 exactly, so those two values can be compared with EXPECT_EQ.
double Grey(const SxRgbaBytes& p) {
    return (double(p.red) + p.green + p.blue) / 3.0;
}

// The mean absolute difference of two pictures of one size: of their greys,
// or of their colours channel by channel.
double MeanStep(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b, bool perChannel) {
    double diff = 0;
    for (int64_t k = 0; k < a.pixelCount(); ++k) {
        const SxRgbaBytes& p = a.pixels[k];
        const SxRgbaBytes& q = b.pixels[k];
        diff += perChannel
                    ? (std::abs(int(p.red) - int(q.red)) + std::abs(int(p.green) - int(q.green)) +
                       std::abs(int(p.blue) - int(q.blue))) /
                          3.0
                    : std::abs(Grey(p) - Grey(q));
    }
    return diff / double(a.pixelCount());
}

} // namespace

TEST(Resources, FoldersHoldTheNamedEntriesNoneFirst) {
    struct Case {
        const char* folder;
        const char* none;
        size_t atLeast;
        std::vector<std::string> required;
    };
    // The minimum counts include the none entry. They are lower bounds, so adding textures does
    // not break the test, while the listed required names must stay.
    const Case cases[] = {
        {"Overlays", "a-none.png", 33, {"Overlay_13.jpg", "Overlay_63.jpg"}},
        {"Borders", "0a-none.png", 13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        auto names = ListImages(c.folder);
        // Fatal on purpose: front() on the next line is undefined for an empty list.
        ASSERT_GE(names.size(), c.atLeast);
        EXPECT_EQ(names.front(), c.none);
        for (const auto& r : c.required)
            EXPECT_TRUE(std::count(names.begin(), names.end(), r)) << r;
        // Each picker thumbnail folder lists exactly the same names.
        EXPECT_EQ(ListImages(std::string("Thumbnail_") + c.folder), names);
    }
}

TEST(Resources, TexturesAndThumbnailsHaveTheirSizes) {
    for (const auto& name : ListImages("Overlays")) {
        if (name == "a-none.png")
            continue;
        SCOPED_TRACE(name);
        auto img = Decode("Overlays/" + name);
        ASSERT_TRUE(img);
        // Only the longer side is bounded, so landscape and portrait textures both pass.
        EXPECT_GE(std::max(img->width, img->height), 2048);
    }
    for (const auto& name : ListImages("Borders")) {
        if (name == "0a-none.png")
            continue;
        auto img = Decode("Borders/" + name);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 1600) << name;
        EXPECT_EQ(img->height, 1200) << name;
    }
    // The none entries are not skipped here: their thumbnails must be 100 x 100 too.
    for (const char* folder : {"Thumbnail_Overlays", "Thumbnail_Borders"}) {
        for (const auto& name : ListImages(folder)) {
            auto img = Decode(std::string(folder) + "/" + name);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->width, 100) << folder << "/" << name;
            EXPECT_EQ(img->height, 100) << folder << "/" << name;
        }
    }
}

// A layer's colour lands where its texture is bright: each overlay must be
// mostly dark yet reach white somewhere, and hold more than one flat level.
TEST(Resources, OverlaysAreMostlyDarkWithBrightMarks) {
    for (const auto& name : ListImages("Overlays")) {
        if (name == "a-none.png")
            continue;
        SCOPED_TRACE(name);
        auto img = Decode("Overlays/" + name);
        ASSERT_TRUE(img);
        double sum = 0;
        int64_t bright = 0, dark = 0;
        for (int64_t i = 0; i < img->pixelCount(); ++i) {
            double g = Grey(img->pixels[i]);
            sum += g;
            bright += g >= 200.0;
            dark += g < 64.0;
        }
        double n = double(img->pixelCount());
        EXPECT_LT(sum / n, 70.0);
        EXPECT_GT(dark / n, 0.6);
        EXPECT_GT(bright / n, 0.0005);
    }
}

// No two textures may be near copies of each other (a recipe drawn twice, or
// two names given the same seed): their picker thumbnails differ clearly.
TEST(Resources, OverlaysDifferFromOneAnother) {
    std::vector<std::pair<std::string, std::unique_ptr<SxImageRgbaBytes>>> thumbs;
    for (const auto& name : ListImages("Thumbnail_Overlays"))
        if (name != "a-none.png") {
            thumbs.emplace_back(name, Decode("Thumbnail_Overlays/" + name));
            ASSERT_TRUE(thumbs.back().second) << name;
        }
    for (size_t i = 0; i < thumbs.size(); ++i)
        for (size_t j = i + 1; j < thumbs.size(); ++j)
            EXPECT_GT(MeanStep(*thumbs[i].second, *thumbs[j].second, false), 8.0)
                << thumbs[i].first << " and " << thumbs[j].first;
}

// White shows the photo, black the paper: the middle of every frame is white,
// its corner dark; the none entries change nothing if ever loaded.
TEST(Resources, BordersFrameTheMiddle) {
    for (const auto& name : ListImages("Borders")) {
        if (name == "0a-none.png")
            continue;
        SCOPED_TRACE(name);
        auto img = Decode("Borders/" + name);
        ASSERT_TRUE(img);
        EXPECT_GE(Grey(img->GetPixel(img->width / 2, img->height / 2)), 250.0);
        EXPECT_LE(Grey(img->GetPixel(2, 2)), 40.0);
        EXPECT_LE(Grey(img->GetPixel(img->width - 3, img->height - 3)), 40.0);
    }
    auto none = Decode("Borders/0a-none.png");
    auto noOverlay = Decode("Overlays/a-none.png");
    ASSERT_TRUE(none && noOverlay);
    for (int64_t i = 0; i < none->pixelCount(); ++i)
        EXPECT_EQ(Grey(none->pixels[i]), 255.0);
    for (int64_t i = 0; i < noOverlay->pixelCount(); ++i)
        EXPECT_EQ(Grey(noOverlay->pixels[i]), 0.0);
}

// The border layer lays the paper colour under the photo with the frame as
// the photo's coverage: a grey g keeps g/255 of the photo's own colour. A
// pixel shows the photo when at least nine tenths of it is the photo, and
// every frame keeps that much of the photo over 85 % of its area, so that a
// frame never hides a large part of the picture (the frame is stretched to
// the photo's shape, which leaves this fraction as it is). The mask is read
// as the looks read it.
TEST(Resources, BordersKeepMostOfThePhotoVisible) {
    constexpr int kShowsPhoto = 230; // 230 / 255: nine tenths photo, one tenth paper
    constexpr double kMinimum = 0.85;
    size_t checked = 0;
    for (const auto& name : ListImages("Borders")) {
        SCOPED_TRACE(name);
        ImageStatus status;
        std::unique_ptr<SxImageAlphaByte> mask(LoadGrayImage(kRes + "/Borders/" + name, &status));
        ASSERT_TRUE(mask) << status.message;
        int64_t shown = 0;
        const int64_t n = int64_t(mask->width) * mask->height;
        for (int64_t i = 0; i < n; ++i)
            shown += mask->pixels[i] >= kShowsPhoto;
        const double fraction = double(shown) / double(n);
        EXPECT_GE(fraction, kMinimum)
            << name << " shows the photo over only " << 100.0 * fraction << " % of its area";
        ++checked;
    }
    EXPECT_GE(checked, 14u);
}

TEST(Resources, ButtonBarAndIconImagesAtBothDensities) {
    struct Case {
        const char* file;
        int w, h;
    };
    const Case cases[] = {
        {"bar_bottom.png", 64, 26},
        {"butn-add.png", 17, 17},
        {"butn-add-over.png", 17, 17},
        {"butn-close.png", 17, 17},
        {"butn-close-OVER.png", 17, 17},
        {"butn-E1.png", 23, 23},
        {"butn-E1.png.png", 23, 23},
        {"checked.png", 17, 17},
        {"butn-add@2x.png", 34, 34},
        {"butn-E1.png@2x.png", 46, 46},
        {"checked@2x.png", 34, 34},
        {"bar_bottom@2x.png", 128, 52},
        {"kestrova.png", 256, 256},
        {"icons/hicolor/64x64/apps/kestrova.png", 64, 64},
        {"icons/hicolor/128x128/apps/kestrova.png", 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto img = Decode(c.file);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, c.w);
        EXPECT_EQ(img->height, c.h);
        // Round buttons are transparent in their corners and opaque in the middle.
        if (c.w == c.h && c.w < 64) {
            // The size condition lets in the square images of 17, 23, 34 and 46 pixels; it leaves
            // out the bars, which are not square, and the icons, which start at 64.
            EXPECT_EQ(img->GetPixel(0, 0).alpha, 0);
            EXPECT_EQ(img->GetPixel(c.w / 2, c.h / 2).alpha, 255);
        }
    }
}

// Two generations with different thread counts write the same bytes.
TEST(Resources, GeneratorRepeatsItselfByteForByte) {
    fs::path tmp = fs::path(KESTROVA_BINARY_DIR) / "test-tmp" / "resgen-repeat";
    std::error_code ec;
    // Files left by an earlier run would otherwise be compared as if this run had written them.
    fs::remove_all(tmp, ec);
    fs::create_directories(tmp);
    // The command needs a POSIX shell: the leading assignment sets the thread count for this one
    // process, and the single quotes keep paths with spaces whole.
    std::string cmd = "KESTROVA_THREADS=3 '" + kGenerator + "' --out '" + tmp.string() +
                      "' --samples '" + std::string(KESTROVA_SOURCE_DIR) + "/samples' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    size_t compared = 0;
    // The walk covers the fresh output, so each new file needs a twin in the build's folder, while
    // extra files there are ignored.
    for (const auto& e : fs::recursive_directory_iterator(tmp)) {
        if (!e.is_regular_file())
            continue;
        fs::path rel = fs::relative(e.path(), tmp);
        fs::path built = fs::path(kRes) / rel;
        ASSERT_TRUE(fs::exists(built)) << rel;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files, as
        // EXPECT_EQ would.
        EXPECT_TRUE(ReadAll(e.path()) == ReadAll(built)) << rel << " differs from the build's copy";
        ++compared;
    }
    // Without a minimum, a generator that exits with 0 but writes nothing would pass.
    EXPECT_GT(compared, 100u);
    fs::remove_all(tmp, ec);
}

TEST(Resources, GeneratorNamesAFolderItCannotCreate) {
    // This path becomes a regular file, so "share" cannot be created beneath it, whatever the
    // user's permissions. The braces around the stream close the file before the generator runs.
    std::string out = std::string(KESTROVA_BINARY_DIR) + "/test-tmp/resgen-blocked";
    fs::create_directories(fs::path(out).parent_path());
    { std::ofstream(out) << "a file where the folder should go"; }
    // The log sits beside the blocking file, since nothing can be placed under it.
    std::string log = out + ".log";
    std::string cmd = "'" + kGenerator + "' --out '" + out + "/share' 2>'" + log + "'";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::string message = ReadAll(log);
    EXPECT_NE(message.find(out + "/share"), std::string::npos) << message;
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(log, ec);
}

// --- Factory presets and preset-browser tiles ------------------------------

#include "EffectRegistry.h"
#include "Platform.h"

#include <QFile>

TEST(FactoryPresets, EachLookShipsPresetsItReadsBackUnchanged) {
    // Process-wide setting, made before any look is created so that the looks find their textures
    // in the build's folder.
    Platform::SetResourcePath(QString::fromStdString(kRes));
    for (const LookInfo& info : Looks()) {
        SCOPED_TRACE(info.effectName);
        fs::path folder = fs::path(kRes) / "EffectPresets" / info.effectName;
        std::vector<fs::path> bodies;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".pre")
                bodies.push_back(e.path());
        EXPECT_GE(bodies.size(), 8u);
        for (const fs::path& pre : bodies) {
            SCOPED_TRACE(pre.filename().string());
            // Its thumbnail is the preset store's 200 x 200 picture.
            fs::path jpg = fs::path(pre).replace_extension(".jpg");
            ImageStatus status;
            auto thumb = DecodeImageFile(jpg.string(), &status);
            ASSERT_TRUE(thumb) << status.message;
            EXPECT_EQ(thumb->width, 200);
            EXPECT_EQ(thumb->height, 200);

            const std::string body = ReadAll(pre);
            ASSERT_FALSE(body.empty());
            // A new look for each preset, so no value loaded from the previous one can hide a line
            // that fails to load.
            auto look = CreateLook(info.index);
            ASSERT_TRUE(look);
            // Exactly the look's lines, no final line feed (an empty border
            // name is an empty last line).
            const QStringList lines = QString::fromStdString(body).split(QLatin1Char('\n'));
            // split keeps empty parts, so "a\nb\n" would count as three lines; a stray final line
            // feed therefore fails here.
            EXPECT_EQ(lines.size(), PresetLineCount(look->fields()));
            look->loadEffectPresetData(lines);
            // Loading and then saving must give back the same bytes, so a number written in
            // another format than the look's own also fails.
            EXPECT_EQ(look->getEffectPresetForSave().toStdString(), body);
            // Every texture it names is shipped and decodes.
            EXPECT_TRUE(look->grungeImage()) << look->record().grungeFileName.toStdString();
            EXPECT_TRUE(look->grunge2Image()) << look->record().grunge2FileName.toStdString();
            // An empty border name is allowed and means there is no border picture to check.
            if (!look->record().borderFileName.isEmpty()) {
                EXPECT_TRUE(look->borderImage()) << look->record().borderFileName.toStdString();
            }
        }
    }
    // Clears the path so that later tests in the same process do not inherit it.
    Platform::SetResourcePath(QString());
}

// The factory presets of a look are rendered on the same photo; a preset that
// renders nearly like another (a palette or a texture pair used twice, or
// presets that differ in one faint field) gives the user no real choice.
// Their thumbnails must differ by a clear mean step in every pair.
TEST(FactoryPresets, ThumbnailsOfALookDifferFromOneAnother) {
    constexpr double kMinimumStep = 10.0; // mean absolute difference per channel, of 255
    for (const LookInfo& info : Looks()) {
        SCOPED_TRACE(info.effectName);
        fs::path folder = fs::path(kRes) / "EffectPresets" / info.effectName;
        std::vector<std::pair<std::string, std::unique_ptr<SxImageRgbaBytes>>> thumbs;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".jpg") {
                thumbs.emplace_back(e.path().stem().string(),
                                    Decode("EffectPresets/" + std::string(info.effectName) + "/" +
                                           e.path().filename().string()));
                ASSERT_TRUE(thumbs.back().second) << e.path();
            }
        ASSERT_GE(thumbs.size(), 2u);
        for (size_t i = 0; i < thumbs.size(); ++i) {
            for (size_t j = i + 1; j < thumbs.size(); ++j) {
                const auto& a = *thumbs[i].second;
                const auto& b = *thumbs[j].second;
                ASSERT_EQ(a.pixelCount(), b.pixelCount());
                EXPECT_GE(MeanStep(a, b, true), kMinimumStep)
                    << "\"" << thumbs[i].first << "\" and \"" << thumbs[j].first
                    << "\" render nearly alike";
            }
        }
    }
}

TEST(FactoryPresets, EachLookHasItsBrowserTileAtBothDensities) {
    for (const LookInfo& info : Looks()) {
        auto look = info.create();
        const std::string tile = look->presetPreviewImageName().toStdString();
        SCOPED_TRACE(tile);
        ASSERT_FALSE(tile.empty());
        const std::string hi = tile.substr(0, tile.rfind('.')) + "@2x.png";
        auto one = Decode(tile), two = Decode(hi);
        ASSERT_TRUE(one && two);
        EXPECT_EQ(one->width, 110);
        EXPECT_EQ(one->height, 70);
        // Derived from the plain tile, which makes the dense one 220 x 140.
        EXPECT_EQ(two->width, 2 * one->width);
        EXPECT_EQ(two->height, 2 * one->height);
    }
}
