// What saved photos say about themselves: the colour space, the orientation,
// the chroma positioning, the print resolution in every format's own fields,
// and no location once it is left out. Every saved file is read back with the
// metadata and codec libraries themselves.
#include "CodecInternal.h"

#include "CodecFixtures.h"
#include "MetadataFixtures.h"

#include <exiv2/exiv2.hpp>

#include <cstring>

#include <zlib.h>

using namespace fixtures;

namespace {

// Flat blocks of colour, 16 pixels a side; wider than high.
std::unique_ptr<SxImageRgbaBytes> Picture(int w = 48, int h = 32) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    // At the default size red runs 40, 120, 200 across, green 200, 110 down, and blue 60 to 180
    // along the diagonal. A fourth column would make red 280, which wraps to 24.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(SxRgbaBytes::Make(255, uint8_t(40 + x / 16 * 80),
                                            uint8_t(200 - y / 16 * 90),
                                            uint8_t(60 + (x / 16 + y / 16) * 40)),
                          x, y);
    return img;
}

// Drops alpha and packs three bytes a pixel with no padding between rows, so row y starts at y *
// width * 3. The JPEG and TIFF writers below compute their row pointers from that.
Bytes RgbRows(const SxImageRgbaBytes& img) {
    Bytes rows;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const SxRgbaBytes p = img.GetPixel(x, y);
            rows.insert(rows.end(), {p.red, p.green, p.blue});
        }
    return rows;
}

