// Editing a photo's look through the controller: the edit history (Undo and
// Redo), Cancel and Reset in a look's panels, redraws merged while one waits,
// and the preset store's delete question and factory restore.
#include "AppTestSupport.h"

#include "EditHistory.h"

#include <QFile>

#include <cstring>

namespace {

using apptest::IsolatedHome;
using apptest::Rig;
using apptest::WritePhoto;

// The whole editing state as text: the active look and every look's preset body.
QString StateText(AppController& app) {
    QString text = QString::number(app.currentEffect());
    for (int i = 0; i < app.effectCount(); ++i)
        text += QStringLiteral("\n--\n") + app.effectAt(i)->getEffectPresetForSave();
    return text;
}

bool SamePixels(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels, b.pixels, size_t(a.pixelCount()) * 4) == 0;
}

// The preview of the active look rendered afresh from its current record.
std::unique_ptr<SxImageRgbaBytes> FreshRender(AppController& app) {
    const SxImageRgbaBytes* photo = app.scaledCropPhoto();
    std::unique_ptr<SxImageRgbaBytes> picture(photo->Clone());
    app.activeEffect()->RenderEffect(picture.get(), photo, DocScaleFor(photo->width, photo->height),
                                     SxEllipse{}, 1, 1, false,
                                     SxSize{double(photo->width), double(photo->height)});
    return picture;
}

EditSnapshot Snap(int activeLook) {
    EditSnapshot s;
    s.activeLook = activeLook;
    return s;
}

} // namespace

TEST(EditHistory, RecordsChangesGesturesAndWalksBothWays) {
    EditHistory h(3);
    h.reset(Snap(0));
    EXPECT_FALSE(h.note(Snap(0))) << "the same state is no step";
    EXPECT_TRUE(h.note(Snap(1)));
    h.beginGesture();
    h.beginGesture();
    EXPECT_FALSE(h.note(Snap(2)));
    EXPECT_FALSE(h.note(Snap(3)));
    EXPECT_FALSE(h.endGesture(Snap(3))) << "only the outermost end records";
    EXPECT_TRUE(h.endGesture(Snap(3)));
    EXPECT_EQ(h.undoCount(), 2u) << "a gesture is one step";

    EXPECT_EQ(h.undo(Snap(3))->activeLook, 1);
    EXPECT_EQ(h.undo(Snap(1))->activeLook, 0);
    EXPECT_FALSE(h.undo(Snap(0)));
    EXPECT_EQ(h.redo(Snap(0))->activeLook, 1);
    // A change after an undo drops the steps that could be redone.
    EXPECT_TRUE(h.note(Snap(5)));
    EXPECT_FALSE(h.canRedo());
    EXPECT_FALSE(h.redo(Snap(5)));
    // Unnoted changes are noted before an undo, so the undo takes them back.
    EXPECT_EQ(h.undo(Snap(6))->activeLook, 5);

    // The oldest steps go beyond the limit.
    for (int i = 10; i < 20; ++i)
        h.note(Snap(i));
    EXPECT_EQ(h.undoCount(), 3u);
    EXPECT_EQ(h.undo(Snap(19))->activeLook, 18);
    // An undo in the middle of a gesture ends it; its late end records nothing.
    h.beginGesture();
    h.undo(Snap(18));
    EXPECT_FALSE(h.endGesture(Snap(40)));
}

TEST(ControllerEditing, CancelPutsBackTheRecordWithItsTexturesAndRedraws) {
    Rig rig;
    rig.app.setActiveEffect(rig.app.effectAt(2));
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 120, 90));
    LookController* look = rig.app.activeEffect();
    const FieldDescriptor& strength = *FindField(look->fields(), "strength");
    std::unique_ptr<SxImageRgbaBytes> before(rig.view.shown->Clone());
    const QString body = look->getEffectPresetForSave();
    const SxImageRgbaBytes* overlay = look->grungeImage();
    ASSERT_NE(overlay, nullptr);

    rig.app.effectPanelsShown();
    look->sliderChanged(strength, 0.9f);
    look->imageSelected(TextureSlot::Grunge, QStringLiteral("a-none.png"));
    look->imageSelected(TextureSlot::Border, QStringLiteral("Border_01.png"));
    rig.scheduler.runAll();
    ASSERT_NE(look->getEffectPresetForSave(), body);
    ASSERT_NE(look->borderImage(), nullptr);
    const int shown = rig.view.picturesShown;
    rig.view.installedPanels.clear();

    look->handleCancel();
    EXPECT_EQ(look->getEffectPresetForSave(), body);
    EXPECT_EQ(look->grungeImage(), overlay) << "the very texture comes back, not reloaded";
    EXPECT_EQ(look->borderImage(), nullptr);
    EXPECT_EQ(rig.view.installedPanels, std::vector<int>{2}) << "the panels show the values";
    ASSERT_EQ(rig.scheduler.runAll(), 1);
    EXPECT_EQ(rig.view.picturesShown, shown + 1);
    EXPECT_TRUE(SamePixels(*rig.view.shown, *before)) << "the preview of the restored record";

    // After OK, Cancel goes back to what was OK'd; with nothing to undo it does nothing.
    look->sliderChanged(strength, 0.3f);
    look->handleOK();
    look->sliderChanged(strength, 0.7f);
    rig.scheduler.runAll();
    look->handleCancel();
    EXPECT_EQ(look->realValue(strength), 0.3f);
    rig.scheduler.runAll();
    look->handleCancel();
    EXPECT_TRUE(rig.scheduler.steps.empty());
    // Cancel is itself a step: Undo brings the cancelled value back.
    ASSERT_TRUE(rig.app.undo());
    EXPECT_EQ(look->realValue(strength), 0.7f);
}

