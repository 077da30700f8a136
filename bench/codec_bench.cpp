// Image files: decoding and encoding a 6000 x 4000 photo in process.
//
// The photo is a sample enlarged to 6000 x 4000 with fine noise added, so that
// the codecs see the detail of a real camera file rather than smooth ramps.
//   codec_bench                       runs the benchmarks
//   codec_bench --write-fixtures=DIR  writes DIR/photo.jpg (quality 0.92,
//                                     4:2:0, as cameras write) and
//                                     DIR/photo.ppm for the side-by-side script
#include "ImageOps.h"
#include "Imager.h"
#include "Parallel.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The samples folder beside this file's folder (the build passes absolute paths).
const std::string kSample = [] {
    std::string here = __FILE__;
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
    for (int64_t i = 0; i < photo->PixelCount(); ++i) {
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
};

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
        SaveOSImage(f.photo.get(), f.png);
        SaveOSImage(f.photo.get(), f.tif);
        std::atexit([] {
            Files& g = Fixtures();
            for (const std::string* p : {&g.jpg, &g.png, &g.tif})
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
void BM_LoadPng(benchmark::State& state) {
    Load(state, Fixtures().png);
}
void BM_LoadTiff(benchmark::State& state) {
    Load(state, Fixtures().tif);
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
BENCHMARK(BM_SaveJpegQuality1)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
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

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-fixtures=", 17) == 0)
            return WriteFixtures(argv[i] + 17);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
