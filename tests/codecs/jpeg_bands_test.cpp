// Large JPEGs are compressed in bands on several threads and stitched into one
// file: the file must be exactly what libjpeg writes itself with one restart
// interval per band, decode to the pixels of a file without restarts, be read
// without a warning, and not depend on the thread count.
#include "CodecFixtures.h"
#include "ImageFormats.h"

#include "Parallel.h"
#include "Streaming.h"

#include <csignal>
#include <mutex>

#include <sys/resource.h>

#include <jerror.h>

using namespace fixtures;

namespace {

class JpegBands : public ScratchTest {
  protected:
    void TearDown() override {
        SetWorkerThreads(0);
        ScratchTest::TearDown();
    }
};

// What the file's markers say: the frame, the restart interval, and every
// marker found in the entropy-coded data.
struct Markers {
    int frameType = -1; // 0xC0 for baseline
    int width = 0, height = 0;
    unsigned restartInterval = 0;
    int driCount = 0;
    std::vector<int> inData; // RSTn as n (0..7), anything else as its code
    bool endsWithEoi = false;
};

Markers ReadMarkers(const Bytes& f) {
    Markers m;
    size_t at = 2;
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        const int code = f[at + 1];
        const size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            m.frameType = code;
            m.height = f[at + 5] << 8 | f[at + 6];
            m.width = f[at + 7] << 8 | f[at + 8];
        } else if (code == 0xDD) {
            m.restartInterval = unsigned(f[at + 4] << 8 | f[at + 5]);
            ++m.driCount;
        }
        at += 2 + length;
        if (code == 0xDA)
            break;
    }
    for (; at + 1 < f.size(); ++at) {
        if (f[at] != 0xFF || f[at + 1] == 0x00)
            continue;
        const int code = f[at + 1];
        if (code == 0xD9 && at + 2 == f.size()) {
            m.endsWithEoi = true;
            break;
        }
        m.inData.push_back(code >= 0xD0 && code <= 0xD7 ? code - 0xD0 : code);
        ++at;
    }
    return m;
}

