/*
 * Gives fuzz targets a small folder of overlay and border pictures, and one way to report a broken
 * property. UseTinyResourceFolder picks the root, writes the pictures through Save and only then
 * hands the root to Platform. A failed write ends in Fail, which aborts before that handover.
 */
#include "FuzzSupport.h"

#include "ImageOps.h"
#include "Imager.h"
#include "Platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fuzz {
namespace {

// Stays empty when the environment names the folder, so the exit handler deletes only a folder
// made here.
std::string g_tempFolder;

void RemoveTempFolder() {
    // With an error_code a failed removal does not throw; an exception leaving an exit handler
    // would call std::terminate.
    std::error_code ec;
    if (!g_tempFolder.empty())
        std::filesystem::remove_all(g_tempFolder, ec);
}

// A w x h picture with a gradient, so that every decoder path sees real data.
std::unique_ptr<SxImageRgbaBytes> Pattern(int w, int h) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(SxRgbaBytes::Make(255, uint8_t(x * 255 / w), uint8_t(y * 255 / h),
                                            uint8_t((x + y) * 7)),
                          x, y);
    return img;
}

void Save(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    ImageStatus status;
    if (!SaveOSImage(Pattern(8, 6).get(), path, &status))
        Fail("cannot write the fuzz resource " + path + ": " + status.message);
}

} // namespace

void UseTinyResourceFolder() {
    std::string root;
    // An empty variable counts as unset.
    if (const char* kept = std::getenv("KESTROVA_FUZZ_RESOURCES"); kept && *kept) {
        root = kept;
    } else {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrova-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern then holds the real path.
        if (!::mkdtemp(pattern.data()))
            Fail("cannot make a temporary resource folder");
        root = g_tempFolder = pattern;
        std::atexit(RemoveTempFolder);
    }
    for (const char* name : {"Overlay_13.jpg", "Overlay_63.jpg", "Overlay_41.jpg", "a-none.png"})
        Save(root + "/Overlays", name);
    for (const char* name : {"Border_01.png", "0a-none.png"})
        Save(root + "/Borders", name);
    Platform::SetResourcePath(QString::fromStdString(root));
}

std::string Quoted(const std::string& text) {
    std::string q = "\"";
    // Unsigned, so bytes from 0x80 up don't compare as negative and pass through unchanged; 0x1b
    // becomes \x1b.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += char(c);
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\r') {
            q += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            q += hex;
        } else {
            q += char(c);
        }
    }
    return q + "\"";
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "property failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
