// The controller driven as the window drives it: start-up, opening photos,
// redraws, saving, switching and randomising looks, preset requests.
#include "AppTestSupport.h"
#include "Settings.h"

#include "EffectRegistry.h"
#include "PopArtGrunge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

using apptest::Rig;
using apptest::WritePhoto;

// Snapshots the preset text of every look, in the controller's index order. Two snapshots taken
// around an action can then be compared entry by entry to see which looks it changed.
std::vector<QString> Bodies(AppController& app) {
    std::vector<QString> bodies;
    for (int i = 0; i < app.effectCount(); ++i)
        bodies.push_back(app.effectAt(i)->getEffectPresetForSave());
    return bodies;
}

TEST(ControllerStartUp, LooksInRegistryOrderAndPresetBrowserLater) {
    Rig rig;
    ASSERT_EQ(rig.app.effectCount(), 3);
    const char* names[] = {"Pop Grunge", "Bleach", "Grunge"};
    const std::vector<GenericEffectController*> list = rig.app.getEffectList();
    ASSERT_EQ(list.size(), 3u);
    // The expected names double as the index contract for the rest of the tests: 0 is Pop Grunge,
    // 1 is Bleach and 2 is Grunge. Tests below pass these bare numbers to effectAt() and
    // presetSelected(), so a new registry order breaks them too.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[size_t(i)]->getEffectName(), QString::fromLatin1(names[i]));
        EXPECT_EQ(list[size_t(i)]->delegate(), &rig.app);
    }
    EXPECT_FALSE(rig.app.shouldCategorySelectRender());

    rig.app.applicationDidFinishLaunching();
    EXPECT_EQ(rig.app.currentEffect(), 0);
    EXPECT_EQ(rig.view.installedPanels, std::vector<int>{0});
    // The preset browser is a step 0.125 s later, not shown at once.
    EXPECT_EQ(rig.view.presetBrowserShown, 0);
    // Fatal on purpose: front() on the next line has no defined result on an empty queue, so the
    // test has to stop here if no step was scheduled.
    ASSERT_EQ(rig.scheduler.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.scheduler.steps.front().seconds, 0.125);
    rig.scheduler.runAll();
    EXPECT_EQ(rig.view.presetBrowserShown, 1);
    // Without a photo nothing is renderable; Save and Original stay off.
    EXPECT_FALSE(rig.app.hasPhoto());
    EXPECT_FALSE(rig.view.photoButtonsEnabled);
}

TEST(ControllerOpen, PhotoThenPreviewPhotoThenRender) {
    Rig rig;
    const QString path = WritePhoto(rig.file(QStringLiteral("wide.png")), 400, 200);
    ASSERT_TRUE(rig.app.loadImage(path));
    EXPECT_TRUE(rig.app.hasPhoto());
    EXPECT_TRUE(rig.view.photoButtonsEnabled);
    EXPECT_EQ(rig.view.title, path);
    // The preview photo is made 0.075 s later ...
    EXPECT_EQ(rig.app.scaledCropPhoto(), nullptr);
    ASSERT_EQ(rig.scheduler.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.scheduler.steps.front().seconds, 0.075);
    // Runs one step only. That step queues its successor, so the queue holds exactly one entry
    // again below; runAll() would go on to the render and hide the state in between.
    rig.scheduler.runNext();
    ASSERT_NE(rig.app.scaledCropPhoto(), nullptr);
    // The preview photo is scaled to fit 1024 x 768 with its proportions kept. For 400 x 200 the
    // factor is the smaller of 1024/400 = 2.56 and 768/200 = 3.84, so it becomes 1024 x 512.
    EXPECT_EQ(rig.app.scaledCropPhoto()->width, 1024);
    EXPECT_EQ(rig.app.scaledCropPhoto()->height, 512);
    EXPECT_EQ(rig.app.origWidth(), 400);
    EXPECT_EQ(rig.app.origHeight(), 200);
    // Compares addresses, not pixels: the image handed to the look is the preview photo object
    // itself. After the render, getPreviewImage() must be a different object, so the look never
    // draws over its own source.
    EXPECT_EQ(rig.app.getRenderedImage(), rig.app.scaledCropPhoto());
    // ... which asks for a redraw: busy indicator now, render 0.075 s later.
    EXPECT_TRUE(rig.view.hudVisible);
    EXPECT_EQ(rig.view.picturesShown, 0);
    ASSERT_EQ(rig.scheduler.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.scheduler.steps.front().seconds, 0.075);
    rig.scheduler.runNext();
    EXPECT_EQ(rig.view.picturesShown, 1);
    EXPECT_FALSE(rig.view.hudVisible);
    EXPECT_EQ(rig.view.shownWidth, 1024);
    EXPECT_EQ(rig.view.shownHeight, 512);
    ASSERT_NE(rig.app.getPreviewImage(), nullptr);
    EXPECT_NE(rig.app.getPreviewImage(), rig.app.getRenderedImage());
}

// The photo is 300 x 225, exactly 4:3, so both factors are 1024/300 = 768/225 = 3.413 and the
// preview fills 1024 x 768 with no rounded edge. Any sampled pixel that differs from the fill
// colour was altered by the scaling or the sharpening.
TEST(ControllerOpen, PreviewPhotoIsOpaqueAndSharpenedOnce) {
    Rig rig;
    // A flat photo stays flat through the area average and the sharpening.
    SxImageRgbaBytes flat(300, 225);
    flat.Fill(SxRgbaBytes{255, 90, 120, 150});
    ImageStatus status;
    const QString path = rig.file(QStringLiteral("flat.png"));
    ASSERT_TRUE(SaveOSImage(&flat, QFile::encodeName(path).toStdString(), &status));
    rig.open(path);
    const SxImageRgbaBytes* p = rig.app.scaledCropPhoto();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->width, 1024);
    ASSERT_EQ(p->height, 768);
    // Samples a grid instead of every pixel: y runs 0 to 679 in 8 rows and x runs 0 to 1010 in 11
    // columns, 88 points in all. The strides are odd, so the points do not fall on a regular
    // power-of-two pattern. The fatal check stops at the first wrong pixel and prints its
    // position.
    for (int y = 0; y < p->height; y += 97)
        for (int x = 0; x < p->width; x += 101)
            ASSERT_EQ(p->GetPixel(x, y), (SxRgbaBytes{255, 90, 120, 150})) << x << "," << y;
}

// A file that is no photo at all.
QString WriteBroken(const QString& path) {
    // The open is checked with EXPECT because the ASSERT macros return without a value and so do
    // not compile in a function returning QString. The file is flushed and closed when f goes out
    // of scope, before the caller uses the path.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a photo at all");
    return path;
}

