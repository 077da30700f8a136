// Writing: the extension rules, each format's options, round trips, and the
// atomic write (no partial file, an existing file untouched on failure).
#include "CodecFixtures.h"
#include "ImageFormats.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace fixtures;

namespace {

// Several tests compare entries() with an exact list, so each of them counts on a scratch folder
// that holds nothing but what the test itself put there.
class Encode : public ScratchTest {};

// In the tables of cases None does double duty: it is what KindOf gives for unrecognised bytes,
// and it marks a name that must be refused.
enum class Kind { None, Jpeg, Png, Tiff };

// Judges a file by its leading bytes, never by its name, so a JPEG stored under a .png name would
// be caught. Each size check comes before the bytes are read, so an empty or cut-off file gives
// None. WebP and AVIF files also give None here.
Kind KindOf(const Bytes& b) {
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return Kind::Jpeg;
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG", 4) == 0)
        return Kind::Png;
    // TIFF has two byte orders, II for little-endian and MM for big-endian, and either is
    // accepted. The marks contain a zero byte, so they need memcmp with a length; a string
    // comparison would stop at the zero.
    if (b.size() >= 4 &&
        (std::memcmp(b.data(), "II*\0", 4) == 0 || std::memcmp(b.data(), "MM\0*", 4) == 0))
        return Kind::Tiff;
    return Kind::None;
}

// The refused names are chosen for their edges: g.jpeg is a common spelling that still writes
// nothing, noextension has no dot at all, and dot.png.gif shows that only the last extension
// counts, even with a known one before it.
TEST_F(Encode, TheExtensionChoosesTheFormatWithoutRegardToCase) {
    auto img = Pattern(8, 6, false);
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"a.Jpg", Kind::Jpeg},       {"b.JPG", Kind::Jpeg}, {"c.png", Kind::Png},
        {"d.PNG", Kind::Png},        {"e.tif", Kind::Tiff}, {"f.TIFF", Kind::Tiff},
        {"g.jpeg", Kind::None},      {"h.bmp", Kind::None}, {"noextension", Kind::None},
        {"dot.png.gif", Kind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageStatus status;
        const bool written = SaveOSImage(img.get(), Path(c.name), &status);
        EXPECT_EQ(written, c.kind != Kind::None);
        if (c.kind == Kind::None) {
            EXPECT_EQ(status.code, ImageError::UnknownFormat);
            // rfind with start position 0 can match only at the very beginning, so a result of 0
            // means the message starts with the path. The other tests of messages use the same
            // idiom.
            EXPECT_EQ(status.message.rfind(Path(c.name) + ": ", 0), 0u) << status.message;
            EXPECT_FALSE(std::filesystem::exists(Path(c.name)));
        } else {
            EXPECT_TRUE(status.ok()) << status.message;
            EXPECT_EQ(KindOf(ReadFile(Path(c.name))), c.kind);
        }
    }
    // Nothing but the written files: no temporaries left behind.
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"a.Jpg", "b.JPG", "c.png", "d.PNG", "e.tif", "f.TIFF"}));
}

