// The pictures of the presets on the open photo: made by the look's own
// render on the small copy, the listed look's first, kept per photo and
// preset body, never one of a photo that is no longer open, and gone when
// turned off.
#include "AppTestSupport.h"

#include "EffectRegistry.h"
#include "LookController.h"
#include "PresetPreviews.h"
#include "PreviewPhoto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace apptest;

namespace {

constexpr int kPopGrunge = 0;
constexpr int kGrunge = 2;

// A view that also records the preset pictures it was told of.
class PictureView : public RecordingView {
  public:
    void presetPreviewReady(int lookIndex, const QString& name) override {
        ready.push_back({lookIndex, name});
    }
    void presetPreviewsDropped() override { ++dropped; }
    std::vector<std::pair<int, QString>> ready;
    int dropped = 0;
};

struct PictureRig {
    PictureRig()
        : folder(IsolatedHome::get().path() + QStringLiteral("/previews-XXXXXX")),
          app(view, scheduler) {}
    QString file(const QString& name) const { return folder.filePath(name); }
    void open(const QString& path) {
        ASSERT_TRUE(app.loadImage(path)) << path.toStdString();
        scheduler.runAll();
    }
    // Runs the steps the picture thread posts until `done` holds; false
    // (with what was waited for in the test's message) after 20 s.
    template <typename Done> bool pumpUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            scheduler.runAll();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        scheduler.runAll();
        return done();
    }
    // Saves the active look's record, with `settings` ("field=value") set
    // first, as preset `name` of look `look`.
    void savePreset(int look, const QString& name, const QStringList& settings) {
        app.setActiveEffect(app.effectAt(look));
        for (const QString& s : settings) {
            const qsizetype eq = s.indexOf(QLatin1Char('='));
            QString error;
            ASSERT_TRUE(app.effectAt(look)->setFieldFromText(s.left(eq), s.mid(eq + 1), &error))
                << error.toStdString();
        }
        QString error;
        ASSERT_TRUE(app.savePreset(name, &error)) << error.toStdString();
        scheduler.runAll();
    }
    bool wasReady(int look, const QString& name) const {
        return std::find(view.ready.begin(), view.ready.end(), std::make_pair(look, name)) !=
               view.ready.end();
    }

    QTemporaryDir folder;
    PictureView view;
    ManualScheduler scheduler;
    AppController app;
};

bool SamePixels(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    return a.width == b.width && a.height == b.height &&
           std::equal(a.pixels, a.pixels + a.pixelCount(), b.pixels);
}

// A renderer for the scheduling tests: answers a copy of the small photo it
// was handed (its size tells the photos apart) and notes each request in the
// order it came. The first render waits at a gate until the test opens it.
struct GatedRenderer {
    std::mutex lock;
    std::condition_variable changed;
    bool gateClosed = false;
    bool waiting = false;
    std::vector<PresetPreviewRequest> seen;

    PresetPreviews::Renderer renderer() {
        return [this](const PresetPreviewRequest& request, const PresetPreviewPhoto& photo) {
            std::unique_lock<std::mutex> hold(lock);
            seen.push_back(request);
            if (gateClosed) {
                waiting = true;
                changed.notify_all();
                changed.wait(hold, [this] { return !gateClosed; });
                waiting = false;
            }
            return std::unique_ptr<SxImageRgbaBytes>(photo.photo->Clone());
        };
    }
    bool waitUntilWaiting() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [this] { return waiting; });
    }
    void open() {
        std::lock_guard<std::mutex> hold(lock);
        gateClosed = false;
        changed.notify_all();
    }
};

} // namespace