// Fixes the rule that a failed open is a no-op apart from its one error message. The state is
// captured once, then each way of opening a file is tried with a bad one and the whole state is
// compared again.
TEST(ControllerOpen, AFileThatCannotBeOpenedKeepsThePhotoItsLooksAndItsHistory) {
    Rig rig;
    const QString good = WritePhoto(rig.file(QStringLiteral("good.png")), 64, 48);
    rig.open(good);
    ASSERT_TRUE(rig.app.hasPhoto());
    // Moves away from look 0 so that there is a history entry to lose and a current look that
    // differs from the start-up one. With look 0 still active, a failed open that reset the look
    // would go unnoticed.
    rig.app.setActiveEffect(rig.app.effectAt(2));
    rig.scheduler.runAll();
    ASSERT_TRUE(rig.app.canUndo());
    // These addresses serve as identities. If a failed open had replaced the photo, the preview or
    // the render, even with equal pixels, the comparisons in the loop are there to show it.
    const SxImageRgbaBytes* photo = rig.app.origPhoto();
    const SxImageRgbaBytes* preview = rig.app.scaledCropPhoto();
    const SxImageRgbaBytes* render = rig.app.getPreviewImage();
    ASSERT_NE(render, nullptr);
    const LookState look = rig.app.effectAt(2)->state();

    const QString broken = WriteBroken(rig.file(QStringLiteral("broken.jpg")));
    const QString missing = rig.file(QStringLiteral("missing.png"));
    rig.view.openAnswer = broken;
    // One row per entry point, with the path its error message has to name. The lambdas capture by
    // reference, so the paths and the rig must outlive the table.
    const struct {
        const char* door;
        std::function<void()> open;
        QString named;
    } doors[] = {
        {"loadImage", [&] { EXPECT_FALSE(rig.app.loadImage(broken)); }, broken},
        {"desktop", [&] { rig.app.openFile(missing); }, missing},
        {"drop",
         [&] {
             // The second path is a good photo. Only the first path counts, so the drop fails as a
             // whole; falling through to good.png would reopen it and leave a preview step for the
             // runAll() check below to count.
             rig.app.handleDragDropFiles({broken, good});
         },
         broken},
        {"open question", [&] { rig.app.getPhoto(); }, broken},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.door);
        // Cleared for each door, so that the size of 1 below means one message from this door and
        // not a running total.
        rig.view.errors.clear();
        door.open();
        ASSERT_EQ(rig.view.errors.size(), 1u);
        EXPECT_TRUE(rig.view.errors[0].contains(door.named)) << rig.view.errors[0].toStdString();
        EXPECT_EQ(rig.app.origPhoto(), photo);
        EXPECT_EQ(rig.app.scaledCropPhoto(), preview);
        EXPECT_EQ(rig.app.getPreviewImage(), render);
        EXPECT_EQ(rig.app.imagePath(), good);
        EXPECT_EQ(rig.view.title, good);
        EXPECT_EQ(rig.app.currentEffect(), 2);
        EXPECT_TRUE(SameLookState(rig.app.effectAt(2)->state(), look));
        EXPECT_TRUE(rig.app.canUndo());
        EXPECT_TRUE(rig.view.canUndo);
        EXPECT_NE(rig.view.shown, nullptr);
        EXPECT_EQ(rig.view.cleared, 0);
        EXPECT_TRUE(rig.view.photoButtonsEnabled);
        EXPECT_EQ(rig.scheduler.runAll(), 0) << "nothing to make, nothing to render";
    }
    // The kept history still goes back to the first look.
    EXPECT_TRUE(rig.app.undo());
    EXPECT_EQ(rig.app.currentEffect(), 0);

    // A photo opened whose preview is not made yet: a failure in between does
    // not cancel its preview step.
    const QString next = WritePhoto(rig.file(QStringLiteral("next.png")), 30, 40);
    ASSERT_TRUE(rig.app.loadImage(next));
    EXPECT_FALSE(rig.app.loadImage(broken));
    rig.scheduler.runAll();
    EXPECT_EQ(rig.app.imagePath(), next);
    EXPECT_EQ(rig.app.origWidth(), 30);
    // 30 x 40 is limited by its height: the smaller of 1024/30 = 34.1 and 768/40 = 19.2 gives 576
    // x 768. The shown size therefore proves that next.png was rendered, not the earlier 64 x 48
    // photo, which fills 1024 x 768.
    EXPECT_EQ(rig.view.shownWidth, 576);
    EXPECT_EQ(rig.view.shownHeight, 768);
}

TEST(ControllerOpen, WithNoPhotoOpenAFailedOpenLeavesNone) {
    Rig rig;
    const QString broken = WriteBroken(rig.file(QStringLiteral("broken.jpg")));
    EXPECT_FALSE(rig.app.loadImage(broken));
    EXPECT_FALSE(rig.app.hasPhoto());
    EXPECT_EQ(rig.app.scaledCropPhoto(), nullptr);
    EXPECT_EQ(rig.app.getPreviewImage(), nullptr);
    EXPECT_TRUE(rig.app.imagePath().isEmpty());
    // Two separate flags: the general buttons come back after the failed open, while the ones that
    // need a photo stay off.
    EXPECT_TRUE(rig.view.buttonsEnabled);
    EXPECT_FALSE(rig.view.photoButtonsEnabled);
    EXPECT_EQ(rig.view.shown, nullptr);
    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_TRUE(rig.view.errors[0].contains(broken)) << rig.view.errors[0].toStdString();
    EXPECT_EQ(rig.scheduler.runAll(), 0);
    // Redraws without a photo only show and hide the busy indicator.
    rig.app.requestRedraw();
    rig.scheduler.runAll();
    EXPECT_FALSE(rig.view.hudVisible);
    EXPECT_EQ(rig.view.picturesShown, 0);
}

// Fitting 1 x 1000 into 1024 x 768 gives the factor 0.768, and 1 x 0.768 does not reach one whole
// pixel of width. The file itself decodes, so the refusal has to name the photo's size as well as
// the file for the user to understand it.
TEST(ControllerOpen, PhotoWithAnEmptyPreviewIsRefused) {
    Rig rig;
    const QString path = WritePhoto(rig.file(QStringLiteral("needle.png")), 1, 1000);
    EXPECT_FALSE(rig.app.loadImage(path));
    EXPECT_FALSE(rig.app.hasPhoto());
    EXPECT_FALSE(rig.view.photoButtonsEnabled);
    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_TRUE(rig.view.errors[0].contains(QStringLiteral("needle.png")));
    EXPECT_TRUE(rig.view.errors[0].contains(QStringLiteral("1 x 1000")));
}

TEST(ControllerOpen, SecondPhotoKeepsTheFirstRenderUntilItsOwnArrives) {
    Rig rig;
    // open() runs the load and the queued steps through to the shown render, as the count of 1
    // confirms. The second photo is loaded with loadImage() instead, so that its steps can be run
    // one at a time.
    rig.open(WritePhoto(rig.file(QStringLiteral("first.png")), 400, 300));
    ASSERT_EQ(rig.view.picturesShown, 1);
    ASSERT_EQ(rig.view.shownWidth, 1024);

    ASSERT_TRUE(rig.app.loadImage(WritePhoto(rig.file(QStringLiteral("second.png")), 300, 400)));
    rig.scheduler.runNext(); // the preview photo of the second photo
    EXPECT_EQ(rig.view.picturesShown, 1);
    EXPECT_EQ(rig.view.shownWidth, 1024); // still the first render
    EXPECT_EQ(rig.view.cleared, 0);
    rig.scheduler.runAll();
    EXPECT_EQ(rig.view.picturesShown, 2);
    // 300 x 400 scales by 768/400 = 1.92 to 576 x 768. The two photos were given different shapes
    // so that the shown width alone tells which render is on screen.
    EXPECT_EQ(rig.view.shownWidth, 576);
    EXPECT_EQ(rig.view.shownHeight, 768);
    EXPECT_EQ(rig.app.origWidth(), 300);
}

TEST(ControllerOpen, DesktopAndDropEntryPointsLoadTheFirstPath) {
    Rig rig;
    const QString a = WritePhoto(rig.file(QStringLiteral("a.png")), 32, 32);
    const QString b = WritePhoto(rig.file(QStringLiteral("b.png")), 48, 32);
    // An empty drop must be ignored, not indexed for a first path.
    rig.app.handleDragDropFiles({});
    EXPECT_FALSE(rig.app.hasPhoto());
    // The order b, a is deliberate: picking the first name alphabetically, or the last path of the
    // list, would open a.png and fail the check.
    rig.app.handleDragDropFiles({b, a});
    EXPECT_EQ(rig.app.imagePath(), b);
    EXPECT_TRUE(rig.app.openFile(a));
    EXPECT_EQ(rig.app.imagePath(), a);
    // Two loads before the first preview step ran: only the last photo is made.
    rig.scheduler.runAll();
    // Both photos are 32 high, and only the width tells them apart: 32 belongs to a.png, the last
    // one loaded, 48 to b.png. One picture shown means the step queued for b.png produced no
    // render of its own.
    EXPECT_EQ(rig.app.origWidth(), 32);
    EXPECT_EQ(rig.view.picturesShown, 1);
}

