// The main window and its floating panel driven like a user: panel buttons,
// the Original button, a look's answers, the save-preset sheet, the save
// dialog's image-type choice and a whole save on the worker thread.
#include "GuiTestSupport.h"

#include "AppController.h"
#include "EffectPanelController.h"
#include "EffectRegistry.h"
#include "FloatSlider.h"
#include "FloatingPanel.h"
#include "GenericImageList.h"
#include "Histogram.h"
#include "HistogramView.h"
#include "ImageButton.h"
#include "ImageConversion.h"
#include "LookController.h"
#include "MainWindow.h"
#include "MouseDownButton.h"
#include "Platform.h"
#include "PresetCategoryList.h"
#include "QtScheduler.h"
#include "RememberedLooks.h"
#include "SavePhotoDialog.h"
#include "SavedLook.h"
#include "Streaming.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Types `path` into the open question's file-name field and confirms it. The
// field is set directly: a selection made through the file list can leave a
// focused field empty, and the dialog would then refuse to close.
::testing::AssertionResult ChooseInOpenPanel(QFileDialog* dialog, const QString& path) {
    if (!dialog)
        return ::testing::AssertionFailure() << "no open question is up";
    // This is the object name of the line edit in Qt's own file dialog, so the helper needs that
    // dialog and not the platform's native one.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field) {
        // The failure paths reject the dialog before returning, as a modal question left open
        // would block the window for the rest of the test.
        dialog->reject();
        return ::testing::AssertionFailure() << "the open question has no file-name field";
    }
    field->setText(path);
    // QFileDialog declares accept as protected, while QDialog has it public. The cast reaches the
    // same virtual function, so the file dialog's own checks still run.
    static_cast<QDialog*>(dialog)->accept();
    // A dialog that is still visible did not take the path, for example because the file does not
    // exist.
    if (dialog->isVisible()) {
        dialog->reject();
        return ::testing::AssertionFailure()
               << "the open question stayed up after confirming " << path.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The error box the window shows without blocking: its text, after it was
// dismissed with OK. Empty, with a failure, when none came up.
QString DismissErrorBox(const char* what) {
    // The box is looked up by its type and object name while the event loop runs, so it may appear
    // a little after the action that caused it. Callers get the text back to look for the file or
    // preset name in it.
    auto* box = WaitForWindow<QMessageBox>(QString::fromLatin1(what), QStringLiteral("errorBox"));
    if (!box)
        return {};
    // The text is copied out before the click that closes the box, so the caller's result does not
    // depend on the box living on.
    const QString text = box->text();
    EXPECT_TRUE(WaitFor(QStringLiteral("the error box to take the focus"), [box] {
        return QApplication::activeWindow() == box;
    })) << what;
    // File and preset names go into these messages, and plain text keeps a name with angle
    // brackets from being rendered as markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText) << what;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Kestrova")) << what;
    box->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(box->isVisible()) << what;
    return text;
}

// findChild gives null for an unknown name and the callers use the result directly, so the names
// passed here must match the object names in the window.
QPushButton* Button(MainWindow& w, const char* name) {
    return w.findChild<QPushButton*>(QLatin1String(name));
}

// A window with a small photo of its own opened and rendered.
struct OpenWindow {
    // Writes the photo and goes through start-up, but does not open the photo. Tests of the empty
    // window use this state; the others call open() first.
    OpenWindow() {
        photo = dir.filePath(QStringLiteral("photo.png"));
        QImage img(64, 48, QImage::Format_RGB32);
        // The factors spread the gradient over most of a byte without wrapping: the last column
        // gives 63 * 4 = 252 and the last row 47 * 5 = 235.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                img.setPixel(x, y, qRgb(x * 4, y * 5, 128));
        img.save(photo);
        window.show();
        window.applicationDidFinishLaunching();
    }
    ::testing::AssertionResult open() {
        // Opens whatever photo names at that moment, so a test can put another path there first.
        // The wait that follows lets the scheduled render run on this thread's event loop.
        window.openFileFromDesktop(photo);
        return rendered();
    }
    // The busy indicator is off and the view shows a picture.
    ::testing::AssertionResult rendered() {
        // With a picture already on view the second condition holds at once, so after a change
        // this relies on the busy indicator being shown as soon as the redraw is requested. Tests
        // that need to see a new picture compare cache keys as well.
        return WaitFor(QStringLiteral("the preview render"), [this] {
            return !window.hud()->isVisible() && !window.backgroundView()->image().isNull();
        });
    }
    // Every step the controller scheduled has run.
    ::testing::AssertionResult settled() {
        // Pending steps include those that are held, so this does not report success while a step
        // is still waiting to be let go.
        return WaitFor(QStringLiteral("the controller's scheduled steps"),
                       [this] { return window.scheduler().pendingSteps() == 0; });
    }
    // Declared first and so destroyed last: the window is gone before the temporary folder and the
    // photo in it are removed.
    QTemporaryDir dir;
    QString photo;
    MainWindow window;
};

} // namespace

TEST(MainWindow, StartsWithThePresetBrowserAndWithoutSaveOrOriginal) {
    OpenWindow w;
    EXPECT_FALSE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_FALSE(Button(w.window, "originalButton")->isEnabled());
    EXPECT_TRUE(Button(w.window, "getPhotoButtonRef")->isEnabled());
    EXPECT_EQ(w.window.controller().currentEffect(), 0);
    FloatingPanel* panel = w.window.floatingWindow();
    // The panel is waited for because start-up may show it from a scheduled step, after the
    // constructor has returned.
    ASSERT_TRUE(WaitFor(QStringLiteral("the panel"), [panel] { return panel->isVisible(); }));
    EXPECT_EQ(panel->shownHost(), FloatingPanel::Host::Presets);
    EXPECT_TRUE(panel->presetCategoryList()->isVisible());

    ASSERT_TRUE(w.open());
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_TRUE(Button(w.window, "originalButton")->isEnabled());
}

TEST(MainWindow, PanelButtonsShowExactlyOneHostAndBringTheClosedPanelBack) {
    OpenWindow w;
    FloatingPanel* panel = w.window.floatingWindow();
    ASSERT_TRUE(WaitFor(QStringLiteral("the panel"), [panel] { return panel->isVisible(); }));
    using Host = FloatingPanel::Host;
    const struct {
        const char* button;
        Host host;
    } cases[] = {{"overlaysButtonRef", Host::Overlays},
                 {"overlaysButtonRef", Host::Overlays}, // pressed again: nothing changes
                 {"bordersButtonRef", Host::Borders},
                 {"adjustButtonRef", Host::EffectControls},
                 {"styleButtonRef", Host::Presets}};
    for (const auto& c : cases) {
        QTest::mouseClick(Button(w.window, c.button), Qt::LeftButton);
        // Checking the four hosts against the expected one proves both that the right page is up
        // and that the previous one went away.
        for (Host h : {Host::EffectControls, Host::Overlays, Host::Borders, Host::Presets})
            EXPECT_EQ(panel->host(h)->isVisible(), h == c.host) << c.button << " host " << int(h);
        EXPECT_TRUE(Button(w.window, c.button)->isChecked());
    }

    panel->close();
    ASSERT_FALSE(panel->isVisible());
    // The table's last entry left the style button lit. Closing the panel must put out that light
    // too, as a lit button stands for a page in sight.
    for (const auto& c : cases)
        EXPECT_FALSE(Button(w.window, c.button)->isChecked()) << c.button << " lit, panel hidden";
    w.window.findChild<QAction*>(QStringLiteral("actionShowPanel"))->trigger();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(Button(w.window, "styleButtonRef")->isChecked()) << "lit again with its panel";
    panel->close();
    // Pressed while the panel is closed, a button has two things to do: open the panel and replace
    // the presets it held last with its own page.
    QTest::mouseClick(Button(w.window, "bordersButtonRef"), Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->host(Host::Borders)->isVisible());
    EXPECT_FALSE(panel->host(Host::Presets)->isVisible());
}

TEST(MainWindow, HoldingOriginalShowsThePreviewPhotoAndReleasingBringsTheRenderBack) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    // QImage equality compares pixels, so both pictures are kept now and the view is checked
    // against them after every press and release.
    const QImage render = w.window.backgroundView()->image();
    const QImage photo = GetNSImage(w.window.controller().scaledCropPhoto());
    // If the render equalled the photo, the checks below would pass even with a dead button.
    ASSERT_NE(render, photo) << "the look must change the picture for this test to mean anything";

    auto* original = w.window.originalButton();
    QTest::mousePress(original, Qt::LeftButton);
    EXPECT_EQ(w.window.backgroundView()->image(), photo);
    QTest::mouseRelease(original, Qt::LeftButton);
    EXPECT_EQ(w.window.backgroundView()->image(), render);

    // The compare key does the same while held.
    w.window.activateWindow();
    QTest::keyPress(&w.window, Qt::Key_Backslash);
    EXPECT_EQ(w.window.backgroundView()->image(), photo);
    QTest::keyRelease(&w.window, Qt::Key_Backslash);
    EXPECT_EQ(w.window.backgroundView()->image(), render);
}

TEST(MainWindow, ResetCancelAndOkStayInSightInAShortWindow) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    w.window.effectControlsButton();
    // At 380 pixels of height the controls cannot fit, which forces them to scroll.
    w.window.resize(900, 380);
    EffectPanelController* panels = w.window.panelsOf(w.window.controller().currentEffect());
    ASSERT_NE(panels, nullptr);
    auto* scroll = panels->outlet<QScrollArea>(QStringLiteral("effectControlsScroll"));
    ASSERT_NE(scroll, nullptr);
    // A scroll bar maximum above 0 proves that there is something to scroll; without it the three
    // buttons would be in sight whatever the layout.
    ASSERT_TRUE(WaitFor(QStringLiteral("the controls taller than the short panel"),
                        [scroll] { return scroll->verticalScrollBar()->maximum() > 0; }));
    for (const char* name : {"resetButton", "cancelButton", "okButton"}) {
        auto* button = panels->outlet<QAbstractButton>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        // Buttons inside the scroll area would move with its content, so they have to live outside
        // it.
        EXPECT_FALSE(scroll->isAncestorOf(button)) << name << " scrolls away with the controls";
        // Being visible is not enough, as a widget cut off by its parent still counts as visible.
        // The visible region has to cover the button's whole rectangle, and the wait leaves time
        // for the layout after the resize.
        EXPECT_TRUE(WaitFor(QStringLiteral("%1 in sight").arg(QLatin1String(name)), [button] {
            return button->isVisible() && button->visibleRegion().boundingRect() == button->rect();
        }));
    }
}