TEST(PresetPictures, AreTheLooksOwnRenderOfEachPresetOnTheSmallCopyOfThePhoto) {
    PictureRig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("wide.png")), 300, 180));
    rig.savePreset(kGrunge, QStringLiteral("Own Dark"),
                   {QStringLiteral("imageFadeOut=0.8"), QStringLiteral("toneColor=20,40,160")});
    rig.savePreset(kGrunge, QStringLiteral("Own Warm"),
                   {QStringLiteral("imageFadeOut=0.1"), QStringLiteral("toneColor=220,120,20")});

    rig.app.setPresetPreviewsEnabled(true);
    const QString dark = QStringLiteral("Own Dark"), warm = QStringLiteral("Own Warm");
    ASSERT_TRUE(rig.pumpUntil([&] {
        return rig.wasReady(kGrunge, dark) && rig.wasReady(kGrunge, warm);
    })) << "waited for the pictures of both presets";
    const auto darkPicture = rig.app.presetPreview(dark, kGrunge);
    const auto warmPicture = rig.app.presetPreview(warm, kGrunge);
    ASSERT_TRUE(darkPicture && warmPicture);
    EXPECT_EQ(darkPicture->width, 200);
    EXPECT_EQ(darkPicture->height, 200);
    EXPECT_FALSE(SamePixels(*darkPicture, *warmPicture));

    // The window's own look with the preset applied the way a click applies
    // it, rendered on the same small copy, gives the very same picture.
    const PresetPreviewPhoto small = MakePresetPreviewPhoto(*rig.app.scaledCropPhoto(), nullptr);
    ASSERT_TRUE(small.photo);
    EXPECT_EQ(small.photo->width, 200) << "the long side fills the thumbnail";
    for (const auto& [name, picture] :
         {std::pair{dark, darkPicture}, std::pair{warm, warmPicture}}) {
        rig.app.presetSelected(name, kGrunge);
        rig.scheduler.runAll();
        std::unique_ptr<SxImageRgbaBytes> render(small.photo->Clone());
        RenderWholePicture(*rig.app.effectAt(kGrunge), render.get(), *small.photo, false);
        const auto expected = GenericEffectController::makePresetThumbnail(render.get());
        EXPECT_TRUE(SamePixels(*picture, *expected)) << name.toStdString();
    }

    // Turned off, no picture is answered and the browser is told to show the
    // stored thumbnails; turned on again, they are made anew.
    const int droppedBefore = rig.view.dropped;
    rig.app.setPresetPreviewsEnabled(false);
    EXPECT_EQ(rig.view.dropped, droppedBefore + 1);
    EXPECT_EQ(rig.app.presetPreview(dark, kGrunge), nullptr);
    rig.view.ready.clear();
    rig.app.setPresetPreviewsEnabled(true);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.wasReady(kGrunge, dark); }))
        << "waited for the picture once the pictures were on again";
    EXPECT_TRUE(SamePixels(*rig.app.presetPreview(dark, kGrunge), *darkPicture));
}

TEST(PresetPictures, ComeAfterTheFirstPreviewAndTheListedLooksFirst) {
    PictureRig rig;
    rig.savePreset(kPopGrunge, QStringLiteral("Order Pop"), {});
    rig.savePreset(kGrunge, QStringLiteral("Order Grunge A"), {});
    rig.savePreset(kGrunge, QStringLiteral("Order Grunge B"), {});

    GatedRenderer gated;
    rig.app.setPresetPreviewRenderer(gated.renderer());
    rig.app.setPresetPreviewsEnabled(true);
    rig.app.presetsShown(kGrunge); // the browser lists Grunge's presets
    // A photo opened: nothing is made until its first preview is shown, and
    // the renders wait while a preview is on its way.
    rig.app.loadImage(WritePhoto(rig.file(QStringLiteral("order2.png")), 160, 240));
    ASSERT_FALSE(rig.app.presetPreviews()->hasPhoto());
    while (rig.view.picturesShown == 0 && rig.scheduler.runNext()) {
    }
    ASSERT_GT(rig.view.picturesShown, 0);
    EXPECT_TRUE(rig.app.presetPreviews()->hasPhoto());
    rig.app.requestRedraw();
    EXPECT_TRUE(rig.app.presetPreviews()->isHeld());
    rig.scheduler.runAll();
    EXPECT_FALSE(rig.app.presetPreviews()->isHeld());

    const int looks = rig.app.effectCount();
    int total = 0;
    for (int i = 0; i < looks; ++i)
        total += int(rig.app.effectAt(i)->listEffectPresets().size());
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.app.presetPreviews()->keptCount() == total; }))
        << "waited for " << total << " pictures";
    std::lock_guard<std::mutex> hold(gated.lock);
    const QStringList grunge = rig.app.effectAt(kGrunge)->listEffectPresets();
    ASSERT_GE(gated.seen.size(), size_t(grunge.size()));
    for (qsizetype i = 0; i < grunge.size(); ++i) {
        EXPECT_EQ(gated.seen[size_t(i)].look, kGrunge) << i;
        EXPECT_EQ(gated.seen[size_t(i)].name, grunge[i]) << i;
    }
    // Each preset once, with the body its file holds.
    EXPECT_EQ(gated.seen.size(), size_t(total));
    for (const PresetPreviewRequest& r : gated.seen)
        EXPECT_EQ(r.body, rig.app.presetBody(r.look, r.name).value_or(QString()))
            << r.name.toStdString();
}

