// The three looks' renders: the preview (1024 x 768) and the full-size save
// (6000 x 4000), on one thread and on every core.
//
// The textures are made here (2048-pixel overlays and border, written to a
// temporary resource folder and loaded through the looks' own texture path),
// so the figures include the stretching of full-size textures into the masks.
// The copy of the photo into the picture before each render is not timed.
// Pop Grunge keeps the palette of the last render while its quantiser input
// is unchanged; PreviewNewPalette times the render that has to make it.
//
//   effects_bench --benchmark_filter=Preview
//   taskset -c 0,1 effects_bench
#include "EffectRegistry.h"
#include "ImageOps.h"
#include "Parallel.h"
#include "Platform.h"
#include "PopArtGrunge.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

uint32_t Next(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// A photo-like picture: smooth gradients with fine noise.
std::unique_ptr<SxImageRgbaBytes> MakePhoto(int w, int h, uint32_t seed) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y) {
        SxRgbaBytes* row = img->GetRowPtr(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(Next(seed) % 24);
            row[x] = SxRgbaBytes::Make(255, uint8_t((x * 255 / w + n) & 0xFF),
                                       uint8_t((y * 255 / h + n) & 0xFF),
                                       uint8_t(((x + y) * 255 / (w + h) + n) & 0xFF));
        }
    }
    return img;
}

// Noise overlay and a border that is black at the edge and white inside.
void MakeTextures(const QString& root) {
    QDir().mkpath(root + "/Overlays");
    QDir().mkpath(root + "/Borders");
    const int s = 2048;
    uint32_t seed = 7;
    SxImageRgbaBytes overlay(s, s);
    for (int64_t i = 0; i < overlay.pixelCount(); ++i) {
        const uint8_t v = uint8_t(Next(seed) & 0xFF);
        overlay.pixels[i] = SxRgbaBytes::Make(255, v, v, v);
    }
    SxImageRgbaBytes border(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const int d = std::min(std::min(x, y), std::min(s - 1 - x, s - 1 - y));
            const uint8_t v = uint8_t(std::min(255, d * 4));
            border.PutPixel(SxRgbaBytes::Make(255, v, v, v), x, y);
        }
    const std::string o = (root + "/Overlays/").toStdString();
    const std::string b = (root + "/Borders/").toStdString();
    bool ok = saveJPEGImage(&overlay, o + "Overlay_13.jpg", 0.9f) &&
              saveJPEGImage(&overlay, o + "Overlay_63.jpg", 0.9f) &&
              saveJPEGImage(&border, b + "frame.jpg", 0.9f);
    if (!ok) {
        std::fprintf(stderr, "effects_bench: cannot write the textures under %s\n",
                     root.toUtf8().constData());
        std::exit(1);
    }
}

struct PreviewDelegate : GenericEffectViewProtocol {
    SxImageRgbaBytes* photo = nullptr;
    SxImageRgbaBytes* getPreviewImage() override { return nullptr; }
    SxImageRgbaBytes* getRenderedImage() override { return photo; }
    void setActiveEffect(GenericEffectController*) override {}
    void cancelControls(GenericEffectController*) override {}
    void closeControls(GenericEffectController*) override {}
    void renderControls(GenericEffectController*) override {}
};