TEST(MainWindow, TheHistogramCountsTheRenderAndMarksItsClippedPixelsOnRequest) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    auto* histogram = w.window.findChild<HistogramView*>(QStringLiteral("histogramView"));
    auto* show = w.window.findChild<QAction*>(QStringLiteral("actionHistogram"));
    auto* mark = w.window.findChild<QAction*>(QStringLiteral("actionMarkClipping"));
    ASSERT_TRUE(histogram && show && mark);
    EXPECT_FALSE(histogram->isVisible());
    show->trigger();
    EXPECT_TRUE(histogram->isVisible());
    // The preview's counts first; once the view has settled, the full-size render's.
    const QImage preview = w.window.backgroundView()->image();
    // The pixel total tells when the full-size counts are in: 64 * 48 = 3072 for this photo.
    // Widening to 64 bits before the multiplication keeps the product from overflowing for large
    // photos.
    ASSERT_TRUE(WaitFor(QStringLiteral("the histogram of the full-size render"), [&] {
        return histogram->histogram().pixels ==
               int64_t(w.window.controller().origWidth()) * w.window.controller().origHeight();
    }));
    // Renders the same look a second time, independently of the view, as the reference for the
    // counts.
    const std::unique_ptr<SxImageRgbaBytes> full = w.window.controller().RenderHiResEffect();
    ASSERT_TRUE(full);
    EXPECT_EQ(histogram->histogram().counts, ComputeHistogram(*full).counts);
    EXPECT_TRUE(histogram->clippingText().contains(QLatin1Char('%')));

    mark->trigger();
    // A changed cache key means that the view was given another image. Waiting for the indicator
    // alone could end with the old picture still up.
    ASSERT_TRUE(WaitFor(QStringLiteral("the marked render"), [&] {
        return !w.window.hud()->isVisible() &&
               w.window.backgroundView()->image().cacheKey() != preview.cacheKey();
    }));
    // The expected picture is made from the preview kept earlier: the marking is applied to those
    // very pixels, so nothing but the marks may differ.
    const std::unique_ptr<SxImageRgbaBytes> plain = BufferFromQImage(preview);
    const std::unique_ptr<SxImageRgbaBytes> marked = MarkClipping(*plain);
    // QImage equality takes the pixel format into account, so both sides are brought to one format
    // first.
    EXPECT_EQ(w.window.backgroundView()->image().convertToFormat(QImage::Format_ARGB32),
              GetNSImage(marked.get()).convertToFormat(QImage::Format_ARGB32));
    mark->trigger();
    // The unmarked picture may come back as a new image with a new cache key, so this wait
    // compares its pixels with the ones kept before marking.
    EXPECT_TRUE(WaitFor(QStringLiteral("the unmarked render back"), [&] {
        return !w.window.hud()->isVisible() &&
               w.window.backgroundView()->image().convertToFormat(QImage::Format_ARGB32) ==
                   preview.convertToFormat(QImage::Format_ARGB32);
    }));
}

TEST(MainWindow, ALooksCancelLeavesThePreviewAsItWas) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    // The start-up and opening steps have to be through first; otherwise a step left over from
    // them would be blamed on Cancel below.
    ASSERT_TRUE(w.settled());
    const QImage before = w.window.backgroundView()->image();
    EffectPanelController* panels = w.window.panelsOf(w.window.controller().currentEffect());
    ASSERT_NE(panels, nullptr);
    panels->outlet<QAbstractButton>(QStringLiteral("cancelButton"))->click();
    // A redraw request shows the busy indicator and schedules its step at once.
    EXPECT_FALSE(w.window.hud()->isVisible());
    EXPECT_EQ(w.window.scheduler().pendingSteps(), 0) << "Cancel scheduled a step";
    ASSERT_TRUE(w.settled());
    // An equal cache key is stricter than equal pixels: the view was not even handed a fresh
    // render of the same look.
    EXPECT_EQ(w.window.backgroundView()->image().cacheKey(), before.cacheKey());
}

TEST(MainWindow, ARandomLookShowsItsValuesInTheInstalledPanels) {
    OpenWindow w;
    // A seeded source draws the same looks in each run, so a failure can be repeated. It is set
    // before the first draw.
    w.window.controller().setRandomSource(LookRandomSource::seeded(1234));
    ASSERT_TRUE(w.open());
    for (int round = 0; round < 3; ++round) {
        QTest::mouseClick(Button(w.window, "randomizeButtonRef"), Qt::LeftButton);
        // Randomizing may switch to another look, so the index, the look and its panels are
        // fetched anew in each round.
        const int active = w.window.controller().currentEffect();
        LookController* look = w.window.controller().effectAt(active);
        EffectPanelController* panels = w.window.panelsOf(active);
        ASSERT_TRUE(look && panels);
        // The panel must hold the page of the look that was drawn, not the one of the look before
        // it.
        EXPECT_EQ(w.window.floatingWindow()->pageIn(FloatingPanel::Host::EffectControls),
                  panels->view());
        for (const FieldDescriptor& f : look->fields()) {
            if (f.control != ControlKind::Slider)
                continue;
            auto* slider = panels->outlet<FloatSlider>(QLatin1String(f.outlet));
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->floatValue(), look->realValue(f)) << f.outlet;
        }
        // Lets this round's render finish before the next click, so the rounds do not overlap.
        ASSERT_TRUE(w.rendered());
    }
}

TEST(MainWindow, APresetSavedInTheSheetAppearsInTheBrowserAndARefusedNameIsExplained) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    PresetCategoryList* browser = w.window.floatingWindow()->presetCategoryList();
    // Reads the browser's tiles anew at each call, since saving a preset changes them; no tile
    // pointer is kept from one call to the next.
    auto presetNames = [browser] {
        QStringList names;
        for (ImageButton* b : browser->presetButtons())
            names << b->text();
        return names;
    };
    // Confirms a clean start: if the preset were there already, finding it later would prove
    // nothing.
    EXPECT_FALSE(presetNames().contains(QStringLiteral("Test")));

    w.window.savePresetButton();
    QDialog* sheet = w.window.savePresetSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // Window modal means that the sheet blocks its own main window without a nested event loop, so
    // savePresetButton returns and the test can type into the sheet.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("savePresetTextField"));
    QTest::keyClicks(field, QStringLiteral("Test"));
    sheet->findChild<QPushButton*>(QStringLiteral("savePresetSaveButton"))->click();
    EXPECT_FALSE(sheet->isVisible());

    LookController* look = w.window.controller().activeEffect();
    // Saving writes a pair of files under one base name: the values in .pre and a picture in .jpg.
    // The browser has to show the new name without being asked to refresh.
    EXPECT_TRUE(QFileInfo::exists(look->getBaseFolder() + QStringLiteral("/Test.pre")));
    EXPECT_TRUE(QFileInfo::exists(look->getBaseFolder() + QStringLiteral("/Test.jpg")));
    EXPECT_TRUE(presetNames().contains(QStringLiteral("Test")));
    EXPECT_EQ(browser->markedPreset(), QStringLiteral("Test")) << "the mark moves to it";
    EXPECT_EQ(browser->markedEffect(), w.window.controller().currentEffect());

    // The sheet opens empty again; a name the store refuses is explained.
    w.window.savePresetButton();
    // The field found at the first opening is used again here, which relies on the window keeping
    // one sheet and showing it again.
    EXPECT_TRUE(field->text().isEmpty());
    // A slash would turn the name into a path, so the store refuses it.
    QTest::keyClicks(field, QStringLiteral("a/b"));
    sheet->findChild<QPushButton*>(QStringLiteral("savePresetSaveButton"))->click();
    const QString shown = DismissErrorBox("the refused preset name's error box");
    EXPECT_TRUE(shown.contains(QStringLiteral("a/b"))) << shown.toStdString();
    EXPECT_FALSE(presetNames().contains(QStringLiteral("a/b")));
    // The sheet comes back with the name as typed, to be corrected.
    ASSERT_TRUE(WaitFor(QStringLiteral("the sheet back after the refusal"),
                        [sheet] { return sheet->isVisible(); }));
    EXPECT_EQ(field->text(), QStringLiteral("a/b"));
    EXPECT_EQ(browser->markedPreset(), QStringLiteral("Test")) << "a refusal moves no mark";
    sheet->findChild<QPushButton*>(QStringLiteral("savePresetCancelButton"))->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST(MainWindow, F11TogglesFullScreenAndTheViewMenuFollows) {
    OpenWindow w;
    QAction* full = w.window.findChild<QAction*>(QStringLiteral("actionFullScreen"));
    ASSERT_NE(full, nullptr);
    w.window.activateWindow();
    // Shortcuts reach the active window only, so F11 would be lost if it were sent earlier.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    // The first press is expected to enter full screen and the second to leave it. The window
    // system may take a while to change the state, hence the wait before the menu entry is
    // compared.
    for (bool expected : {true, false}) {
        QTest::keyClick(&w.window, Qt::Key_F11);
        EXPECT_TRUE(WaitFor(QStringLiteral("full screen %1").arg(expected),
                            [&] { return w.window.isFullScreen() == expected; }));
        EXPECT_EQ(full->isChecked(), expected);
    }
}

TEST(MainWindow, PresetNamesThatLookLikeMarkupAreShownAsTyped) {
    // A name is text, not markup: "<i>" must not turn the label italic and
    // vanish, nor a refused "<b>x</b>" show up bold without its tags.
    OpenWindow w;
    ASSERT_TRUE(w.open());
    // Fetches the sheet and its field at each call and types the name as a user would. It does not
    // check the outcome, because one of the names below is accepted and the other refused.
    auto save = [&w](const QString& name) {
        w.window.savePresetButton();
        QDialog* sheet = w.window.savePresetSheet();
        QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("savePresetTextField")), name);
        sheet->findChild<QPushButton*>(QStringLiteral("savePresetSaveButton"))->click();
    };
    const QString italic = QStringLiteral("<i>Tilt");
    save(italic);
    PresetCategoryList* browser = w.window.floatingWindow()->presetCategoryList();
    const QLabel* label = nullptr;
    // The label is searched by its tool tip, because its text is what is being tested. A label
    // showing the wrong text is then still found and reported.
    for (const QLabel* l : browser->nameLabels())
        if (l->toolTip() == italic)
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), italic);
    // With automatic format detection Qt would treat "<i>Tilt" as rich text, and the check of
    // text() alone would not notice, as it returns the source string either way.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // Like "a/b", this name holds a slash, in its closing tag, and it is refused. The message then
    // has to quote it with its tags.
    save(QStringLiteral("<b>x</b>"));
    const QString shown = DismissErrorBox("the refused preset name's error box");
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>x</b>"))) << shown.toStdString();
}

TEST(MainWindow, AWebPageNoProgramCanOpenIsExplained) {
    MainWindow window;
    QList<QUrl> asked;
    // Replaces the call to the desktop, so the test opens no real browser. The address is
    // recorded, and the false result is what makes the window report a failure.
    window.setUrlOpener([&asked](const QUrl& url) {
        asked.append(url);
        return false; // no browser installed
    });
    auto* info = window.findChild<QAction*>(QStringLiteral("actionInfo"));
    ASSERT_NE(info, nullptr);
    info->trigger();
    // Asserted and not just expected, because asked[0] is read below.
    ASSERT_EQ(asked.size(), 1);
    const QString shown = DismissErrorBox("the error box of a page no program opens");
    EXPECT_TRUE(shown.contains(asked[0].toString())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("web browser"))) << shown.toStdString();
}

