// Image core speed: the preview's area average of a 24-megapixel photo next
// to OpenCV's INTER_AREA on one thread, and the whole-photo bilinear resize,
// merges and grey blit per megapixel. Argument 1 = one thread, 0 = all cores.
#include "Imager.h"
#include "Parallel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#ifdef KESTROVA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kPhotoW = 6000, kPhotoH = 4000;
constexpr int kPreviewW = 1024, kPreviewH = 683;

// A 600 x 400 picture of soft gradients and rings, enlarged ten times and
// given per-pixel noise so that every box of the average sees fine detail.
const SxImageRgbaBytes& Photo() {
    static const std::unique_ptr<SxImageRgbaBytes> photo = [] {
        auto img = std::make_unique<SxImageRgbaBytes>(600, 400);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                float r = std::sqrt(float((x - 300) * (x - 300) + (y - 200) * (y - 200)));
                uint8_t ring = uint8_t(127.0f + 120.0f * std::sin(r * 0.15f));
                img->PutPixel(
                    SxRgbaBytes::Make(255, uint8_t(x * 255 / 599), ring, uint8_t(y * 255 / 399)), x,
                    y);
            }
        img->Resize(kPhotoW, kPhotoH, ScResizeBilinear);
        std::mt19937 rng(7);
        auto* bytes = reinterpret_cast<uint8_t*>(img->pixels);
        for (int64_t i = 0; i < img->pixelCount() * 4; ++i) {
            if (i % 4 == 0)
                continue; // stays opaque
            int v = bytes[i] + int(rng() % 33) - 16;
            bytes[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        return img;
    }();
    return *photo;
}

void SetThreads(benchmark::State& state) {
    SetWorkerThreads(int(state.range(0)));
    state.SetLabel(std::to_string(WorkerThreads()) + " threads");
}

// Megapixels per second of wall time; 1000 / MP/s is milliseconds per megapixel.
void PerMegapixel(benchmark::State& state, int64_t pixels) {
    state.counters["MP/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AreaAverageToPreview(benchmark::State& state) {
    const SxImageRgbaBytes& photo = Photo();
    SetThreads(state);
    SxImageRgbaBytes preview(kPreviewW, kPreviewH);
    for (auto _ : state) {
        preview.Blit(&photo, SxRect{0, 0, float(kPhotoW), float(kPhotoH)},
                     SxRect{0, 0, float(kPreviewW), float(kPreviewH)}, ScResizeAverage);
        benchmark::DoNotOptimize(preview.pixels);
        benchmark::ClobberMemory();
    }
    SetWorkerThreads(0);
}
BENCHMARK(BM_AreaAverageToPreview)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KESTROVA_HAVE_OPENCV
void BM_OpenCvInterAreaToPreview(benchmark::State& state) {
    const SxImageRgbaBytes& photo = Photo();
    cv::setNumThreads(1);
    state.SetLabel("OpenCV, 1 thread");
    cv::Mat src(kPhotoH, kPhotoW, CV_8UC4, photo.pixels);
    cv::Mat dst;
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(kPreviewW, kPreviewH), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvInterAreaToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Bilinear Resize of the whole photo to 4500 x 3000, per output megapixel.
void BM_ResizeBilinear(benchmark::State& state) {
    const SxImageRgbaBytes& photo = Photo();
    SetThreads(state);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<SxImageRgbaBytes> img(photo.Clone());
        state.ResumeTiming();
        img->Resize(4500, 3000, ScResizeBilinear);
        benchmark::DoNotOptimize(img->pixels);
    }
    PerMegapixel(state, int64_t(4500) * 3000);
    SetWorkerThreads(0);
}
BENCHMARK(BM_ResizeBilinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A translucent copy of the photo for the merges: alpha varies over the picture.
const SxImageRgbaBytes& Overlay() {
    static const std::unique_ptr<SxImageRgbaBytes> overlay = [] {
        std::unique_ptr<SxImageRgbaBytes> img(Photo().Clone());
        for (int64_t i = 0; i < img->pixelCount(); ++i)
            img->pixels[i].alpha = img->pixels[i].green;
        return img;
    }();
    return *overlay;
}

// Whole-buffer Merge(source, null) of the 24-megapixel photo.
void BM_MergeSourceWhole(benchmark::State& state) {
    std::unique_ptr<SxImageRgbaBytes> self(Photo().Clone());
    const SxImageRgbaBytes& over = Overlay();
    for (int64_t i = 0; i < self->pixelCount(); ++i)
        self->pixels[i].alpha = self->pixels[i].red;
    SetThreads(state);
    for (auto _ : state) {
        self->Merge(&over, nullptr);
        benchmark::DoNotOptimize(self->pixels);
    }
    PerMegapixel(state, self->pixelCount());
    SetWorkerThreads(0);
}
BENCHMARK(BM_MergeSourceWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Merge(colour, mask) over the photo with the photo's own grey as the mask.
void BM_MergeColourMask(benchmark::State& state) {
    std::unique_ptr<SxImageRgbaBytes> self(Photo().Clone());
    SxImageAlphaByte mask(&Photo());
    SetThreads(state);
    for (auto _ : state) {
        self->Merge(SxRgbaBytes::Make(200, 240, 30, 90), &mask);
        benchmark::DoNotOptimize(self->pixels);
    }
    PerMegapixel(state, self->pixelCount());
    SetWorkerThreads(0);
}
BENCHMARK(BM_MergeColourMask)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A texture stretched over the whole photo as a grey mask (RGBA source, bilinear).
void BM_GreyMaskFromTexture(benchmark::State& state) {
    std::unique_ptr<SxImageRgbaBytes> texture(Photo().Clone());
    texture->Resize(1500, 1000, ScResizeAverage);
    SxImageAlphaByte mask(kPhotoW, kPhotoH);
    SetThreads(state);
    for (auto _ : state) {
        mask.Blit(texture.get(), SxRect{0, 0, 1500, 1000},
                  SxRect{0, 0, float(kPhotoW), float(kPhotoH)}, ScResizeBilinear);
        benchmark::DoNotOptimize(mask.pixels);
    }
    PerMegapixel(state, int64_t(kPhotoW) * kPhotoH);
    SetWorkerThreads(0);
}
BENCHMARK(BM_GreyMaskFromTexture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A grey texture stretched over the whole photo (single-channel source, bilinear).
void BM_GreyMaskFromGrey(benchmark::State& state) {
    std::unique_ptr<SxImageRgbaBytes> texture(Photo().Clone());
    texture->Resize(1500, 1000, ScResizeAverage);
    SxImageAlphaByte grey(texture.get());
    SxImageAlphaByte mask(kPhotoW, kPhotoH);
    SetThreads(state);
    for (auto _ : state) {
        mask.Blit(&grey, SxRect{0, 0, 1500, 1000}, SxRect{0, 0, float(kPhotoW), float(kPhotoH)},
                  ScResizeBilinear);
        benchmark::DoNotOptimize(mask.pixels);
    }
    PerMegapixel(state, int64_t(kPhotoW) * kPhotoH);
    SetWorkerThreads(0);
}
BENCHMARK(BM_GreyMaskFromGrey)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whole-buffer Blend of two 24 MP buffers.
void BM_BlendWhole(benchmark::State& state) {
    std::unique_ptr<SxImageRgbaBytes> self(Photo().Clone());
    const SxImageRgbaBytes& other = Overlay();
    SetThreads(state);
    for (auto _ : state) {
        self->Blend(&other, 0.35f);
        benchmark::DoNotOptimize(self->pixels);
    }
    PerMegapixel(state, self->pixelCount());
    SetWorkerThreads(0);
}
BENCHMARK(BM_BlendWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
