// The table of image formats: every name leads to one format, each signature
// to its own row only, and the lists built from it say what the program does.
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
        EXPECT_TRUE(f.decode || f.magickCoder) << f.name << " has no decoder";
    }
    // A name only the user says is not a file's extension: "x.jpeg" writes nothing.
    EXPECT_EQ(FormatForExtension("jpeg"), nullptr);
    EXPECT_EQ(FormatNamed("jpeg")->id, ImageFormatId::JPEG);
    EXPECT_EQ(FormatNamed("bmpx"), nullptr);
}

TEST(ImageFormatTable, EachSignatureMatchesItsOwnFormatOnly) {
    struct Case {
        ImageFormatId id;
        std::string head;
        size_t signature; // bytes of head that make the signature
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {ImageFormatId::JPEG, "\xFF\xD8\xFF\xE0"s, 3},
        {ImageFormatId::PNG, "\x89PNG\r\n\x1A\n"s, 8},
        {ImageFormatId::TIFF, "II*\0"s, 4},
        {ImageFormatId::TIFF, "MM\0+"s, 4},
        {ImageFormatId::PSD, "8BPS\0\x01"s, 6},
        {ImageFormatId::GIF, "GIF89a"s, 6},
        {ImageFormatId::WEBP, "RIFF\x10\0\0\0WEBP"s, 12},
        {ImageFormatId::BMP, "BM"s + std::string(12, '\0') + "\x28\0\0\0"s, 18},
    };
    for (const Case& c : cases) {
        const auto* d = reinterpret_cast<const uint8_t*>(c.head.data());
        const ImageFormat* sniffed = SniffImageFormat(d, c.head.size());
        ASSERT_NE(sniffed, nullptr) << FormatInfo(c.id).name;
        EXPECT_EQ(sniffed->id, c.id);
        int matching = 0;
        for (const ImageFormat& f : ImageFormats())
            matching += f.matches(d, c.head.size()) ? 1 : 0;
        EXPECT_EQ(matching, 1) << FormatInfo(c.id).name;
        // One byte short of the signature is no format at all.
        EXPECT_EQ(SniffImageFormat(d, c.signature - 1), nullptr) << FormatInfo(c.id).name;
    }
    const std::string text = "BM is the start of this text file";
    EXPECT_EQ(SniffImageFormat(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              nullptr);
}

TEST(ImageFormatTable, ListsForMessagesAndTheDesktopEntry) {
    EXPECT_EQ(WritableFormatNames(), "jpg, tif or png");
    EXPECT_EQ(WritableExtensions(), ".jpg, .tif, .tiff or .png");
    EXPECT_EQ(PhotoMimeTypes(),
              "image/jpeg;image/tiff;image/png;image/vnd.adobe.photoshop;image/x-psd;");
    EXPECT_FALSE(FormatInfo(ImageFormatId::JPEG).keepsAlpha);
    EXPECT_EQ(FormatInfo(ImageFormatId::PSD).encode, nullptr);
}

} // namespace
