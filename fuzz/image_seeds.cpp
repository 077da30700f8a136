// The image seeds that the command-line drawing tool cannot make: photos as
// cameras, phones and editors write them. JPEG, PNG and TIFF tagged with a
// wide-gamut RGB profile (and a grey JPEG with a grey profile), the same
// formats carrying EXIF (orientation, GPS, a thumbnail), IPTC and XMP, a
// 16-bit TIFF in tiles and planes with a wide-gamut profile, and
// HEIC and AVIF with a profile, EXIF and XMP. The plain files come from the
// program's own writers, the metadata and profiles are added with Exiv2, lcms2
// makes the profiles and libheif encodes the HEIF files.
#include "FuzzSupport.h"

#include "ImageOps.h"
#include "Imager.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in)
        fuzz::Fail("cannot read " + file.string());
    return bytes;
}

void WriteBytes(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        fuzz::Fail("cannot write " + file.string());
}

// 16 x 12, a colour in every pixel and a few half-transparent ones.
std::unique_ptr<SxImageRgbaBytes> Picture() {
    auto img = std::make_unique<SxImageRgbaBytes>(16, 12);
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x)
            img->PutPixel(SxRgbaBytes::Make(uint8_t(x * 16), uint8_t(y * 21), uint8_t(255 - x * 8),
                                            uint8_t(x < 12 ? 255 : 128)),
                          x, y);
    return img;
}

Bytes SaveProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size))
        fuzz::Fail("cannot make a colour profile");
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

// A matrix profile with wide primaries and a plain gamma, as editors embed.
Bytes WideRgbProfile() {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return SaveProfile(p);
}

Bytes GreyProfile() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return SaveProfile(p);
}

// A file written by the program's own writer for `name`'s extension.
Bytes Plain(const fs::path& dir, const std::string& name, const SxImageRgbaBytes& img) {
    const fs::path file = dir / ("plain-" + name);
    ImageStatus status;
    if (!SaveOSImage(&img, file.string(), &status))
        fuzz::Fail("cannot write " + file.string() + ": " + status.message);
    Bytes bytes = ReadBytes(file);
    fs::remove(file);
    return bytes;
}

// `img` as an RGB TIFF (deflate, one strip) carrying `icc`, written with
// libtiff: the program's own writer tags its files sRGB, and Exiv2 keeps a
// TIFF's profile as it found it.
Bytes TaggedTiff(const fs::path& dir, const SxImageRgbaBytes& img, const Bytes& icc) {
    const fs::path file = dir / "plain-tagged.tif";
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif)
        fuzz::Fail("cannot write " + file.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(img.height));
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    std::vector<uint8_t> row(size_t(img.width) * 3);
    bool ok = true;
    for (int y = 0; y < img.height && ok; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const SxRgbaBytes p = img.GetPixel(x, y);
            row[size_t(x) * 3] = p.red;
            row[size_t(x) * 3 + 1] = p.green;
            row[size_t(x) * 3 + 2] = p.blue;
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    if (!ok)
        fuzz::Fail("cannot write " + file.string());
    Bytes bytes = ReadBytes(file);
    fs::remove(file);
    return bytes;
}

// `plain` with a colour profile when `icc` is not empty and, with a
// thumbnail, the camera's metadata (the thumbnail goes into a JPEG's EXIF).
Bytes WithMetadata(const Bytes& plain, const Bytes& icc, const Bytes* thumbnail,
                   const SxImageRgbaBytes& img) {
    auto image = Exiv2::ImageFactory::open(plain.data(), long(plain.size()));
    image->readMetadata();
    if (thumbnail) {
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Seedmaker";
        exif["Exif.Image.Model"] = "Model S-1";
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
        exif["Exif.Photo.PixelXDimension"] = uint32_t(img.width);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(img.height);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 0/1";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = "13/1 24/1 0/1";
        if (image->mimeType() == "image/jpeg")
            Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail->data(), long(thumbnail->size()));
        image->setExifData(exif);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.Keywords"] = "harbour";
        iptc["Iptc.Application2.Caption"] = "Boats at dawn";
        image->setIptcData(iptc);
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.creator"] = "A. Photographer";
        xmp["Xmp.dc.title"] = "lang=\"x-default\" Boats";
        xmp["Xmp.tiff.Orientation"] = "6";
        xmp["Xmp.exif.GPSLatitude"] = "52,30.0N";
        image->setXmpData(xmp);
    }
    if (!icc.empty()) {
        Exiv2::DataBuf profile(icc.data(), long(icc.size()));
        image->setIccProfile(profile, true);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    Bytes out(size_t(io.size()));
    io.read(out.data(), long(out.size()));
    io.close();
    return out;
}