// libjpeg's own single-pass encode with the writer's settings.
Bytes LibjpegEncode(const SxImageRgbaBytes& img, int quality, bool fullChroma,
                    unsigned restartInterval) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(img.width);
    cinfo.image_height = JDIMENSION(img.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_ARGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (fullChroma)
        for (int c = 0; c < cinfo.num_components; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.restart_interval = restartInterval;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(img.GetRowPtr(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

// libjpeg's decode to RGB, counting its warnings (a damaged or misplaced
// restart marker is a warning, not an error).
struct CountingErrors {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    std::vector<std::string> warnings;
    std::string error;
};

std::unique_ptr<SxImageRgbaBytes> DecodeCountingWarnings(const Bytes& file, CountingErrors& e) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&e.mgr);
    e.mgr.error_exit = [](j_common_ptr c) {
        auto* self = reinterpret_cast<CountingErrors*>(c->err);
        char text[JMSG_LENGTH_MAX];
        (*c->err->format_message)(c, text);
        self->error = text;
        std::longjmp(self->jump, 1);
    };
    e.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level >= 0)
            return;
        auto* self = reinterpret_cast<CountingErrors*>(c->err);
        char text[JMSG_LENGTH_MAX];
        (*c->err->format_message)(c, text);
        self->warnings.push_back(text);
    };
    std::unique_ptr<SxImageRgbaBytes> img;
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_ARGB;
    jpeg_start_decompress(&cinfo);
    img = std::make_unique<SxImageRgbaBytes>(int(cinfo.output_width), int(cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(img->GetRowPtr(int(cinfo.output_scanline)));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

struct BandCase {
    const char* what;
    int width, height;
    float quality;
    int libjpegQuality;
    bool fullChroma;
    int mcuSize;
};

// Sizes that are no multiple of the MCU (padded right edge, short last band),
// both samplings, and the widest picture the format allows (one MCU row a band).
const BandCase kCases[] = {
    {"4:4:4, ragged edges", 2003, 2001, 1.0f, 100, true, 8},
    {"4:2:0 below the highest quality", 2003, 2001, 0.9f, 90, false, 16},
    {"4:4:4, widest", 65500, 64, 1.0f, 100, true, 8},
};

TEST_F(JpegBands, LargeFileIsLibjpegsOwnWithARestartIntervalPerBand) {
    for (const BandCase& c : kCases) {
        SCOPED_TRACE(c.what);
        auto img = Pattern(c.width, c.height, true); // alpha is dropped
        SetWorkerThreads(4);
        ImageStatus status;
        ASSERT_TRUE(saveJPEGImage(img.get(), Path("big.jpg"), c.quality, &status))
            << status.message;
        const Bytes file = ReadFile(Path("big.jpg"));

        const Markers m = ReadMarkers(file);
        EXPECT_EQ(m.frameType, 0xC0);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.driCount, 1);
        const unsigned mcuColumns = unsigned((c.width + c.mcuSize - 1) / c.mcuSize);
        ASSERT_GT(m.restartInterval, 0u);
        EXPECT_EQ(m.restartInterval % mcuColumns, 0u) << "a band is whole MCU rows";
        const int rowsPerBand = int(m.restartInterval / mcuColumns) * c.mcuSize;
        const int bands = (c.height + rowsPerBand - 1) / rowsPerBand;
        EXPECT_GE(bands, 4);
        ASSERT_EQ(m.inData.size(), size_t(bands - 1))
            << "one restart marker between bands, no other marker";
        for (size_t i = 0; i < m.inData.size(); ++i)
            EXPECT_EQ(m.inData[i], int(i % 8)) << "marker " << i;
        EXPECT_TRUE(m.endsWithEoi);

        // Byte for byte the file libjpeg writes in one pass with that interval.
        EXPECT_TRUE(file == LibjpegEncode(*img, c.libjpegQuality, c.fullChroma, m.restartInterval));

        // Read without a warning, to the pixels of the file without restarts.
        CountingErrors e;
        auto decoded = DecodeCountingWarnings(file, e);
        ASSERT_TRUE(decoded) << e.error;
        EXPECT_TRUE(e.warnings.empty()) << e.warnings.front();
        CountingErrors plainErrors;
        auto plain = DecodeCountingWarnings(LibjpegEncode(*img, c.libjpegQuality, c.fullChroma, 0),
                                            plainErrors);
        ASSERT_TRUE(plain);
        EXPECT_EQ(MaxDifference(*decoded, *plain), 0);
        auto ours = DecodeImageFile(Path("big.jpg"));
        ASSERT_TRUE(ours);
        EXPECT_EQ(MaxDifference(*ours, *plain), 0);
    }
}

TEST_F(JpegBands, TheQuantiserLibraryReadsTheFileWithoutComplaint) {
    auto img = Pattern(kCases[0].width, kCases[0].height, false);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("big.jpg")));
    const Bytes file = ReadFile(Path("big.jpg"));
    EnsureMagickWandStarted();
    ClassicLocaleForTools classic;
    MagickWand* wand = NewMagickWand();
    ASSERT_TRUE(MagickReadImageBlob(wand, file.data(), file.size()));
    ExceptionType severity = UndefinedException;
    char* text = MagickGetException(wand, &severity);
    EXPECT_EQ(severity, UndefinedException) << text;
    MagickRelinquishMemory(text);
    EXPECT_EQ(MagickGetImageWidth(wand), size_t(img->width));
    EXPECT_EQ(MagickGetImageHeight(wand), size_t(img->height));
    DestroyMagickWand(wand);
}

TEST_F(JpegBands, TheBytesDoNotDependOnTheThreadCount) {
    auto img = Pattern(2003, 2001, false);
    Bytes first;
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        SetWorkerThreads(threads);
        ASSERT_TRUE(SaveOSImage(img.get(), Path("t.jpg")));
        const Bytes file = ReadFile(Path("t.jpg"));
        ASSERT_GT(ReadMarkers(file).restartInterval, 0u);
        if (first.empty())
            first = file;
        else
            EXPECT_TRUE(file == first);
    }
}