TEST(SaveDialog, TheImageTypeChoiceRenamesTheFileAndATypedExtensionChoosesTheType) {
    QTemporaryDir dir;
    SavePhotoDialog dialog(
        nullptr, SaveFileRequest{QStringLiteral("holiday.png"), ImageFormatId::PNG, dir.path()});
    dialog.show();
    // The items count from 0 in the order JPEG, TIFF, PNG, so 2 is the PNG of the request.
    EXPECT_EQ(dialog.chosenItem(), 2);
    EXPECT_EQ(dialog.typedName(), QStringLiteral("holiday.png"));

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    const struct {
        int item;
        const char* name;
    } choices[] = {{0, "holiday.jpg"}, {1, "holiday.tif"}, {2, "holiday.png"}};
    for (const auto& c : choices) {
        // Setting the index from code does not send the signals of a user's pick. They are emitted
        // by hand below, so that the dialog reacts whichever of the two it listens to.
        types->setCurrentIndex(c.item);
        emit types->activated(c.item); // what a pick in the list sends
        emit types->textActivated(types->itemText(c.item));
        EXPECT_EQ(dialog.chosenItem(), c.item);
        EXPECT_EQ(dialog.typedName(), QLatin1String(c.name));
    }

    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("scan.tiff"));
    // The typed extension .tiff selects item 1, although a pick of TIFF from the list writes .tif.
    EXPECT_EQ(dialog.chosenItem(), 1);
    EXPECT_EQ(dialog.typedName(), QStringLiteral("scan.tiff")) << "typing is never rewritten";

    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->type, ImageFormatId::TIFF);
    // The field keeps "scan.tiff" while the user types; the ending is brought to the type's usual
    // .tif when the dialog is accepted, so the path has to be taken from the choice and not from
    // the field.
    EXPECT_EQ(QFileInfo(dialog.choice()->path).fileName(), QStringLiteral("scan.tif"));
}

TEST(SaveDialog, TheMetadataChoicesStartAsAskedAndEndInTheChoice) {
    QTemporaryDir dir;
    SaveFileRequest request{QStringLiteral("photo.jpg"), ImageFormatId::JPEG, dir.path()};
    // The two settings start out different, so a dialog that mixed them up would fail the checks
    // on its boxes.
    request.keepMetadata = true;
    request.keepLocation = false;
    SavePhotoDialog dialog(nullptr, request);
    dialog.show();
    auto* metadata = dialog.findChild<QCheckBox*>(QStringLiteral("keepMetadata"));
    auto* location = dialog.findChild<QCheckBox*>(QStringLiteral("keepLocation"));
    ASSERT_TRUE(metadata && location);
    EXPECT_TRUE(metadata->isVisible());
    EXPECT_TRUE(metadata->isChecked());
    EXPECT_FALSE(location->isChecked());
    location->setChecked(true);
    metadata->setChecked(false);
    // The location is part of the metadata, so switching the metadata off greys out its box, even
    // though that box is still ticked.
    EXPECT_FALSE(location->isEnabled()); // nothing to keep a location in
    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_FALSE(dialog.choice()->keepMetadata);
    // The ticked but disabled box must not count: the choice says false for the location because
    // the metadata as a whole is dropped.
    EXPECT_FALSE(dialog.choice()->keepLocation);
}

TEST(SaveDialog, TheSizeStartsAsOfferedAndEndsInTheChoice) {
    QTemporaryDir dir;
    SaveFileRequest request{QStringLiteral("photo.png"), ImageFormatId::PNG, dir.path()};
    // Asks for a long edge of 800 pixels, which the dialog shows as size item 1 with 800 in the
    // field beside it.
    request.size = ExportSize::withLongEdge(800);
    SavePhotoDialog dialog(nullptr, request);
    dialog.show();
    ASSERT_TRUE(dialog.sizeChoice() && dialog.sizeValue());
    EXPECT_TRUE(dialog.sizeChoice()->isVisible());
    EXPECT_EQ(dialog.sizeChoice()->currentIndex(), 1);
    EXPECT_EQ(dialog.sizeValue()->value(), 800);
    EXPECT_TRUE(dialog.sizeValue()->isEnabled());
    // A percentage runs to 100 at most: a render is never enlarged.
    dialog.sizeChoice()->setCurrentIndex(2);
    dialog.sizeValue()->setValue(250);
    EXPECT_EQ(dialog.sizeValue()->value(), 100);
    dialog.sizeValue()->setValue(40);
    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->size.kind, ExportSize::Kind::Scale);
    // Whole percentages are exact in floating point, so a plain comparison will do.
    EXPECT_EQ(dialog.choice()->size.percent, 40.0);

    // A request that names no size starts at item 0, the full size, where a number has no meaning
    // and its field is disabled.
    SavePhotoDialog plain(
        nullptr, SaveFileRequest{QStringLiteral("photo.png"), ImageFormatId::PNG, dir.path()});
    EXPECT_EQ(plain.sizeChoice()->currentIndex(), 0);
    EXPECT_FALSE(plain.sizeValue()->isEnabled());
    EXPECT_TRUE(plain.chosenSize().isFull());
}

TEST(SaveDialog, SaysThatJpegFlattensATransparentPhotoOverWhite) {
    QTemporaryDir dir;
    // The note depends on two conditions: the photo has transparency and the type is JPEG. The
    // opaque round shows that choosing JPEG alone does not bring it up.
    for (bool transparent : {true, false}) {
        SaveFileRequest request{QStringLiteral("clear.png"), ImageFormatId::JPEG, dir.path()};
        request.hasTransparency = transparent;
        SavePhotoDialog dialog(nullptr, request);
        dialog.show();
        QLabel* note = dialog.flattenNote();
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->text().contains(QStringLiteral("white")));
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(note->isVisible(), transparent) << "JPEG preselected";
        // Item 2 is PNG. As in a real pick, the text signal is sent by hand after the index was
        // set.
        types->setCurrentIndex(2);
        emit types->textActivated(types->itemText(2));
        EXPECT_FALSE(note->isVisible()) << "PNG keeps the transparency";
        // Typing is the second way to change the type, and it has to bring the note back just as
        // the list does.
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        field->clear();
        QTest::keyClicks(field, QStringLiteral("clear.jpg")); // a typed extension chooses JPEG
        EXPECT_EQ(dialog.chosenType(), ImageFormatId::JPEG);
        EXPECT_EQ(note->isVisible(), transparent) << "JPEG typed";
    }
}

TEST(SaveDialog, ReplacingIsConfirmedForTheNameThatIsReallyWritten) {
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("photo.jpg")));
    // The file must exist before the dialog is accepted, as its presence is what raises the
    // question.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();

    SavePhotoDialog dialog(
        nullptr, SaveFileRequest{QStringLiteral("photo"), ImageFormatId::JPEG, dir.path()});
    dialog.show();
    QString asked;
    // Starts as AutoText so that the check for PlainText below fails if the handler did not run.
    Qt::TextFormat askedFormat = Qt::AutoText;
    {
        // The answer is set up before accept() is called, because accept() does not return until
        // the question is closed. The handler runs inside that call and notes what was asked.
        ModalAnswer<QMessageBox> decline(QStringLiteral("the replace question"),
                                         [&](QMessageBox* box) {
                                             asked = box->text();
                                             askedFormat = box->textFormat();
                                             box->button(QMessageBox::Cancel)->click();
                                         });
        // The question has to be about the final name, extension included. Looking for a file
        // called plain "photo" would find none, and photo.jpg would be replaced without a word.
        dialog.accept(); // "photo" would be written as photo.jpg
        EXPECT_TRUE(decline.done());
    }
    EXPECT_TRUE(asked.contains(QStringLiteral("photo.jpg"))) << asked.toStdString();
    EXPECT_EQ(askedFormat, Qt::PlainText) << "a name such as <i>photo.jpg is shown as it is";
    EXPECT_FALSE(dialog.choice().has_value()) << "declining keeps the dialog open";

    {
        ModalAnswer<QMessageBox> confirm(
            QStringLiteral("the replace question"),
            [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        // The same dialog is accepted a second time, which shows that declining left it usable.
        // Once the user says yes, the choice carries the full path with the added extension.
        dialog.accept();
        EXPECT_TRUE(confirm.done());
    }
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->path, dir.filePath(QStringLiteral("photo.jpg")));
}

TEST(SaveDialog, TheJpegQualityIsOfferedForJpegAndComesBackWithTheChoice) {
    QTemporaryDir dir;
    SaveFileRequest request{QStringLiteral("holiday-grunge.png"), ImageFormatId::PNG, dir.path()};
    request.quality = 0.8f;
    SavePhotoDialog dialog(nullptr, request);
    QDoubleSpinBox* quality = dialog.qualityField();
    ASSERT_NE(quality, nullptr);
    // 0.8f widened to double is 0.800000011920929, but a QDoubleSpinBox rounds to its decimals, so
    // the field holds the double 0.8.
    EXPECT_DOUBLE_EQ(quality->value(), 0.8);
    EXPECT_FALSE(quality->isEnabled()) << "PNG has no quality";
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->clear();
    // The dialog started with PNG; the typed extension alone switches the type and with it enables
    // the quality field.
    QTest::keyClicks(field, QStringLiteral("holiday.jpg"));
    EXPECT_TRUE(quality->isEnabled());
    quality->setValue(0.65);
    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->type, ImageFormatId::JPEG);
    // The field works in double and the choice holds a float, so the comparison allows for the
    // conversion.
    EXPECT_FLOAT_EQ(dialog.choice()->quality, 0.65f);
}

// Every type of the dialog is a writable format of the table: choosing it
// names the file with its extension and offers the quality where the format
// takes one; typing a name of it chooses it.
TEST(SaveDialog, OffersEveryWritableFormatWithItsQuality) {
    QTemporaryDir dir;
    SaveFileRequest request{QStringLiteral("holiday-grunge.png"), ImageFormatId::PNG, dir.path()};
    SavePhotoDialog dialog(nullptr, request);
    dialog.show();
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(types, nullptr);
    ASSERT_NE(field, nullptr);
    const std::vector<ImageFormatId>& formats = SaveFormats();
    // The list and the table must have the same length, since the loop below uses one index for
    // both. The order is checked by the type each index selects.
    ASSERT_EQ(types->count(), int(formats.size()));
    // Names two formats outright. The loop takes its expectations from the table, so it could not
    // notice if one of them dropped out of it.
    for (ImageFormatId id : {ImageFormatId::WEBP, ImageFormatId::AVIF})
        EXPECT_NE(std::find(formats.begin(), formats.end(), id), formats.end());
    for (int i = 0; i < types->count(); ++i) {
        const ImageFormat& format = FormatInfo(formats[size_t(i)]);
        SCOPED_TRACE(format.name);
        types->setCurrentIndex(i);
        emit types->textActivated(types->itemText(i));
        EXPECT_EQ(dialog.chosenType(), format.id);
        // The stem stays while the ending changes. Each round starts from the name the previous
        // one left, so a dialog that appended extensions would soon show two of them.
        EXPECT_EQ(field->text(), QStringLiteral("holiday-grunge.") + format.extensions[0]);
        // Compares the field with the format's own property, so formats with and without a quality
        // are both covered by one line.
        EXPECT_EQ(dialog.qualityField()->isEnabled(), format.takesQuality);
    }
    field->clear();
    QTest::keyClicks(field, QStringLiteral("holiday.webp"));
    // The last pick in the loop may have left another type selected; the typed ending has to
    // override it.
    EXPECT_EQ(dialog.chosenType(), ImageFormatId::WEBP);
    EXPECT_TRUE(dialog.qualityField()->isEnabled());
}

