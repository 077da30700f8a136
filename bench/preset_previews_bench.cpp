// The window's preview render with and without the preset pictures being
// made beside it, in process, on the preview photo of a 3000 x 2000 photo,
// with a gap of 2 ms between renders (as between the events of a drag):
//   PreviewRender/0   nothing else runs
//   PreviewRender/1   the preset pictures' thread renders Grunge presets on
//                     the small copy the whole time (its pictures thrown
//                     away, so it never runs dry): the worst case
//   PreviewRender/2   the same, held while each preview renders, as the
//                     controller holds it from requestRedraw to the redraw:
//                     at most the one picture under way overlaps it
// Run with --benchmark_enable_random_interleaving=true so that the two meet
// the same load. Needs the generated resources:
// KESTROVA_RESOURCES=build-bench/share/kestrova.
#include "AppController.h"
#include "HeadlessView.h"
#include "ImageOps.h"
#include "PresetPreviews.h"
#include "Scheduler.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int kWidth = 3000, kHeight = 2000;
constexpr int kGrunge = 2;

// Throws the pictures' posted results away: nothing runs them, so they never
// reach the controller's thread from the pictures' own.
class DiscardingScheduler : public Scheduler {
  public:
    void schedule(double, std::function<void()>) override {}
    void postToMainThread(std::function<void()>) override {}
};

struct Session {
    QTemporaryDir dir;
    HeadlessView view;
    ImmediateScheduler scheduler;
    AppController app{view, scheduler};
    bool ok = false;

    Session() {
        SxImageRgbaBytes photo(kWidth, kHeight);
        uint32_t s = 2024;
        for (int y = 0; y < kHeight; ++y) {
            SxRgbaBytes* row = photo.GetRowPtr(y);
            for (int x = 0; x < kWidth; ++x) {
                s = s * 1664525u + 1013904223u;
                const int n = int(s >> 28) - 8;
                row[x] = SxRgbaBytes{
                    255, uint8_t(std::clamp(x * 255 / kWidth + n, 0, 255)),
                    uint8_t(std::clamp(y * 255 / kHeight + n, 0, 255)),
                    uint8_t(std::clamp((x + y) * 255 / (kWidth + kHeight) - n, 0, 255))};
            }
        }
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ImageStatus status;
        if (!SaveOSImage(&photo, QFile::encodeName(path).toStdString(), &status)) {
            std::fprintf(stderr, "preset_previews_bench: %s\n", status.message.c_str());
            return;
        }
        app.setActiveEffect(app.effectAt(kGrunge));
        ok = app.loadImage(path);
        scheduler.drain();
        ok = ok && app.scaledCropPhoto();
    }
    static Session& get() {
        static Session s;
        return s;
    }
};

void PreviewRender(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok) {
        state.SkipWithError("no photo");
        return;
    }
    std::atomic<int> made{0};
    DiscardingScheduler discard;
    std::unique_ptr<PresetPreviews> pictures;
    if (state.range(0) >= 1) {
        pictures = std::make_unique<PresetPreviews>(
            discard, nullptr,
            [&made](const PresetPreviewRequest& request, const PresetPreviewPhoto& photo) {
                if (RenderPresetPreview(request, photo))
                    ++made;
                return std::unique_ptr<SxImageRgbaBytes>();
            });
        pictures->setPhoto(MakePresetPreviewPhoto(*s.app.scaledCropPhoto(), nullptr), 1);
        const QString body = s.app.effectAt(kGrunge)->getEffectPresetForSave();
        for (int i = 0; i < 100000; ++i)
            pictures->want({kGrunge, QString::number(i), body}, false);
    }
    const bool hold = state.range(0) == 2;
    for (auto _ : state) {
        if (hold)
            pictures->setHeld(true);
        s.app.RenderEffect();
        s.scheduler.drain();
        // A gap between renders, as between the events of a drag, in every
        // variant alike; the pictures run in it.
        state.PauseTiming();
        if (hold)
            pictures->setHeld(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.ResumeTiming();
    }
    state.counters["pictures"] = double(made.load());
    pictures.reset();
}
BENCHMARK(PreviewRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