TEST(PresetPictures, APhotoOpenedMidRenderNeverShowsTheOldPhotosPicture) {
    PictureRig rig;
    const QString first = WritePhoto(rig.file(QStringLiteral("first.png")), 300, 150);
    const QString second = WritePhoto(rig.file(QStringLiteral("second.png")), 150, 300);
    rig.open(first);
    rig.savePreset(kGrunge, QStringLiteral("Switch A"), {});
    rig.savePreset(kGrunge, QStringLiteral("Switch B"), {});

    GatedRenderer gated;
    gated.gateClosed = true;
    rig.app.setPresetPreviewRenderer(gated.renderer());
    rig.app.setPresetPreviewsEnabled(true);
    ASSERT_TRUE(gated.waitUntilWaiting()) << "waited for a render of the first photo to start";

    // The second photo opens while a picture of the first is being made.
    rig.view.ready.clear();
    const int droppedBefore = rig.view.dropped;
    rig.open(second);
    EXPECT_EQ(rig.view.dropped, droppedBefore + 1)
        << "the browser drops the first photo's pictures";
    // Whatever the browser is told is ready, it is shown what presetPreview answers then.
    std::vector<std::pair<int, int>> shownSizes;
    rig.view.ready.clear();
    gated.open();
    const int total = [&] {
        int n = 0;
        for (int i = 0; i < rig.app.effectCount(); ++i)
            n += int(rig.app.effectAt(i)->listEffectPresets().size());
        return n;
    }();
    ASSERT_TRUE(rig.pumpUntil([&] {
        for (const auto& [look, name] : rig.view.ready)
            if (auto p = rig.app.presetPreview(name, look))
                shownSizes.push_back({p->width, p->height});
        rig.view.ready.clear();
        return rig.app.presetPreviews()->keptCount() == total;
    })) << "waited for the second photo's "
        << total << " pictures";
    // The small copy of the second (portrait) photo is 100 x 200; the first's 200 x 100.
    ASSERT_EQ(shownSizes.size(), size_t(total));
    for (const auto& size : shownSizes)
        EXPECT_EQ(size, std::make_pair(100, 200));
    for (const QString& name : {QStringLiteral("Switch A"), QStringLiteral("Switch B")}) {
        const auto p = rig.app.presetPreview(name, kGrunge);
        ASSERT_TRUE(p) << name.toStdString();
        EXPECT_EQ(std::make_pair(p->width, p->height), std::make_pair(100, 200));
    }
    // Letting the photo go drops every picture too.
    rig.app.releasePhoto();
    EXPECT_EQ(rig.app.presetPreview(QStringLiteral("Switch A"), kGrunge), nullptr);
}

TEST(PresetPictures, APresetSavedAgainGetsANewPictureAndNeverTheOldOne) {
    PictureRig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("edit.png")), 200, 200));
    const QString name = QStringLiteral("Edited");
    rig.savePreset(kGrunge, name, {QStringLiteral("toneColor=200,30,30")});
    rig.app.setPresetPreviewsEnabled(true);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.wasReady(kGrunge, name); }))
        << "waited for the first picture";
    const auto before = rig.app.presetPreview(name, kGrunge);
    ASSERT_TRUE(before);

    rig.view.ready.clear();
    rig.savePreset(kGrunge, name, {QStringLiteral("toneColor=30,30,200")});
    // The body changed: the old picture is not answered, a new one is made.
    EXPECT_EQ(rig.app.presetPreview(name, kGrunge), nullptr);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.wasReady(kGrunge, name); }))
        << "waited for the picture of the new body";
    const auto after = rig.app.presetPreview(name, kGrunge);
    ASSERT_TRUE(after);
    EXPECT_FALSE(SamePixels(*before, *after));
    const PresetPreviewPhoto small = MakePresetPreviewPhoto(*rig.app.scaledCropPhoto(), nullptr);
    const auto expected = RenderPresetPreview(
        {kGrunge, name, rig.app.presetBody(kGrunge, name).value_or(QString())}, small);
    EXPECT_TRUE(SamePixels(*after, *expected));
}

TEST(PresetPictures, ThePhotosTransparencyIsInThePicture) {
    PictureRig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("clear.png")), 200, 100, /*alphaRamp=*/true));
    const QString name = QStringLiteral("Over Clear");
    rig.savePreset(kGrunge, name, {});
    rig.app.setPresetPreviewsEnabled(true);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.wasReady(kGrunge, name); }))
        << "waited for the picture";
    const auto picture = rig.app.presetPreview(name, kGrunge);
    ASSERT_TRUE(picture);
    // The photo's left edge is clear: merged over black there, its right edge shows the look.
    const SxRgbaBytes left = picture->pixels[size_t(100) * 200];
    const SxRgbaBytes right = picture->pixels[size_t(100) * 200 + 199];
    EXPECT_LE(left.red + left.green + left.blue, 6);
    EXPECT_GT(right.red + right.green + right.blue, 0);
}