TEST(MainWindow, SavingWritesOnAWorkerWithProgressWhileOnlyOriginalStaysUsable) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QString target = w.dir.filePath(QStringLiteral("saved.png"));
    QString proposed;
    // The handler has to be in place before the click, because the click does not return while the
    // save dialog is open.
    ModalAnswer<SavePhotoDialog> answer(QStringLiteral("the save dialog"),
                                        [&](SavePhotoDialog* dialog) {
                                            proposed = dialog->typedName();
                                            // A bare name is resolved against the folder the
                                            // dialog offers. That this is the photo's own folder
                                            // shows further down, where the saved path equals
                                            // target.
                                            dialog->setTypedName(QStringLiteral("saved.png"));
                                            dialog->accept();
                                        });
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    // The click returns once the dialog was answered: the writing runs on the
    // worker, and its hand-over waits for this thread's event loop.
    EXPECT_TRUE(answer.done());
    // The proposal joins the photo's base name and the look's name, so accepting it does not point
    // at the photo itself.
    EXPECT_EQ(proposed, QStringLiteral("photo-pop-grunge.png")) << proposed.toStdString();
    ASSERT_TRUE(w.window.isSaving());
    EXPECT_TRUE(w.window.saveProgressBar()->isVisible());
    EXPECT_TRUE(w.window.saveCancelButton()->isVisible());
    EXPECT_TRUE(w.window.saveCancelButton()->isEnabled());
    // Showing the original just changes what the view displays, while opening, saving and the look
    // controls could alter what the worker is rendering.
    EXPECT_TRUE(w.window.originalButton()->isEnabled()) << "Original works during a save";
    EXPECT_FALSE(Button(w.window, "getPhotoButtonRef")->isEnabled());
    EXPECT_FALSE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_FALSE(Button(w.window, "randomizeButtonRef")->isEnabled());
    EXPECT_FALSE(w.window.floatingWindow()->isEnabled());

    // The wait runs the event loop, which delivers the worker's result; after that the controls
    // must be back without further input.
    ASSERT_TRUE(WaitFor(QStringLiteral("the save to end"), [&] { return !w.window.isSaving(); }));
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_TRUE(w.window.floatingWindow()->isEnabled());
    EXPECT_FALSE(w.window.saveProgressBar()->isVisible());
    EXPECT_FALSE(w.window.saveCancelButton()->isVisible());
    EXPECT_EQ(w.window.controller().lastSavedPath(), target);
    // The file is read back from disk, so this covers the writing and not just the state the
    // window reports.
    const QImage saved(target);
    EXPECT_EQ(saved.size(), QSize(64, 48)) << "the full-size render, not the preview";
    // The folder is remembered as the start for the next save.
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectoryForSave")),
              QFileInfo(target).absolutePath());
}

TEST(MainWindow, ReplacingTheEditedPhotoIsAskedWithCancelAsTheDefault) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    QFile original(w.photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The whole file is kept in memory, so that the comparison at the end covers its bytes and not
    // merely its presence.
    const QByteArray before = original.readAll();
    original.close();
    ModalAnswer<SavePhotoDialog> answer(QStringLiteral("the save dialog"),
                                        [&](SavePhotoDialog* dialog) {
                                            // The photo's own name, as PNG: the dialog
                                            // leaves the question to the window.
                                            dialog->setTypedName(QFileInfo(w.photo).fileName());
                                            dialog->accept();
                                        });
    QString text;
    bool cancelIsDefault = false;
    // Two modal windows follow each other within one click: the save dialog and then this
    // question. Both handlers are therefore set up beforehand.
    ModalAnswer<QMessageBox> question(
        QStringLiteral("the question for the edited photo"), [&](QMessageBox* box) {
            text = box->text();
            // The default button answers Return and the escape button answers Escape or closing
            // the box. With both on Cancel, a hasty key press keeps the original.
            cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel) &&
                              box->escapeButton() == box->button(QMessageBox::Cancel);
            QTest::keyClick(box, Qt::Key_Return); // the default answer
        });
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    EXPECT_TRUE(answer.done());
    EXPECT_TRUE(question.done());
    EXPECT_FALSE(w.window.isSaving());
    EXPECT_TRUE(text.contains(QStringLiteral("the photo you are editing"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("loses the original"))) << text.toStdString();
    EXPECT_TRUE(cancelIsDefault);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    // An empty path shows that the controller did not count the declined save as done.
    EXPECT_TRUE(w.window.controller().lastSavedPath().isEmpty());
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_EQ(w.window.statusBar()->currentMessage(),
              QStringLiteral("Save cancelled; the existing file was kept"));

    // Cancelled in the dialog: the status bar says that nothing was written.
    ModalAnswer<SavePhotoDialog> cancel(QStringLiteral("the save dialog, to cancel it"),
                                        [](SavePhotoDialog* dialog) { dialog->reject(); });
    // Cancelling in the dialog itself gives a different message from declining the replacement, as
    // here no existing file was at stake.
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    EXPECT_TRUE(cancel.done());
    EXPECT_EQ(w.window.statusBar()->currentMessage(),
              QStringLiteral("Save cancelled; nothing was written"));
}

TEST(MainWindow, ARenderFinishingWhileOriginalIsHeldIsWhatTheReleaseShows) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QImage photo = GetNSImage(w.window.controller().scaledCropPhoto());
    // The look does not change in this test, so the new render has the same pixels as the old one.
    // The cache key is what tells the two apart.
    const qint64 oldRender = w.window.backgroundView()->image().cacheKey();
    QTest::mousePress(w.window.originalButton(), Qt::LeftButton);
    // Asks for the redraw directly, because the mouse button is held on Original and cannot be
    // used for another control.
    w.window.controller().requestRedraw();
    ASSERT_TRUE(w.rendered());
    // The render is complete at this point, so seeing the photo below means that the finished
    // render was kept back and not that it was late.
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.window.backgroundView()->image(), photo) << "the original stays while held";
    QTest::mouseRelease(w.window.originalButton(), Qt::LeftButton);
    EXPECT_NE(w.window.backgroundView()->image().cacheKey(), oldRender)
        << "the newer render comes back";
    EXPECT_NE(w.window.backgroundView()->image(), photo);
}

TEST(MainWindow, APhotoThatCannotBeOpenedIsExplainedAndLeavesSaveOff) {
    OpenWindow w;
    const QString broken = w.dir.filePath(QStringLiteral("broken.jpg"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The ending says JPEG but the content is text, so the failure comes from reading the file and
    // not from its name.
    f.write("not a photo at all");
    f.close();
    w.window.openFileFromDesktop(broken);
    const QString shown = DismissErrorBox("the error box of a broken photo");
    EXPECT_TRUE(shown.contains(QStringLiteral("broken.jpg"))) << shown.toStdString();
    // The title keeps the bare application name: the window must not take over the name of a file
    // it could not open.
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("Kestrova")) << "no photo, no file name";
    EXPECT_FALSE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_FALSE(Button(w.window, "originalButton")->isEnabled());
    EXPECT_TRUE(Button(w.window, "getPhotoButtonRef")->isEnabled());
}

TEST(MainWindow, PageDownAndPageUpStepThroughTheFolderAndTheTitleCounts) {
    OpenWindow w;
    const QString next = w.dir.filePath(QStringLiteral("photo2.png"));
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(qRgb(10, 200, 30));
    // Saved before the first photo is opened, so the folder already has two photos when the title
    // counts them.
    ASSERT_TRUE(small.save(next));
    ASSERT_TRUE(w.open());
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("photo.png (1 of 2) — Kestrova"));
    // Switches to look 1, as look 0 is also the start value and could not show that the look
    // survives the step to the next photo.
    w.window.lookActions()[1]->trigger();
    ASSERT_TRUE(w.rendered());

    QTest::keyClick(&w.window, Qt::Key_PageDown);
    // The step is over when the controller reports the new path. Waiting for the busy indicator
    // alone could succeed at once on the photo still in view.
    ASSERT_TRUE(WaitFor(QStringLiteral("photo2.png opened"),
                        [&] { return w.window.controller().imagePath() == next; }));
    ASSERT_TRUE(w.settled());
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("photo2.png (2 of 2) — Kestrova"));
    EXPECT_EQ(w.window.controller().currentEffect(), 1) << "the look stays";
    EXPECT_TRUE(w.window.lookActions()[1]->isChecked());

    QTest::keyClick(&w.window, Qt::Key_PageUp);
    ASSERT_TRUE(WaitFor(QStringLiteral("photo.png opened again"),
                        [&] { return w.window.controller().imagePath() == w.photo; }));
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("photo.png (1 of 2) — Kestrova"));
}

