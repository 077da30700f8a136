// Fixtures for the codec tests: files written with libpng, libtiff, libjpeg
// and MagickWand directly, a reference JPEG decode, and a scratch folder.
#pragma once

#include "ImageOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <locale.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <wand/MagickWand.h>

namespace fixtures {

using Bytes = std::vector<uint8_t>;
// The quantiser's headers declare an enumerator named ImageError, which hides
// the type's name in declarations (not in ImageError::X).
using ErrorCode = decltype(ImageStatus::code);

// A fresh folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = std::filesystem::temp_directory_path() / "kestrova-codecs-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        m_dir = buf.data();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Names in the folder, hidden ones included (temporaries start with a dot).
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_dir;
};

// An existing file is replaced. Binary mode keeps the bytes exactly as given.
inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A deterministic test picture: colour varies with position, alpha as given.
inline uint8_t Sample(int x, int y, int channel) {
    return uint8_t((x * 37 + y * 91 + channel * 53 + x * y) & 0xFF);
}

inline std::unique_ptr<SxImageRgbaBytes> Pattern(int w, int h, bool withAlpha) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(SxRgbaBytes::Make(withAlpha ? Sample(x, y, 3) : 255, Sample(x, y, 0),
                                            Sample(x, y, 1), Sample(x, y, 2)),
                          x, y);
    return img;
}

// A smooth picture reaching far into saturated colours, opaque.
inline std::unique_ptr<SxImageRgbaBytes> Gradient(int w, int h) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->PutPixel(SxRgbaBytes::Make(255, uint8_t(x * 255 / (w - 1)),
                                            uint8_t(y * 255 / (h - 1)),
                                            uint8_t(255 - (x + y) * 255 / (w + h - 2))),
                          x, y);
    return img;
}

inline uint8_t Premul(uint8_t c, uint8_t a) {
    return uint8_t(std::lround(double(c) * a / 255.0));
}

inline SxRgbaBytes Premultiplied(SxRgbaBytes p) {
    return SxRgbaBytes::Make(p.alpha, Premul(p.red, p.alpha), Premul(p.green, p.alpha),
                             Premul(p.blue, p.alpha));
}

// Straight colours of a premultiplied pixel: colour * 255 / alpha, rounded,
// at most 255; alpha 0 gives black.
inline SxRgbaBytes Unpremultiplied(SxRgbaBytes p) {
    if (p.alpha == 255)
        return p;
    if (p.alpha == 0)
        return SxRgbaBytes::Make(0, 0, 0, 0);
    auto un = [a = p.alpha](uint8_t c) {
        return uint8_t(std::min(255L, std::lround(double(c) * 255.0 / a)));
    };
    return SxRgbaBytes::Make(p.alpha, un(p.red), un(p.green), un(p.blue));
}

// A straight pixel as a TIFF decode through libtiff's reader gives it back:
// libtiff hands its pixels over with alpha multiplied in, and undoing that
// keeps a translucent colour only to the precision the multiplied one had.
inline SxRgbaBytes ThroughMultipliedAlpha(SxRgbaBytes p) {
    return Unpremultiplied(Premultiplied(p));
}

// Largest channel difference between two buffers of the same size, or 999 when
// their sizes differ.
inline int MaxDifference(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    if (a.width != b.width || a.height != b.height)
        return 999;
    int worst = 0;
    for (int64_t i = 0; i < a.pixelCount(); ++i) {
        const uint8_t* p = &a.pixels[i].alpha;
        const uint8_t* q = &b.pixels[i].alpha;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(p[c]) - int(q[c])));
    }
    return worst;
}

// ---------------------------------------------------------------------------
// PNG

struct PngLayout {
    int width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlace = false;
    Bytes rows; // packed rows as the file stores them (16-bit samples big-endian)
    std::vector<png_color> palette;
    Bytes trnsAlpha;                        // palette transparency
    std::optional<png_color_16> trnsColour; // grey / RGB transparency
    Bytes exif;                             // an eXIf chunk (TIFF layout)
    Bytes icc;                              // an iCCP chunk
};

