// The table of image formats: every name leads to one format, and the lists
// built from it say what the program does.
#include "ImageFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

TEST(ImageFormatTable, EveryNameLeadsToOneFormat) {
    std::map<std::string, ImageFormatId> names;
    for (const ImageFormat& f : ImageFormats()) {
        ASSERT_NE(f.extensions[0], nullptr) << f.name;
        std::vector<const char*> all(f.extensions.begin(), f.extensions.end());
        all.push_back(f.alias);
        for (const char* n : all) {
            if (!n)
                continue;
            EXPECT_TRUE(names.emplace(n, f.id).second) << n << " names two formats";
            const ImageFormat* found = FormatNamed(std::string(n) == "png" ? "PNG" : n);
            ASSERT_NE(found, nullptr) << n;
            EXPECT_EQ(found->id, f.id) << n;
        }
    }
    // A name only the user says is not a file's extension: "x.jpeg" writes nothing.
    EXPECT_EQ(FormatForExtension("jpeg"), nullptr);
    EXPECT_EQ(FormatNamed("jpeg")->id, ImageFormatId::JPEG);
    EXPECT_EQ(FormatNamed("bmpx"), nullptr);
}

TEST(ImageFormatTable, ListsForMessagesAndTheDesktopEntry) {
    EXPECT_EQ(WritableFormatNames(), "jpg, tif, png, webp or avif");
    EXPECT_EQ(WritableExtensions(true), ".jpg, .jpeg, .tif, .tiff, .png, .webp or .avif");
    EXPECT_EQ(WritableFormatNames(FormatsListed::WithQuality), "jpg, webp or avif");
    EXPECT_EQ(FormatNamesInWords(FormatsListed::Writable), "JPEG, TIFF, PNG, WebP or AVIF");
    EXPECT_EQ(PhotoMimeTypes(),
              "image/jpeg;image/tiff;image/png;image/avif;image/vnd.adobe.photoshop;image/x-psd;"
              "image/heic;image/heif;");
    EXPECT_FALSE(FormatInfo(ImageFormatId::JPEG).keepsAlpha);
    EXPECT_EQ(FormatInfo(ImageFormatId::PSD).encode, nullptr);
}

// The prose that says what a photo is saved as (the README, the metainfo,
// the package description) names every format the table writes: a new
// output format fails here until each text is brought up to date.
TEST(ImageFormatTable, EveryTextThatNamesTheSavedFormatsNamesEach) {
    const struct {
        const char* file;
        const char* from;  // the passage starts here...
        const char* until; // ...and ends at the first of these after it
        bool extensions;   // names the formats by extension (`.webp`), not by name
    } texts[] = {
        {"README.md", "save the full-resolution result as", ".", false},
        {"README.md", "and writes `.jpg`", "A failure", true},
        {"Gui/org.kestrova.Kestrova.metainfo.xml", "saved as", ";", false},
        {"cmake/Packaging.cmake", "saved as", ".\n", false},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(std::string(t.file) + " from " + t.from);
        std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/" + t.file, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        const std::string text = read.str();
        const size_t begin = text.find(t.from);
        ASSERT_NE(begin, std::string::npos) << "the passage's start is gone";
        const size_t end = text.find(t.until, begin + std::strlen(t.from));
        ASSERT_NE(end, std::string::npos) << "the passage's end is gone";
        const std::string passage = text.substr(begin, end - begin);
        for (const ImageFormat& f : ImageFormats()) {
            if (!f.encode)
                continue;
            const std::string name = t.extensions ? std::string("`.") + f.extensions[0] : f.name;
            EXPECT_NE(passage.find(name), std::string::npos)
                << "does not name " << name << ": " << passage;
        }
    }
}

} // namespace