TEST(MainWindow, PresetFilesAreExportedFromTheBrowserAndImportedByMenuAndDrop) {
    OpenWindow w;
    LookController* bleach = w.window.controller().effectAt(1);
    // A strength set by hand gives the preset a value of its own to carry through export and
    // import.
    ASSERT_TRUE(bleach->setFieldFromText(QStringLiteral("strength"), QStringLiteral("0.4")));
    ASSERT_TRUE(bleach->saveEffectPreset(QStringLiteral("Window Share")));
    // Keeps the preset's text as it is now; the copy imported last is compared with it, so a value
    // lost on the way through the file would show.
    const QString body = bleach->getEffectPresetForSave();

    // The browser's context menu asks for a file and writes the preset there.
    const QString shared = w.dir.filePath(QStringLiteral("share.kestrova-preset"));
    // Sends the signal of the browser's context menu directly; the 1 is the index of the look the
    // preset belongs to.
    emit w.window.floatingWindow()->presetCategoryList()->exportRequested(
        QStringLiteral("Window Share"), 1);
    QFileDialog* save = nullptr;
    // The assignment inside the condition is deliberate: it stores the dialog for use below, and
    // its value is null, and so false, until the dialog exists.
    ASSERT_TRUE(WaitFor(QStringLiteral("the export dialog"), [&] {
        return (save = w.window.findChild<QFileDialog*>(QStringLiteral("exportPresetDialog")));
    }));
    // The signal is sent by hand, as the dialog would on confirming, which keeps the test
    // independent of typing a path into it.
    emit save->fileSelected(shared);
    save->close();
    ASSERT_TRUE(QFile::exists(shared));

    // File > Import Preset… and a drop each add a copy under the next free name.
    auto* import = w.window.findChild<QAction*>(QStringLiteral("actionImportPreset"));
    ASSERT_TRUE(import);
    import->trigger();
    QFileDialog* open = nullptr;
    ASSERT_TRUE(WaitFor(QStringLiteral("the import dialog"), [&] {
        return (open = w.window.findChild<QFileDialog*>(QStringLiteral("importPresetDialog")));
    }));
    emit open->fileSelected(shared);
    open->close();
    // "Window Share" is taken by the preset saved above, so the first import becomes "Window Share
    // 2" and the drop below "Window Share 3".
    EXPECT_TRUE(bleach->listEffectPresets().contains(QStringLiteral("Window Share 2")));
    EXPECT_TRUE(w.window.statusBar()->currentMessage().contains(QStringLiteral("Window Share 2")))
        << w.window.statusBar()->currentMessage().toStdString();
    // The drop handler takes photos as well as preset files, so it has to tell them apart. The
    // empty image path below shows that this file was not treated as a photo.
    w.window.handleDragDropFiles({shared});
    EXPECT_TRUE(bleach->listEffectPresets().contains(QStringLiteral("Window Share 3")));
    bleach->loadEffectPreset(QStringLiteral("Window Share 3"));
    EXPECT_EQ(bleach->getEffectPresetForSave(), body);
    EXPECT_EQ(w.window.controller().imagePath(), QString()) << "a dropped preset opens no photo";

    // A refused file is explained, naming it.
    const QString hostile = w.dir.filePath(QStringLiteral("bad.kestrova-preset"));
    {
        QFile f(hostile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header is well formed but names a look that does not exist, so the refusal comes
        // from the content and not from an unknown kind of file.
        f.write("kestrova-preset 1\nlook: nowhere\nname: x\n\n1\n");
    }
    w.window.handleDragDropFiles({hostile});
    const QString shown = DismissErrorBox("the error box of a refused preset file");
    EXPECT_TRUE(shown.contains(hostile)) << shown.toStdString();
}

TEST(MainWindow, AFileThatCannotBeOpenedLeavesThePhotoBeingEditedAsItWas) {
    OpenWindow w;
    // Opened once, so that Open Recent lists it, and damaged since.
    const QString damaged = w.dir.filePath(QStringLiteral("damaged.png"));
    // The copy is a good photo for now. It has to open once to enter the recent list, which is why
    // it is damaged only later.
    ASSERT_TRUE(QFile::copy(w.photo, damaged));
    w.window.openFileFromDesktop(damaged);
    ASSERT_TRUE(w.rendered());
    // Goes back to the first photo, the one that has to survive the failed attempts.
    ASSERT_TRUE(w.open());
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("damaged since");
    }
    w.window.lookActions()[2]->trigger(); // an edit the history holds
    ASSERT_TRUE(w.rendered());
    ASSERT_TRUE(w.settled());
    // There must be something to undo already, or the history check after each failure would say
    // nothing.
    ASSERT_TRUE(w.window.undoAction()->isEnabled());
    const QImage picture = w.window.backgroundView()->image();
    const QString title = w.window.windowTitle();
    // damaged.png stands before photo.png among the folder's photos.
    ASSERT_EQ(title, QStringLiteral("photo.png (2 of 2) — Kestrova"));

    // The path is not created, so the desktop case covers an absent file and the other two a
    // damaged one.
    const QString missing = w.dir.filePath(QStringLiteral("missing.jpg"));
    // One row for each way into the window, with the path its message must mention. All of them
    // run against the same open photo, so a trace left by one failure would also show up in the
    // next round.
    const struct {
        const char* door;
        std::function<void()> open;
        QString named;
    } doors[] = {
        {"the desktop", [&] { w.window.openFileFromDesktop(missing); }, missing},
        {"a drop", [&] { w.window.handleDragDropFiles({damaged}); }, damaged},
        {"Open Recent",
         [&] {
             // The menu is not popped up here, so its signal is sent by hand to give it the chance
             // to refresh its entries as it would on opening.
             emit w.window.recentMenu()->aboutToShow();
             for (QAction* a : w.window.recentMenu()->actions())
                 if (a->data().toString() == damaged) {
                     // Returns straight after the trigger, because opening a file may rebuild the
                     // menu whose actions are being walked through.
                     a->trigger();
                     return;
                 }
             ADD_FAILURE() << "Open Recent does not list the damaged photo";
         },
         damaged},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.door);
        door.open();
        const QString shown = DismissErrorBox("the error box of a photo that cannot be opened");
        EXPECT_TRUE(shown.contains(door.named)) << shown.toStdString();
        // Steps that the failed attempt may have scheduled run first, so a late change to the
        // picture or the title would be caught as well.
        ASSERT_TRUE(w.settled());
        EXPECT_EQ(w.window.windowTitle(), title);
        EXPECT_EQ(w.window.controller().imagePath(), w.photo);
        EXPECT_EQ(w.window.backgroundView()->image(), picture) << "the render stays in sight";
        EXPECT_EQ(w.window.controller().currentEffect(), 2);
        EXPECT_TRUE(w.window.lookActions()[2]->isChecked());
        EXPECT_TRUE(w.window.undoAction()->isEnabled()) << "the history stays";
        EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
        EXPECT_TRUE(Button(w.window, "originalButton")->isEnabled());
    }
    // An enabled undo action could still belong to a cleared history. Triggering it shows that the
    // step before look 2 was kept.
    w.window.undoAction()->trigger();
    EXPECT_EQ(w.window.controller().currentEffect(), 0);
}

TEST(MainWindow, OpenStartsInTheLastFolderAndRemembersTheChosenOne) {
    OpenWindow w;
    QTemporaryDir other;
    // A second folder, different from the photo's, makes it visible whether the dialog follows the
    // preference and whether the later choice replaces it.
    Platform::SetPreferenceString(QStringLiteral("LastDirectory"), other.path());

    // Cancelled: nothing changes.
    QTest::mouseClick(Button(w.window, "getPhotoButtonRef"), Qt::LeftButton);
    // The click has returned with the question still open, so the test can drive it directly
    // without a handler for a blocking dialog.
    QFileDialog* dialog = w.window.openPanel();
    ASSERT_NE(dialog, nullptr) << "Open shows its question without waiting for it";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Both paths are made absolute in the same way, so a difference in spelling cannot fail the
    // comparison.
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(other.path()).absolutePath());
    dialog->reject();
    // Once the question is answered, openPanel() has to become null, which may take a turn of the
    // event loop.
    ASSERT_TRUE(WaitFor(QStringLiteral("the cancelled open question to go"),
                        [&] { return !w.window.openPanel(); }));
    EXPECT_FALSE(w.window.controller().hasPhoto());
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectory")), other.path());

    // Chosen: the photo opens and its folder is the next start.
    QTest::mouseClick(Button(w.window, "getPhotoButtonRef"), Qt::LeftButton);
    ASSERT_TRUE(ChooseInOpenPanel(w.window.openPanel(), w.photo));
    // The preference now holds the folder of the chosen photo, in place of the one set at the
    // start of the test.
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectory")),
              QDir(w.dir.path()).absolutePath());
    ASSERT_TRUE(w.rendered());
    EXPECT_EQ(w.window.controller().imagePath(), w.photo);
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("photo.png (1 of 1) — Kestrova"));
}

TEST(MainWindow, AMissingFolderIsExplainedBeforeRenderingAndTheWindowComesBack) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QString target = w.dir.filePath(QStringLiteral("no-such-folder/out.png"));
    ModalAnswer<SavePhotoDialog> answer(QStringLiteral("the save dialog"),
                                        [&target](SavePhotoDialog* dialog) {
                                            // Gives a complete path instead of a name, which leads
                                            // the save away from the dialog's folder into one that
                                            // does not exist.
                                            dialog->setTypedName(target);
                                            dialog->accept();
                                        });
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    EXPECT_TRUE(answer.done());
    // Checked right after the click: the folder is tested before the worker starts, so the user
    // does not wait for a full-size render that could not be written.
    EXPECT_FALSE(w.window.isSaving()) << "refused before any rendering";
    const QString shown = DismissErrorBox("the error box of an unwritable folder");
    EXPECT_TRUE(shown.contains(QStringLiteral("no-such-folder"))) << shown.toStdString();
    // The folder must not be created on the user's behalf either.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_TRUE(w.window.floatingWindow()->isEnabled());
}

TEST(MainWindow, APreviewStepDueDuringASaveWaitsUntilTheSaveIsOver) {
    // A preview step asked for just as the save starts comes due while the
    // worker renders the same look at full size; it must wait until the save
    // is over.
    OpenWindow w;
    const QString big = w.dir.filePath(QStringLiteral("big.png"));
    // Six million pixels keep the worker busy long enough for the preview step to come due during
    // the save.
    QImage img(3000, 2000, QImage::Format_RGB32);
    img.fill(qRgb(90, 120, 150));
    ASSERT_TRUE(img.save(big));
    w.window.openFileFromDesktop(big);
    ASSERT_TRUE(w.rendered());
    const qint64 shown = w.window.backgroundView()->image().cacheKey();

    ModalAnswer<SavePhotoDialog> answer(QStringLiteral("the save dialog"),
                                        [&](SavePhotoDialog* dialog) {
                                            dialog->setTypedName(QStringLiteral("big-out.tif"));
                                            dialog->accept();
                                            // Requested after accept() but still within the click,
                                            // so the step is scheduled just before the save
                                            // begins.
                                            w.window.controller().requestRedraw();
                                        });
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    ASSERT_TRUE(answer.done());
    // Held while the save runs, whenever it comes due; the preview stays.
    bool keptWhileSaving = true;
    // The condition runs at each turn of the wait and so samples the view all through the save. A
    // changed cache key in one sample is remembered, even if the picture changed back afterwards.
    ASSERT_TRUE(WaitFor(QStringLiteral("the save to end"), [&] {
        if (w.window.isSaving() && w.window.backgroundView()->image().cacheKey() != shown)
            keptWhileSaving = false;
        return !w.window.isSaving();
    }));
    EXPECT_TRUE(keptWhileSaving) << "the look rendered a preview during the save";
    // The step was put off and not dropped: after the save a new image has to arrive.
    EXPECT_TRUE(WaitFor(QStringLiteral("the held step to render after the save"), [&] {
        return !w.window.hud()->isVisible() &&
               w.window.backgroundView()->image().cacheKey() != shown;
    }));
}