struct Fixture {
    QTemporaryDir resources;
    std::unique_ptr<SxImageRgbaBytes> preview = MakePhoto(1024, 768, 1);
    std::unique_ptr<SxImageRgbaBytes> full;
    PreviewDelegate delegate;
    Fixture() {
        MakeTextures(resources.path());
        Platform::SetResourcePath(resources.path());
        delegate.photo = preview.get();
    }
    const SxImageRgbaBytes* fullPhoto() {
        if (!full)
            full = MakePhoto(6000, 4000, 2);
        return full.get();
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// state.range(0): the look's index; state.range(1): threads (0 = every core).
void RenderLook(benchmark::State& state, bool fullSize, bool coldPalette = false) {
    Fixture& f = Shared();
    const SxImageRgbaBytes* photo = fullSize ? f.fullPhoto() : f.preview.get();
    SetWorkerThreads(int(state.range(1)));
    auto look = CreateLook(int(state.range(0)));
    look->setDelegate(&f.delegate);
    QString error;
    if (!look->setFieldFromText("borderFileName", "frame.jpg", &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    std::unique_ptr<SxImageRgbaBytes> picture(photo->Clone());
    const float docScale = float(std::max(photo->width, photo->height)) / 2024.0f;
    const SxSize size{double(photo->width), double(photo->height)};
    for (auto _ : state) {
        state.PauseTiming();
        picture->Copy(photo);
        if (coldPalette)
            look->DeleteCachedData(); // Pop Grunge quantises afresh
        state.ResumeTiming();
        look->RenderEffect(picture.get(), photo, docScale, SxEllipse{}, 1, 1, fullSize, size);
        benchmark::DoNotOptimize(picture->pixels);
    }
    state.SetLabel(std::string(Looks()[size_t(state.range(0))].cliName) +
                   " threads=" + std::to_string(WorkerThreads()));
    SetWorkerThreads(0);
}

void Preview(benchmark::State& state) {
    RenderLook(state, false);
}
void FullSize(benchmark::State& state) {
    RenderLook(state, true);
}
// The first preview after a new photo or colour count: the palette is made.
void PreviewNewPalette(benchmark::State& state) {
    RenderLook(state, false, true);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int look = 0; look < 3; ++look)
        for (int threads : {1, 0})
            b->Args({look, threads});
}

// Pop Grunge's palette steps alone (quantiser on 250 x 250, nearest-colour
// pass over the preview); state.range(0): threads.
void PopPalette(benchmark::State& state) {
    Fixture& f = Shared();
    SetWorkerThreads(int(state.range(0)));
    std::unique_ptr<SxImageRgbaBytes> picture(f.preview->Clone());
    for (auto _ : state) {
        state.PauseTiming();
        picture->Copy(f.preview.get());
        state.ResumeTiming();
        PopArtGrunge::posterize(picture.get(), f.preview.get(), 0.5f);
        benchmark::DoNotOptimize(picture->pixels);
    }
    SetWorkerThreads(0);
}

BENCHMARK(PopPalette)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Preview)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PreviewNewPalette)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FullSize)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Dragging one slider through 30 values from its minimum to its maximum, a
// preview render at each, as the window renders it (a fresh copy of the
// preview photo, then the look). Pop Grunge has its palettes made beforehand,
// as the window has them made when a photo opens, so no render waits for the
// quantiser. One iteration is the whole drag (30 renders); `mean_ms` is the
// time per render and `worst_ms` the slowest render of every drag run.
void SliderDrag(benchmark::State& state, int lookIndex, const FieldDescriptor* field) {
    Fixture& f = Shared();
    SetWorkerThreads(int(state.range(0)));
    auto look = CreateLook(lookIndex);
    look->setDelegate(&f.delegate);
    QString error;
    if (!look->setFieldFromText("borderFileName", "frame.jpg", &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    look->PhotoChanged(SxPoint{1024, 768}, SxPoint{1024, 768});
    look->preparePreviewData();
    const SxImageRgbaBytes* photo = f.preview.get();
    const float docScale = 1024.0f / 2024.0f;
    const SxSize size{double(photo->width), double(photo->height)};
    {
        // The window's first render after a photo opens decodes the look's
        // textures; the drag comes after it.
        std::unique_ptr<SxImageRgbaBytes> first(photo->Clone());
        look->RenderEffect(first.get(), photo, docScale, SxEllipse{}, 1, 1, false, size);
    }
    constexpr int kValues = 30;
    double worst = 0, total = 0;
    float worstValue = 0;
    int64_t renders = 0;
    // KESTROVA_DRAG_VALUES=1 prints every render's time with its value;
    // KESTROVA_DRAG_ONLY=i renders the i-th value only (0 to 29), for a profile of one value.
    const bool printValues = qEnvironmentVariableIntValue("KESTROVA_DRAG_VALUES") != 0;
    bool onlyOne = false;
    const int only = qEnvironmentVariableIntValue("KESTROVA_DRAG_ONLY", &onlyOne);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i) {
            if (onlyOne && i != only)
                continue;
            const float value =
                field->sliderMin + (field->sliderMax - field->sliderMin) * float(i) / (kValues - 1);
            look->setFieldFromText(QString::fromLatin1(field->name), QString::number(value));
            const auto t0 = std::chrono::steady_clock::now();
            std::unique_ptr<SxImageRgbaBytes> picture(photo->Clone());
            look->RenderEffect(picture.get(), photo, docScale, SxEllipse{}, 1, 1, false, size);
            benchmark::DoNotOptimize(picture->pixels);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            if (ms > worst) {
                worst = ms;
                worstValue = value;
            }
            if (printValues)
                std::fprintf(stderr, "%s %s=%g %.2f ms\n", Looks()[size_t(lookIndex)].cliName,
                             field->name, double(value), ms);
            total += ms;
            ++renders;
        }
    }
    state.counters["mean_ms"] = renders > 0 ? total / double(renders) : 0;
    state.counters["worst_ms"] = worst;
    state.counters["worst_at"] = worstValue;
    state.SetLabel(std::string(Looks()[size_t(lookIndex)].cliName) + " " + field->name +
                   " threads=" + std::to_string(WorkerThreads()));
    SetWorkerThreads(0);
}

void RegisterSliderDrags() {
    for (int lookIndex = 0; lookIndex < int(Looks().size()); ++lookIndex) {
        auto look = CreateLook(lookIndex);
        for (const FieldDescriptor& field : look->fields()) {
            if (field.control != ControlKind::Slider || field.kind != FieldKind::Real)
                continue;
            const std::string name =
                std::string("SliderDrag/") + Looks()[size_t(lookIndex)].cliName + "/" + field.name;
            benchmark::RegisterBenchmark(name.c_str(), SliderDrag, lookIndex, &field)
                ->Arg(0)
                ->Arg(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Shared(); // the resource folder with the textures, before any look exists
    RegisterSliderDrags();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