// The expected table entries follow libjpeg's scaling of its base value 16. Quality 75 scales by
// 50 percent, giving 8; quality 50 leaves 16; quality 0 is raised to 1, which scales by 5000
// percent to 800, cut to 255. At 100 the scale is 0 and the entry is lifted to the minimum of 1.
// The 0.996 case has that same entry 1 but halved chroma, so it shows that full chroma is kept for
// the top quality alone.
TEST_F(Encode, JpegQualityAndChromaSampling) {
    auto img = Pattern(32, 16, true);
    const struct {
        float quality;
        int lumaSampling; // 1: 4:4:4, 2: 4:2:0
        int dcQuant;      // the luminance table's first entry at that quality
    } cases[] = {{1.0f, 1, 1}, {0.996f, 2, 1}, {0.75f, 2, 8}, {0.5f, 2, 16}, {0.0f, 2, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        // Each pass writes over the same q.jpg, so the header read next belongs to this quality
        // only if the save really replaced the file.
        ASSERT_TRUE(saveJPEGImage(img.get(), Path("q.jpg"), c.quality));
        const JpegHeader h = ReadJpegHeader(ReadFile(Path("q.jpg")));
        EXPECT_EQ(h.width, 32);
        EXPECT_EQ(h.height, 16);
        EXPECT_EQ(h.components, 3); // alpha dropped
        EXPECT_EQ(h.lumaH, c.lumaSampling);
        EXPECT_EQ(h.lumaV, c.lumaSampling);
        EXPECT_EQ(h.firstQuant, c.dcQuant);
    }
    // SaveOSImage writes the highest quality.
    ASSERT_TRUE(SaveOSImage(img.get(), Path("best.jpg")));
    EXPECT_EQ(ReadJpegHeader(ReadFile(Path("best.jpg"))).firstQuant, 1);
}

TEST_F(Encode, JpegAtHighestQualityKeepsAPhotoClose) {
    // The gradients stay inside a byte: red reaches 63 * 4 = 252, green 47 * 5 = 235 and blue 63 +
    // 47 = 110. A wrap from 255 to 0 would make a hard edge, which JPEG blurs by far more than the
    // 3 levels allowed below.
    auto img = std::make_unique<SxImageRgbaBytes>(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img->PutPixel(SxRgbaBytes::Make(255, uint8_t(x * 4), uint8_t(y * 5), uint8_t(x + y)), x,
                          y);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("smooth.jpg")));
    auto back = DecodeImageFile(Path("smooth.jpg"));
    ASSERT_TRUE(back);
    EXPECT_LE(MaxDifference(*img, *back), 3);
}

TEST_F(Encode, PngAndTiffRoundTripsGiveThePictureBack) {
    for (bool alpha : {false, true}) {
        auto img = Pattern(23, 17, alpha);
        for (const char* name : {"r.png", "r.tif"}) {
            SCOPED_TRACE(std::string(name) + (alpha ? " with alpha" : " opaque"));
            ASSERT_TRUE(SaveOSImage(img.get(), Path(name)));
            auto back = DecodeImageFile(Path(name));
            ASSERT_TRUE(back);
            EXPECT_EQ(MaxDifference(*img, *back), 0);
        }
    }
}

// Guards against colours left multiplied by alpha. Red 255 at alpha 128 becomes 128 when
// multiplied, so a writer or reader that forgot to undo this would give back a dark red. Make
// takes alpha first, then red, green and blue.
TEST_F(Encode, HalfTransparentRedComesBackAsFullRed) {
    SxImageRgbaBytes img(1, 1);
    img.PutPixel(SxRgbaBytes::Make(128, 255, 0, 0), 0, 0);
    for (const char* name : {"red.png", "red.tif"}) {
        ASSERT_TRUE(SaveOSImage(&img, Path(name)));
        auto back = DecodeImageFile(Path(name));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels[0], SxRgbaBytes::Make(128, 255, 0, 0)) << name;
    }
}

