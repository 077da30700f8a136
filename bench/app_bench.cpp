// The window's full-size work on a 6000 x 4000 photo, in process, with the
// controller the window and the tool use:
//   RegionRender/<look>   a 1000 x 700 region of the full-size render
//   FullRender/<look>     the whole full-size render (RenderHiResEffect)
//   SettledView/<look>    the settled view after the look has rested: the
//                         full-size render made in bands of the window's
//                         height, then area-averaged to a 2560 x 1707 fitted
//                         rectangle (a 2x screen); the 0.3 s rest before it
//                         is not included.
// Needs the generated resources: KESTROVA_RESOURCES=build-bench/share/kestrova.
//
//   app_bench --benchmark_filter=Settled
#include "AppController.h"
#include "BenchPhoto.h"
#include "HeadlessView.h"
#include "ImageOps.h"
#include "LookController.h"
#include "Scheduler.h"
#include "Streaming.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kBandRows = 192; // MainWindow::kSettleBandRows

struct Session {
    QTemporaryDir dir;
    HeadlessView view;
    ImmediateScheduler scheduler;
    AppController app{view, scheduler};
    bool ok = false;

    Session() {
        const std::unique_ptr<SxImageRgbaBytes> photo = MakeBenchPhoto(kWidth, kHeight);
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        ImageStatus status;
        if (!SaveOSImage(photo.get(), QFile::encodeName(path).toStdString(), &status)) {
            std::fprintf(stderr, "app_bench: %s\n", status.message.c_str());
            return;
        }
        ok = app.loadImage(path);
        scheduler.drain();
        if (!ok)
            std::fprintf(stderr, "app_bench: cannot open the photo: %s\n",
                         qPrintable(view.lastError));
        // Without the resources the looks would render without their textures.
        else if (!app.activeEffect()->grungeImage())
            std::fprintf(stderr, "app_bench: the look has no texture (set KESTROVA_RESOURCES)\n");
        else
            std::fprintf(stderr, "app_bench: %d x %d photo open, textures loaded\n",
                         app.origPhoto()->width, app.origPhoto()->height);
    }
    static Session& get() {
        static Session s;
        return s;
    }
};

void Look(benchmark::State& state, Session& s) {
    s.app.setActiveEffect(s.app.effectAt(int(state.range(0))));
    state.SetLabel(s.app.activeEffect()->getEffectName().toStdString());
    // The first render makes what later ones reuse (Pop Grunge's palette),
    // as the preview render before a settled view has.
    s.app.renderHiResRegion(PhotoRegion{0, 0, 16, 16});
}

void RegionRender(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok)
        return state.SkipWithError("no photo");
    Look(state, s);
    for (auto _ : state) {
        auto part = s.app.renderHiResRegion(PhotoRegion{2500, 1650, 1000, 700});
        benchmark::DoNotOptimize(part.get());
    }
}

void FullRender(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok)
        return state.SkipWithError("no photo");
    Look(state, s);
    for (auto _ : state) {
        auto whole = s.app.RenderHiResEffect();
        benchmark::DoNotOptimize(whole.get());
    }
}

void SettledView(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok)
        return state.SkipWithError("no photo");
    Look(state, s);
    for (auto _ : state) {
        SxImageRgbaBytes settled(kWidth, kHeight);
        for (int y = 0; y < kHeight; y += kBandRows) {
            const int rows = std::min(kBandRows, kHeight - y);
            auto band = s.app.renderHiResRegion(PhotoRegion{0, y, kWidth, rows});
            std::copy_n(band->pixels, band->pixelCount(), settled.GetRowPtr(y));
        }
        SxImageRgbaBytes fitted(2560, 1707);
        BlitAverageRows(&fitted, &settled, 0, fitted.height);
        benchmark::DoNotOptimize(fitted.pixels);
    }
}

} // namespace

BENCHMARK(RegionRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FullRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SettledView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // A home of its own: the preset store the controller makes stays out of the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