TEST(ControllerOpen, TheOpenQuestionStartsInTheLastFolderWhileItExists) {
    Rig rig;
    const QString home = QDir::homePath();
    const QString gone = rig.file(QStringLiteral("gone"));
    // Three stored values: a folder that exists, a path that was never created, and nothing. The
    // last two fall back to the home folder, and the fallback is not written back, so a folder on
    // a drive that is missing for now is still remembered.
    const struct {
        QString stored;
        QString expected;
    } cases[] = {{rig.folder.path(), rig.folder.path()}, {gone, home}, {QString(), home}};
    for (const auto& c : cases) {
        Platform::SetPreferenceString(QStringLiteral("LastDirectory"), c.stored);
        rig.view.openRequests.clear();
        rig.app.getPhoto(); // the view answers "cancelled"
        ASSERT_EQ(rig.view.openRequests.size(), 1u);
        EXPECT_EQ(rig.view.openRequests[0].startFolder, c.expected) << c.stored.toStdString();
        EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectory")), c.stored)
            << "a cancel stores nothing";
        EXPECT_FALSE(rig.app.hasPhoto());
    }
}

TEST(ControllerOpen, AChosenPhotoIsOpenedAndItsFolderRemembered) {
    Rig rig;
    // Stores a different folder first, so that the later check can only pass if opening the photo
    // really wrote the preference.
    Platform::SetPreferenceString(QStringLiteral("LastDirectory"), QDir::homePath());
    QDir(rig.folder.path()).mkdir(QStringLiteral("sub"));
    const QString photo = WritePhoto(rig.file(QStringLiteral("sub/p.png")), 40, 30);
    // The answer comes later, as a dialog shown without blocking gives it.
    rig.view.holdOpenAnswer = true;
    rig.app.getPhoto();
    // The view has kept the callback instead of answering, so getPhoto() has returned with nothing
    // opened. Calling the kept function is the moment the user confirms; the controller has to
    // stay consistent in between.
    ASSERT_TRUE(rig.view.heldOpenAnswer);
    EXPECT_FALSE(rig.app.hasPhoto());
    rig.view.heldOpenAnswer(photo);
    rig.scheduler.runAll();
    EXPECT_EQ(rig.app.imagePath(), photo);
    EXPECT_EQ(rig.view.picturesShown, 1);
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectory")),
              QFileInfo(photo).absolutePath());

    // A photo that cannot be opened still names its folder as the last one.
    const QString broken = rig.file(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no photo");
    // Needed because f is still in scope while getPhoto() reads the file: without the close, the
    // buffered bytes might not have reached the disk yet.
    f.close();
    rig.view.holdOpenAnswer = false;
    rig.view.openAnswer = broken;
    rig.app.getPhoto();
    EXPECT_EQ(rig.app.imagePath(), photo);
    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_TRUE(rig.view.errors[0].contains(QStringLiteral("broken.png")));
    // The stored folder changes from the subfolder back to the work folder, where broken.png lies,
    // although the photo from the subfolder stays open.
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectory")), rig.folder.path());
}

TEST(ControllerRedraw, OriginalShowsThePreviewPhotoAndGivesTheRenderBack) {
    Rig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 120, 90));
    // A deep copy is taken because the view's picture is about to be swapped for the original;
    // comparing against the live pointer afterwards would compare the wrong image. The unique_ptr
    // owns the clone.
    std::unique_ptr<SxImageRgbaBytes> render(rig.view.shown->Clone());
    rig.app.showOriginal();
    ASSERT_NE(rig.view.shown, nullptr);
    // The length comes from the render: 120 x 90 fits as 1024 x 768, so 786432 pixels of 4 bytes
    // each. Using it for the preview photo relies on both having the same size.
    EXPECT_EQ(std::memcmp(rig.view.shown->pixels, rig.app.scaledCropPhoto()->pixels,
                          size_t(render->pixelCount()) * 4),
              0);
    rig.app.hideOriginal();
    EXPECT_EQ(std::memcmp(rig.view.shown->pixels, render->pixels, size_t(render->pixelCount()) * 4),
              0);
    EXPECT_EQ(rig.view.picturesShown, 1); // nothing was rendered
}

// A seeded source makes the sequence of looks and values repeatable, which the checks below need:
// an unseeded draw could repeat the same look six times and fail the final comparison by chance.
TEST(ControllerLooks, RandomLookActivatesTheDrawnLookAndRendersOnce) {
    Rig rig;
    rig.app.setRandomSource(LookRandomSource::seeded(20261218));
    rig.app.applicationDidFinishLaunching();
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 160, 120));
    std::vector<int> drawn;
    for (int round = 0; round < 6; ++round) {
        const std::vector<QString> before = Bodies(rig.app);
        const int shown = rig.view.picturesShown;
        // Emptied each round, so that the pair expected below holds only what this round
        // installed.
        rig.view.installedPanels.clear();
        rig.app.randomPreset();
        rig.scheduler.runAll();
        const int active = rig.app.currentEffect();
        const std::vector<QString> after = Bodies(rig.app);
        // Exactly one look may change: the one that ended up active. A change in any other look
        // would mean that values were randomised before the switch was made, or in the wrong
        // record.
        for (int i = 0; i < int(after.size()); ++i) {
            if (i == active)
                EXPECT_NE(after[size_t(i)], before[size_t(i)]) << "round " << round;
            else
                EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "round " << round;
        }
        // Installed when it became active and again with its new values.
        EXPECT_EQ(rig.view.installedPanels, (std::vector<int>{active, active}));
        // The look's own redraw request and the controller's are one render.
        EXPECT_EQ(rig.view.picturesShown, shown + 1);
        drawn.push_back(active);
    }
    // The seeded source decides the looks drawn; with this seed more than one.
    EXPECT_GT(std::set<int>(drawn.begin(), drawn.end()).size(), 1u);
}

// Waits until the look has quantised `runs` palettes, at most 30 s.
int WaitForQuantiserRuns(const PopArtGrunge& look, int runs) {
    // The steady clock is used so that a change of the system time cannot shorten or stretch the
    // wait. The function returns the count, not a success flag, so a caller's comparison prints
    // how far it got and also catches more runs than expected.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (look.quantiserRuns() < runs && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return look.quantiserRuns();
}

// Once a photo opens, the active Pop Grunge has its palette for every colour
// count made on worker threads, so that no render quantises; a switch to
// another look drops them, and switching back prepares them again.
TEST(ControllerLooks, PopGrungePalettesArePreparedWhenAPhotoOpens) {
    Rig rig;
    rig.app.applicationDidFinishLaunching();
    // The cast yields null if the first look is not a PopArtGrunge, hence the fatal check before
    // pop is used. The concrete type is needed for quantiserRuns().
    auto* pop = dynamic_cast<PopArtGrunge*>(rig.app.activeEffect());
    ASSERT_NE(pop, nullptr);
    rig.open(WritePhoto(rig.file(QStringLiteral("photo.png")), 300, 200));
    // Eight is one palette for each colour count from 3 to 10. The wait has to finish before the
    // loop below, because a render that came first could quantise for itself and blur the count.
    ASSERT_EQ(WaitForQuantiserRuns(*pop, 8), 8) << "waited 30 s for the eight palettes";
    // The text values lie 1/7 apart and half a step off the multiples of 1/7: 3 colours gives
    // 0.5/7 = 0.0714 and 4 gives 1.5/7 = 0.2143. Rounding in the decimal text therefore cannot tip
    // a value over to the neighbouring count.
    for (int colours = 3; colours <= 10; ++colours) {
        ASSERT_TRUE(
            pop->setFieldFromText("posterizeColors", QString::number((colours - 2.5) / 7.0)));
        rig.app.RenderEffect();
    }
    EXPECT_EQ(pop->quantiserRuns(), 8) << "a render quantised a prepared palette again";

    // The run count is never reset by the switch, so preparing the palettes again takes it from 8
    // to 16. Staying at 8 would mean that the old palettes had been kept.
    rig.app.setActiveEffect(rig.app.effectAt(2));
    rig.app.setActiveEffect(pop);
    EXPECT_EQ(WaitForQuantiserRuns(*pop, 16), 16) << "waited 30 s for the palettes again";
}

