// Opening a 6000 x 4000 JPEG in the window's controller up to its first
// preview render (the preview photo made and sharpened, the active look
// rendered on it), in process:
//   FirstPreview/0   the photo decoded whole, then opened (the preview photo
//                    averaged from the whole photo afterwards)
//   FirstPreview/1   loadImage as the window calls it (the photo decoded on a
//                    thread, the preview photo averaged from its rows as they
//                    are decoded)
// Run with --benchmark_enable_random_interleaving=true so that the two meet
// the same load. Needs the generated resources:
// KESTROVA_RESOURCES=build-bench/share/kestrova.
#include "AppController.h"
#include "BenchPhoto.h"
#include "HeadlessView.h"
#include "ImageOps.h"
#include "Scheduler.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

struct Session {
    QTemporaryDir dir;
    QString path;
    HeadlessView view;
    ImmediateScheduler scheduler;
    AppController app{view, scheduler};
    bool ok = false;

    Session() {
        const std::unique_ptr<SxImageRgbaBytes> photo = MakeBenchPhoto(kWidth, kHeight);
        path = dir.filePath(QStringLiteral("photo.jpg"));
        ImageStatus status;
        ok = SaveOSImage(photo.get(), QFile::encodeName(path).toStdString(), &status);
        if (!ok)
            std::fprintf(stderr, "open_bench: %s\n", status.message.c_str());
    }
    static Session& get() {
        static Session s;
        return s;
    }
};

void FirstPreview(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok) {
        state.SkipWithError("no photo");
        return;
    }
    for (auto _ : state) {
        bool opened = false;
        if (state.range(0) == 0) {
            ImageStatus status;
            PhotoMetadata metadata;
            std::unique_ptr<SxImageRgbaBytes> photo =
                DecodeImageFile(QFile::encodeName(s.path).toStdString(), &status, &metadata);
            opened = s.app.loadDecodedImage(s.path, std::move(photo), status, std::move(metadata));
        } else {
            opened = s.app.loadImage(s.path);
        }
        s.scheduler.drain();
        if (!opened || !s.app.getPreviewImage()) {
            state.SkipWithError("the photo did not open to a preview");
            return;
        }
        state.PauseTiming();
        s.app.releasePhoto();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(FirstPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
