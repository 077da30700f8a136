// Image files: decoding and encoding a 6000 x 4000 photo in process.
//
// The photo is a sample enlarged to 6000 x 4000 with fine noise added, so that
// the codecs see the detail of a real camera file rather than smooth ramps.
//   codec_bench                       runs the benchmarks
//   codec_bench --profile-cost=N      decodes the photo untagged and tagged
//                                     Adobe RGB in turn, N times, and prints
//                                     the medians
//   codec_bench --write-fixtures=DIR  writes DIR/photo.jpg (quality 0.92,
//                                     4:2:0, as cameras write) and
//                                     DIR/photo.ppm for the side-by-side script
#include "ImageOps.h"
#include "Imager.h"
#include "Parallel.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The samples folder beside this file's folder (the build passes absolute paths).
const std::string kSample = [] {
    std::string here = __FILE__;
    // Keeps everything before the last slash of the source path, so /a/bench/codec_bench.cpp gives
    // /a/bench/../samples/rocket.jpg, whatever folder the program is started from.
    return here.substr(0, here.find_last_of('/')) + "/../samples/rocket.jpg";
}();

std::unique_ptr<SxImageRgbaBytes> MakePhoto() {
    ImageStatus status;
    std::unique_ptr<SxImageRgbaBytes> photo(LoadImage(kSample, &status));
    if (!photo) {
        std::fprintf(stderr, "codec_bench: %s\n", status.message.c_str());
        std::exit(1);
    }
    photo->Resize(6000, 4000, ScResizeBilinear);
    uint32_t state = 12345;
    for (int64_t i = 0; i < photo->pixelCount(); ++i) {
        SxRgbaBytes& p = photo->pixels[i];
        for (uint8_t* c : {&p.red, &p.green, &p.blue}) {
            state = state * 1664525u + 1013904223u;
            const int v = int(*c) + int(state >> 27) - 16; // +-16 of grain
            *c = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        p.alpha = 255;
    }
    return photo;
}

struct Files {
    std::string dir;
    std::unique_ptr<SxImageRgbaBytes> photo;
    std::string jpg, png, tif;
    std::string adobeJpg;  // jpg with an Adobe RGB profile in APP2
    std::string adobeJpg2; // the same with a profile of gamma 2.2
};

// An Adobe RGB (1998) profile made with Little CMS: its primaries, D65 and
// gamma 563/256.
// `gamma` other than 563/256 gives a profile of other bytes (the decoder keeps
// the conversion of the last profile it saw).
std::vector<uint8_t> AdobeRgbProfile(double gammaValue = 563.0 / 256.0) {
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, gammaValue);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> out(size);
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

// A copy of a JPEG file with `icc` in one APP2 segment right after SOI.
bool WriteTagged(const std::string& from, const std::string& to, const std::vector<uint8_t>& icc) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(in);
    // FF E2, the length, "ICC_PROFILE" with its NUL, chunk 1 of 1, the profile.
    const char tag[] = "ICC_PROFILE";
    std::vector<uint8_t> app2(4 + sizeof tag + 2 + icc.size());
    const size_t length = app2.size() - 2;
    app2[0] = 0xFF;
    app2[1] = 0xE2;
    app2[2] = uint8_t(length >> 8);
    app2[3] = uint8_t(length);
    std::memcpy(app2.data() + 4, tag, sizeof tag);
    app2[4 + sizeof tag] = 1;
    app2[5 + sizeof tag] = 1;
    std::memcpy(app2.data() + 6 + sizeof tag, icc.data(), icc.size());
    bytes.insert(bytes.begin() + 2, app2.begin(), app2.end());
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

Files& Fixtures() {
    static Files files = [] {
        Files f;
        char tmpl[] = "/tmp/kestrova-codec-bench-XXXXXX";
        f.dir = ::mkdtemp(tmpl);
        f.photo = MakePhoto();
        f.jpg = f.dir + "/photo.jpg";
        f.png = f.dir + "/photo.png";
        f.tif = f.dir + "/photo.tif";
        saveJPEGImage(f.photo.get(), f.jpg, 0.92f);
        f.adobeJpg = f.dir + "/adobe.jpg";
        WriteTagged(f.jpg, f.adobeJpg, AdobeRgbProfile());
        f.adobeJpg2 = f.dir + "/adobe2.jpg";
        WriteTagged(f.jpg, f.adobeJpg2, AdobeRgbProfile(2.2));
        SaveOSImage(f.photo.get(), f.png);
        SaveOSImage(f.photo.get(), f.tif);
        std::atexit([] {
            Files& g = Fixtures();
            for (const std::string* p : {&g.jpg, &g.png, &g.tif, &g.adobeJpg, &g.adobeJpg2})
                std::remove(p->c_str());
            std::remove((g.dir + "/out.jpg").c_str());
            std::remove((g.dir + "/out.png").c_str());
            std::remove((g.dir + "/out.tif").c_str());
            ::rmdir(g.dir.c_str());
        });
        return f;
    }();
    return files;
}

void Load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::unique_ptr<SxImageRgbaBytes> img(LoadImage(path));
        if (!img)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.get());
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}