TEST(ControllerLooks, SwitchingLooksKeepsIndexAndEffectPaired) {
    Rig rig;
    rig.app.setActiveEffect(rig.app.effectAt(1));
    EXPECT_EQ(rig.app.currentEffect(), 1);
    EXPECT_EQ(rig.app.activeEffect()->getEffectName(), QStringLiteral("Bleach"));
    // A look that is not one of the controller's changes nothing.
    std::unique_ptr<LookController> stranger = CreateLook(2);
    // The stranger is a second look of kind 2, the same kind as the controller's own Grunge. The
    // index stays 1, so the controller matches by object identity; matching by name or kind would
    // have switched to 2.
    rig.app.setActiveEffect(stranger.get());
    EXPECT_EQ(rig.app.currentEffect(), 1);
}

TEST(ControllerLooks, PresetOfLookTwoMakesGrungeActive) {
    Rig rig;
    rig.app.applicationDidFinishLaunching();
    rig.scheduler.runAll();
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 160, 120));
    ASSERT_EQ(rig.app.currentEffect(), 0);

    // A preset saved from a changed Grunge record, then the record reset.
    LookController* grunge = rig.app.effectAt(2);
    // Sets a value that differs from the default, stores it as a preset and then resets the
    // record. Without the reset, the check after presetSelected() would pass even if the preset
    // had never been applied.
    ASSERT_TRUE(grunge->setFieldFromText(QStringLiteral("strength"), QStringLiteral("0.25")));
    QString error;
    ASSERT_TRUE(grunge->saveEffectPreset(QStringLiteral("Quarter"), &error)) << error.toStdString();
    grunge->resetData();
    rig.view.installedPanels.clear();
    const int shown = rig.view.picturesShown;

    rig.app.presetSelected(QStringLiteral("Quarter"), 2);
    rig.scheduler.runAll();
    EXPECT_EQ(rig.app.currentEffect(), 2);
    EXPECT_EQ(rig.view.installedPanels.back(), 2);
    // The strength is the first line of the saved text. The newline is part of the comparison, so
    // a longer value such as 0.255 does not match.
    EXPECT_TRUE(grunge->getEffectPresetForSave().startsWith(QStringLiteral("0.25\n")));
    // Choosing the preset both switches the look and loads new values, and each can ask for a
    // redraw. The requests have to merge into a single render.
    EXPECT_EQ(rig.view.picturesShown, shown + 1);

    // Deleting it through the browser's request removes it from the store.
    rig.app.presetDeleteButtonClicked(QStringLiteral("Quarter"), 2);
    EXPECT_FALSE(grunge->listEffectPresets().contains(QStringLiteral("Quarter")));
    // Out-of-range look numbers are ignored.
    rig.app.presetSelected(QStringLiteral("Quarter"), 7);
    // With three looks the valid numbers are 0 to 2, so 7 and -1 test both ends. Both calls must
    // return without touching the active look.
    rig.app.presetDeleteButtonClicked(QStringLiteral("Quarter"), -1);
    EXPECT_EQ(rig.app.currentEffect(), 2);
}

TEST(ControllerLooks, TheAppliedPresetHoldsUntilARandomLookAnotherLookOrItsDeletion) {
    Rig rig;
    rig.app.setRandomSource(LookRandomSource::seeded(5));
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 64, 48));
    QString error;
    // Looks 1 and 2 both get a preset called Mine, so a name alone is ambiguous. The applied mark
    // has to carry the look number as well, and deleting one look's preset must leave the other's
    // alone.
    for (int look : {1, 2})
        ASSERT_TRUE(rig.app.effectAt(look)->saveEffectPreset(QStringLiteral("Mine"), &error))
            << error.toStdString();
    using Applied = std::pair<int, QString>;
    const QString mine = QStringLiteral("Mine");
    // Reads the most recent mark sent to the view. back() needs a non-empty list, so the ASSERT
    // after the first presetSelected() has to come before the first call.
    auto last = [&rig] { return rig.view.appliedPresets.back(); };

    rig.app.presetSelected(mine, 2);
    ASSERT_FALSE(rig.view.appliedPresets.empty());
    EXPECT_EQ(last(), Applied(2, mine));
    EXPECT_EQ(rig.app.appliedPresetLook(), 2);
    EXPECT_EQ(rig.app.appliedPresetName(), mine);
    rig.app.setActiveEffect(rig.app.effectAt(2)); // the same look again: still applied
    EXPECT_EQ(last(), Applied(2, mine));

    // The order of the rows matters. The deletion comes last because it really removes look 1's
    // preset; the first two rows and the check after the loop work with look 2's, which has to
    // survive.
    const struct {
        const char* step;
        std::function<void()> run;
    } clearing[] = {
        {"another look", [&] { rig.app.setActiveEffect(rig.app.effectAt(0)); }},
        {"a random look", [&] { rig.app.randomPreset(); }},
        {"its deletion", [&] { rig.app.presetDeleteButtonClicked(mine, 1); }},
    };
    for (const auto& c : clearing) {
        // The deletion row needs look 1, the look whose preset it removes; the other rows use look
        // 2. The text is wrapped in std::string because comparing two char pointers would compare
        // addresses, not letters.
        const int look = c.step == std::string("its deletion") ? 1 : 2;
        rig.app.presetSelected(mine, look);
        ASSERT_EQ(last(), Applied(look, mine)) << c.step;
        c.run();
        // The pair of -1 and an empty name means that no preset is applied. It has to reach the
        // view as well as the controller's own getters, or the browser would keep highlighting a
        // preset that no longer matches the look.
        EXPECT_EQ(last(), Applied(-1, QString())) << c.step;
        EXPECT_EQ(rig.app.appliedPresetLook(), -1) << c.step;
    }
    // Deleting a preset that is not the applied one keeps the mark.
    rig.app.presetSelected(mine, 2);
    rig.app.presetDeleteButtonClicked(QStringLiteral("Other"), 2);
    EXPECT_EQ(last(), Applied(2, mine));
}