TEST(ControllerEditing, ResetRedrawsKeepsTheTexturesAndCanBeUndone) {
    Rig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 80, 60));
    LookController* look = rig.app.activeEffect();
    const FieldDescriptor& strength = *FindField(look->fields(), "strength");
    look->sliderChanged(strength, 0.05f);
    look->imageSelected(TextureSlot::Border, QStringLiteral("Border_01.png"));
    look->imageSelected(TextureSlot::Grunge2, QStringLiteral("Overlay_20.jpg"));
    rig.scheduler.runAll();
    const int shown = rig.view.picturesShown;

    look->ResetEffect();
    EXPECT_EQ(look->realValue(strength), strength.realDefault);
    EXPECT_EQ(look->record().borderFileName, QStringLiteral("Border_01.png"));
    EXPECT_EQ(look->record().grunge2FileName, QStringLiteral("Overlay_20.jpg"));
    EXPECT_NE(look->borderImage(), nullptr);
    rig.scheduler.runAll();
    EXPECT_EQ(rig.view.picturesShown, shown + 1) << "Reset redraws";
    EXPECT_TRUE(SamePixels(*rig.view.shown, *FreshRender(rig.app)));

    ASSERT_TRUE(rig.app.undo());
    EXPECT_EQ(look->realValue(strength), 0.05f);
}

TEST(ControllerEditing, UndoAndRedoWalkThroughADragAPresetAndARandomLook) {
    Rig rig;
    rig.app.setRandomSource(LookRandomSource::seeded(20261218));
    rig.app.setActiveEffect(rig.app.effectAt(2));
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 96, 64));
    EXPECT_FALSE(rig.app.canUndo()) << "opening a photo starts a new history";
    std::vector<QString> states{StateText(rig.app)};
    std::vector<std::unique_ptr<SxImageRgbaBytes>> pictures;
    pictures.emplace_back(rig.view.shown->Clone());
    auto settle = [&] {
        rig.scheduler.runAll();
        states.push_back(StateText(rig.app));
        pictures.emplace_back(rig.view.shown->Clone());
    };

    // A drag through five values is one step.
    LookController* grunge = rig.app.activeEffect();
    const FieldDescriptor& strength = *FindField(grunge->fields(), "strength");
    grunge->beginEdit();
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})
        grunge->sliderChanged(strength, v);
    grunge->endEdit();
    settle();
    EXPECT_EQ(rig.app.history().undoCount(), 1u);

    // A preset of another look: it becomes active with the preset's values.
    LookController* bleach = rig.app.effectAt(1);
    QString body = bleach->getEffectPresetForSave();
    body.replace(0, body.indexOf(QLatin1Char('\n')), QStringLiteral("0.125"));
    ASSERT_TRUE(
        Platform::WriteTextFileAtomic(bleach->getBaseFolder() + QStringLiteral("/Soft.pre"), body));
    rig.app.presetSelected(QStringLiteral("Soft"), 1);
    settle();
    EXPECT_EQ(rig.app.currentEffect(), 1);

    rig.app.randomPreset();
    settle();
    ASSERT_EQ(rig.app.history().undoCount(), 3u) << "drag, preset and random look";
    EXPECT_TRUE(rig.view.canUndo);
    EXPECT_FALSE(rig.view.canRedo);

    for (int i = 2; i >= 0; --i) {
        rig.view.installedPanels.clear();
        ASSERT_TRUE(rig.app.undo()) << i;
        EXPECT_EQ(StateText(rig.app), states[size_t(i)]) << i;
        EXPECT_EQ(rig.view.installedPanels.back(), rig.app.currentEffect()) << i;
        // The preset mark comes back with the step: set by the preset, cleared
        // by the random look.
        const QString mark = i == 2 ? QStringLiteral("Soft") : QString();
        EXPECT_EQ(rig.app.appliedPresetName(), mark) << i;
        ASSERT_FALSE(rig.view.appliedPresets.empty());
        EXPECT_EQ(rig.view.appliedPresets.back().second, mark) << i;
        rig.scheduler.runAll();
        EXPECT_TRUE(SamePixels(*rig.view.shown, *pictures[size_t(i)])) << i;
    }
    EXPECT_FALSE(rig.app.undo());
    EXPECT_FALSE(rig.view.canUndo);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(rig.app.redo()) << i;
        EXPECT_EQ(StateText(rig.app), states[size_t(i)]) << i;
    }
    EXPECT_FALSE(rig.app.redo());

    // A change after an undo drops the redo steps; a new photo drops the history.
    rig.app.undo();
    LookController* active = rig.app.activeEffect();
    active->sliderChanged(*FindField(active->fields(), "strength"), 0.75f);
    EXPECT_FALSE(rig.app.canRedo());
    rig.open(WritePhoto(rig.file(QStringLiteral("q.png")), 50, 40));
    EXPECT_FALSE(rig.app.canUndo());
    EXPECT_FALSE(rig.view.canUndo);
}

