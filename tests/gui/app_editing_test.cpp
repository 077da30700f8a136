// Editing in the window: Undo and Redo from the Edit menu's keys, the
// question before a preset is deleted and the restore of the shipped presets,
// and the small busy spinner of preview renders.
#include "GuiTestSupport.h"

#include "AppController.h"
#include "EffectPanelController.h"
#include "FloatSlider.h"
#include "FloatingPanel.h"
#include "ImageButton.h"
#include "LookController.h"
#include "MainWindow.h"
#include "PresetCategoryList.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Sends keys, clicks and action triggers to a real MainWindow and checks that the look's record,
// its panels, the preset browser and the preview still agree after undo, redo, Cancel, a preset's
// removal and a look switch. EditingWindow supplies the window and a small photo on disk, which a
// test opens itself when it needs one. Renders finish after the call that starts them, so idle()
// is awaited before an image is read or the next step relies on it. A MessageBoxAnswer must exist
// before the action that raises its box, because that action does not return until the box is
// closed. The deadline below bounds both kinds of waiting.
constexpr int kDeadlineMs = 10000;

// Waits for `done`, at most kDeadlineMs; false when it never came.
bool WaitFor(const std::function<bool()>& done) {
    // Events are processed during the wait, so renders and timers go on while the condition is
    // polled.
    return QTest::qWaitFor(done, kDeadlineMs);
}

// Answers the next message box once it is up. A box that never comes leaves
// `seen` false; a modal loop that is up but is no message box is closed at
// the deadline, so the test fails instead of hanging.
class MessageBoxAnswer {
  public:
    // Polling and the deadline both start at construction, so create it right before the action
    // that raises the box.
    explicit MessageBoxAnswer(std::function<void(QMessageBox*)> answer)
        : m_answer(std::move(answer)) {
        m_timer.setInterval(10);
        // The connection has no context object, but its sender is this object's own timer, so it
        // cannot call poll() once the object is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
        m_started.start();
    }
    bool seen = false;
    // A copy taken while the box is up, so a test can still check the wording after the box has
    // closed.
    QString text;

  private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // Stopped before the answer runs, so one object answers one box, even if the answer
            // lets further events through.
            m_timer.stop();
            seen = true;
            text = box->text();
            m_answer(box);
        } else if (modal && m_started.elapsed() > kDeadlineMs) {
            m_timer.stop();
            modal->close();
        }
    }
    std::function<void(QMessageBox*)> m_answer;
    QTimer m_timer;
    QElapsedTimer m_started;
};

// The title must equal the button's text exactly. If no button matches, the failure is recorded
// and the box is rejected, because a box left open would keep the caller's modal loop running.
void ClickButtonNamed(QMessageBox* box, const QString& title) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == title) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString() << " in " << box->text().toStdString();
    box->reject();
}

struct EditingWindow {
    EditingWindow() {
        photo = dir.filePath(QStringLiteral("photo.png"));
        QImage img(80, 60, QImage::Format_RGB32);
        // The factors keep each channel within 0 to 255: x ends at 79, giving red 237, and y ends
        // at 59, giving green 236.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x * 3, y * 4, 140));
        img.save(photo);
        window.show();
        window.applicationDidFinishLaunching();
    }
    // A hidden spinner alone does not prove that the work is done: a redraw may still be pending,
    // and before the first render there is no image to read.
    bool idle() {
        return WaitFor([this] {
            return !window.hud()->isVisible() && !window.controller().isRedrawPending() &&
                   !window.backgroundView()->image().isNull();
        });
    }
    // Members are destroyed in reverse order, so the window goes first, while the directory that
    // holds its photo still exists.
    QTemporaryDir dir;
    QString photo;
    MainWindow window;
};

} // namespace