TEST(ControllerLooks, SavePresetReloadsTheBrowserAndReportsRefusedNames) {
    Rig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 160, 120));
    QString error;
    EXPECT_TRUE(rig.app.savePreset(QStringLiteral("Mine"), &error)) << error.toStdString();
    EXPECT_TRUE(rig.app.activeEffect()->listEffectPresets().contains(QStringLiteral("Mine")));
    EXPECT_TRUE(QFileInfo::exists(rig.app.activeEffect()->loadThumbImage(QStringLiteral("Mine"))));
    EXPECT_EQ(rig.view.presetBrowserReloaded, 1);
    // A name with path parts is refused and not cleaned up, so a preset cannot be written outside
    // its store. The error text must be filled in, because the caller has nothing else to show.
    EXPECT_FALSE(rig.app.savePreset(QStringLiteral("../escape"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Common ground for the save tests. googletest builds a new fixture for each test, so each has its
// own rig and a 300 x 200 photo already rendered, and a failed ASSERT in SetUp() keeps the test
// body from running.
class ControllerSave : public ::testing::Test {
  protected:
    void SetUp() override {
        photo = WritePhoto(rig.file(QStringLiteral("photo.jpeg")), 300, 200);
        rig.open(photo);
        ASSERT_TRUE(rig.app.hasPhoto());
    }
    // The save command as the window runs it: the dialog, the checks, then
    // the background render and write and the hand-over, all run here.
    bool save() {
        // Once savePhoto() has accepted the request, the save counts as running until the queued
        // work is done; a refusal or a cancel in the dialog leaves it idle. Tests that must act
        // while a save is running call savePhoto() directly and skip this helper.
        const bool started = rig.app.savePhoto();
        EXPECT_EQ(rig.app.isSaving(), started);
        rig.scheduler.runAll();
        EXPECT_FALSE(rig.app.isSaving());
        return started;
    }
    // A file that is missing or cannot be read gives an empty array, so comparisons with a known
    // text fail instead of crashing.
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Overwrites what is there. The file is closed on return, so the controller sees the complete
    // bytes. A failed ASSERT leaves only this helper, not the test that called it.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every entry of the work folder, hidden ones (temporaries) included.
    QStringList entries() const {
        return QDir(rig.folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    Rig rig;
    QString photo;
};

TEST_F(ControllerSave, ProposesPhotoAndLookInTheLastFolderAndWritesTheChosenType) {
    rig.view.saveAnswer =
        SaveFileChoice{rig.file(QStringLiteral("result.tiff")), ImageFormatId::TIFF};
    ASSERT_TRUE(save());
    ASSERT_EQ(rig.view.saveRequests.size(), 1u);
    const SaveFileRequest& request = rig.view.saveRequests[0];
    // photo.jpeg with the first look, PNG preselected: never the photo's own name.
    EXPECT_EQ(request.proposedName, QStringLiteral("photo-pop-grunge.png"));
    EXPECT_EQ(request.preselected, ImageFormatId::PNG);
    EXPECT_EQ(request.editedPhoto, photo);
    EXPECT_FLOAT_EQ(request.quality, 1.0f);
    // Both sides are resolved first, since the system's temporary folder may itself be reached
    // through a link and the plain strings could then differ for the same folder.
    EXPECT_EQ(QFileInfo(request.startFolder).canonicalFilePath(),
              QFileInfo(rig.folder.path()).canonicalFilePath());

    // The dialog returned result.tiff, yet the file on disk is result.tif: the controller puts its
    // own extension for the chosen type in place of the typed one. Later tests depend on this when
    // a forced name lands on an existing file.
    const QString written = rig.file(QStringLiteral("result.tif"));
    EXPECT_EQ(rig.app.lastSavedPath(), written);
    auto back = DecodeImageFile(QFile::encodeName(written).toStdString());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 300);
    EXPECT_EQ(back->height, 200);
    EXPECT_TRUE(rig.view.errors.empty());
    EXPECT_TRUE(rig.view.originalQuestions.empty());
    EXPECT_EQ(rig.view.savesStarted, 1);
    EXPECT_EQ(rig.view.savesEnded, 1);
    EXPECT_TRUE(rig.view.buttonsEnabled);
    EXPECT_TRUE(rig.view.photoButtonsEnabled);
    // The progress starts at 0, only grows, and ends at 1.
    ASSERT_GE(rig.view.progressShown.size(), 2u);
    EXPECT_EQ(rig.view.progressShown.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(rig.view.progressShown.begin(), rig.view.progressShown.end()));
    EXPECT_DOUBLE_EQ(rig.view.progressShown.back(), 1.0);
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectoryForSave")),
              rig.folder.path());

    // The next save starts in the folder last confirmed, with the current
    // look's name; a JPEG quality chosen is offered again.
    QTemporaryDir other;
    // Points the preference somewhere else than the folder just saved to, so the next request can
    // only show this path if it reads the stored preference again.
    Platform::SetPreferenceString(QStringLiteral("LastDirectoryForSave"), other.path());
    rig.app.setActiveEffect(rig.app.effectAt(2));
    rig.view.saveAnswer =
        SaveFileChoice{rig.file(QStringLiteral("q.jpg")), ImageFormatId::JPEG, 0.6f};
    ASSERT_TRUE(save());
    EXPECT_EQ(rig.view.saveRequests.back().startFolder, other.path());
    EXPECT_EQ(rig.view.saveRequests.back().proposedName, QStringLiteral("photo-grunge.png"));
    // With no answer the view behaves as if the dialog was cancelled. The save is run only to look
    // at the request that the controller built for it.
    rig.view.saveAnswer.reset();
    EXPECT_FALSE(save());
    EXPECT_FLOAT_EQ(rig.view.saveRequests.back().quality, 0.6f);
    // Stored as the value chosen, as it reads in the settings file.
    EXPECT_EQ(Platform::SettingReal(Platform::Settings::kJpegQuality), 0.6);
}

TEST_F(ControllerSave, ASecondVariantIsProposedUnderTheNextFreeNameAndSavedAtItsSize) {
    // photo-pop-grunge.png and -2 exist: -3 is proposed, with no question.
    write(rig.file(QStringLiteral("photo-pop-grunge.png")), "first");
    write(rig.file(QStringLiteral("photo-pop-grunge-2.png")), "second");
    const QString third = rig.file(QStringLiteral("photo-pop-grunge-3.png"));
    SaveFileChoice choice{third, ImageFormatId::PNG};
    // The long edge of 300 becomes 120, a factor of 0.4, so 200 becomes 80.
    choice.size = ExportSize::withLongEdge(120);
    rig.view.saveAnswer = choice;
    ASSERT_TRUE(save());
    ASSERT_EQ(rig.view.saveRequests.size(), 1u);
    EXPECT_EQ(rig.view.saveRequests[0].proposedName, QStringLiteral("photo-pop-grunge-3.png"));
    EXPECT_EQ(contents(rig.file(QStringLiteral("photo-pop-grunge.png"))), QByteArray("first"));
    // The 300 x 200 render, averaged down to a long edge of 120.
    auto back = DecodeImageFile(QFile::encodeName(third).toStdString());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 120);
    EXPECT_EQ(back->height, 80);
    // Builds the expected picture by the same two steps, a full render and then a resize, outside
    // the save. The comparison covers 120 x 80 x 4 = 38400 bytes and holds only while rendering
    // the same look twice gives the same pixels.
    auto full = rig.app.RenderHiResEffect();
    ASSERT_TRUE(full);
    auto expected = ResizeForExport(*full, ExportSize::withLongEdge(120));
    ASSERT_TRUE(expected);
    EXPECT_EQ(std::memcmp(back->pixels, expected->pixels, size_t(back->pixelCount()) * 4), 0);

    // The save above has just created the file ending in -3, so the next free number is 4. A name
    // that is not taken comes back without any number.
    EXPECT_EQ(NextFreeName(rig.folder.path(), QStringLiteral("photo-pop-grunge.png")),
              QStringLiteral("photo-pop-grunge-4.png"));
    EXPECT_EQ(NextFreeName(rig.folder.path(), QStringLiteral("fresh.jpg")),
              QStringLiteral("fresh.jpg"));
}

TEST_F(ControllerSave, NoPhotoIsOpenedWhileASaveRuns) {
    rig.view.saveAnswer = SaveFileChoice{rig.file(QStringLiteral("out.png")), ImageFormatId::PNG};
    // Only starts the save; the render and the write wait in the scheduler until runAll(). The
    // save() helper would finish them here, and there would be no running save to test against.
    ASSERT_TRUE(rig.app.savePhoto());
    const SxImageRgbaBytes* open = rig.app.origPhoto();
    const QString other = WritePhoto(rig.file(QStringLiteral("other.png")), 40, 30);
    EXPECT_FALSE(rig.app.loadImage(other));
    EXPECT_EQ(rig.app.origPhoto(), open);
    EXPECT_EQ(rig.app.imagePath(), photo);
    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_TRUE(rig.view.errors[0].contains(other));
    rig.scheduler.runAll();
    EXPECT_EQ(rig.app.lastSavedPath(), rig.file(QStringLiteral("out.png")));
    EXPECT_TRUE(rig.app.loadImage(other)) << "once the save has ended";
}

// XMP too large for the one segment a JPEG gives it is left out of a JPEG
// save, and the window says so (the status bar) naming the file.
TEST_F(ControllerSave, AJpegSavedWithoutThePhotosXmpSaysSo) {
    auto picture = apptest::MakePhoto(60, 40, false);
    PhotoMetadata metadata;
    // A JPEG segment stores its length in 16 bits, so it holds less than 65536 bytes. The 70000
    // filler characters push the packet over that limit while it stays well-formed XMP.
    metadata.xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                   "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                   "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                   "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:source>" +
                   std::string(70000, 'x') +
                   "</dc:source></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    PhotoSaveOptions options;
    options.metadata = &metadata;
    // The large packet is first put into a PNG, which can hold it, so that the controller opens a
    // photo that really has this metadata. The loss then happens in the JPEG save and nowhere
    // earlier.
    const QString tagged = rig.file(QStringLiteral("tagged.png"));
    ASSERT_TRUE(
        SaveOSImage(picture.get(), QFile::encodeName(tagged).toStdString(), nullptr, options));
    rig.open(tagged);
    const QString out = rig.file(QStringLiteral("out.jpg"));
    rig.view.saveAnswer = SaveFileChoice{out, ImageFormatId::JPEG, 1.0f};
    ASSERT_TRUE(save());
    EXPECT_EQ(rig.app.lastSavedPath(), out);
    ASSERT_FALSE(rig.view.statuses.empty());
    EXPECT_TRUE(rig.view.statuses.back().startsWith(
        out + QStringLiteral(": its XMP metadata was left out")))
        << rig.view.statuses.back().toStdString();
}

TEST_F(ControllerSave, TheJpegQualityChosenIsTheFilesQuality) {
    std::unique_ptr<SxImageRgbaBytes> render = rig.app.RenderHiResEffect();
    ASSERT_TRUE(render);
    // Both qualities are exact in binary, so the names come out as q100.jpg and q50.jpg. Two
    // values are needed: with one, a save that ignored the chosen quality and used a fixed one
    // could still pass.
    for (float quality : {1.0f, 0.5f}) {
        const QString name = QStringLiteral("q%1.jpg").arg(int(quality * 100));
        rig.view.saveAnswer = SaveFileChoice{rig.file(name), ImageFormatId::JPEG, quality};
        ASSERT_TRUE(save());
        // The same render written directly at that quality (tagged sRGB, the
        // look and the render settings' digest recorded; the photo has no
        // metadata) gives the same bytes.
        PhotoMetadata saved;
        // The render settings are read back from the saved file and handed to the direct write,
        // because the byte comparison covers the metadata as well as the picture data.
        ASSERT_TRUE(
            DecodeImageFile(QFile::encodeName(rig.file(name)).toStdString(), nullptr, &saved));
        const QString direct = rig.file(QStringLiteral("direct.jpg"));
        PhotoSaveOptions options;
        options.quality = quality;
        options.lookRecord = rig.app.lookRecord();
        options.renderSettings = RenderSettingsOf(saved);
        EXPECT_FALSE(options.renderSettings.empty()) << "the window's save records its settings";
        ASSERT_TRUE(
            SaveOSImage(render.get(), QFile::encodeName(direct).toStdString(), nullptr, options));
        EXPECT_EQ(contents(rig.file(name)), contents(direct)) << quality;
    }
}

TEST_F(ControllerSave, TheSaveQuestionKnowsWhetherThePhotoHasTransparency) {
    // Asked, then cancelled: the question comes before the render.
    EXPECT_FALSE(save());
    ASSERT_EQ(rig.view.saveRequests.size(), 1u);
    EXPECT_FALSE(rig.view.saveRequests[0].hasTransparency);
    rig.open(WritePhoto(rig.file(QStringLiteral("clear.png")), 120, 80, true));
    // The answer must come from the photo and not from the active look, so it is checked under
    // each look. Every save here is cancelled, since only the question matters.
    for (int look = 0; look < rig.app.effectCount(); ++look) {
        rig.app.setActiveEffect(rig.app.effectAt(look));
        EXPECT_FALSE(save());
        EXPECT_TRUE(rig.view.saveRequests.back().hasTransparency) << "look " << look;
    }
}

TEST_F(ControllerSave, FullSizeRenderMatchesWhatIsWritten) {
    // PNG keeps every byte, so the file is exactly the full-size render.
    std::unique_ptr<SxImageRgbaBytes> render = rig.app.RenderHiResEffect();
    ASSERT_TRUE(render);
    ASSERT_EQ(render->width, 300);
    // The name has no extension at all; the chosen type adds it, and the file is read back as
    // exact.png.
    rig.view.saveAnswer = SaveFileChoice{rig.file(QStringLiteral("exact")), ImageFormatId::PNG};
    ASSERT_TRUE(save());
    auto back =
        DecodeImageFile(QFile::encodeName(rig.file(QStringLiteral("exact.png"))).toStdString());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(back->pixels, render->pixels, size_t(render->pixelCount()) * 4), 0);
}

// EXIF in TIFF layout naming only the camera model.
std::vector<uint8_t> ExifNamingTheCamera() {
    // The value is placed at offset 26 because that is where the directory ends: 8 bytes of
    // header, 2 for the entry count, 12 for the entry and 4 for the next-directory link. Its
    // length of 10 is the nine characters of the name plus the closing zero, so changing the name
    // means changing that number too.
    std::vector<uint8_t> b = {'I',  'I',  42, 0, 8,  0, 0, 0,              // header, directory at 8
                              1,    0,                                     // one entry
                              0x10, 0x01, 2,  0, 10, 0, 0, 0, 26, 0, 0, 0, // Model, ASCII
                              0,    0,    0,  0};                          // no next directory
    for (char c : std::string("Model T-1"))
        b.push_back(uint8_t(c));
    b.push_back(0);
    return b;
}

// Searches the raw EXIF bytes instead of parsing them, so it still works if the writer lays the
// directory out differently. Empty EXIF gives false.
bool MentionsTheCamera(const PhotoMetadata& m) {
    const std::string model = "Model T-1";
    return std::search(m.exif.begin(), m.exif.end(), model.begin(), model.end()) != m.exif.end();
}

TEST_F(ControllerSave, TheMetadataChoicesAreUsedAndRemembered) {
    PhotoMetadata camera;
    camera.exif = ExifNamingTheCamera();
    {
        auto pixels = DecodeImageFile(QFile::encodeName(photo).toStdString());
        ASSERT_TRUE(pixels);
        PhotoSaveOptions options;
        options.metadata = &camera;
        ImageStatus status;
        ASSERT_TRUE(SaveOSImage(
            pixels.get(), QFile::encodeName(rig.file(QStringLiteral("camera.jpg"))).toStdString(),
            &status, options))
            << status.message;
    }
    rig.open(rig.file(QStringLiteral("camera.jpg")));
    ASSERT_TRUE(MentionsTheCamera(rig.app.photoMetadata()));
    // Reads whatever lastSavedPath() names at the time of the call, so it has to follow a
    // successful save; after a cancel it would not describe the new request.
    auto savedMetadata = [&] {
        PhotoMetadata m;
        EXPECT_TRUE(
            DecodeImageFile(QFile::encodeName(rig.app.lastSavedPath()).toStdString(), nullptr, &m))
            << rig.app.lastSavedPath().toStdString();
        return m;
    };

    rig.view.saveAnswer = SaveFileChoice{rig.file(QStringLiteral("kept.png")), ImageFormatId::PNG};
    ASSERT_TRUE(save());
    EXPECT_TRUE(rig.view.saveRequests.back().keepMetadata);
    EXPECT_TRUE(MentionsTheCamera(savedMetadata()));

    // The quality is spelled out only because the two flags follow it in the initialiser. It has
    // no bearing on the PNG.
    rig.view.saveAnswer =
        SaveFileChoice{rig.file(QStringLiteral("bare.png")), ImageFormatId::PNG, 1.0f,
                       /*keepMetadata=*/false, /*keepLocation=*/false};
    ASSERT_TRUE(save());
    {
        // None of the photo's; only the look this program records.
        const PhotoMetadata bare = savedMetadata();
        EXPECT_TRUE(bare.exif.empty() && bare.iptc.empty());
        EXPECT_EQ(LookRecordOf(bare), rig.app.lookRecord());
        // The model name is looked for in the XMP too, since dropping the EXIF alone would not
        // help if the same fact had been copied into the packet that carries the look.
        EXPECT_EQ(bare.xmp.find("Model T-1"), std::string::npos);
    }
    // The next save proposes the choices last confirmed.
    rig.view.saveAnswer.reset();
    save();
    EXPECT_FALSE(rig.view.saveRequests.back().keepMetadata);
    EXPECT_FALSE(rig.view.saveRequests.back().keepLocation);
}

TEST_F(ControllerSave, CancelInTheDialogStartsNothing) {
    rig.view.saveAnswer.reset();
    EXPECT_FALSE(save());
    EXPECT_EQ(rig.view.saveRequests.size(), 1u);
    EXPECT_EQ(rig.view.savesStarted, 0);
    EXPECT_TRUE(rig.app.lastSavedPath().isEmpty());
    EXPECT_TRUE(rig.view.buttonsEnabled);
    EXPECT_TRUE(rig.view.errors.empty());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("photo.jpeg")});
}

