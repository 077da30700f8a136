// Image loading from a buffer, as a photo is opened: the decode, the
// conversion from an embedded profile to sRGB and the read of the EXIF, IPTC
// and XMP. Any bytes either decode into a picture of positive size within the
// pixel limit or are refused with a reason that names the input and with no
// metadata; never a crash, a memory error or undefined behaviour.
#include "FuzzSupport.h"

#include "ImageOps.h"
#include "Imager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const std::string kName = "fuzz-input";

// Small enough that a header announcing a huge picture is refused before
// the fuzzer's memory limit is reached, large enough for every seed.
constexpr int64_t kMaxPixels = 4'000'000;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GetImageLoadOptions().maxPixels = kMaxPixels;
    EnsureMagickWandStarted();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageStatus status;
    PhotoMetadata metadata;
    auto image = DecodeImageBytes(data, size, kName, &status, &metadata);
    if (!image) {
        FUZZ_CHECK(!status.ok(), "a refused input reports success");
        FUZZ_CHECK(status.message.find(kName) != std::string::npos,
                   "the message does not name the input: " + status.message);
        FUZZ_CHECK(metadata.empty(), "a refused input leaves metadata behind");
        return 0;
    }
    FUZZ_CHECK(status.ok(), "a decoded picture reports the error: " + status.message);
    FUZZ_CHECK(image->pixels != nullptr && image->width > 0 && image->height > 0,
               "a decoded picture is empty");
    FUZZ_CHECK(image->pixelCount() <= kMaxPixels, "a picture beyond the pixel limit was decoded");
    // Touch every pixel, so that a buffer shorter than its size is found.
    uint32_t sum = 0;
    for (int y = 0; y < image->height; ++y) {
        const SxRgbaBytes* row = image->GetRowPtr(y);
        for (int x = 0; x < image->width; ++x)
            sum += row[x].alpha + row[x].red + row[x].green + row[x].blue;
    }
    // And every byte of the metadata read.
    for (uint8_t b : metadata.exif)
        sum += b;
    for (uint8_t b : metadata.iptc)
        sum += b;
    for (char c : metadata.xmp)
        sum += uint8_t(c);
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