// A plain JPEG: with a JFIF density in `jfifUnit` (0: none, 1: per inch, 2:
// per centimetre) of `density`.
Bytes PlainJpeg(const SxImageRgbaBytes& img, int jfifUnit = 0, int density = 1) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so no jump target is needed here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null pointer and zero size libjpeg allocates the buffer itself and may replace it as
    // it grows; pointer and size are final once jpeg_finish_compress has run.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(img.width);
    cinfo.image_height = JDIMENSION(img.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, from which it picks the file's own. It also resets
    // the density fields and the quality tables, so both are set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // Unit 0 makes the two densities a mere pixel shape: 1 by 1 says square pixels and gives no
    // print size.
    cinfo.density_unit = UINT8(jfifUnit);
    cinfo.X_density = UINT16(density);
    cinfo.Y_density = UINT16(density);
    jpeg_start_compress(&cinfo, TRUE);
    const Bytes rows = RgbRows(img);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast is needed because libjpeg takes non-const rows, though it just reads them when
        // compressing.
        JSAMPROW row = const_cast<JSAMPROW>(rows.data() + cinfo.next_scanline * img.width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied out before the free below: jpeg_destroy_compress does not release the memory
    // destination's buffer, which belongs to the caller.
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

// A plain 8-bit RGB PNG, with a pHYs chunk of `perMetre` pixels when given.
Bytes PlainPng(const SxImageRgbaBytes& img, unsigned perMetre = 0) {
    PngLayout s;
    s.width = img.width;
    s.height = img.height;
    s.rows = RgbRows(img);
    Bytes png = MakePng(s);
    if (perMetre) {
        // pHYs right after IHDR (8 + 25 bytes in).
        Bytes chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
        // The horizontal and then the vertical density, four bytes each with the highest first:
        // 11811 becomes 0, 0, 0x2E, 0x23.
        for (int i = 0; i < 2; ++i)
            for (int shift : {24, 16, 8, 0})
                chunk.push_back(uint8_t(perMetre >> shift));
        // Unit 1 means per metre; 0 would leave just the pixel shape.
        chunk.push_back(1);
        // A PNG checksum covers the chunk's type and data but not its length field, hence the
        // start at byte 4 and the 4 + 9 = 13 bytes.
        const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, 13);
        for (int shift : {24, 16, 8, 0})
            chunk.push_back(uint8_t(crc >> shift));
        // PNG requires pHYs ahead of the first IDAT, which holds for a chunk straight after the
        // header.
        png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    }
    return png;
}

// A plain RGB TIFF recording `resolution` pixels per inch.
Bytes PlainTiff(const std::string& path, const SxImageRgbaBytes& img, float resolution) {
    // Goes through a file because TIFFOpen works on a path; the file stays there for the scratch
    // folder's cleanup.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const Bytes rows = RgbRows(img);
    for (int y = 0; y < img.height; ++y)
        TIFFWriteScanline(tif, const_cast<uint8_t*>(rows.data() + size_t(y) * img.width * 3),
                          uint32_t(y), 0);
    // Closing writes the tag directory, so the file must not be read back before this.
    TIFFClose(tif);
    return ReadFile(path);
}

// What a camera in Adobe RGB mode writes, and where the photo was taken.
struct CameraFields {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    CameraFields() {
        exif["Exif.Image.Model"] = "Model T-1";
        exif["Exif.Image.YCbCrPositioning"] = uint16_t(2);
        // 65535 is EXIF's "uncalibrated"; with the interoperability index R03 it marks Adobe RGB.
        // A save that converts to sRGB must replace both.
        exif["Exif.Photo.ColorSpace"] = uint16_t(65535);
        exif["Exif.Iop.InteroperabilityIndex"] = "R03";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        // Degrees, minutes and seconds as fractions, 52 degrees 30 minutes north. The XMP latitude
        // below records the same place in its own notation.
        exif["Exif.GPSInfo.GPSLatitude"] = "52/1 30/1 0/1";
        // Not a place, so it has to survive when the location is left out.
        iptc["Iptc.Application2.Keywords"] = "harbour";
        iptc["Iptc.Application2.City"] = "Rostock";
        iptc["Iptc.Application2.SubLocation"] = "Stadthafen";
        iptc["Iptc.Application2.ProvinceState"] = "Mecklenburg";
        iptc["Iptc.Application2.CountryCode"] = "DEU";
        iptc["Iptc.Application2.CountryName"] = "Germany";
        xmp["Xmp.dc.creator"] = "A. Photographer";
        xmp["Xmp.exif.GPSLatitude"] = "52,30.0N";
        xmp["Xmp.exif.ColorSpace"] = "65535";
        // The town, state and country stand in IPTC as well as here, so stripping one store would
        // still give the place away through the other.
        xmp["Xmp.photoshop.City"] = "Rostock";
        xmp["Xmp.photoshop.State"] = "Mecklenburg";
        xmp["Xmp.photoshop.Country"] = "Germany";
        xmp["Xmp.photoshop.ICCProfile"] = "Adobe RGB (1998)";
        xmp["Xmp.Iptc4xmpCore.Location"] = "Stadthafen";
        xmp["Xmp.Iptc4xmpCore.CountryCode"] = "DEU";
    }
};

// Metadata of one file as Exiv2 reads it. A missing EXIF or XMP key gives an empty string, so
// tests check absence by comparing with ""; a key present with an empty value looks the same.
struct Saved {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string Exif(const char* key) const {
        auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string() : it->toString();
    }
    std::string Xmp(const char* key) const {
        auto it = xmp.findKey(Exiv2::XmpKey(key));
        return it == xmp.end() ? std::string() : it->toString();
    }
    bool hasIptc(const char* key) const { return iptc.findKey(Exiv2::IptcKey(key)) != iptc.end(); }
};

// Copies the three stores out, so the result stays valid after the image object is gone. Exiv2
// throws on a file it cannot open or read, which fails the test.
Saved ReadSaved(const std::string& path) {
    Saved m;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    m.exif = image->exifData();
    m.iptc = image->iptcData();
    m.xmp = image->xmpData();
    return m;
}

// The print resolution each format's own fields record, read with its own
// library, in pixels per inch (0 when none).
double JfifPerInch(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Stays 0 for density unit 0, where the numbers give just the pixels' shape. Per centimetre is
    // converted: 100 * 2.54 = 254 per inch.
    double v = 0;
    if (cinfo.saw_JFIF_marker && cinfo.density_unit == 1)
        v = cinfo.X_density;
    else if (cinfo.saw_JFIF_marker && cinfo.density_unit == 2)
        v = cinfo.X_density * 2.54;
    EXPECT_EQ(cinfo.X_density, cinfo.Y_density);
    // The header was enough; libjpeg allows destroying the object without decoding any scanlines.
    jpeg_destroy_decompress(&cinfo);
    return v;
}

double PhysPerInch(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    double v = 0;
    // Without handlers of its own, libpng reports a fatal error by jumping back here with a
    // non-zero value. The reading is then skipped, but the cleanup below still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER) {
            EXPECT_EQ(x, y);
            // An inch is 0.0254 metres, so 11811 per metre gives 299.9994.
            v = x * 0.0254;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return v;
}

double TiffPerInch(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    float x = 0, y = 0;
    uint16_t unit = 0;
    double v = 0;
    // TIFFGetField reports the tags actually stored and fills in no defaults, so a file lacking
    // any of the three counts as having no resolution.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) &&
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit)) {
        EXPECT_EQ(x, y);
        // Both known units end as pixels per inch; a TIFF that says its numbers have no absolute
        // unit gives 0.
        v = unit == RESUNIT_CENTIMETER ? x * 2.54 : unit == RESUNIT_INCH ? x : 0;
    }
    TIFFClose(tif);
    return v;
}