// Every field of every look, changed alone through its panel control, is a
// different state and one undo step, and the undo puts the whole state back.
// A field the state comparison missed would make no step here.
TEST(ControllerEditing, EachFieldOfEachLookChangedAloneIsOneUndoStep) {
    Rig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 24, 16));
    auto bodies = [&] {
        std::vector<QStringList> all;
        for (int i = 0; i < rig.app.effectCount(); ++i)
            all.push_back(rig.app.effectAt(i)->getEffectPresetForSave().split(QLatin1Char('\n')));
        return all;
    };
    for (int i = 0; i < rig.app.effectCount(); ++i) {
        LookController* look = rig.app.effectAt(i);
        for (const FieldDescriptor& f : look->fields()) {
            SCOPED_TRACE(std::to_string(i) + " " + f.name);
            const LookState before = look->state();
            const std::vector<QStringList> bodiesBefore = bodies();
            ASSERT_EQ(rig.app.history().undoCount(), 0u);
            switch (f.control) {
            case ControlKind::Slider: {
                const float v = look->realValue(f);
                look->sliderChanged(f, v < 0.5f ? v + 0.25f : v - 0.25f);
                break;
            }
            case ControlKind::ColourWell: {
                SxRgbaBytes c = look->colourValue(f);
                c.red ^= 0x55;
                look->colourChanged(f, c);
                break;
            }
            case ControlKind::Segment:
                look->segmentChanged(f, look->integerValue(f) == 0 ? 1 : 0);
                break;
            case ControlKind::ImageList: {
                // Files of the fixture's folders; the first that differs from the name.
                const bool border = f.texture == TextureSlot::Border;
                const QString first =
                    border ? QStringLiteral("Border_01.png") : QStringLiteral("Overlay_20.jpg");
                const QString second =
                    border ? QStringLiteral("0a-none.png") : QStringLiteral("Overlay_13.jpg");
                look->imageSelected(f.texture, look->nameValue(f) == first ? second : first);
                break;
            }
            }
            rig.scheduler.runAll();
            EXPECT_FALSE(SameLookState(look->state(), before));
            EXPECT_EQ(rig.app.history().undoCount(), 1u);
            // Alone: only the field's own lines of its own look's body moved.
            const std::vector<QStringList> bodiesAfter = bodies();
            for (int j = 0; j < int(bodiesAfter.size()); ++j) {
                const QStringList& a = bodiesBefore[size_t(j)];
                const QStringList& b = bodiesAfter[size_t(j)];
                ASSERT_EQ(a.size(), b.size());
                for (int line = 1; line <= int(a.size()); ++line) {
                    const bool own =
                        j == i && line >= f.presetLine && line < f.presetLine + f.lineCount();
                    if (!own) {
                        EXPECT_EQ(a[line - 1], b[line - 1]) << "look " << j << " line " << line;
                    }
                }
            }
            EXPECT_NE(bodiesBefore[size_t(i)], bodiesAfter[size_t(i)]);

            ASSERT_TRUE(rig.app.undo());
            rig.scheduler.runAll();
            EXPECT_TRUE(SameLookState(look->state(), before));
            EXPECT_EQ(bodies(), bodiesBefore);
        }
    }
}

