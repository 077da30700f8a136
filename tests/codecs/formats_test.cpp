// The table of image formats: every name leads to one format, and the lists
// built from it say what the program does.
#include "ImageFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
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

} // namespace
