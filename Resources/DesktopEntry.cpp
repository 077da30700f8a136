// kestrova-desktop-entry TEMPLATE OUTPUT: writes the desktop entry with the
// MIME types of the photo formats of the image layer's table in place of
// @KESTROVA_PHOTO_MIME_TYPES@, so that the desktop offers Kestrova for exactly
// the files it opens.
#include "ImageFormats.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrova-desktop-entry TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kestrova-desktop-entry: %s: cannot read\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string entry = text.str();
    const std::string marker = "@KESTROVA_PHOTO_MIME_TYPES@";
    const size_t at = entry.find(marker);
    if (at == std::string::npos) {
        std::fprintf(stderr, "kestrova-desktop-entry: %s: no %s line\n", argv[1], marker.c_str());
        return 1;
    }
    entry.replace(at, marker.size(), PhotoMimeTypes());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << entry;
    out.close();
    if (!out) {
        std::fprintf(stderr, "kestrova-desktop-entry: %s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
