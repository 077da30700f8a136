// `kestrova-cli convert` end to end: the built tool run as a process, with its
// settings isolated in the scratch folder.
#include "CodecFixtures.h"
#include "HeifFixtures.h"

#include <cerrno>
#include <cstring>

#include <sys/wait.h>

using namespace fixtures;

namespace {

// An exit code of -1 means that the tool could not be started or did not exit normally, for
// instance because a signal ended it. Tests that expect a failure accept any nonzero code, so -1
// satisfies them as well, and their checks on the output tell the two apart.
struct CliRun {
    int exitCode = -1;
    std::string output; // standard output and error together
};

// Wraps a string in single quotes for the shell that popen runs. A quote inside closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q(1, '\'');
    for (char c : s) {
        if (c == '\'')
            q.append("'\\''");
        else
            q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

class CliConvert : public ScratchTest {
  protected:
    void SetUp() override {
        ScratchTest::SetUp();
        std::filesystem::create_directories(Path("config/Kestrova"));
    }
    CliRun cli(const std::vector<std::string>& args) const {
        std::string cmd;
        for (const std::string& part :
             {"HOME=" + Quote(m_dir), "XDG_CONFIG_HOME=" + Quote(Path("config")),
              Quote(KESTROVA_CLI)})
            cmd.append(part).push_back(' ');
        for (const std::string& a : args)
            cmd.append(Quote(a)).push_back(' ');
        cmd.append("2>&1");
        CliRun r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p)
            return r;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.output.append(buf, n);
        const int status = ::pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    void settings(const std::string& ini) const {
        std::ofstream(Path("config/Kestrova/Kestrova.ini")) << ini;
    }
};

size_t Lines(const std::string& s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

TEST_F(CliConvert, HelpAndVersion) {
    CliRun top = cli({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.output.find("convert"), std::string::npos) << top.output;

    CliRun version = cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind("kestrova-cli ", 0), 0u) << version.output;
    EXPECT_NE(version.output.find_first_of("0123456789"), std::string::npos);

    CliRun help = cli({"convert", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("INPUT"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("OUTPUT"), std::string::npos) << help.output;

    EXPECT_EQ(cli({"convert", "--version"}).output, version.output);
    EXPECT_NE(cli({"no-such-command"}).exitCode, 0);
}

TEST_F(CliConvert, ConvertsBetweenFormatsKeepingTransparency) {
    auto img = Pattern(21, 13, true);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("in.png")));
    for (const char* out : {"out.tif", "out.png", "out.webp"}) {
        SCOPED_TRACE(out);
        CliRun r = cli({"convert", Path("in.png"), Path(out)});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
        auto back = DecodeImageFile(Path(out));
        ASSERT_TRUE(back);
        EXPECT_EQ(MaxDifference(*back, *img), 0);
    }
}

TEST_F(CliConvert, JpegOutputIsFlattenedOverWhite) {
    SxImageRgbaBytes img(16, 16);
    img.Fill(SxRgbaBytes::Make(0, 0, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            img.PutPixel(SxRgbaBytes::Make(255, 0, 0, 200), x, y);
    ASSERT_TRUE(SaveOSImage(&img, Path("in.png")));
    CliRun r = cli({"convert", Path("in.png"), Path("out.JPG")});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto back = DecodeImageFile(Path("out.JPG"));
    ASSERT_TRUE(back);
    const SxRgbaBytes clear = back->GetPixel(2, 8), blue = back->GetPixel(13, 8);
    EXPECT_GE(clear.red, 252);
    EXPECT_GE(clear.green, 252);
    EXPECT_GE(clear.blue, 252);
    EXPECT_LE(blue.red, 4);
    EXPECT_GE(blue.blue, 195);
}

TEST_F(CliConvert, FailuresPrintOneLineNamingTheFileAndLeaveTheOutputAlone) {
    auto img = Pattern(8, 8, false);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("good.png")));
    const Bytes good = ReadFile(Path("good.png"));
    WriteFile(Path("empty.png"), {});
    WriteFile(Path("words.jpg"), Bytes{'h', 'e', 'l', 'l', 'o'});
    Bytes half = good;
    half.resize(half.size() / 2);
    WriteFile(Path("half.png"), half);
    WriteFile(Path("regular"), Bytes{1});
    const Bytes existing = {'o', 'l', 'd'};
    WriteFile(Path("existing.tif"), existing);

    const struct {
        std::string input, output, named, reason;
    } cases[] = {
        {Path("missing.png"), Path("existing.tif"), Path("missing.png"), "no such file"},
        {Path("empty.png"), Path("existing.tif"), Path("empty.png"), "not an image"},
        {Path("words.jpg"), Path("existing.tif"), Path("words.jpg"),
         "not an image (unrecognised format)"},
        {Path("half.png"), Path("existing.tif"), Path("half.png"), "file is truncated"},
        {m_dir, Path("existing.tif"), m_dir, "is a folder"},
        // The system's words for the error, in the language of the locale
        // that the tool, like this test, takes from the environment.
        {Path("good.png"), Path("nowhere/out.png"), Path("nowhere/out.png"), std::strerror(ENOENT)},
        {Path("good.png"), Path("regular/out.png"), Path("regular/out.png"),
         std::strerror(ENOTDIR)},
        {Path("good.png"), Path("existing.bmp"), Path("existing.bmp"), "unknown output format"},
        {Path("good.png"), Path("good.png"), Path("good.png"), "is the input file"},
        {Path("good.png"), m_dir + "/./good.png", m_dir + "/./good.png", "is the input file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        CliRun r = cli({"convert", c.input, c.output});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(Lines(r.output), 1u) << r.output;
        EXPECT_NE(r.output.find(c.named + ": "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    }
    EXPECT_EQ(ReadFile(Path("existing.tif")), existing);
    EXPECT_EQ(ReadFile(Path("good.png")), good);
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"config", "empty.png", "existing.tif", "good.png",
                                        "half.png", "regular", "words.jpg"}));

    CliRun usage = cli({"convert", Path("good.png")});
    EXPECT_EQ(usage.exitCode, 2);
}

TEST_F(CliConvert, ThePixelLimitComesFromTheSettings) {
    auto img = Pattern(20, 10, false);
    ASSERT_TRUE(SaveOSImage(img.get(), Path("in.png")));
    settings("[Images]\nMaxPixels=199\n");
    CliRun r = cli({"convert", Path("in.png"), Path("out.png")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(
        r.output.find(Path("in.png") + ": image too large (20 x 10 pixels, limit 199 pixels)"),
        std::string::npos)
        << r.output;
    settings("[Images]\nMaxPixels=200\n");
    EXPECT_EQ(cli({"convert", Path("in.png"), Path("out.png")}).exitCode, 0);
}

TEST_F(CliConvert, PhotosTurnUprightUnlessTheSettingSaysNot) {
    TiffPage page;
    page.width = 20;
    page.height = 10;
    page.orientation = 6; // stored lying on its side
    page.data.assign(20 * 10 * 3, 90);
    ASSERT_TRUE(MakeTiff(Path("side.tif"), {page}));
    struct Case {
        const char* settings;
        int width, height;
    } cases[] = {
        {"", 10, 20},
        {"[Images]\nApplyOrientation=false\n", 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        settings(c.settings);
        CliRun r = cli({"convert", Path("side.tif"), Path("out.png")});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // The pixels as written; kept as stored, they keep the orientation
        // that turns them upright, so a viewer shows them upright either way.
        GetImageLoadOptions().applyOrientation = false;
        auto out = DecodeImageFile(Path("out.png"));
        GetImageLoadOptions().applyOrientation = true;
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, c.width);
        EXPECT_EQ(out->height, c.height);
        auto shown = DecodeImageFile(Path("out.png"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, 10);
        EXPECT_EQ(shown->height, 20);
        std::filesystem::remove(Path("out.png"));
    }
}

// Memory short at whatever step of reading a HEIF photo (loading libheif and
// its decoders, the HEVC decoder's tables, its in-loop filters, its planes,
// the conversion to RGB): the tool says so, naming the photo, never
// "unsupported" or "damaged", and never dies. The address space is raised
// 1 MiB at a time from where the tool cannot even start up to where the
// photo converts, then 64 KiB at a time through the decode itself, where
// the decoder's steps lie close together.
TEST_F(CliConvert, AShortageOfMemoryIsReportedAsSuchAtEveryStep) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit applies";
#endif
    SxImageRgbaBytes photo(1200, 900);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x)
            photo.GetRowPtr(y)[x] = SxRgbaBytes{255, uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
    WriteFile(Path("photo.heic"), MakeHeif(photo, heif_compression_HEVC, 1));
    SxImageRgbaBytes tiny(8, 8);
    tiny.Fill(SxRgbaBytes{255, 1, 2, 3});
    ASSERT_TRUE(SaveOSImage(&tiny, Path("tiny.png")));
    // `convert` of `input` in an address space of `kib` KiB: exit code and output.
    auto convertIn = [&](int kib, const std::string& input) {
        // Each run has 60 s (a decoder that waits for ever is killed).
        const std::string run = "ulimit -v " + std::to_string(kib) + "; exec " +
                                Quote(KESTROVA_CLI) + " convert " + Quote(input) + " " +
                                Quote(Path("out.png"));
        const std::string cmd =
            "HOME=" + Quote(m_dir) + " XDG_CONFIG_HOME=" + Quote(Path("config")) +
            " KESTROVA_THREADS=1 timeout -s KILL 60 sh -c " + Quote(run) + " 2>&1";
        CliRun r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p)
            return r;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.output.append(buf, n);
        const int status = ::pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    };
    // The smallest space the tool starts and converts a tiny PNG in: below
    // it nothing of the photo has begun.
    int base = 40;
    while (base < 1024 && convertIn(base * 1024, Path("tiny.png")).exitCode != 0)
        ++base;
    ASSERT_LT(base, 1024) << "the tool converts nothing even in 1 GiB";
    int memoryFailures = 0, converted = 0;
    int firstInDecode = 0; // the first MiB where the decode itself ran short
    std::string last;
    // Whether one run ended as it may: converted, or failed for want of
    // memory saying so.
    auto check = [&](int kib, const CliRun& r) {
        const std::string& output = r.output;
        const int code = r.exitCode;
        if (code == 0) {
            ++converted;
            return;
        }
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        ASSERT_NE(code, 137) << "the tool hung";
        // The shell could not start the tool at all: exec or the loader ran
        // short before any of its code ran. The space they take varies a
        // little from run to run (where the kernel places the mappings), so
        // this can happen a few MiB above `base` too.
        if (code == 127 &&
            (output == "out of memory\n" ||
             output.find("error while loading shared libraries") != std::string::npos))
            return;
        // Memory that runs out before the photo is opened (exit 75); a
        // library's own thread that ran short would end the run so too, and
        // may not.
        if (code == 75) {
            EXPECT_EQ(output, "kestrova-cli: not enough memory\n");
            return;
        }
        EXPECT_EQ(code, 1) << output;
        // The decode, or the encode of the output once the photo is decoded.
        EXPECT_TRUE(output.find(Path("photo.heic") + ": not enough memory") != std::string::npos ||
                    output.find(Path("out.png") + ": not enough memory") != std::string::npos)
            << output;
        if (output.find("not enough memory to load") == std::string::npos &&
            output.find("to read the file") == std::string::npos &&
            output.find("to start its decoder") == std::string::npos) {
            ++memoryFailures; // in the decode itself
            if (firstInDecode == 0)
                firstInDecode = kib / 1024;
        }
        last = output;
    };
    int mib = base;
    for (; mib <= 1024 && converted == 0; ++mib)
        check(mib * 1024, convertIn(mib * 1024, Path("photo.heic")));
    ASSERT_EQ(converted, 1) << "not converted even in 1 GiB; last: " << last;
    ASSERT_GT(memoryFailures, 0) << "no limit met the decode itself";
    // The decode, finely: from the MiB below its first shortage to the one
    // the photo converted in.
    for (int kib = (firstInDecode - 1) * 1024; kib < mib * 1024; kib += 64)
        check(kib, convertIn(kib, Path("photo.heic")));
}

} // namespace