// EXIF writes the unit as 2 for inches and 3 for centimetres; any value but 3 is taken as inches.
// A resolution without a unit counts as none.
double ExifPerInch(const Saved& m) {
    const auto x = m.exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto unit = m.exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (x == m.exif.end() || unit == m.exif.end())
        return 0;
    return unit->toLong() == 3 ? x->toFloat() * 2.54 : x->toFloat();
}

// The shared path of these tests: camera bytes are decoded together with their metadata, saved
// with that metadata attached, and the files read back by ReadSaved or the resolution readers.
class SavedMetadata : public ScratchTest {
  protected:
    void TearDown() override {
        // The orientation test ends with this global option off, and later tests would then decode
        // their photos unturned.
        GetImageLoadOptions().applyOrientation = true;
        ScratchTest::TearDown();
    }
    // `source` decoded with its metadata and saved as every format.
    std::vector<std::string> saveEvery(const Bytes& source, const PhotoSaveOptions& base,
                                       std::unique_ptr<SxImageRgbaBytes>* decoded = nullptr) {
        ImageStatus status;
        PhotoMetadata metadata;
        auto photo = DecodeImageBytes(source.data(), source.size(), "camera", &status, &metadata);
        EXPECT_TRUE(photo) << status.message;
        // The empty list makes the callers' loops run no checks; the expectation above has already
        // failed the test.
        if (!photo)
            return {};
        PhotoSaveOptions options = base;
        // Points at a local, which is fine because the options are used for the saves below and
        // only paths leave the function.
        options.metadata = &metadata;
        std::vector<std::string> paths;
        for (const char* ext : {"jpg", "png", "tif"}) {
            // The names are the same on each call, so a second call overwrites the files of the
            // first; callers must finish reading one set before asking for the next.
            paths.push_back(Path(std::string("saved.") + ext));
            EXPECT_TRUE(SaveOSImage(photo.get(), paths.back(), &status, options)) << status.message;
        }
        // Handed over after the loop, since the saves still need the picture.
        if (decoded)
            *decoded = std::move(photo);
        return paths;
    }
};

// Returns a pointer into the path's own buffer, valid as long as the string lives unchanged.
// Without a dot, rfind gives npos, adding 1 wraps to 0, and the whole path is returned.
const char* Ext(const std::string& path) {
    return path.c_str() + path.rfind('.') + 1;
}

TEST_F(SavedMetadata, TheSavedFileSaysSrgbAndKeepsTheChromaPositioningOnlyInJpeg) {
    const CameraFields camera;
    const Bytes jpeg = WithMetadata(PlainJpeg(*Picture()), camera.exif, camera.iptc, camera.xmp);
    for (const std::string& path : saveEvery(jpeg, {})) {
        SCOPED_TRACE(path);
        const Saved m = ReadSaved(path);
        // 1 is EXIF's code for sRGB and R98 the matching interoperability index. All the colour
        // fields must agree, or a reader could go by the one still saying Adobe RGB.
        EXPECT_EQ(m.Exif("Exif.Photo.ColorSpace"), "1");
        EXPECT_EQ(m.Exif("Exif.Iop.InteroperabilityIndex"), "R98");
        EXPECT_EQ(m.Xmp("Xmp.exif.ColorSpace"), "1");
        EXPECT_EQ(m.Xmp("Xmp.photoshop.ICCProfile"), "");
        EXPECT_EQ(m.Exif("Exif.Image.Model"), "Model T-1");
        // The field tells where chroma samples sit between pixels, so it is expected in the JPEG
        // alone.
        EXPECT_EQ(m.Exif("Exif.Image.YCbCrPositioning"),
                  std::strcmp(Ext(path), "jpg") == 0 ? "2" : "");
    }
}