// Both pictures go through the same call with no option for alpha, so the choice between three and
// four channels has to come from the picture itself.
TEST_F(Encode, OpaquePicturesHaveNoAlphaChannelInTheFile) {
    auto opaque = Pattern(9, 5, false);
    auto clear = Pattern(9, 5, true);
    ASSERT_TRUE(SaveOSImage(opaque.get(), Path("o.png")));
    ASSERT_TRUE(SaveOSImage(clear.get(), Path("a.png")));
    // Byte 25 of a PNG is the colour type: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // name, 4 each for width and height, and 1 for the bit depth come before it.
    EXPECT_EQ(ReadFile(Path("o.png"))[25], PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(ReadFile(Path("a.png"))[25], PNG_COLOR_TYPE_RGB_ALPHA);

    ASSERT_TRUE(SaveOSImage(opaque.get(), Path("o.tif")));
    ASSERT_TRUE(SaveOSImage(clear.get(), Path("a.tif")));
    for (const char* name : {"o.tif", "a.tif"}) {
        SCOPED_TRACE(name);
        TIFF* tif = TIFFOpen(Path(name).c_str(), "r");
        ASSERT_TRUE(tif);
        uint16_t samples = 0, compression = 0, extraCount = 0;
        uint16_t* extra = nullptr;
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        // The Defaulted call gives a count of 0 when the tag is absent, which is the opaque case.
        // The array it hands out belongs to the TIFF handle, so it is read before TIFFClose and
        // not freed here.
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
        EXPECT_EQ(compression, COMPRESSION_LZW);
        if (name[0] == 'o') {
            EXPECT_EQ(samples, 3);
            EXPECT_EQ(extraCount, 0);
        } else {
            EXPECT_EQ(samples, 4);
            ASSERT_EQ(extraCount, 1);
            EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA); // the buffer is straight alpha
            // The file holds the straight colours as given.
            std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
            // LZW data can't be entered at a chosen row within a strip, so the rows are read in
            // order from 0. Each read overwrites the buffer, which ends up holding row 2, the row
            // compared below.
            for (uint32_t y = 0; y <= 2; ++y)
                ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
            const SxRgbaBytes p = clear->GetPixel(3, 2);
            // Pixel 3 of a row with four samples per pixel starts at byte 3 * 4 = 12, and its
            // alpha sits last, at byte 15.
            EXPECT_EQ(row[12], p.red);
            EXPECT_EQ(row[13], p.green);
            EXPECT_EQ(row[14], p.blue);
            EXPECT_EQ(row[15], p.alpha);
        }
        TIFFClose(tif);
    }
}