void BM_LoadJpeg(benchmark::State& state) {
    Load(state, Fixtures().jpg);
}
// The same photo tagged Adobe RGB: the colour conversion to sRGB on top.
void BM_LoadJpegAdobeRgb(benchmark::State& state) {
    Load(state, Fixtures().adobeJpg);
}
// Two photos with different profiles in turn: every decode makes its
// conversion afresh (what opening one photo costs).
void BM_LoadJpegAdobeRgbFresh(benchmark::State& state) {
    Files& f = Fixtures();
    bool second = false;
    for (auto _ : state) {
        std::unique_ptr<SxImageRgbaBytes> img(LoadImage(second ? f.adobeJpg2 : f.adobeJpg));
        second = !second;
        if (!img)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.get());
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}
void BM_LoadPng(benchmark::State& state) {
    Load(state, Fixtures().png);
}
void BM_LoadTiff(benchmark::State& state) {
    Load(state, Fixtures().tif);
}

// The bare libjpeg decode of the photo (ARGB rows, the accurate integer
// transform, as the codec decodes) written into one of two places, to show
// what the destination costs the decoding thread. Argument 0: a fresh whole
// picture allocated as every photo is (its pages asked for ahead of the
// decoder by the page mapper); 1: a ring of 17 reused bands of 80 rows, the
// rows wrapping round it, the ring allocated once outside the timing. The
// whole-picture figure includes its allocation and freeing.
void BM_DecodeRowsInto(benchmark::State& state) {
    const bool ring = state.range(0) == 1;
    std::vector<unsigned char> data;
    if (FILE* f = std::fopen(Fixtures().jpg.c_str(), "rb")) {
        unsigned char chunk[1 << 16];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    constexpr int kRingRows = 17 * 80;
    std::unique_ptr<SxImageRgbaBytes> ringRows;
    if (ring)
        ringRows = std::make_unique<SxImageRgbaBytes>(6000, kRingRows);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        if (data.empty() || jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
            jpeg_destroy_decompress(&cinfo);
            state.SkipWithError("no photo to decode");
            break;
        }
        cinfo.out_color_space = JCS_EXT_ARGB;
        cinfo.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&cinfo);
        const int w = int(cinfo.output_width), h = int(cinfo.output_height);
        std::unique_ptr<SxImageRgbaBytes> whole;
        if (!ring)
            whole = std::make_unique<SxImageRgbaBytes>(w, h);
        SxImageRgbaBytes* into = ring ? ringRows.get() : whole.get();
        if (!into->pixels || into->width != w) {
            jpeg_destroy_decompress(&cinfo);
            state.SkipWithError("no memory for the rows");
            break;
        }
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
            JSAMPROW rows[16];
            for (JDIMENSION i = 0; i < count; ++i) {
                const int row = int(first + i);
                rows[i] = reinterpret_cast<JSAMPROW>(into->GetRowPtr(ring ? row % kRingRows : row));
            }
            if (jpeg_read_scanlines(&cinfo, rows, count) == 0)
                break;
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(into->pixels);
    }
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}

void Save(benchmark::State& state, const char* name) {
    Files& f = Fixtures();
    const std::string out = f.dir + "/" + name;
    for (auto _ : state)
        if (!SaveOSImage(f.photo.get(), out))
            state.SkipWithError("encode failed");
    state.SetItemsProcessed(state.iterations() * 6000 * 4000);
}