TEST(WindowEditing, CtrlZAndCtrlShiftZUndoAndRedoASliderStep) {
    EditingWindow w;
    w.window.openFileFromDesktop(w.photo);
    ASSERT_TRUE(w.idle());
    ASSERT_FALSE(w.window.undoAction()->isEnabled()) << "a new photo has nothing to undo";
    // Created after the photo has been opened, so signals from the opening are not counted.
    QSignalSpy changes(&w.window, &MainWindow::recordsChanged);

    w.window.effectControlsButton();
    EffectPanelController* panels = w.window.panelsOf(w.window.controller().currentEffect());
    ASSERT_NE(panels, nullptr);
    auto* slider = panels->outlet<FloatSlider>(QStringLiteral("strengthSlider"));
    ASSERT_NE(slider, nullptr);
    const float before = slider->floatValue();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    const float after = slider->floatValue();
    // The slider must have had room to move left; at its minimum the key would change nothing and
    // there would be no step to undo.
    ASSERT_NE(after, before);
    ASSERT_TRUE(w.idle());
    EXPECT_GE(changes.count(), 1) << "the window tells its views the record changed";
    ASSERT_TRUE(w.window.undoAction()->isEnabled());

    // A new baseline, so the later check counts the signal of the undo and not that of the slider
    // step.
    const int changesBefore = int(changes.count());
    QTest::keyClick(&w.window, Qt::Key_Z, Qt::ControlModifier);
    // Read with no wait in between: the undo has to update the panel before the key event returns.
    EXPECT_EQ(slider->floatValue(), before) << "the panel shows the undone value";
    // The record is compared as well as the slider, since a panel could show the old value while
    // the look kept the new one.
    EXPECT_EQ(w.window.controller().activeEffect()->realValue(
                  *FindField(w.window.controller().activeEffect()->fields(), "strength")),
              before);
    EXPECT_GT(changes.count(), changesBefore);
    // The slider key made one step, so a single undo empties the undo side and fills the redo
    // side.
    EXPECT_FALSE(w.window.undoAction()->isEnabled());
    EXPECT_TRUE(w.window.redoAction()->isEnabled());
    ASSERT_TRUE(w.idle());

    QTest::keyClick(&w.window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(slider->floatValue(), after);
    EXPECT_FALSE(w.window.redoAction()->isEnabled());
    ASSERT_TRUE(w.idle());
}

TEST(WindowEditing, CancelInTheAdjustPanelPutsBackWhatTheTexturesPanelChangedToo) {
    EditingWindow w;
    w.window.openFileFromDesktop(w.photo);
    ASSERT_TRUE(w.idle());
    // QImage shares its data and copies on write, so this keeps the old pixels when the view is
    // given a new image.
    const QImage before = w.window.backgroundView()->image();
    LookController* look = w.window.controller().activeEffect();
    // The text that would be saved as a preset serves as a snapshot of the look, so one string
    // comparison covers the changes of both panels.
    const QString body = look->getEffectPresetForSave();

    w.window.effectControlsButton(); // the look's panels are shown now
    EffectPanelController* panels = w.window.panelsOf(w.window.controller().currentEffect());
    ASSERT_NE(panels, nullptr);
    auto* slider = panels->outlet<FloatSlider>(QStringLiteral("strengthSlider"));
    ASSERT_NE(slider, nullptr);
    const float shown = slider->floatValue();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    // Moving to another of the look's panels keeps what Cancel goes back to.
    w.window.borderPanelButton();
    // Called on the look directly, in place of a click in the border picker.
    look->imageSelected(TextureSlot::Border, QStringLiteral("Border_01.png"));
    w.window.effectControlsButton();
    ASSERT_TRUE(w.idle());
    // Proves that the edits took effect; without it, the checks after Cancel could pass on a look
    // that never changed.
    ASSERT_NE(look->getEffectPresetForSave(), body);

    panels->outlet<QAbstractButton>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(look->getEffectPresetForSave(), body);
    EXPECT_EQ(look->borderImage(), nullptr);
    EXPECT_EQ(slider->floatValue(), shown) << "the slider shows the restored value";
    ASSERT_TRUE(w.idle());
    // QImage's == compares size and pixels, so a newly rendered image with the same content
    // passes.
    EXPECT_EQ(w.window.backgroundView()->image(), before) << "the preview is redrawn";
}

TEST(WindowEditing, ADeletedShippedPresetIsAskedForAndComesBack) {
    EditingWindow w;
    w.window.effectPresetsButton();
    PresetCategoryList* browser = w.window.floatingWindow()->presetCategoryList();
    browser->categorySelected(1);
    LookController* bleach = w.window.controller().effectAt(1);
    // The name is taken from the shipped folder itself, so the preset is one that a restore can
    // bring back.
    const QStringList shipped = QDir(bleach->getFactoryFolder())
                                    .entryList({QStringLiteral("*.pre")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(shipped.isEmpty()) << "the build's resources ship Bleach presets";
    // Cuts the four characters of ".pre", so a file "Soft.pre" gives the preset name "Soft".
    const QString name = shipped.first().chopped(4);
    ASSERT_TRUE(bleach->listEffectPresets().contains(name));

    browser->switchEditMode();
    ImageButton* close = nullptr;
    for (ImageButton* b : browser->deleteButtonList())
        if (b->text() == name)
            close = b;
    ASSERT_NE(close, nullptr);

    {
        MessageBoxAnswer keep([](QMessageBox* box) { ClickButtonNamed(box, "Keep"); });
        close->click();
        ASSERT_TRUE(keep.seen);
        EXPECT_TRUE(keep.text.contains(name)) << keep.text.toStdString();
        EXPECT_TRUE(bleach->listEffectPresets().contains(name)) << "kept when the user says so";
    }
    // The button is looked up again after the mode switch instead of reusing the pointer from the
    // first round.
    browser->switchEditMode();
    for (ImageButton* b : browser->deleteButtonList())
        if (b->text() == name)
            close = b;
    {
        MessageBoxAnswer remove([](QMessageBox* box) { ClickButtonNamed(box, "Delete"); });
        close->click();
        ASSERT_TRUE(remove.seen);
        EXPECT_FALSE(bleach->listEffectPresets().contains(name));
    }
    {
        int width = 0, titleNeeds = 0;
        MessageBoxAnswer done([&](QMessageBox* box) {
            // The title bar shows the whole title (bold, beside the frame's buttons).
            QFont bold = box->font();
            bold.setBold(true);
            // For example, a bold title 180 pixels wide asks for a box at least 280 wide. Both
            // numbers are taken here because the box must still exist to be measured.
            titleNeeds = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 100;
            width = box->width();
            box->accept();
        });
        w.window.restoreFactoryPresetsAction()->trigger();
        ASSERT_TRUE(done.seen);
        EXPECT_GE(width, titleNeeds);
        // One shipped preset was deleted, so the message has to report one restored.
        EXPECT_TRUE(done.text.contains(QStringLiteral("1 preset"))) << done.text.toStdString();
    }
    EXPECT_TRUE(bleach->listEffectPresets().contains(name));
    // The controller's list and the browser's buttons are separate, so the grid is checked on its
    // own.
    bool shownAgain = false;
    for (ImageButton* b : browser->presetButtons())
        shownAgain = shownAgain || b->text() == name;
    EXPECT_TRUE(shownAgain) << "the browser lists it again";
}

TEST(WindowEditing, APreviewRenderShowsASmallSpinnerAtTheCornerOfThePhoto) {
    EditingWindow w;
    w.window.openFileFromDesktop(w.photo);
    ASSERT_TRUE(w.idle());
    w.window.controller().requestRedraw();
    QWidget* spinner = w.window.hud();
    // Asked right after requestRedraw(), with no events processed between, so the spinner has to
    // appear within that call.
    ASSERT_TRUE(spinner->isVisible());
    const QRect photo = w.window.backgroundView()->imageRect();
    const QRect at = spinner->geometry();
    // The limit is on area, 1600 square pixels, not on each side: 50 x 30 passes, 50 x 40 does
    // not.
    EXPECT_LE(at.width() * at.height(), 40 * 40) << "small, not a box over the photo";
    EXPECT_TRUE(photo.contains(at)) << "inside the photo";
    // Together with the containment check this leaves a gap of 0 to 23 pixels: a photo edge at 600
    // and a spinner edge at 580 give 20, which passes.
    EXPECT_LT(photo.right() - at.right(), 24);
    EXPECT_LT(photo.bottom() - at.bottom(), 24);
    ASSERT_TRUE(w.idle());
}

TEST(WindowEditing, UndoAndRedoOfALookSwitchBringTheBrowserTheMenuAndThePanelsAlong) {
    EditingWindow w;
    w.window.openFileFromDesktop(w.photo);
    ASSERT_TRUE(w.idle());
    PresetCategoryList* browser = w.window.floatingWindow()->presetCategoryList();
    FloatingPanel* panel = w.window.floatingWindow();
    // Every view of the active look shows `look`.
    auto allShow = [&](int look) -> ::testing::AssertionResult {
        // The helper returns an AssertionResult rather than a bool, so a failure names the view
        // that disagrees and what it shows.
        if (w.window.controller().currentEffect() != look)
            return ::testing::AssertionFailure()
                   << "the active look is " << w.window.controller().currentEffect();
        if (browser->selectedEffect() != look)
            return ::testing::AssertionFailure()
                   << "the preset browser lists look " << browser->selectedEffect();
        // Each action is compared with the state it should have, so a missing check mark fails and
        // so does a second one.
        for (int i = 0; i < int(w.window.lookActions().size()); ++i)
            if (w.window.lookActions()[i]->isChecked() != (i == look))
                return ::testing::AssertionFailure() << "the Look menu checks look " << i;
        EffectPanelController* panels = w.window.panelsOf(look);
        // Pages are compared by pointer: each of the three hosts must hold this look's own widget,
        // not just one that looks like it.
        if (!panels || panel->pageIn(FloatingPanel::Host::EffectControls) != panels->view() ||
            panel->pageIn(FloatingPanel::Host::Overlays) != panels->effectView2() ||
            panel->pageIn(FloatingPanel::Host::Borders) != panels->borderView())
            return ::testing::AssertionFailure() << "the panels are not those of look " << look;
        if (!panel->windowTitle().contains(w.window.controller().effectAt(look)->getEffectName()))
            return ::testing::AssertionFailure()
                   << "the panel's title is " << panel->windowTitle().toStdString();
        return ::testing::AssertionSuccess();
    };
    w.window.effectControlsButton(); // the panel's title names the look
    ASSERT_TRUE(allShow(0));

    w.window.lookActions()[2]->trigger();
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(allShow(2));
    // A preset of another look switches too.
    LookController* bleach = w.window.controller().effectAt(1);
    ASSERT_FALSE(bleach->listEffectPresets().isEmpty());
    browser->categorySelected(1);
    browser->presetClicked(bleach->listEffectPresets()[0], 1);
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(allShow(1));

    // The looks were visited in the order 0, 2, 1. Two undos therefore arrive at 2 and then 0, and
    // two redos at 2 and then 1.
    const struct {
        Qt::KeyboardModifiers keys;
        int look;
    } steps[] = {{Qt::ControlModifier, 2},
                 {Qt::ControlModifier, 0},
                 {Qt::ControlModifier | Qt::ShiftModifier, 2},
                 {Qt::ControlModifier | Qt::ShiftModifier, 1}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.look);
        QTest::keyClick(&w.window, Qt::Key_Z, step.keys);
        // Checked before waiting for the render, so the views must switch with the key itself and
        // not when the new preview arrives.
        EXPECT_TRUE(allShow(step.look));
        ASSERT_TRUE(w.idle());
    }
}