heif_error AppendBytes(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// EXIF as HEIF stores it: the offset to the TIFF header, then the TIFF
// layout (one tag: the model).
Bytes HeifExif() {
    Bytes b = {0,    0, 0, 0,  'I', 'I', 42, 0,  8, 0, 0, 0, 1, 0, 0x10,
               0x01, 2, 0, 10, 0,   0,   0,  26, 0, 0, 0, 0, 0, 0, 0};
    for (char c : std::string("Phone P-2"))
        b.push_back(uint8_t(c));
    b.push_back(0);
    return b;
}

// `img` (its colour, not its alpha) as the primary image of a HEIF file in
// `format`, turned by the container (orientation 6), with `icc`, EXIF and XMP.
Bytes Heif(const SxImageRgbaBytes& img, heif_compression_format format, const Bytes& icc) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, format, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        fuzz::Fail("libheif has no encoder for format " + std::to_string(int(format)));
    }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* picture = nullptr;
    heif_image_create(img.width, img.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, img.width, img.height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const SxRgbaBytes p = img.GetPixel(x, y);
            uint8_t* q = plane + y * stride + x * 3;
            q[0] = p.red;
            q[1] = p.green;
            q[2] = p.blue;
        }
    if (!icc.empty())
        heif_image_set_raw_color_profile(picture, "prof", icc.data(), icc.size());
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(6);
    heif_image_handle* handle = nullptr;
    const heif_error e = heif_context_encode_image(ctx, picture, encoder, options, &handle);
    if (e.code != heif_error_Ok)
        fuzz::Fail(std::string("cannot encode a HEIF seed: ") + e.message);
    const Bytes exif = HeifExif();
    heif_context_add_exif_metadata(ctx, handle, exif.data(), int(exif.size()));
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                            "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                            "dc:format=\"image/heif\"/></rdf:RDF></x:xmpmeta>";
    heif_context_add_XMP_metadata(ctx, handle, xmp.data(), int(xmp.size()));
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    Bytes out;
    heif_writer writer{1, AppendBytes};
    heif_context_write(ctx, &writer, &out);
    heif_context_free(ctx);
    if (out.empty())
        fuzz::Fail("a HEIF seed came out empty");
    return out;
}

// `img` as a 16-bit RGB TIFF in 16 x 16 tiles with each channel in a plane
// of its own, carrying `icc`: the layout read sample by sample for a
// wide-gamut profile.
Bytes TiledPlanesTiff16(const fs::path& dir, const SxImageRgbaBytes& img, const Bytes& icc) {
    const fs::path file = dir / "tiles-16.tif";
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (!tif)
        fuzz::Fail("cannot write " + file.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    std::vector<uint16_t> tile(16 * 16);
    bool ok = true;
    for (int s = 0; s < 3 && ok; ++s)
        for (int ty = 0; ty < img.height && ok; ty += 16)
            for (int tx = 0; tx < img.width && ok; tx += 16) {
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x) {
                        const bool inside = tx + x < img.width && ty + y < img.height;
                        const SxRgbaBytes p = inside ? img.GetPixel(tx + x, ty + y) : SxRgbaBytes{};
                        const uint8_t v = s == 0 ? p.red : s == 1 ? p.green : p.blue;
                        tile[size_t(y) * 16 + size_t(x)] = uint16_t(v * 257 + x);
                    }
                ok = TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(s)) >=
                     0;
            }
    TIFFClose(tif);
    if (!ok)
        fuzz::Fail("cannot write " + file.string());
    Bytes bytes = ReadBytes(file);
    fs::remove(file);
    return bytes;
}

} // namespace

// Writes the seeds into `dir` (OUT/load-image), each checked to open.
void WriteImageSeeds(const fs::path& dir) {
    Exiv2::XmpParser::initialize();
    const auto picture = Picture();
    const SxImageRgbaBytes& img = *picture;
    const Bytes wide = WideRgbProfile();
    SxImageRgbaBytes small(4, 3);
    small.Fill(SxRgbaBytes::Make(40, 80, 120, 255));
    const Bytes thumb = Plain(dir, "thumb.jpg", small);
    std::vector<fs::path> written;
    auto seed = [&](const std::string& name, const Bytes& bytes) {
        WriteBytes(dir / name, bytes);
        written.push_back(dir / name);
    };
    for (const char* ext : {"jpg", "png", "tif"}) {
        const std::string e = ext;
        const Bytes plain = Plain(dir, "seed." + e, img);
        seed("camera." + e, WithMetadata(plain, {}, &thumb, img));
        const Bytes tagged =
            e == "tif" ? TaggedTiff(dir, img, wide) : WithMetadata(plain, wide, nullptr, img);
        seed("icc-wide." + e, tagged);
        seed("camera-icc-wide." + e, WithMetadata(tagged, {}, &thumb, img));
    }
    SxImageRgbaBytes grey(16, 12);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) {
            const uint8_t v = uint8_t((x + y) * 9);
            grey.PutPixel(SxRgbaBytes::Make(v, v, v, 255), x, y);
        }
    seed("icc-grey.jpg",
         WithMetadata(Plain(dir, "seed-grey.jpg", grey), GreyProfile(), nullptr, grey));
    seed("icc-wide-16-tiles.tif", TiledPlanesTiff16(dir, img, wide));
    seed("phone-icc-wide.heic", Heif(img, heif_compression_HEVC, wide));
    seed("phone-icc-wide.avif", Heif(img, heif_compression_AV1, wide));
    seed("phone.avif", Heif(img, heif_compression_AV1, {}));

    // A seed that does not open teaches the fuzzer little: each must.
    for (const fs::path& file : written) {
        ImageStatus status;
        PhotoMetadata metadata;
        const Bytes bytes = ReadBytes(file);
        if (!DecodeImageBytes(bytes.data(), bytes.size(), file.string(), &status, &metadata))
            fuzz::Fail("the seed " + file.string() + " does not open: " + status.message);
        if (metadata.empty() && file.filename().string().find("icc") != 0)
            fuzz::Fail("the seed " + file.string() + " has no metadata");
    }
}