TEST_F(ControllerSave, AFolderThatTakesNoFilesIsReportedBeforeRendering) {
    const QString blocker = rig.file(QStringLiteral("not-a-folder"));
    write(blocker, "keep me");
    QStringList folders = {blocker, rig.file(QStringLiteral("missing"))};
    // A folder without write permission, where this process really cannot
    // write (a process of the superuser can).
    const QString locked = rig.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // Tries the folder instead of trusting the permission bits, because a superuser process can
    // write there regardless. In that case the folder is left out of the list and the probe file
    // it just created is removed.
    if (!QFile(locked + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        folders << locked;
    else
        QFile::remove(locked + QStringLiteral("/probe"));
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        rig.view.errors.clear();
        rig.view.saveAnswer =
            SaveFileChoice{folder + QStringLiteral("/out.png"), ImageFormatId::PNG};
        // Called without the save() helper, so that the scheduler can be inspected before anything
        // runs. No background job may be waiting: the folder is checked first, and a long render
        // is not spent on a file that cannot be written.
        EXPECT_FALSE(rig.app.savePhoto());
        EXPECT_FALSE(rig.app.isSaving());
        EXPECT_FALSE(rig.scheduler.hasBackgroundJob()) << "nothing is rendered";
        EXPECT_EQ(rig.view.savesStarted, 0);
        ASSERT_EQ(rig.view.errors.size(), 1u);
        EXPECT_TRUE(rig.view.errors[0].contains(folder)) << rig.view.errors[0].toStdString();
        EXPECT_TRUE(rig.view.buttonsEnabled);
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(contents(blocker), QByteArray("keep me"));

    // A forced extension that lands on an existing file was not what the
    // dialog confirmed: refused, the file stays.
    const QString existing = rig.file(QStringLiteral("x.tif"));
    write(existing, "older file");
    rig.view.errors.clear();
    rig.view.saveAnswer = SaveFileChoice{rig.file(QStringLiteral("x.tiff")), ImageFormatId::TIFF};
    EXPECT_FALSE(save());
    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_TRUE(rig.view.errors[0].contains(existing));
    EXPECT_EQ(contents(existing), QByteArray("older file"));
}

// A write that fails after the render (the name is taken by a folder) is
// reported naming the file, and what was there stays.
TEST_F(ControllerSave, AWriteThatFailsAfterTheRenderNamesTheFile) {
    // A folder named out.png passes the checks made before the render, since the parent folder is
    // writable. That is why save() returns true here: the failure only shows when the finished
    // file is to take the name, and it arrives as an error at the end.
    const QString taken = rig.file(QStringLiteral("out.png"));
    ASSERT_TRUE(QDir().mkdir(taken));
    const QStringList before = entries();
    rig.view.saveAnswer = SaveFileChoice{taken, ImageFormatId::PNG};
    ASSERT_TRUE(save());
    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_TRUE(rig.view.errors[0].contains(taken)) << rig.view.errors[0].toStdString();
    EXPECT_TRUE(QFileInfo(taken).isDir());
    EXPECT_TRUE(rig.app.lastSavedPath().isEmpty());
    EXPECT_EQ(entries(), before) << "no temporary is left";
}

TEST_F(ControllerSave, TheFolderIsRememberedOnceAFileIsWrittenAndACancelSaysWhatWasKept) {
    const QString key = QStringLiteral("LastDirectoryForSave");
    const QString kept = QStringLiteral("Save cancelled; the existing file was kept");
    const QString nothing = QStringLiteral("Save cancelled; nothing was written");
    QTemporaryDir before; // the folder stored by an earlier save
    Platform::SetPreferenceString(key, before.path());
    ASSERT_TRUE(QDir(rig.folder.path()).mkdir(QStringLiteral("sub")));
    const QString sub = rig.file(QStringLiteral("sub"));
    const QString edited = WritePhoto(sub + QStringLiteral("/edited.png"), 120, 80);
    rig.open(edited);
    write(sub + QStringLiteral("/taken.tif"), "older file");
    write(sub + QStringLiteral("/old.png"), "the old file");
    ASSERT_TRUE(QDir(sub).mkdir(QStringLiteral("folder.png")));
    // Makes a dialog answer inside the subfolder. It is wrapped in an optional so that the rows
    // can hold std::nullopt for a dialog that was cancelled.
    auto in = [&](const char* name, ImageFormatId type = ImageFormatId::PNG) {
        return std::optional<SaveFileChoice>(
            SaveFileChoice{sub + QLatin1Char('/') + QLatin1String(name), type});
    };

    // Each row ends without a written file. A cancel leaves one status note and no error, a
    // failure one error and no note, and the note depends on whether a file of that name was there
    // to be kept.
    const struct {
        const char* what;
        std::optional<SaveFileChoice> choice;
        bool cancelWhileRunning;
        QString status; // the note of a cancel, or none
        bool error;
    } cases[] = {
        {"cancelled in the dialog", std::nullopt, false, nothing, false},
        {"the edited photo kept", in("edited.png"), false, kept, false},
        {"a missing folder", in("missing/out.png"), false, {}, true},
        {"a forced extension on another file",
         in("taken.tiff", ImageFormatId::TIFF),
         false,
         {},
         true},
        {"a write that fails", in("folder.png"), false, {}, true},
        {"cancelled while running", in("new.png"), true, nothing, false},
        {"cancelled while running over a file", in("old.png"), true, kept, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.view.errors.clear();
        rig.view.statuses.clear();
        rig.view.saveAnswer = c.choice;
        // Means "keep it" when the view is asked about replacing the edited photo. Only the
        // edited.png row reaches that question.
        rig.view.replaceOriginal = false;
        // The cancel has to fall between the start of the save and the queued work, so these rows
        // cannot use save(), which runs both in one go.
        if (c.cancelWhileRunning) {
            ASSERT_TRUE(rig.app.savePhoto());
            rig.app.cancelSave();
            rig.scheduler.runAll();
        } else {
            save();
        }
        EXPECT_FALSE(rig.app.isSaving());
        EXPECT_EQ(rig.view.errors.size(), c.error ? 1u : 0u);
        EXPECT_EQ(rig.view.statuses,
                  c.status.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.status});
        // Checked after each row: neither a cancel nor an error may move the remembered folder,
        // even though the dialog had already returned a path in another one.
        EXPECT_EQ(Platform::PreferenceString(key), before.path());
        EXPECT_TRUE(rig.app.lastSavedPath().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(sub + QStringLiteral("/new.png")));
    EXPECT_EQ(contents(sub + QStringLiteral("/old.png")), QByteArray("the old file"));

    // Written: the folder is the next save's start, and no note is left.
    rig.view.statuses.clear();
    // The same name that was cancelled while running above, now left to finish. It shows that the
    // cancel left nothing behind that blocks a later save.
    rig.view.saveAnswer = in("new.png");
    ASSERT_TRUE(save());
    EXPECT_EQ(rig.app.lastSavedPath(), sub + QStringLiteral("/new.png"));
    EXPECT_EQ(Platform::PreferenceString(key), sub);
    EXPECT_TRUE(rig.view.statuses.empty());
    rig.view.saveAnswer.reset();
    save();
    EXPECT_EQ(rig.view.saveRequests.back().startFolder, sub);
}

TEST_F(ControllerSave, ChoosingTheEditedPhotoAsksItsOwnQuestion) {
    // A PNG photo, so that the chosen type keeps its very name; reached by
    // its own path and through a link.
    const QString png = WritePhoto(rig.file(QStringLiteral("edit.png")), 120, 80);
    rig.open(png);
    const QByteArray original = contents(png);
    const QString link = rig.file(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(png, link));
    // The link is a different path to the same file, so comparing path strings would miss it and
    // the original would be overwritten without a question. The question shows the path as the
    // user chose it, not the resolved one.
    for (const QString& chosen : {png, link}) {
        SCOPED_TRACE(chosen.toStdString());
        rig.view.originalQuestions.clear();
        rig.view.replaceOriginal = false;
        rig.view.saveAnswer = SaveFileChoice{chosen, ImageFormatId::PNG};
        EXPECT_FALSE(save());
        ASSERT_EQ(rig.view.originalQuestions.size(), 1u);
        EXPECT_EQ(rig.view.originalQuestions[0], chosen);
        EXPECT_EQ(rig.view.savesStarted, 0);
        EXPECT_TRUE(rig.view.errors.empty());
        EXPECT_EQ(contents(png), original);
    }
    // Another existing file is the dialog's own question, not this one.
    const QString other = rig.file(QStringLiteral("other.png"));
    write(other, "x");
    rig.view.originalQuestions.clear();
    rig.view.saveAnswer = SaveFileChoice{other, ImageFormatId::PNG};
    // Saving over another existing file goes ahead without a second question, since the save
    // dialog has already asked about it.
    EXPECT_TRUE(save());
    EXPECT_TRUE(rig.view.originalQuestions.empty());
    // Confirmed, the original is replaced by the render.
    rig.view.replaceOriginal = true;
    rig.view.saveAnswer = SaveFileChoice{png, ImageFormatId::PNG};
    EXPECT_TRUE(save());
    EXPECT_EQ(rig.view.originalQuestions.size(), 1u);
    EXPECT_EQ(rig.app.lastSavedPath(), png);
    EXPECT_NE(contents(png), original);
}

TEST_F(ControllerSave, ASaveCancelledHalfWayKeepsTheOldFileAndLeavesNoTemporary) {
    // A photo big enough that its PNG is written in several pieces.
    const QString big = WritePhoto(rig.file(QStringLiteral("big.png")), 1800, 1400);
    rig.open(big);
    const QString target = rig.file(QStringLiteral("old.png"));
    write(target, "the old file");
    const QStringList before = entries();
    rig.view.saveAnswer = SaveFileChoice{target, ImageFormatId::PNG};
    rig.view.replaceOriginal = false;

    // The render and write run on a thread of their own; every progress
    // report waits until the test has shown it, and once the render (first
    // half of the bar) or the writing is part done the test cancels.
    for (const double cancelAt : {0.2, 0.75}) {
        SCOPED_TRACE(cancelAt);
        rig.view.errors.clear();
        rig.view.statuses.clear();
        rig.view.savesEnded = 0;
        // Stale progress has to go: the last value from the first pass could otherwise meet the
        // condition of the second before its own save had reported anything.
        rig.view.progressShown.clear();
        ASSERT_TRUE(rig.app.savePhoto());
        // Takes the job out of the scheduler, so that runAll() on this thread does not run it and
        // the test can give it to a real thread.
        std::function<void()> job = rig.scheduler.takeBackgroundJob();
        ASSERT_TRUE(job);
        // Set before the worker starts, so that its very first report is already held. Otherwise
        // the worker could run past the cancel point before this thread had looked.
        rig.scheduler.setHoldPosts(true);
        std::thread worker(job);
        bool cancelled = false;
        while (!cancelled) {
            // Uses a recorded failure and a break instead of an ASSERT. Returning from here would
            // destroy a thread that has not been joined, which ends the whole test program.
            if (!rig.scheduler.waitForHeldPost(30.0)) {
                ADD_FAILURE() << "no progress report within 30 s; last shown "
                              << (rig.view.progressShown.empty() ? -1.0
                                                                 : rig.view.progressShown.back());
                break;
            }
            rig.scheduler.runAll(); // shows the reports queued so far
            if (!rig.view.progressShown.empty() && rig.view.progressShown.back() >= cancelAt) {
                rig.app.cancelSave();
                cancelled = true;
            }
            // Lets the worker go on by one report, also after the cancel, since it has to run on
            // to notice that it was cancelled.
            rig.scheduler.releaseOnePost();
        }
        // Must come before the join: a worker still waiting for its report to be released would
        // never finish, and the join would wait forever.
        rig.scheduler.setHoldPosts(false);
        worker.join();
        rig.scheduler.runAll(); // the hand-over
        // This fatal check waits until the worker has been joined and the hand-over has run, so
        // leaving the test here leaves no thread behind.
        ASSERT_TRUE(cancelled);
        EXPECT_FALSE(rig.app.isSaving());
        EXPECT_EQ(rig.view.savesEnded, 1);
        EXPECT_TRUE(rig.view.errors.empty()) << "a cancelled save is not a failure";
        EXPECT_EQ(rig.view.statuses, std::vector<QString>{QStringLiteral(
                                         "Save cancelled; the existing file was kept")});
        EXPECT_TRUE(rig.app.lastSavedPath().isEmpty());
        EXPECT_TRUE(rig.view.buttonsEnabled);
        EXPECT_EQ(contents(target), QByteArray("the old file"));
        EXPECT_EQ(entries(), before) << "no temporary file is left";
    }
}

TEST_F(ControllerSave, SaveRightAfterOpeningUsesTheNewPhoto) {
    // The save comes before the preview step of the second photo ran.
    ASSERT_TRUE(rig.app.loadImage(WritePhoto(rig.file(QStringLiteral("tall.png")), 90, 160)));
    std::unique_ptr<SxImageRgbaBytes> render = rig.app.RenderHiResEffect();
    ASSERT_TRUE(render);
    EXPECT_EQ(render->width, 90);
    EXPECT_EQ(render->height, 160);
    // The full-size render had to make the missing preview itself, because no scheduled step has
    // run. 90 x 160 scales by 768/160 = 4.8 to 432 x 768, whereas the fixture's 300 x 200 photo
    // would give a width of 1024.
    ASSERT_NE(rig.app.scaledCropPhoto(), nullptr);
    EXPECT_EQ(rig.app.scaledCropPhoto()->width, 432);
}

} // namespace