inline Bytes MakePng(const PngLayout& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed to write the fixture";
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colourType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trnsAlpha.empty())
        png_set_tRNS(png, info, s.trnsAlpha.data(), int(s.trnsAlpha.size()), nullptr);
    if (s.trnsColour) {
        png_color_16 c = *s.trnsColour;
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    if (!s.icc.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, s.icc.data(),
                     png_uint_32(s.icc.size()));
    if (!s.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(s.exif.size()), const_cast<png_bytep>(s.exif.data()));
    png_write_info(png, info);
    const size_t stride = s.rows.size() / size_t(s.height);
    std::vector<png_bytep> rows(size_t(s.height));
    for (int y = 0; y < s.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(s.rows.data() + size_t(y) * stride);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---------------------------------------------------------------------------
// TIFF

struct TiffPage {
    int width = 0, height = 0;
    int samples = 3;
    int bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    int extra = -1;       // EXTRASAMPLE_* for a fourth (or second) sample, -1 for none
    int rowsPerStrip = 0; // 0: libtiff's default
    Bytes data;           // packed rows, native-endian 16-bit samples
    std::vector<uint16_t> red, green, blue; // colour map for palette pages
    int orientation = 0;                    // the Orientation tag, 0 for none
    Bytes icc;                              // the ICC profile tag
};

inline bool MakeTiff(const std::string& path, const std::vector<TiffPage>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    for (const TiffPage& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     p.rowsPerStrip > 0 ? uint32_t(p.rowsPerStrip) : TIFFDefaultStripSize(tif, 0));
        if (p.extra >= 0) {
            uint16_t extra[1] = {uint16_t(p.extra)};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        if (!p.red.empty())
            TIFFSetField(tif, TIFFTAG_COLORMAP, p.red.data(), p.green.data(), p.blue.data());
        if (p.orientation > 0)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(p.orientation));
        if (!p.icc.empty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(p.icc.size()), p.icc.data());
        const size_t stride = p.data.size() / size_t(p.height);
        for (int y = 0; y < p.height; ++y)
            if (TIFFWriteScanline(tif, const_cast<uint8_t*>(p.data.data() + size_t(y) * stride),
                                  uint32_t(y), 0) != 1) {
                TIFFClose(tif);
                return false;
            }
        if (pages.size() > 1)
            TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegLayout {
    int width = 0, height = 0;
    int components = 3;
    J_COLOR_SPACE inSpace = JCS_RGB;
    J_COLOR_SPACE fileSpace = JCS_YCbCr;
    bool progressive = false;
    bool arithmetic = false; // arithmetic coding in place of Huffman's
    bool adobeMarker = true; // for CMYK: Adobe's inverted convention
    int quality = 95;
    Bytes data; // packed rows
    Bytes app1; // an APP1 segment's payload ("Exif\0\0" and EXIF), when given
    Bytes icc;  // an ICC profile in APP2 segments
};

inline Bytes MakeJpeg(const JpegLayout& s) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(s.width);
    cinfo.image_height = JDIMENSION(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.inSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, s.fileSpace);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = s.arithmetic ? TRUE : FALSE;
    cinfo.write_Adobe_marker =
        s.adobeMarker && (s.fileSpace == JCS_CMYK || s.fileSpace == JCS_YCCK);
    jpeg_start_compress(&cinfo, TRUE);
    if (!s.app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, s.app1.data(), unsigned(s.app1.size()));
    if (!s.icc.empty())
        jpeg_write_icc_profile(&cinfo, s.icc.data(), unsigned(s.icc.size()));
    const size_t stride = size_t(s.width) * size_t(s.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(s.data.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

// libjpeg's own decode of a YCbCr or grey file to RGB (the reference).
inline std::unique_ptr<SxImageRgbaBytes> ReferenceJpegDecode(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    auto img =
        std::make_unique<SxImageRgbaBytes>(int(cinfo.output_width), int(cinfo.output_height));
    std::vector<uint8_t> row(cinfo.output_width * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (int x = 0; x < img->width; ++x)
            img->PutPixel(SxRgbaBytes::Make(255, row[size_t(x) * 3], row[size_t(x) * 3 + 1],
                                            row[size_t(x) * 3 + 2]),
                          x, y);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

// The file's header as libjpeg reads it, for checks of quality and sampling.
struct JpegHeader {
    int width = 0, height = 0, components = 0;
    int lumaH = 0, lumaV = 0;
    // Shows the quality used: the standard luminance table starts with 16, so quality 50 gives 16,
    // quality 95 gives (16 * 10 + 50) / 100 = 2 and quality 100 gives 1.
    int firstQuant = 0; // the luminance table's DC entry
};
// Stops after the header without decoding pixels, so the structure can be destroyed straight away
// with no finishing call.
inline JpegHeader ReadJpegHeader(const Bytes& file) {
    JpegHeader h;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    h.width = int(cinfo.image_width);
    h.height = int(cinfo.image_height);
    h.components = cinfo.num_components;
    // Component 0 is luminance in a YCbCr file. Factors of 2 and 2 against 1 and 1 for the colours
    // mean halved colour in both directions.
    h.lumaH = cinfo.comp_info[0].h_samp_factor;
    h.lumaV = cinfo.comp_info[0].v_samp_factor;
    // Tables are read along with the header. A file without one in slot 0 gives -1, which no real
    // entry can be.
    h.firstQuant = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[0] : -1;
    jpeg_destroy_decompress(&cinfo);
    return h;
}

// ---------------------------------------------------------------------------
// MagickWand: a straight-alpha buffer encoded in one of the library's formats.

// The library finds its coders by names it lowers with the locale's tolower,
// so it works only in the C locale (in a Turkish one "GIF" is no coder). A
// test's own calls into it hold this; the program's bridge does the same.
class ClassicLocaleForTools {
  public:
    ClassicLocaleForTools() : m_previous(classic() ? ::uselocale(classic()) : locale_t(0)) {}
    ~ClassicLocaleForTools() {
        if (m_previous)
            ::uselocale(m_previous);
    }
    ClassicLocaleForTools(const ClassicLocaleForTools&) = delete;
    ClassicLocaleForTools& operator=(const ClassicLocaleForTools&) = delete;

  private:
    static locale_t classic() {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t m_previous;
};

// Several pictures become an animation's frames or a Photoshop file's layers
// (the first one then also being the merged picture).
inline Bytes MakeMagickFile(const std::vector<const SxImageRgbaBytes*>& frames,
                            const char* format) {
    EnsureMagickWandStarted();
    ClassicLocaleForTools classic;
    MagickWand* wand = NewMagickWand();
    Bytes out;
    bool ok = true;
    for (const SxImageRgbaBytes* img : frames)
        ok = ok &&
             MagickConstituteImage(wand, size_t(img->width), size_t(img->height), "ARGB", CharPixel,
                                   img->pixels) &&
             MagickSetImageFormat(wand, format);
    MagickResetIterator(wand);
    while (ok && MagickNextImage(wand))
        ok = MagickSetImageFormat(wand, format);
    if (std::strcmp(format, "WEBP") == 0)
        MagickSetOption(wand, "webp:lossless", "true");
    MagickSetFirstIterator(wand);
    if (ok) {
        size_t length = 0;
        unsigned char* blob = frames.size() > 1 ? MagickGetImagesBlob(wand, &length)
                                                : MagickGetImageBlob(wand, &length);
        if (blob) {
            out.assign(blob, blob + length);
            MagickRelinquishMemory(blob);
        }
    }
    DestroyMagickWand(wand);
    return out;
}
inline Bytes MakeMagickFile(const SxImageRgbaBytes& img, const char* format) {
    return MakeMagickFile(std::vector<const SxImageRgbaBytes*>{&img}, format);
}

} // namespace fixtures
