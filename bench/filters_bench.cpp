// Filters on a 6000 x 4000 RGBA photo made here: the median at radii 13 and 3
// beside OpenCV's medianBlur (kernel 27 and 7, one thread, the same pixels),
// the median of the photo posterized to six colours (from palette indices and
// from the pixels),
// the preview sharpening on 1024 x 768, and the tone operations per megapixel.
//
// Run: build/bench/filters_bench --benchmark_counters_tabular=true
#include "Blur.h"
#include "EffectOps.h"
#include "MedianFilter.h"
#include "Parallel.h"
#include "PhotoshopSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#if KESTROVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Image = std::unique_ptr<SxImageRgbaBytes>;

// Soft gradients and rings with sensor-like noise: the median's bins move as
// they do on a real photo (not a flat field, not pure noise).
Image MakePhoto(int w, int h) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    std::mt19937 rng(1234);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    for (int y = 0; y < h; ++y) {
        SxRgbaBytes* row = img->GetRowPtr(y);
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const float ring =
                0.5f +
                0.5f * std::sin(std::sqrt((fx - 0.4f) * (fx - 0.4f) + (fy - 0.6f) * (fy - 0.6f)) *
                                60.0f);
            auto ch = [&](float v) {
                v += noise(rng);
                return uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v));
            };
            row[x] =
                SxRgbaBytes{255, ch(40 + 180 * fx * ring), ch(30 + 200 * fy), ch(60 + 150 * ring)};
        }
    }
    return img;
}

const SxImageRgbaBytes& Photo() {
    static Image photo = MakePhoto(6000, 4000);
    return *photo;
}