// Argument: worker threads, 0 for every core (the large picture is encoded in
// bands either way; the thread count only decides how many run at once).
void BM_SaveJpegQuality1(benchmark::State& state) {
    SetWorkerThreads(int(state.range(0)));
    Save(state, "out.jpg");
    SetWorkerThreads(0);
}
// PNG and TIFF are compressed in pieces (deflate pieces of about 1 MiB of
// filtered rows; LZW strips of about 64 KiB) on the worker threads.
void BM_SavePng(benchmark::State& state) {
    SetWorkerThreads(int(state.range(0)));
    Save(state, "out.png");
    SetWorkerThreads(0);
}
void BM_SaveTiff(benchmark::State& state) {
    SetWorkerThreads(int(state.range(0)));
    Save(state, "out.tif");
    SetWorkerThreads(0);
}

BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LoadJpegAdobeRgb)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LoadJpegAdobeRgbFresh)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SaveJpegQuality1)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_DecodeRowsInto)
    ->ArgName("ring")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePng)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveTiff)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Returns the process exit code. The folder must already exist, as fopen does not create it.
int WriteFixtures(const std::string& dir) {
    auto photo = MakePhoto();
    ImageStatus status;
    if (!saveJPEGImage(photo.get(), dir + "/photo.jpg", 0.92f, &status)) {
        std::fprintf(stderr, "codec_bench: %s\n", status.message.c_str());
        return 1;
    }
    FILE* ppm = std::fopen((dir + "/photo.ppm").c_str(), "wb");
    if (!ppm) {
        std::perror("codec_bench: photo.ppm");
        return 1;
    }
    std::fprintf(ppm, "P6\n%d %d\n255\n", photo->width, photo->height);
    // One row of packed RGB, 18,000 bytes at 6000 pixels wide. Binary PPM has no alpha, so pixels
    // are repacked: pixel 2 fills bytes 6, 7 and 8.
    std::string row(size_t(photo->width) * 3, '\0');
    for (int y = 0; y < photo->height; ++y) {
        const SxRgbaBytes* src = photo->GetRowPtr(y);
        for (int x = 0; x < photo->width; ++x) {
            row[size_t(x) * 3] = char(src[x].red);
            row[size_t(x) * 3 + 1] = char(src[x].green);
            row[size_t(x) * 3 + 2] = char(src[x].blue);
        }
        std::fwrite(row.data(), 1, row.size(), ppm);
    }
    return std::fclose(ppm) == 0 ? 0 : 1;
}

// Decodes the untagged photo and the two tagged ones in turn, `rounds` times
// each, and prints the median of each: taken side by side, the load of a
// shared machine falls on all three alike.
int CompareProfileCost(int rounds) {
    Files& f = Fixtures();
    std::vector<double> plain, kept, fresh;
    auto time = [](const std::string& path) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<SxImageRgbaBytes> img(LoadImage(path));
        const auto end = std::chrono::steady_clock::now();
        if (!img) {
            std::fprintf(stderr, "codec_bench: %s did not decode\n", path.c_str());
            std::exit(1);
        }
        return std::chrono::duration<double, std::milli>(end - start).count();
    };
    for (int i = 0; i < rounds; ++i) {
        plain.push_back(time(f.jpg));
        kept.push_back(time(f.adobeJpg)); // the conversion made on an earlier round
        time(f.jpg);
        fresh.push_back(time(i % 2 ? f.adobeJpg : f.adobeJpg2)); // made afresh
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double p = median(plain), k = median(kept), n = median(fresh);
    std::printf("untagged %.1f ms, Adobe RGB kept %.1f ms (%+.1f %%), Adobe RGB fresh %.1f ms "
                "(%+.1f %%), medians of %d\n",
                p, k, (k / p - 1) * 100, n, (n / p - 1) * 100, rounds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-fixtures=", 17) == 0)
            return WriteFixtures(argv[i] + 17);
        if (std::strncmp(argv[i], "--profile-cost=", 15) == 0)
            return CompareProfileCost(std::max(1, std::atoi(argv[i] + 15)));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