TEST_F(SavedMetadata, PixelsKeptAsStoredKeepTheirRecordedOrientation) {
    CameraFields camera;
    // Orientation 6 asks the viewer for a quarter turn clockwise. It is put into both EXIF and XMP
    // because readers may use either.
    camera.exif["Exif.Image.Orientation"] = uint16_t(6);
    camera.xmp["Xmp.tiff.Orientation"] = "6";
    const auto stored = Picture(48, 32);
    const Bytes jpeg = WithMetadata(PlainJpeg(*stored), camera.exif, camera.iptc, camera.xmp);
    for (bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "turned upright" : "kept as stored");
        GetImageLoadOptions().applyOrientation = apply;
        std::unique_ptr<SxImageRgbaBytes> photo;
        const auto paths = saveEvery(jpeg, {}, &photo);
        ASSERT_TRUE(photo);
        // Turned upright, the 48 by 32 picture is 32 wide; kept as stored it is still 48.
        ASSERT_EQ(photo->width, apply ? stored->height : stored->width);
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            const Saved m = ReadSaved(path);
            // The tag has to match the pixels: a turned picture still marked 6 would be turned
            // twice by a viewer, and an unturned one marked 1 would be shown lying on its side.
            EXPECT_EQ(m.Exif("Exif.Image.Orientation"), apply ? "1" : "6");
            EXPECT_EQ(m.Xmp("Xmp.tiff.Orientation"), apply ? "1" : "6");
        }
    }
}