TEST(MainWindow, ThePanelDocksBesideThePhotoAndItsPlaceIsRestoredWithTheWindowSize) {
    // Each layout starts from none saved, and none is left for later tests.
    struct Forget {
        // Clearing on construction and again on destruction protects this test from earlier
        // layouts and later tests from this one, also when an ASSERT leaves the function early.
        Forget() { clear(); }
        ~Forget() { clear(); }
        static void clear() {
            for (const char* key : {"MainWindow/Geometry", "MainWindow/State"})
                Platform::SetPreferenceString(QLatin1String(key), QString());
        }
    };
    // The two windows here are plain MainWindow objects without the OpenWindow helper, so the wait
    // is written out for them.
    auto settled = [](MainWindow& w) {
        return WaitFor(QStringLiteral("the start-up steps"),
                       [&w] { return w.scheduler().pendingSteps() == 0; });
    };
    // The rows differ in each property, so a layout that was not restored cannot pass as the
    // default, which is docked at the right and shown.
    const struct {
        const char* layout;
        bool floating;
        Qt::DockWidgetArea area;
        bool shown;
    } layouts[] = {{"hidden at the left", false, Qt::LeftDockWidgetArea, false},
                   {"floating", true, Qt::RightDockWidgetArea, true}};
    for (const auto& c : layouts) {
        // Made anew for each row and ahead of both windows, so the second row does not begin with
        // the layout of the first.
        Forget forget;
        {
            // The inner scope ends this window before the second is made. What the second one
            // shows can then come from the stored preferences alone.
            MainWindow first;
            first.show();
            first.applicationDidFinishLaunching();
            ASSERT_TRUE(settled(first));
            FloatingPanel* panel = first.floatingWindow();
            ASSERT_TRUE(panel->isVisible()) << c.layout;
            EXPECT_FALSE(panel->isFloating()) << c.layout;
            EXPECT_EQ(first.dockWidgetArea(panel), Qt::RightDockWidgetArea) << c.layout;
            // Docked, the panel takes its own column: it covers neither the photo
            // nor the buttons under it.
            const QWidget* central = first.centralWidget();
            EXPECT_FALSE(panel->geometry().intersects(central->geometry())) << c.layout;
            EXPECT_TRUE(panel->features().testFlag(QDockWidget::DockWidgetFloatable));
            EXPECT_TRUE(panel->features().testFlag(QDockWidget::DockWidgetMovable));

            first.resize(1240, 700);
            // The panel is given its area first and floated afterwards, since adding a dock widget
            // to an area docks it.
            first.addDockWidget(c.area, panel);
            panel->setFloating(c.floating);
            auto* toggle = first.findChild<QAction*>(QStringLiteral("actionShowPanel"));
            ASSERT_NE(toggle, nullptr);
            EXPECT_TRUE(toggle->isChecked()) << c.layout;
            if (!c.shown) {
                toggle->trigger(); // View > Panel
                EXPECT_FALSE(panel->isVisible()) << c.layout;
                EXPECT_FALSE(toggle->isChecked()) << c.layout;
            }
            // The layout is stored by the time the window has closed, which is why the close is
            // checked before the next window is started.
            ASSERT_TRUE(first.close());
        }
        MainWindow second;
        second.show();
        second.applicationDidFinishLaunching();
        ASSERT_TRUE(settled(second));
        FloatingPanel* panel = second.floatingWindow();
        auto* toggle = second.findChild<QAction*>(QStringLiteral("actionShowPanel"));
        EXPECT_EQ(second.size(), QSize(1240, 700)) << c.layout;
        EXPECT_EQ(panel->isFloating(), c.floating) << c.layout;
        EXPECT_EQ(panel->isVisible(), c.shown)
            << c.layout << ": start-up shows the presets, but not a panel the user hid";
        EXPECT_EQ(toggle->isChecked(), c.shown) << c.layout;
        // A floating panel is in no column, so its area is compared for the docked row only.
        if (!c.floating) {
            EXPECT_EQ(second.dockWidgetArea(panel), c.area) << c.layout;
        }
        // A panel button brings a hidden panel back where it was.
        QTest::mouseClick(Button(second, "bordersButtonRef"), Qt::LeftButton);
        EXPECT_TRUE(panel->isVisible()) << c.layout;
        EXPECT_TRUE(toggle->isChecked()) << c.layout;
        // The button does two things to a hidden panel: it shows it in its old place and switches
        // it to the borders page.
        EXPECT_EQ(panel->shownHost(), FloatingPanel::Host::Borders) << c.layout;
        if (!c.floating) {
            EXPECT_EQ(second.dockWidgetArea(panel), c.area) << c.layout;
        }
    }
}

TEST(FloatingPanelPlace, AFloatedPanelIsKeptOnTheScreenAndOffTheButtons) {
    // The panel at x = 2500 is off the 1920 wide screen and moves to the main window's right edge,
    // 200 + 1200 = 1400. The one at y = 500 would end at 1140, over the buttons and below the
    // screen, so it moves to the same edge and up to 1080 - 640 = 440.
    const QRect screen(0, 0, 1920, 1080);
    const QRect main(200, 100, 1200, 800), buttons(200, 850, 1200, 50);
    // A window filling the screen leaves no room beside it, so the panel keeps x = 500 and ends
    // where the buttons begin: 1030 - 640 = 390. In the last row the height is cut from 1500 to
    // 1080; the right side has 1920 - 1600 = 320 pixels, too few for 356, so the panel goes left
    // to 400 - 356 = 44.
    const struct {
        const char* what;
        QRect panel, main, buttons, expected;
    } cases[] = {
        {"in sight: stays", QRect(1450, 100, 356, 640), main, buttons, QRect(1450, 100, 356, 640)},
        {"on a screen gone: beside the window", QRect(2500, 100, 356, 640), main, buttons,
         QRect(1400, 100, 356, 640)},
        {"over the buttons: beside the window", QRect(800, 500, 356, 640), main, buttons,
         QRect(1400, 440, 356, 640)},
        {"the window fills the screen: above its buttons", QRect(500, 600, 356, 640),
         QRect(0, 0, 1920, 1080), QRect(0, 1030, 1920, 50), QRect(500, 390, 356, 640)},
        {"taller than the screen: cut to it, left of the window", QRect(100, -50, 356, 1500),
         QRect(400, 100, 1200, 800), QRect(400, 850, 1200, 50), QRect(44, 0, 356, 1080)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatingPanel::placeInSight(c.panel, c.main, c.buttons, screen), c.expected)
            << c.what;
}

TEST(MainWindow, AFloatedPanelIsAToolWindowOfTheMainWindowAndComesBackOffItsButtons) {
    // Empties the stored geometry and state before the first window starts and again when the test
    // ends, whichever way it ends.
    struct Forget {
        Forget() { clear(); }
        ~Forget() { clear(); }
        static void clear() {
            for (const char* key : {"MainWindow/Geometry", "MainWindow/State"})
                Platform::SetPreferenceString(QLatin1String(key), QString());
        }
    } forget;
    // The result is in screen coordinates, as is the panel's frame geometry it is compared with.
    // Without a button bar it is an invalid rectangle, which the check below turns into a failure.
    auto buttonsOf = [](MainWindow& w) {
        auto* bar = w.findChild<QWidget*>(QStringLiteral("buttonBar"));
        return bar ? QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()) : QRect();
    };
    {
        MainWindow first;
        first.show();
        first.applicationDidFinishLaunching();
        ASSERT_TRUE(WaitFor(QStringLiteral("the start-up steps"),
                            [&] { return first.scheduler().pendingSteps() == 0; }));
        FloatingPanel* panel = first.floatingWindow();
        panel->setFloating(true);
        // The native window of the panel comes into being when it is floated, and the transient
        // parent can be read only once it exists.
        ASSERT_TRUE(WaitFor(QStringLiteral("the floated panel's window"),
                            [panel] { return panel->windowHandle() && panel->isVisible(); }));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool)) << "kept above its main window";
        // The transient parent ties the tool window to this main window for the window manager, so
        // it stays above it.
        EXPECT_EQ(panel->windowHandle()->transientParent(), first.windowHandle());
        const QRect buttons = buttonsOf(first);
        ASSERT_TRUE(buttons.isValid());
        panel->resize(300, 240);
        // The panel is 240 high and starts 120 above the buttons, so its lower half reaches over
        // them. This is the position that must not be restored as it stands.
        panel->move(buttons.left() + 40, buttons.top() - 120); // over the buttons
        ASSERT_TRUE(WaitFor(QStringLiteral("the panel over the buttons"),
                            [&] { return panel->frameGeometry().intersects(buttons); }));
        ASSERT_TRUE(first.close());
    }
    MainWindow second;
    second.show();
    second.applicationDidFinishLaunching();
    FloatingPanel* panel = second.floatingWindow();
    // The available geometry leaves out areas such as a task bar, so the panel must not end up
    // under one.
    const QRect screen = second.screen()->availableGeometry();
    EXPECT_TRUE(WaitFor(QStringLiteral("the floated panel in sight, off the buttons"),
                        [&] {
                            // The frame counts and not just the content, as a title bar off the
                            // screen would leave nothing to drag the panel by.
                            const QRect at = panel->frameGeometry();
                            return panel->isFloating() && screen.contains(at) &&
                                   !at.intersects(buttonsOf(second));
                        }))
        << "panel at " << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
}

namespace {

// The pickers of a look's panels mark exactly what its record names (the
// none entry for an empty name), in every grid built so far.
::testing::AssertionResult MarksFollowTheRecord(EffectPanelController* panels,
                                                LookController* look) {
    if (!panels || !look)
        return ::testing::AssertionFailure() << "no panels";
    // Counts the pickers that already have tiles. A picker without them is still checked for the
    // name it marks, but has no tiles to compare.
    int built = 0;
    for (const FieldDescriptor& f : look->fields()) {
        if (f.control != ControlKind::ImageList)
            continue;
        auto* list = panels->outlet<GenericImageList>(QLatin1String(f.outlet));
        if (!list)
            return ::testing::AssertionFailure() << "no picker " << f.outlet;
        // The record stores "no texture" as an empty name, while the picker marks its none tile by
        // file name. The empty name is translated, with separate none tiles for borders and for
        // overlays.
        QString expected = look->nameValue(f);
        if (expected.isEmpty())
            expected =
                QLatin1String(f.texture == TextureSlot::Border ? LookController::kBorderNone
                                                               : LookController::kOverlayNone);
        if (list->markedImage().compare(expected, Qt::CaseInsensitive) != 0)
            return ::testing::AssertionFailure()
                   << f.outlet << " marks " << list->markedImage().toStdString() << ", not "
                   << expected.toStdString();
        for (const ImageButton* b : list->buttons()) {
            // Compares the mark with the match in both directions: the right tile without a mark
            // fails, and so does a mark on some other tile.
            if (b->isMarked() != (b->text().compare(expected, Qt::CaseInsensitive) == 0))
                return ::testing::AssertionFailure()
                       << f.outlet << ": tile " << b->text().toStdString()
                       << (b->isMarked() ? " marked" : " unmarked");
        }
        built += list->buttons().isEmpty() ? 0 : 1;
    }
    // Without this, a look with no built grid would pass although not one tile had been compared.
    if (built == 0)
        return ::testing::AssertionFailure()
               << "no picker of " << look->getEffectName().toStdString() << " was built";
    return ::testing::AssertionSuccess();
}

// Returns the names of the marked tiles as a list, so comparing it with a single name also fails
// when a second mark is left behind.
QStringList MarkedPresets(PresetCategoryList* browser) {
    QStringList names;
    for (const ImageButton* b : browser->presetButtons())
        if (b->isMarked())
            names << b->text();
    return names;
}

} // namespace