TEST(ControllerRedraw, RequestsWhileARedrawWaitsAreMergedAndRenderTheLatestRecord) {
    Rig rig;
    rig.open(WritePhoto(rig.file(QStringLiteral("p.png")), 120, 90));
    LookController* look = rig.app.activeEffect();
    const FieldDescriptor& fade = *FindField(look->fields(), "imageFadeOut");
    const int before = rig.view.picturesShown;
    // A drag faster than the renders: five values, one waiting redraw.
    for (float v : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
        look->sliderChanged(fade, v);
    rig.app.closeControls(look);
    EXPECT_EQ(rig.scheduler.steps.size(), 1u);
    EXPECT_TRUE(rig.view.hudVisible);
    rig.scheduler.runAll();
    EXPECT_EQ(rig.view.picturesShown, before + 1);
    EXPECT_FALSE(rig.view.hudVisible);
    EXPECT_TRUE(SamePixels(*rig.view.shown, *FreshRender(rig.app))) << "the latest values";
    // Once it ran, the next request waits for a redraw of its own.
    rig.app.requestRedraw();
    EXPECT_TRUE(rig.app.isRedrawPending());
    EXPECT_EQ(rig.scheduler.runAll(), 1);
    EXPECT_EQ(rig.view.picturesShown, before + 2);
}

TEST(ControllerPresets, DeletingAsksFirstAndTheShippedPresetsComeBack) {
    Rig rig;
    LookController* grunge = rig.app.effectAt(2);
    const QString factory = grunge->getFactoryFolder();
    const QString user = grunge->getBaseFolder();
    ASSERT_TRUE(QDir().mkpath(factory));
    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_TRUE(Platform::WriteTextFileAtomic(factory + QStringLiteral("/Shipped.pre"),
                                              QStringLiteral("0.5")));
    SxImageRgbaBytes thumb(200, 200);
    thumb.Fill(SxRgbaBytes{255, 10, 20, 30});
    ASSERT_TRUE(
        saveJPEGImage(&thumb, (factory + QStringLiteral("/Shipped.jpg")).toStdString(), 0.75f));
    ASSERT_TRUE(Platform::WriteTextFileAtomic(factory + QStringLiteral("/Classic.pre"),
                                              QStringLiteral("0.1")));
    // The user's own preset under a shipped name, and one of the user's alone.
    ASSERT_TRUE(Platform::WriteTextFileAtomic(user + QStringLiteral("/Classic.pre"),
                                              QStringLiteral("0.9")));
    ASSERT_TRUE(
        Platform::WriteTextFileAtomic(user + QStringLiteral("/Mine.pre"), QStringLiteral("0.7")));

    QStringList restored;
    EXPECT_EQ(rig.app.restoreFactoryPresets(&restored), 1);
    EXPECT_EQ(restored, QStringList{QStringLiteral("Grunge: Shipped")});

    // A declined question deletes nothing; the question names the preset.
    rig.view.deletionAnswer = false;
    rig.app.presetDeleteButtonClicked(QStringLiteral("Mine"), 2);
    EXPECT_EQ(rig.view.deletionQuestions, std::vector<QString>{QStringLiteral("Grunge: Mine")});
    EXPECT_TRUE(grunge->listEffectPresets().contains(QStringLiteral("Mine")));
    rig.view.deletionAnswer = true;
    rig.app.presetDeleteButtonClicked(QStringLiteral("Shipped"), 2);
    EXPECT_FALSE(grunge->listEffectPresets().contains(QStringLiteral("Shipped")));
    EXPECT_TRUE(grunge->loadThumbImage(QStringLiteral("Shipped")).isEmpty());

    const int reloads = rig.view.presetBrowserReloaded;
    restored.clear();
    EXPECT_EQ(rig.app.restoreFactoryPresets(&restored), 1);
    EXPECT_EQ(restored, QStringList{QStringLiteral("Grunge: Shipped")});
    EXPECT_EQ(rig.view.presetBrowserReloaded, reloads + 1);
    EXPECT_EQ(Platform::ReadTextFile(user + QStringLiteral("/Shipped.pre")), QStringLiteral("0.5"));
    EXPECT_FALSE(grunge->loadThumbImage(QStringLiteral("Shipped")).isEmpty());
    EXPECT_EQ(Platform::ReadTextFile(user + QStringLiteral("/Classic.pre")), QStringLiteral("0.9"))
        << "the user's own preset of a shipped name stays";
    EXPECT_EQ(Platform::ReadTextFile(user + QStringLiteral("/Mine.pre")), QStringLiteral("0.7"));
    EXPECT_EQ(rig.app.restoreFactoryPresets(), 0) << "nothing missing, nothing copied";

    // The shipped files were this test's own.
    for (const char* name : {"/Shipped.pre", "/Shipped.jpg", "/Classic.pre"})
        QFile::remove(factory + QLatin1String(name));
}