// Arg 0: radius; arg 1: threads (0 = every core).
void BM_MedianFilter(benchmark::State& state) {
    const SxImageRgbaBytes& src = Photo();
    Image dst = std::make_unique<SxImageRgbaBytes>(src.width, src.height);
    SetWorkerThreads(int(state.range(1)));
    for (auto _ : state) {
        if (!MedianFilter(&src, dst.get(), int(state.range(0))))
            state.SkipWithError("out of memory");
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = WorkerThreads();
    state.counters["Mpx/s"] = benchmark::Counter(
        double(src.pixelCount()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
    SetWorkerThreads(0);
}
BENCHMARK(BM_MedianFilter)
    ->Args({13, 1})
    ->Args({3, 1})
    ->Args({13, 8})
    ->Args({3, 8})
    ->Args({13, 0})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// In place, as Pop Grunge smooths: arg 0 radius, arg 1 threads (0 = every
// core), arg 2 the picture: 0 the 6000 x 4000 photo (bands of 16 MiB), 1 a
// 1024 x 768 preview (one band). The picture is refilled outside the timing.
void BM_MedianFilterInPlace(benchmark::State& state) {
    static Image preview = MakePhoto(1024, 768);
    const SxImageRgbaBytes& src = state.range(2) ? *preview : Photo();
    std::unique_ptr<SxImageRgbaBytes> image(src.Clone());
    SetWorkerThreads(int(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        image->Copy(&src);
        state.ResumeTiming();
        if (!MedianFilterInPlace(image.get(), int(state.range(0))))
            state.SkipWithError("out of memory");
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = WorkerThreads();
    state.counters["Mpx/s"] = benchmark::Counter(
        double(src.pixelCount()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
    SetWorkerThreads(0);
}
BENCHMARK(BM_MedianFilterInPlace)
    ->Args({13, 1, 0})
    ->Args({13, 0, 0})
    ->Args({3, 0, 0})
    ->Args({3, 1, 1})
    ->Args({3, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The photo posterized to six colours, as palette indices and as pixels.
struct Poster {
    std::vector<SxRgbaBytes> palette{{255, 200, 180, 160}, {255, 30, 40, 50},  {255, 120, 110, 90},
                                     {255, 220, 220, 230}, {255, 60, 90, 140}, {255, 150, 60, 40}};
    std::vector<uint8_t> indices;
    Image picture;
};
const Poster& PosterOfPhoto() {
    static const Poster poster = [] {
        Poster p;
        const SxImageRgbaBytes& src = Photo();
        p.indices.resize(size_t(src.pixelCount()));
        p.picture.reset(src.Clone());
        for (int64_t i = 0; i < src.pixelCount(); ++i) {
            const SxRgbaBytes c = src.pixels[i];
            int best = 1 << 30;
            for (size_t e = 0; e < p.palette.size(); ++e) {
                const int dr = c.red - p.palette[e].red, dg = c.green - p.palette[e].green,
                          db = c.blue - p.palette[e].blue;
                if (dr * dr + dg * dg + db * db < best) {
                    best = dr * dr + dg * dg + db * db;
                    p.indices[size_t(i)] = uint8_t(e);
                }
            }
            p.picture->pixels[i] = p.palette[p.indices[size_t(i)]];
        }
        return p;
    }();
    return poster;
}

// The median of the posterized photo: arg 0 radius, arg 1 threads (0 = every
// core), arg 2 how: 0 PaletteMedian from the indices into a picture, 1
// MedianFilterInPlace of the posterized pixels (refilled outside the timing).
void BM_PosterMedian(benchmark::State& state) {
    const Poster& poster = PosterOfPhoto();
    const int w = poster.picture->width, h = poster.picture->height;
    const int r = int(state.range(0));
    std::unique_ptr<SxImageRgbaBytes> image(poster.picture->Clone());
    const PaletteMedian median(poster.palette.data(), poster.palette.size());
    SetWorkerThreads(int(state.range(1)));
    for (auto _ : state) {
        bool ok = true;
        if (state.range(2) == 0) {
            ok = median.filter(poster.indices.data(), w, h, r, image.get());
        } else {
            state.PauseTiming();
            image->Copy(poster.picture.get());
            state.ResumeTiming();
            ok = MedianFilterInPlace(image.get(), r);
        }
        if (!ok)
            state.SkipWithError("out of memory");
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = WorkerThreads();
    state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
    SetWorkerThreads(0);
}
BENCHMARK(BM_PosterMedian)
    ->Args({10, 1, 0})
    ->Args({10, 1, 1})
    ->Args({10, 0, 0})
    ->Args({10, 0, 1})
    ->Args({20, 0, 0})
    ->Args({20, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if KESTROVA_HAVE_OPENCV
// Arg 0: kernel size (2r + 1).
void BM_OpenCVMedianBlur(benchmark::State& state) {
    const SxImageRgbaBytes& src = Photo();
    cv::setNumThreads(1);
    cv::Mat in(src.height, src.width, CV_8UC4, src.pixels);
    cv::Mat out(src.height, src.width, CV_8UC4);
    for (auto _ : state) {
        cv::medianBlur(in, out, int(state.range(0)));
        benchmark::ClobberMemory();
    }
    // Same pixels, same window, same edge rule: the results must agree.
    Image ours = std::make_unique<SxImageRgbaBytes>(src.width, src.height);
    SetWorkerThreads(0);
    MedianFilter(&src, ours.get(), int(state.range(0) / 2));
    if (std::memcmp(out.data, ours->pixels, size_t(src.pixelCount()) * 4) != 0)
        state.SkipWithError("OpenCV and MedianFilter disagree");
    state.counters["threads"] = 1;
    state.counters["Mpx/s"] = benchmark::Counter(
        double(src.pixelCount()) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCVMedianBlur)->Arg(27)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The preview sharpening: amount 0.65, radius 1.0, in place. Arg: threads.
void BM_UnsharpMaskPreview(benchmark::State& state) {
    Image preview = MakePhoto(1024, 768);
    Image work = std::make_unique<SxImageRgbaBytes>(1024, 768);
    SetWorkerThreads(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        work->Copy(preview.get());
        state.ResumeTiming();
        if (!UnsharpMask(work.get(), work.get(), 0.65f, 1.0f))
            state.SkipWithError("out of memory");
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = WorkerThreads();
    SetWorkerThreads(0);
}
BENCHMARK(BM_UnsharpMaskPreview)
    ->Arg(1)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Tone operations on one thread over 2048 x 1536 (3.1 megapixels); the
// "s/Mpx" counter is the figure to compare with the 3 ms target.
constexpr int kToneW = 2048, kToneH = 1536;

template <class Op> void RunTone(benchmark::State& state, Op op) {
    SetWorkerThreads(1);
    for (auto _ : state) {
        op();
        benchmark::ClobberMemory();
    }
    // Seconds per megapixel ("1.2m" reads 1.2 ms per megapixel).
    state.counters["s/Mpx"] =
        benchmark::Counter(double(state.iterations()) * double(kToneW) * kToneH * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetWorkerThreads(0);
}

void BM_ThresholdImageSoft(benchmark::State& state) {
    Image photo = MakePhoto(kToneW, kToneH);
    SxImageAlphaByte grey(photo.get());
    RunTone(state, [&] { ThresholdImageSoft(&grey, 0, 50); });
}
BENCHMARK(BM_ThresholdImageSoft)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sepia(benchmark::State& state) {
    Image img = MakePhoto(kToneW, kToneH);
    RunTone(state, [&] { Sepia(img.get(), SxRgbaBytes{255, 200, 150, 90}, 0.4f); });
}
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SepiaTwoColours(benchmark::State& state) {
    Image img = MakePhoto(kToneW, kToneH);
    RunTone(state, [&] {
        Sepia(img.get(), SxRgbaBytes{255, 20, 40, 160}, 0.4f, SxRgbaBytes{255, 250, 220, 40});
    });
}
BENCHMARK(BM_SepiaTwoColours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinearLightScreenMode(benchmark::State& state) {
    Image base = MakePhoto(kToneW, kToneH);
    Image picture = MakePhoto(kToneW, kToneH);
    RunTone(state, [&] { LinearLightScreenMode(picture.get(), base.get(), picture.get(), 0.5f); });
}
BENCHMARK(BM_LinearLightScreenMode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