TEST(MainWindow, TheMarksFollowAPresetAndARandomLook) {
    OpenWindow w;
    // The seed makes the three random rounds below repeatable.
    w.window.controller().setRandomSource(LookRandomSource::seeded(77));
    ASSERT_TRUE(w.open());
    AppController& c = w.window.controller();
    PresetCategoryList* browser = w.window.floatingWindow()->presetCategoryList();
    // The border and overlay grids are built when they are first shown.
    QTest::mouseClick(Button(w.window, "bordersButtonRef"), Qt::LeftButton);
    QTest::mouseClick(Button(w.window, "overlaysButtonRef"), Qt::LeftButton);
    EXPECT_TRUE(MarksFollowTheRecord(w.window.panelsOf(0), c.effectAt(0)));

    // A Grunge preset with a border: applied from the browser.
    QTest::mouseClick(Button(w.window, "styleButtonRef"), Qt::LeftButton);
    // Lists the presets of look 2 in the browser without switching to that look; the check of the
    // current effect below relies on this.
    browser->categorySelected(2);
    LookController* grunge = c.effectAt(2);
    ImageButton* chosen = nullptr;
    // Candidates are loaded into a separate look, so the search neither changes the window's own
    // record nor asks for a redraw.
    const std::unique_ptr<LookController> probe = CreateLook(2); // reports to nobody
    for (ImageButton* b : browser->presetButtons()) {
        probe->loadEffectPreset(b->text());
        if (!probe->record().borderFileName.isEmpty()) {
            chosen = b;
            break;
        }
    }
    ASSERT_NE(chosen, nullptr) << "no factory preset of Grunge has a border";
    // Look 0 is still active, so the click below has to change the look as well as apply the
    // preset.
    ASSERT_EQ(c.currentEffect(), 0);
    // The name is copied before the click, since the browser may rebuild its tiles while it
    // applies the preset.
    const QString preset = chosen->text();
    QTest::mouseClick(chosen, Qt::LeftButton);
    ASSERT_EQ(c.currentEffect(), 2);
    EXPECT_EQ(MarkedPresets(browser), QStringList{preset});
    // Look 2 has panels of its own, with grids that have not been shown yet. Showing both pages
    // builds them, so the helper has tiles to check.
    QTest::mouseClick(Button(w.window, "bordersButtonRef"), Qt::LeftButton);
    QTest::mouseClick(Button(w.window, "overlaysButtonRef"), Qt::LeftButton);
    EXPECT_FALSE(grunge->record().borderFileName.isEmpty());
    EXPECT_TRUE(MarksFollowTheRecord(w.window.panelsOf(2), grunge)) << preset.toStdString();
    ASSERT_TRUE(w.rendered());

    // Random looks: no preset applies, and the pickers follow each new record.
    for (int round = 0; round < 3; ++round) {
        QTest::mouseClick(Button(w.window, "randomizeButtonRef"), Qt::LeftButton);
        // A random draw can land on another look, so the index is read again after the click and
        // its own pages are opened.
        const int active = c.currentEffect();
        QTest::mouseClick(Button(w.window, "bordersButtonRef"), Qt::LeftButton);
        QTest::mouseClick(Button(w.window, "overlaysButtonRef"), Qt::LeftButton);
        EXPECT_TRUE(MarksFollowTheRecord(w.window.panelsOf(active), c.effectAt(active)))
            << "round " << round;
        // The value -1 stands for no marked preset: random values belong to none, so the earlier
        // mark has to go.
        EXPECT_EQ(browser->markedEffect(), -1) << "round " << round;
        ASSERT_TRUE(w.rendered());
    }
    // Goes back to the category where a preset was marked before, to see that its tile does not
    // light up again.
    browser->categorySelected(2);
    EXPECT_TRUE(MarkedPresets(browser).isEmpty());
}

TEST(MainWindow, ATransparentPhotoIsShownOverACheckerboard) {
    OpenWindow w;
    // An opaque photo comes first, so the later change shows that the flag follows the photo and
    // is not simply on from the start.
    ASSERT_TRUE(w.open()); // opaque
    DocumentView* view = w.window.backgroundView();
    EXPECT_FALSE(view->hasTransparency());

    // Left half clear, right half translucent.
    const QString clear = w.dir.filePath(QStringLiteral("clear.png"));
    QImage img(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, x < 32 ? qRgba(0, 0, 0, 0) : qRgba(200, 120, 40, 128));
    ASSERT_TRUE(img.save(clear));
    // The opaque render's key lets the wait below tell the new photo's render from the picture
    // still on view.
    const qint64 before = view->image().cacheKey();
    w.window.openFileFromDesktop(clear);
    ASSERT_TRUE(WaitFor(QStringLiteral("the clear photo's render"), [&] {
        return !w.window.hud()->isVisible() && view->image().cacheKey() != before;
    }));
    // The render keeps the photo's transparency: it shows over the squares.
    ASSERT_NE(w.window.controller().getPreviewImage(), nullptr);
    EXPECT_TRUE(HasTransparency(*w.window.controller().getPreviewImage()));
    EXPECT_TRUE(view->hasTransparency());

    const int s = DocumentView::kCheckerSquare;
    // Draws the view into a transparent image. DrawChildren is passed without
    // DrawWindowBackground, so Qt does not fill in a window background that could hide a gap in
    // the view's own painting.
    auto draw = [&] {
        QImage shown(view->size(), QImage::Format_ARGB32);
        shown.fill(Qt::transparent);
        view->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        return shown;
    };
    // The clear half is the bare checkerboard, square by square from the
    // picture's corner; in the translucent half each square shows the
    // photo's colour, not darkened by its alpha, half over it.
    auto expectCheckerboard = [&](const QImage& shown, bool original, const char* what) {
        const QRect r = view->imageRect();
        // Counts the clear squares that were compared, so that a tiny or empty picture cannot pass
        // without a check.
        int squares = 0;
        // Square centres well inside each half (the scaling blends the middle).
        for (int y = r.top() + s / 2; y < r.bottom() - s; y += s) {
            for (int x = r.left() + s / 2; x < r.right() - s; x += s) {
                // A band of four squares on either side of the middle belongs to neither half,
                // because scaling mixes clear and translucent pixels there.
                const bool clearHalf = x < r.left() + r.width() / 2 - 4 * s;
                const bool translucentHalf = x > r.left() + r.width() / 2 + 4 * s;
                // Column plus row decides the shade: square 0, 0 at the picture's corner is light,
                // 1, 0 is dark and 1, 1 is light again.
                const bool light = ((x - r.left()) / s + (y - r.top()) / s) % 2 == 0;
                const QRgb square =
                    light ? DocumentView::kCheckerLight : DocumentView::kCheckerDark;
                if (clearHalf) {
                    ASSERT_EQ(shown.pixel(x, y), square) << what << " at " << x << "," << y;
                    ++squares;
                } else if (translucentHalf && original) {
                    const QRgb p = shown.pixel(x, y);
                    // Ordinary blending with the photo's alpha of 128 out of 255. Red 200 over a
                    // channel value of 255 gives (200 * 128 + 255 * 127) / 255 = 227 in whole
                    // numbers; the tolerance of 3 absorbs rounding and scaling.
                    auto over = [&](int c, int under) { return (c * 128 + under * 127) / 255; };
                    ASSERT_NEAR(qRed(p), over(200, qRed(square)), 3) << what << " at " << x;
                    ASSERT_NEAR(qGreen(p), over(120, qGreen(square)), 3) << what << " at " << x;
                    ASSERT_NEAR(qBlue(p), over(40, qBlue(square)), 3) << what << " at " << x;
                }
            }
        }
        EXPECT_GT(squares, 100) << what;
    };
    // The look changes the colours of the translucent half, so for the render the bare squares
    // alone are compared.
    expectCheckerboard(draw(), false, "the render");

    // Held, the Original shows the photo itself.
    QTest::mousePress(w.window.originalButton(), Qt::LeftButton);
    ASSERT_TRUE(view->hasTransparency());
    // Drawn while the button is down and compared after the release, so a failing comparison does
    // not leave the button held.
    const QImage original = draw();
    QTest::mouseRelease(w.window.originalButton(), Qt::LeftButton);
    expectCheckerboard(original, true, "the original");
}