TEST_F(Encode, WrittenFilesGetOrdinaryOrKeptPermissions) {
    auto img = Pattern(4, 4, false);
    // Three bytes that are no picture stand in the way first, so finding a PNG afterwards proves
    // that the old content was replaced.
    WriteFile(Path("x.png"), Bytes{1, 2, 3});
    ASSERT_TRUE(SaveOSImage(img.get(), Path("x.png")));
    EXPECT_EQ(KindOf(ReadFile(Path("x.png"))), Kind::Png);
    struct stat st {};
    ASSERT_EQ(::stat(Path("x.png").c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back at once; files
    // created in between would get too wide permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this is 0644, what an ordinary newly created file gets. A temporary file
    // made private to its owner and then renamed into place as it is would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A file being replaced keeps its own permissions; a long name still fits.
    ASSERT_EQ(::chmod(Path("x.png").c_str(), 0640), 0);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("x.png")));
    ASSERT_EQ(::stat(Path("x.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The name is 250 + 4 = 254 characters, one short of the usual limit of 255 for a file name. A
    // temporary name built by adding a longer suffix to it would not fit.
    const std::string longName = std::string(250, 'n') + ".png";
    EXPECT_TRUE(SaveOSImage(img.get(), Path(longName)));
    EXPECT_EQ(entries(), (std::vector<std::string>{longName, "x.png"}));

    // Through a symbolic link the linked file is replaced and the link stays.
    std::filesystem::create_symlink(Path("x.png"), Path("link.png"));
    // The new picture is 3 pixels wide where x.png held one of 4, so the width read back from
    // x.png below shows that the save went through the link.
    ASSERT_TRUE(SaveOSImage(Pattern(3, 3, false).get(), Path("link.png")));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.png")));
    auto through = DecodeImageFile(Path("x.png"));
    ASSERT_TRUE(through);
    EXPECT_EQ(through->width, 3);
}

TEST_F(Encode, UnwritablePlacesGiveCannotWriteWithTheReason) {
    // Two obstacles are laid out first: a plain file used as if it were a folder, which gives
    // ENOTDIR, and a folder that already bears a picture's name.
    auto img = Pattern(4, 4, false);
    WriteFile(Path("file.png"), Bytes{9});
    std::filesystem::create_directory(Path("folder.tif"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        // The system's words for the error, in the locale's language.
        {Path("no-such-folder/x.png"), std::strerror(ENOENT)},
        {Path("file.png/x.jpg"), std::strerror(ENOTDIR)},
        {"/proc/kestrova-test.tif", "cannot write ("},
        {Path("folder.tif"), "a folder has that name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ImageStatus status;
        EXPECT_FALSE(SaveOSImage(img.get(), c.path, &status));
        EXPECT_EQ(status.code, ImageError::CannotWrite);
        EXPECT_EQ(status.message.rfind(c.path + ": cannot write (", 0), 0u) << status.message;
        EXPECT_NE(status.message.find(c.reason), std::string::npos) << status.message;
    }
    ImageStatus status;
    // A null picture is reported like any other failed write, and the listing below shows that no
    // null.png was made for it.
    EXPECT_FALSE(SaveOSImage(nullptr, Path("null.png"), &status));
    EXPECT_EQ(status.code, ImageError::CannotWrite);
    EXPECT_EQ(entries(), (std::vector<std::string>{"file.png", "folder.tif"}));
}

// A write that fails half-way (the file-size limit cuts it off) leaves the
// existing file byte for byte and no temporary.
TEST_F(Encode, AFailedWriteLeavesTheExistingFileUntouched) {
    auto img = Pattern(600, 400, true); // far more than the limit in every format
    const Bytes before = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file-size limit raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored the write call fails with an error instead, and the save can report it.
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const char* name : {"keep.jpg", "keep.png", "keep.tif"}) {
        SCOPED_TRACE(name);
        WriteFile(Path(name), before);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ImageStatus status;
        // The limit holds for the whole process, so it is lifted right after the save and before
        // any check; otherwise a failed check that writes to a log file could run into it too.
        const bool written = SaveOSImage(img.get(), Path(name), &status);
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(written);
        EXPECT_EQ(status.code, ImageError::CannotWrite);
        EXPECT_EQ(status.message.rfind(Path(name) + ": cannot write (", 0), 0u) << status.message;
        EXPECT_EQ(ReadFile(Path(name)), before);
    }
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(entries(), (std::vector<std::string>{"keep.jpg", "keep.png", "keep.tif"}));
}

} // namespace

namespace {

// Every format the table writes is written through its row and read back by
// the decoder: its size, its transparency where it keeps it, and its pixels
// within the format's own loss at the highest quality (0: exact).
TEST_F(Encode, EveryWritableFormatReadsBackWhatItWrote) {
    // The bounds apply to the colour channels only; transparency is checked separately and has to
    // come back exactly, even for AVIF.
    const std::map<ImageFormatId, int> loss = {{ImageFormatId::JPEG, 8},
                                               {ImageFormatId::TIFF, 0},
                                               {ImageFormatId::PNG, 0},
                                               {ImageFormatId::WEBP, 0},
                                               {ImageFormatId::AVIF, 8}};
    const auto opaque = Gradient(33, 17); // odd sides, for the chroma planes of lossy formats
    auto translucent = Gradient(33, 17);
    // 7 and 256 share no factor, so the first 256 pixels run through every alpha value once, and
    // the picture's 33 * 17 = 561 pixels cover them all, fully transparent and fully opaque
    // included.
    for (int64_t i = 0; i < translucent->pixelCount(); ++i)
        translucent->pixels[i].alpha = uint8_t(i * 7 % 256);
    int written = 0;
    for (const ImageFormat& f : ImageFormats()) {
        // A row of the table without an encode function is a format that is only read.
        if (!f.encode)
            continue;
        SCOPED_TRACE(f.name);
        const auto expected = loss.find(f.id);
        // A newly added writable format stops the test here until its allowed loss is entered in
        // the map above.
        ASSERT_NE(expected, loss.end()) << "a writable format this test knows nothing of";
        for (const SxImageRgbaBytes* img : {opaque.get(), translucent.get()}) {
            const bool withAlpha = img == translucent.get();
            if (withAlpha && !f.keepsAlpha)
                continue;
            // The first extension in the row is the one used for writing. Both pictures of a
            // format share this path, so the translucent one replaces the opaque one.
            const std::string path = Path(std::string("p.") + f.extensions[0]);
            ImageStatus status;
            ASSERT_TRUE(SaveOSImage(img, path, &status)) << status.message;
            auto back = DecodeImageFile(path, &status);
            ASSERT_NE(back, nullptr) << status.message;
            ASSERT_EQ(back->width, 33);
            ASSERT_EQ(back->height, 17);
            int worst = 0, alphaOff = 0;
            for (int64_t i = 0; i < img->pixelCount(); ++i) {
                const SxRgbaBytes a = img->pixels[i], b = back->pixels[i];
                // Alpha is compared before transparent pixels are skipped, so a pixel that should
                // be fully transparent and isn't still counts.
                alphaOff = std::max(alphaOff, std::abs(int(a.alpha) - int(b.alpha)));
                if (a.alpha == 0)
                    continue; // the colour under a transparent pixel is not kept by every format
                f.id == ImageFormatId::TIFF ? ThroughMultipliedAlpha(a) : a;
                for (auto [p, q] : {std::pair{a.red, b.red}, {a.green, b.green}, {a.blue, b.blue}})
                    worst = std::max(worst, std::abs(int(p) - int(q)));
            }
            EXPECT_EQ(alphaOff, 0) << (withAlpha ? "translucent" : "opaque");
            EXPECT_LE(worst, expected->second) << (withAlpha ? "translucent" : "opaque");
            ++written;
        }
    }
    // The loop alone would pass if the table had no writable rows. Five formats, each with at
    // least the opaque picture, give the minimum of 5; every one that keeps alpha adds another.
    EXPECT_GE(written, 5);
}

// A format that is only read is refused by the one save, naming the file and
// the formats that can be written, as the table lists them.
TEST_F(Encode, AReadOnlyFormatIsRefusedWithTheWritableOnes) {
    auto img = Pattern(4, 4, false);
    ImageStatus status;
    // The format is given by its id here, so the refusal comes from the table row and not from the
    // extension. The .gif case below takes the other way, where the extension leads to no format.
    EXPECT_FALSE(SaveImageFile(img.get(), Path("x.psd"), ImageFormatId::PSD, &status));
    EXPECT_EQ(status.code, ImageError::UnknownFormat);
    EXPECT_EQ(status.message, Path("x.psd") +
                                  ": cannot write (Photoshop files are only read; write " +
                                  WritableExtensions() + ")");
    EXPECT_FALSE(SaveOSImage(img.get(), Path("x.gif"), &status));
    EXPECT_EQ(status.message,
              Path("x.gif") + ": unknown image format '.gif' (use " + WritableExtensions() + ")");
    // The status still holds the message of the .gif refusal, and each writable format has to
    // appear in it with its dot and first extension.
    for (const ImageFormat& f : ImageFormats()) {
        if (f.encode) {
            EXPECT_NE(status.message.find(std::string(".") + f.extensions[0]), std::string::npos)
                << f.name;
        }
    }
    EXPECT_TRUE(entries().empty());
}

} // namespace

namespace {

// Below quality 1 WebP and AVIF are lossy: smaller files, the picture close
// to what was written, transparency kept.
TEST_F(Encode, WebpAndAvifBelowTheHighestQualityAreSmallerAndClose) {
    auto img = Gradient(63, 47); // odd sides: the chroma planes of 4:2:0 round up
    // The picture is 63 wide, so i % 63 is the column: columns 0 to 31 are opaque and 32 to 62
    // half transparent, with a sharp alpha edge down the middle.
    for (int64_t i = 0; i < img->pixelCount(); ++i)
        img->pixels[i].alpha = uint8_t(i % 63 < 32 ? 255 : 128);
    for (const char* ext : {"webp", "avif"}) {
        SCOPED_TRACE(ext);
        const std::string best = Path(std::string("best.") + ext);
        const std::string lossy = Path(std::string("lossy.") + ext);
        // The first save uses the options as they are constructed and the second changes only the
        // quality, so nothing else can account for the difference in size.
        PhotoSaveOptions options;
        ImageStatus status;
        ASSERT_TRUE(SaveOSImage(img.get(), best, &status, options)) << status.message;
        options.quality = 0.5f;
        ASSERT_TRUE(SaveOSImage(img.get(), lossy, &status, options)) << status.message;
        EXPECT_LT(ReadFile(lossy).size(), ReadFile(best).size());
        auto back = DecodeImageFile(lossy, &status);
        ASSERT_NE(back, nullptr) << status.message;
        EXPECT_LE(MaxDifference(*img, *back), 24);
    }
}

// A write the encoder refuses leaves no file (an existing one as it was) and
// says which file and why, in words that are not about memory.
TEST_F(Encode, ARefusedWebpOrAvifWriteNamesTheFileAndLeavesNothing) {
    WriteFile(Path("kept.webp"), Bytes{'k', 'e', 'e', 'p'});
    // One pixel over the limit of 16383 in width and a single row high, which reaches the limit
    // with little memory.
    const auto wide = Pattern(16384, 1, false); // wider than a WebP picture can be
    const auto small = Pattern(8, 8, true);
    const struct {
        const SxImageRgbaBytes* image;
        std::string path;
        const char* says;
    } cases[] = {
        {wide.get(), Path("kept.webp"), "at most 16383 pixels wide and high"},
        {wide.get(), Path("new.webp"), "at most 16383 pixels wide and high"},
        {small.get(), Path("no/such/folder/x.avif"), "cannot"},
        {small.get(), Path("no/such/folder/x.webp"), "cannot"},
    };
    // The wide picture is tried both over an existing file and under a new name, because the first
    // must keep its bytes and the second must not appear at all. The listing after the loop
    // settles both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ImageStatus status;
        EXPECT_FALSE(SaveOSImage(c.image, c.path, &status));
        EXPECT_EQ(status.code, ImageError::CannotWrite);
        EXPECT_EQ(status.message.rfind(c.path + ": ", 0), 0u) << status.message;
        EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
        EXPECT_EQ(status.message.find("memory"), std::string::npos) << status.message;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.webp"});
    EXPECT_EQ(ReadFile(Path("kept.webp")), (Bytes{'k', 'e', 'e', 'p'}));
}

} // namespace

namespace {

// A picture whose rows are made while it is saved comes out as the picture
// made first and then saved, in every writable format; a format that does not
// write rows as they come has every row made by one call before it starts.
TEST_F(Encode, RowsMadeWhileSavingGiveThePlainFileInEveryFormat) {
    const auto source = Gradient(40, 30);
    for (const ImageFormat& f : ImageFormats()) {
        if (!f.encode)
            continue;
        SCOPED_TRACE(f.name);
        const std::string plain = Path(std::string("plain.") + f.extensions[0]);
        const std::string made = Path(std::string("made.") + f.extensions[0]);
        ImageStatus status;
        ASSERT_TRUE(SaveImageFile(source.get(), plain, f.id, &status)) << status.message;
        // This picture has its own buffer and is never filled by the test directly, so its file
        // can equal the plain one only if the save asked for the rows and did so before using
        // them.
        SxImageRgbaBytes picture(source->width, source->height);
        std::mutex lock;
        std::vector<std::pair<int32_t, int32_t>> calls;
        // Fills rows first to first + count - 1 and returns true for success. The copy runs
        // outside the lock, since calls for different rows touch different memory; only the shared
        // list of calls needs guarding, in case the save calls from several threads.
        const MakeRows makeRows = [&](int32_t first, int32_t count) {
            std::memcpy(picture.GetRowPtr(first), source->GetRowPtr(first),
                        size_t(count) * size_t(picture.width) * sizeof(SxRgbaBytes));
            std::lock_guard<std::mutex> hold(lock);
            calls.emplace_back(first, count);
            return true;
        };
        // The empty braces give default options, and the plain save above passes none, so the two
        // files differ only in how their rows were made.
        ASSERT_TRUE(SaveImageFile(&picture, made, f.id, &status, {}, &makeRows)) << status.message;
        EXPECT_TRUE(ReadFile(made) == ReadFile(plain));
        // Here one call for rows 0 to 29, recorded as {0, 30}, is required. For formats that take
        // rows as they come, the number and order of calls are left open and only the finished
        // file is compared.
        if (!f.rowsAsTheyCome) {
            EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, source->height}}));
        }
    }
}

} // namespace