// Bands of a picture taller than the format allows would each fit; the file's
// 16-bit height would not.
TEST_F(JpegBands, APictureTallerThanTheFormatAllowsIsRefused) {
    auto img = Pattern(64, 70000, false);
    ImageStatus status;
    EXPECT_FALSE(SaveOSImage(img.get(), Path("tall.jpg"), &status));
    EXPECT_EQ(status.code, ImageError::CannotWrite);
    EXPECT_EQ(status.message.rfind(Path("tall.jpg") + ": cannot write (", 0), 0u) << status.message;
    EXPECT_NE(status.message.find("65500"), std::string::npos) << status.message;
    EXPECT_TRUE(entries().empty());
}

// The file-size limit cuts the write off at the first band or half-way, while
// other threads are still compressing: the old file stays, no temporary.
TEST_F(JpegBands, AFailedBandedWriteLeavesTheExistingFileUntouched) {
    auto img = Pattern(2003, 2001, false);
    SetWorkerThreads(4);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("size.jpg")));
    const auto fullSize = rlim_t(ReadFile(Path("size.jpg")).size());
    std::filesystem::remove(Path("size.jpg"));

    const Bytes before = {'k', 'e', 'e', 'p'};
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (rlim_t limit : {rlim_t(4096), fullSize / 2, fullSize - 1}) {
        SCOPED_TRACE(limit);
        WriteFile(Path("keep.jpg"), before);
        struct rlimit small = old;
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ImageStatus status;
        const bool written = SaveOSImage(img.get(), Path("keep.jpg"), &status);
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(written);
        EXPECT_EQ(status.code, ImageError::CannotWrite);
        EXPECT_EQ(status.message.rfind(Path("keep.jpg") + ": cannot write (", 0), 0u)
            << status.message;
        EXPECT_EQ(ReadFile(Path("keep.jpg")), before);
    }
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(entries(), (std::vector<std::string>{"keep.jpg"}));
}

// A picture made while it is written: every row is made once, before the
// encoder reads it (a row read unmade would be blank and change the bytes),
// in pieces no larger than the compressor's 16-row step, so a band is
// compressed as its rows come; a maker that fails half-way through a band
// stops the write and leaves the existing file alone.
TEST_F(JpegBands, RowsMadeWhileTheyAreWrittenGiveThePlainFile) {
    auto source = Pattern(2003, 2001, false);
    SetWorkerThreads(4);
    PhotoSaveOptions options; // an sRGB profile, quality 1.0
    ASSERT_TRUE(
        SaveImageFile(source.get(), Path("plain.jpg"), ImageFormatId::JPEG, nullptr, options));
    const Bytes plain = ReadFile(Path("plain.jpg"));
    const int stopAt = 1000; // inside a band (256-row bands at this width)
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the maker fails" : "every row made");
        const Bytes before = {'k', 'e', 'e', 'p'};
        WriteFile(Path("made.jpg"), before);
        SxImageRgbaBytes picture(source->width, source->height);
        std::mutex lock;
        std::vector<int> made(size_t(picture.height), 0);
        int largest = 0;
        const MakeRows makeRows = [&](int32_t first, int32_t count) {
            if (fail && first <= stopAt && stopAt < first + count)
                return false;
            std::memcpy(picture.GetRowPtr(first), source->GetRowPtr(first),
                        size_t(count) * size_t(picture.width) * sizeof(SxRgbaBytes));
            std::lock_guard<std::mutex> hold(lock);
            largest = std::max(largest, int(count));
            for (int32_t y = first; y < first + count; ++y)
                ++made[size_t(y)];
            return true;
        };
        ImageStatus status;
        const bool written = SaveImageFile(&picture, Path("made.jpg"), ImageFormatId::JPEG, &status,
                                           options, &makeRows);
        if (fail) {
            EXPECT_FALSE(written);
            EXPECT_EQ(status.code, ImageError::CannotWrite);
            EXPECT_NE(status.message.find("could not be made"), std::string::npos)
                << status.message;
            EXPECT_EQ(ReadFile(Path("made.jpg")), before);
        } else {
            ASSERT_TRUE(written) << status.message;
            EXPECT_TRUE(ReadFile(Path("made.jpg")) == plain);
            EXPECT_EQ(std::count(made.begin(), made.end(), 1), picture.height)
                << "every row made exactly once";
        }
        EXPECT_LE(largest, 16);
        EXPECT_EQ(entries(), (std::vector<std::string>{"made.jpg", "plain.jpg"}));
    }
}

} // namespace