TEST_F(SavedMetadata, ThePrintResolutionIsKeptInEveryFormatsOwnFields) {
    const auto pic = Picture();
    Exiv2::ExifData at300;
    at300["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    at300["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    at300["Exif.Image.ResolutionUnit"] = uint16_t(2);
    // Each source records its resolution in a different place, and saving it in three formats also
    // tests the conversion between them. The per-centimetre JPEG has 100 * 2.54 = 254 per inch.
    const struct {
        const char* source;
        Bytes file;
        double perInch;
    } cases[] = {
        // EXIF says 300 dpi, JFIF only the pixels' shape.
        {"jpeg with EXIF", WithMetadata(PlainJpeg(*pic, 0, 1), at300, {}, {}), 300},
        {"jpeg with JFIF per cm", PlainJpeg(*pic, 2, 100), 254},
        {"png with pHYs", PlainPng(*pic, 11811), 300},
        {"tiff", PlainTiff(Path("source.tif"), *pic, 240), 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        for (const std::string& path : saveEvery(c.file, {})) {
            SCOPED_TRACE(path);
            EXPECT_NEAR(ExifPerInch(ReadSaved(path)), c.perInch, 0.01);
            const std::string ext = Ext(path);
            const double own = ext == "jpg"   ? JfifPerInch(ReadFile(path))
                               : ext == "png" ? PhysPerInch(path)
                                              : TiffPerInch(path);
            // Looser than the EXIF check because PNG stores whole pixels per metre: 240 per inch
            // is 9448.8, stored as 9449, which reads back as 240.005. Rounding by half a pixel per
            // metre is at most 0.0127 per inch.
            EXPECT_NEAR(own, c.perInch, 0.02);
        }
    }
    // A photo recording none gets none.
    for (const std::string& path : saveEvery(PlainPng(*pic), {})) {
        SCOPED_TRACE(path);
        const std::string ext = Ext(path);
        // The PNG and TIFF readers return 0 when the fields are absent, so a made-up default such
        // as 72 would show here.
        EXPECT_EQ(ext == "png" ? PhysPerInch(path) : ext == "tif" ? TiffPerInch(path) : 0, 0);
    }
}

TEST_F(SavedMetadata, LeavingOutTheLocationRemovesEveryPlaceField) {
    const CameraFields camera;
    const Bytes jpeg = WithMetadata(PlainJpeg(*Picture()), camera.exif, camera.iptc, camera.xmp);
    PhotoSaveOptions strip;
    strip.stripLocation = true;
    for (const std::string& path : saveEvery(jpeg, strip)) {
        SCOPED_TRACE(path);
        const Saved m = ReadSaved(path);
        // Goes by group and not by a list of keys, so a GPS tag that the fixture does not name
        // would be caught too.
        for (const Exiv2::Exifdatum& d : m.exif)
            EXPECT_NE(d.groupName(), "GPSInfo") << d.key();
        for (const char* key :
             {"Xmp.exif.GPSLatitude", "Xmp.photoshop.City", "Xmp.photoshop.State",
              "Xmp.photoshop.Country", "Xmp.Iptc4xmpCore.Location", "Xmp.Iptc4xmpCore.CountryCode"})
            EXPECT_EQ(m.Xmp(key), "") << key;
        for (const char* key : {"Iptc.Application2.City", "Iptc.Application2.SubLocation",
                                "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
                                "Iptc.Application2.CountryName"})
            EXPECT_FALSE(m.hasIptc(key)) << key;
        // Everything else stays.
        EXPECT_EQ(m.Exif("Exif.Image.Model"), "Model T-1");
        EXPECT_TRUE(m.hasIptc("Iptc.Application2.Keywords"));
        EXPECT_EQ(m.Xmp("Xmp.dc.creator"), "A. Photographer");
    }
    // Kept, they are all there.
    for (const std::string& path : saveEvery(jpeg, {})) {
        SCOPED_TRACE(path);
        const Saved m = ReadSaved(path);
        // Shows that the place fields do reach the saved files when nothing is stripped, so their
        // absence above is the option's doing.
        EXPECT_EQ(m.Xmp("Xmp.photoshop.City"), "Rostock");
        EXPECT_TRUE(m.hasIptc("Iptc.Application2.CountryName"));
        EXPECT_NE(m.Exif("Exif.GPSInfo.GPSLatitude"), "");
    }
}

// The look record is this program's own: written whether the photo's
// metadata is kept or not, never copied from a photo that was itself a saved
// render, and still written into a JPEG whose photo XMP is too large for it.
TEST_F(SavedMetadata, TheLookRecordIsWrittenIntoEveryFormatAndReadBack) {
    // The values are picked to be hard to store: XML readers turn raw line feeds in attributes
    // into spaces, the trailing empty line is easily trimmed, and the preset ends in a two-byte
    // UTF-8 letter.
    const std::map<std::string, std::string> record = {
        {"look", "grunge"},
        {"body", "Grunge 1\n0.25\nOverlay_13.jpg\n\n"}, // line feeds, an empty line
        {"preset", "Dusk \xC3\xA9"},
    };
    // The photo is itself a saved render, with a record of its own.
    const CameraFields camera;
    const Bytes camJpeg = WithMetadata(PlainJpeg(*Picture()), camera.exif, camera.iptc, camera.xmp);
    ImageStatus status;
    PhotoMetadata cameraMetadata;
    auto cam = DecodeImageBytes(camJpeg.data(), camJpeg.size(), "camera", &status, &cameraMetadata);
    ASSERT_TRUE(cam) << status.message;
    PhotoSaveOptions earlier;
    earlier.metadata = &cameraMetadata;
    // The new record has no "stale" key, so merging the two records instead of replacing the old
    // one would leave an extra entry and fail the comparison.
    earlier.lookRecord = {{"look", "bleach"}, {"stale", "from the photo"}};
    ASSERT_TRUE(SaveOSImage(cam.get(), Path("earlier.jpg"), &status, earlier)) << status.message;
    PhotoMetadata fromPhoto;
    ASSERT_TRUE(DecodeImageFile(Path("earlier.jpg"), &status, &fromPhoto)) << status.message;
    // Without a record in the photo, the later checks could not tell a dropped record from one
    // that never existed.
    ASSERT_EQ(LookRecordOf(fromPhoto), earlier.lookRecord) << "the fixture carries a record";
    PhotoMetadata huge = fromPhoto;
    // Adds a second description block in front of the first. Its 70000 characters exceed the 65535
    // bytes that a JPEG segment's 16-bit length can express. Were the packet to have no such
    // element, insert would throw on the npos position.
    huge.xmp.insert(huge.xmp.find("<rdf:Description"),
                    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                    "<dc:source>" +
                        std::string(70000, 'x') + "</dc:source></rdf:Description>");
    const struct {
        const char* what;
        const PhotoMetadata* metadata;
    } cases[] = {{"metadata kept", &fromPhoto},
                 {"metadata left out", nullptr},
                 {"photo XMP too large for a JPEG", &huge}};
    const auto picture = Picture();
    for (const auto& c : cases)
        for (const char* ext : {"jpg", "png", "tif", "webp", "avif"}) {
            SCOPED_TRACE(std::string(c.what) + " " + ext);
            PhotoSaveOptions options;
            options.metadata = c.metadata;
            options.lookRecord = record;
            const std::string path = Path(std::string("look.") + ext);
            ImageStatus saved;
            ASSERT_TRUE(SaveOSImage(picture.get(), path, &saved, options)) << saved.message;
            PhotoMetadata back;
            ASSERT_TRUE(DecodeImageFile(path, &saved, &back)) << saved.message;
            // Compares the whole map, so missing, changed and left-over entries all fail.
            EXPECT_EQ(LookRecordOf(back), record);
            // The creator shows whether the photo's own XMP was kept. It is expected wherever
            // metadata was given, except for the oversized packet in a JPEG, where that XMP is
            // left out and the look record still written.
            const bool photoXmp = c.metadata && !(c.metadata == &huge && ext == std::string("jpg"));
            EXPECT_EQ(ReadSaved(path).Xmp("Xmp.dc.creator"), photoXmp ? "A. Photographer" : "");
        }
}

} // namespace

namespace {

// Searches the raw bytes without parsing the container. Use ASCII text: where char is signed, a
// letter above 127 is negative and never equals an unsigned byte.
bool Holds(const Bytes& file, const std::string& text) {
    return std::search(file.begin(), file.end(), text.begin(), text.end()) != file.end();
}

// WebP and AVIF carry the photo's EXIF and XMP, this program's render digest
// and the sRGB profile in their own blocks (chunks, container items), and
// their own decode finds them again; a location left out stays out.
TEST_F(SavedMetadata, WebpAndAvifCarryTheMetadataAndTheProfile) {
    const CameraFields camera;
    const Bytes jpeg = WithMetadata(PlainJpeg(*Picture()), camera.exif, camera.iptc, camera.xmp);
    ImageStatus status;
    PhotoMetadata metadata;
    auto photo = DecodeImageBytes(jpeg.data(), jpeg.size(), "camera", &status, &metadata);
    ASSERT_TRUE(photo) << status.message;
    const std::string digest(64, 'a');
    for (const char* name : {"saved.webp", "saved.avif"}) {
        for (bool stripLocation : {false, true}) {
            SCOPED_TRACE(std::string(name) + (stripLocation ? " without location" : ""));
            PhotoSaveOptions options;
            options.metadata = &metadata;
            options.stripLocation = stripLocation;
            // Saved beside the photo's own metadata and read back through RenderSettingsOf, which
            // must return the same text with or without the location.
            options.renderSettings = digest;
            ASSERT_TRUE(SaveOSImage(photo.get(), Path(name), &status, options)) << status.message;
            const Bytes file = ReadFile(Path(name));
            // The sRGB profile: WebP's ICCP chunk, AVIF's colour box of a profile.
            EXPECT_TRUE(
                Holds(file, std::string_view(name).ends_with("webp") ? "ICCP" : "colrprof"));
            PhotoMetadata back;
            ASSERT_TRUE(DecodeImageFile(Path(name), &status, &back)) << status.message;
            Exiv2::ExifData exif;
            // An ASSERT, because the decoding below needs a block to work on.
            ASSERT_FALSE(back.exif.empty());
            Exiv2::ExifParser::decode(exif, back.exif.data(), uint32_t(back.exif.size()));
            auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
            ASSERT_NE(model, exif.end());
            EXPECT_EQ(model->toString(), "Model T-1");
            // One comparison covers both rounds: the latitude must be missing when the location is
            // stripped and present when it is not. The search for the town in the XMP below works
            // the same way.
            EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) == exif.end(),
                      stripLocation);
            // Searches the packet as plain text, so it does not depend on how the writer lays out
            // its elements.
            EXPECT_NE(back.xmp.find("A. Photographer"), std::string::npos);
            EXPECT_EQ(back.xmp.find("Rostock") == std::string::npos, stripLocation);
            EXPECT_EQ(RenderSettingsOf(back), digest);
        }
    }
}

} // namespace