namespace {

// The view's own pixels (without the scroll bars laid over it).
QImage ViewPixels(DocumentView* view) {
    QImage canvas(view->size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    // The empty flags leave out the child widgets, which is what keeps the scroll bars from
    // covering pixels.
    view->render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    return canvas;
}

// Whether the view at 100 % shows `expected` (a full-size picture) pixel for
// pixel over the part in sight, checked on a grid of points.
::testing::AssertionResult ShowsOneToOne(DocumentView* view, const QImage& expected) {
    const QImage seen = ViewPixels(view);
    const QRect part = view->visiblePhotoRect();
    // The photo's top left corner in view coordinates, negative when the view is scrolled. With an
    // origin of -600, -400 the view pixel 11, 7 shows the photo pixel 611, 407.
    const QPointF origin = view->photoRectInWidget().topLeft();
    // The last 20 columns and rows are left out. The strides of 7 and 11 keep the number of
    // samples small while still spreading them over the view.
    for (int y = 0; y < view->height() - 20; y += 7)
        for (int x = 0; x < view->width() - 20; x += 11) {
            const QPoint photo = QPoint(x, y) - origin.toPoint();
            // Points beside the photo or outside the visible part have no photo pixel to compare
            // with.
            if (!part.contains(photo))
                continue;
            if (seen.pixel(x, y) != expected.pixel(photo))
                return ::testing::AssertionFailure()
                       << "view pixel " << x << "," << y << " is not photo pixel " << photo.x()
                       << "," << photo.y();
        }
    return ::testing::AssertionSuccess();
}

} // namespace

// At 100 % the view shows the full-size render's own pixels in the part in
// sight (rendered for that part alone), the status bar says "100 %", holding
// Original shows the photo's own pixels at the same zoom and place, and
// letting go brings the render's back.
TEST(MainWindow, At100PercentTheViewShowsTheSavedPixelsAndOriginalKeepsTheZoom) {
    OpenWindow w;
    // Replaces the small photo of the helper, since open() uses whatever path stands here.
    w.photo = w.dir.filePath(QStringLiteral("large.png"));
    QImage img(2000, 1500, QImage::Format_RGB32);
    // Neighbouring pixels differ in red along a row and in green down a column, so a picture
    // shifted by a single pixel would be noticed.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    ASSERT_TRUE(img.save(w.photo));
    ASSERT_TRUE(w.open());
    DocumentView* view = w.window.backgroundView();
    EXPECT_TRUE(w.window.zoomLabel()->text().startsWith(QStringLiteral("Fit ")))
        << w.window.zoomLabel()->text().toStdString();
    // The view must know the photo's full size even though it shows a smaller preview, as the zoom
    // is measured against that size.
    ASSERT_EQ(view->photoSize(), QSize(2000, 1500));

    view->setZoom(1.0);
    EXPECT_EQ(w.window.zoomLabel()->text(), QStringLiteral("100 %"));
    // The zoom takes effect at once while the full-size pixels follow later. The wait ends when
    // the rendered rectangle covers the part in sight.
    ASSERT_TRUE(WaitFor(QStringLiteral("the full-size pixels of the part in sight"),
                        [view] { return view->detailRect().contains(view->visiblePhotoRect()); }));
    EXPECT_LT(view->detailRect().height(), 1500) << "only the rows in sight are rendered";
    // A full-size render of the whole photo is the reference; the partial render in the view has
    // to match it pixel for pixel, with no seam or shift from rendering only some rows.
    const std::unique_ptr<SxImageRgbaBytes> full = w.window.controller().RenderHiResEffect();
    ASSERT_NE(full, nullptr);
    const QImage render = GetNSImage(full.get());
    EXPECT_TRUE(ShowsOneToOne(view, render));

    // Clipped pixels are marked on the full-size detail too.
    auto* mark = w.window.findChild<QAction*>(QStringLiteral("actionMarkClipping"));
    ASSERT_NE(mark, nullptr);
    const std::unique_ptr<SxImageRgbaBytes> marked = MarkClipping(*full);
    ASSERT_NE(marked, nullptr);
    // If marking changed nothing, the wait below would succeed on the unmarked pixels.
    ASSERT_NE(GetNSImage(marked.get()), render) << "the photo has clipped pixels to mark";
    mark->trigger();
    // The rectangle may be covered by the unmarked pixels already, so the wait also compares the
    // picture itself.
    EXPECT_TRUE(WaitFor(QStringLiteral("the marked full-size pixels of the part in sight"), [&] {
        return view->detailRect().contains(view->visiblePhotoRect()) &&
               static_cast<bool>(ShowsOneToOne(view, GetNSImage(marked.get())));
    }));
    mark->trigger();
    EXPECT_TRUE(WaitFor(QStringLiteral("the unmarked full-size pixels back"), [&] {
        return view->detailRect().contains(view->visiblePhotoRect()) &&
               static_cast<bool>(ShowsOneToOne(view, render));
    }));

    auto* original = w.window.originalButton();
    QTest::mousePress(original, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    // The reference is the photo at full size, not the scaled copy that the Original button shows
    // at fit.
    const QImage photo = GetNSImage(w.window.controller().origPhoto());
    ASSERT_TRUE(WaitFor(QStringLiteral("the photo's own pixels of the part in sight"),
                        [view] { return view->detailRect().contains(view->visiblePhotoRect()); }));
    EXPECT_TRUE(ShowsOneToOne(view, photo));
    QTest::mouseRelease(original, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    // Compared without a wait: the render's full-size pixels have to be kept while Original is
    // held, so that letting go shows them immediately.
    EXPECT_TRUE(ShowsOneToOne(view, render));
}

// View > Split puts the photo as opened left of the divider and the render
// right of it, and zoomed in both sides show their own full-size pixels.
TEST(MainWindow, SplitShowsTheOriginalBesideTheRenderAtAnyZoom) {
    OpenWindow w;
    w.photo = w.dir.filePath(QStringLiteral("large.png"));
    QImage img(1800, 1200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, 90));
    ASSERT_TRUE(img.save(w.photo));
    ASSERT_TRUE(w.open());
    auto* split = w.window.findChild<QAction*>(QStringLiteral("actionSplit"));
    ASSERT_NE(split, nullptr);
    split->trigger();
    DocumentView* view = w.window.backgroundView();
    ASSERT_TRUE(view->isSplit());
    view->setZoom(1.0);
    // Each side has its own full-size pixels and may get them at a different time, so the wait
    // needs both rectangles to cover the part in sight.
    ASSERT_TRUE(WaitFor(QStringLiteral("the full-size pixels of both sides"), [view] {
        const QRect seen = view->visiblePhotoRect();
        return view->detailRect().contains(seen) && view->originalDetailRect().contains(seen);
    }));
    const std::unique_ptr<SxImageRgbaBytes> full = w.window.controller().RenderHiResEffect();
    ASSERT_NE(full, nullptr);
    const QImage render = GetNSImage(full.get());
    const QImage photo = GetNSImage(w.window.controller().origPhoto());
    const QImage seen = ViewPixels(view);
    const QPoint origin = view->photoRectInWidget().topLeft().toPoint();
    // The divider's column is in view coordinates, like the sample points; the origin is
    // subtracted only to find the photo pixel.
    const int column = view->splitColumn();
    // Two points lie left of the divider and two right of it, the closest 3 pixels away, which
    // keeps clear of the divider itself and still shows that the sides meet there.
    for (const QPoint at : {QPoint(column - 40, 100), QPoint(column - 3, 200),
                            QPoint(column + 3, 120), QPoint(column + 60, 220)}) {
        const QImage& expected = at.x() < column ? photo : render;
        EXPECT_EQ(seen.pixel(at), expected.pixel(at - origin)) << at.x() << "," << at.y();
    }
    split->trigger();
    EXPECT_FALSE(view->isSplit());
}

// Once the look rests, the view settles on the full-size render: at fit
// its pixels are that render area-averaged to the fitted rectangle's device
// pixels; a change drops them until the next render has rested again, and
// zoomed in the view shows the settled render's own pixels.
TEST(MainWindow, TheViewSettlesOnTheAreaAveragedFullRender) {
    OpenWindow w;
    w.photo = w.dir.filePath(QStringLiteral("large.png"));
    QImage img(1900, 1300, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 5) & 255, (y * 9) & 255, (x + y) & 255));
    ASSERT_TRUE(img.save(w.photo));
    ASSERT_TRUE(w.open());
    DocumentView* view = w.window.backgroundView();
    // The preview is up when open() returns; the full-size render and its reduction follow once
    // the look has rested.
    ASSERT_TRUE(
        WaitFor(QStringLiteral("the settled view"), [view] { return view->showsFitPixels(); }));
    const std::unique_ptr<SxImageRgbaBytes> full = w.window.controller().RenderHiResEffect();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(w.window.settledRender(), nullptr);
    const QSize device = view->fitDevicePixels();
    // The reference is made in the size the view reports for its fitted rectangle and filled from
    // row 0 to its full height, so it can be compared without further scaling.
    SxImageRgbaBytes averaged(device.width(), device.height());
    BlitAverageRows(&averaged, full.get(), 0, averaged.height);
    const QImage expected = GetNSImage(&averaged);
    const QImage seen = ViewPixels(view);
    const QRect fitted = view->imageRect();
    // The loop below steps through view pixels and device pixels with one index, which is right
    // only when the two sizes agree.
    ASSERT_EQ(fitted.size(), device) << "the test screen has one device pixel a pixel";
    int differing = 0;
    // Counts the differing pixels instead of stopping at the first, so a failure tells whether a
    // single pixel or the whole picture is off.
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x)
            differing += seen.pixel(fitted.x() + x, fitted.y() + y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);

    // A change: the new preview render is shown, not the old settled pixels.
    w.window.controller().activeEffect()->setFieldFromText(QStringLiteral("imageFadeOut"),
                                                           QStringLiteral("0.9"));
    // The value was set directly on the look and not through a control, so the redraw is requested
    // here.
    w.window.controller().requestRedraw();
    ASSERT_TRUE(WaitFor(QStringLiteral("the next preview render"),
                        [view] { return !view->showsFitPixels(); }));
    // The old settled render no longer matches the look and has to be dropped, or zooming in would
    // show pixels from before the change.
    EXPECT_EQ(w.window.settledRender(), nullptr);
    ASSERT_TRUE(WaitFor(QStringLiteral("the view settling again"),
                        [view] { return view->showsFitPixels(); }));

    view->setZoom(1.0);
    ASSERT_TRUE(WaitFor(QStringLiteral("the settled pixels of the part in sight"),
                        [view] { return view->detailRect().contains(view->visiblePhotoRect()); }));
    // Rendered again, because the earlier reference was made before the value changed.
    const std::unique_ptr<SxImageRgbaBytes> again = w.window.controller().RenderHiResEffect();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(ShowsOneToOne(view, GetNSImage(again.get())));
}

TEST(MainWindow, ASavedPhotosLookIsAppliedByMenuAndOfferedWhenThePhotoOpensAgain) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    // Builds the record of a look that no window knows, with a strength of its own. Comparing it
    // later with the controller's record covers the values and not just which look is active.
    auto recordOf = [](int lookIndex, const char* strength) {
        std::unique_ptr<LookController> look = CreateLook(lookIndex);
        EXPECT_TRUE(look->setFieldFromText(QStringLiteral("strength"), QLatin1String(strength)));
        return LookRecordFor(lookIndex, QString(), *look);
    };
    // File > Apply Look From Saved Photo… with a photo saved with a Grunge look.
    const auto grunge = recordOf(2, "0.3");
    const QString saved = w.dir.filePath(QStringLiteral("saved.png"));
    {
        // The picture's content does not matter here: a small plain image is enough to carry the
        // look record inside the saved file.
        SxImageRgbaBytes pixels(8, 8);
        pixels.Fill(SxRgbaBytes{255, 10, 20, 30});
        PhotoSaveOptions options;
        options.lookRecord = grunge;
        ASSERT_TRUE(SaveOSImage(&pixels, QFile::encodeName(saved).toStdString(), nullptr, options));
    }
    auto* apply = w.window.findChild<QAction*>(QStringLiteral("actionApplyLookFromSavedPhoto"));
    ASSERT_TRUE(apply);
    apply->trigger();
    QFileDialog* open = nullptr;
    ASSERT_TRUE(WaitFor(QStringLiteral("the saved-photo dialog"), [&] {
        return (open =
                    w.window.findChild<QFileDialog*>(QStringLiteral("applyLookFromSavedDialog")));
    }));
    // Confirms the choice by sending the dialog's own signal, then closes the dialog, as selecting
    // a file in it would.
    emit open->fileSelected(saved);
    open->close();
    EXPECT_EQ(w.window.controller().currentEffect(), 2);
    // The window started with look 0, so the index 2 and the strength of 0.3 can have come from
    // the file alone.
    EXPECT_EQ(w.window.controller().lookRecord(), grunge);
    EXPECT_TRUE(w.window.lookActions()[2]->isChecked());
    EXPECT_TRUE(w.window.statusBar()->currentMessage().contains(QStringLiteral("saved.png")))
        << w.window.statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(w.rendered());

    // The photo was last saved with a Bleach look: opened again, the status
    // bar offers it, and a click restores it.
    const auto bleach = recordOf(1, "0.6");
    // The look is stored under the photo's path together with a digest of its content, so the
    // lookup can tell this photo from another one saved later under the same name.
    ASSERT_TRUE(RememberLook(w.photo, PhotoContentDigest(w.photo), bleach));
    auto* offer = w.window.findChild<QPushButton*>(QStringLiteral("restoreLookButton"));
    ASSERT_TRUE(offer);
    // Storing the look must not bring up the offer by itself; it belongs to opening the photo.
    EXPECT_FALSE(offer->isVisible());
    w.window.openFileFromDesktop(w.photo);
    ASSERT_TRUE(WaitFor(QStringLiteral("the offer of the remembered look"),
                        [&] { return offer->isVisible(); }));
    EXPECT_TRUE(offer->text().contains(QLatin1String("Bleach"))) << offer->text().toStdString();
    QTest::mouseClick(offer, Qt::LeftButton);
    // The offer is used up by the click. Until then the remembered look is merely proposed and
    // does not replace the current one.
    EXPECT_FALSE(offer->isVisible());
    EXPECT_EQ(w.window.controller().lookRecord(), bleach);
    EXPECT_TRUE(w.window.lookActions()[1]->isChecked());
}
