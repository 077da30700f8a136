// The main window and its floating panel driven like a user: panel buttons,
// the Original button, a look's answers, the save-preset sheet, the save
// dialog's image-type choice and a whole save on the worker thread.
#include "GuiTestSupport.h"

#include "AppController.h"
#include "EffectPanelController.h"
#include "FloatSlider.h"
#include "FloatingPanel.h"
#include "ImageButton.h"
#include "ImageConversion.h"
#include "LookController.h"
#include "MainWindow.h"
#include "MouseDownButton.h"
#include "Platform.h"
#include "PresetCategoryList.h"
#include "SavePhotoDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

// Runs `answer` on the next modal window of type T once it is up (inside the
// modal loop that shows it).
template <class T> void WhenModal(std::function<void(T*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start();
}

QPushButton* Button(MainWindow& w, const char* name) {
    return w.findChild<QPushButton*>(QLatin1String(name));
}

// A window with a small photo of its own opened and rendered.
struct OpenWindow {
    OpenWindow() {
        photo = dir.filePath(QStringLiteral("photo.png"));
        QImage img(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                img.setPixel(x, y, qRgb(x * 4, y * 5, 128));
        img.save(photo);
        window.show();
        window.applicationDidFinishLaunching();
    }
    bool open() {
        window.openFileFromDesktop(photo);
        return rendered();
    }
    // The busy indicator is off and the view shows a picture.
    bool rendered() {
        return WaitUntil([this] {
            return !window.hud()->isVisible() && !window.backgroundView()->image().isNull();
        });
    }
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
    ASSERT_TRUE(WaitUntil([panel] { return panel->isVisible(); }, 2000));
    EXPECT_EQ(panel->shownHost(), FloatingPanel::Host::Presets);
    EXPECT_TRUE(panel->presetCategoryList()->isVisible());

    ASSERT_TRUE(w.open());
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_TRUE(Button(w.window, "originalButton")->isEnabled());
}

TEST(MainWindow, PanelButtonsShowExactlyOneHostAndBringTheClosedPanelBack) {
    OpenWindow w;
    FloatingPanel* panel = w.window.floatingWindow();
    ASSERT_TRUE(WaitUntil([panel] { return panel->isVisible(); }, 2000));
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
        for (Host h : {Host::EffectControls, Host::Overlays, Host::Borders, Host::Presets})
            EXPECT_EQ(panel->host(h)->isVisible(), h == c.host) << c.button << " host " << int(h);
        EXPECT_TRUE(Button(w.window, c.button)->isChecked());
    }

    panel->close();
    ASSERT_FALSE(panel->isVisible());
    QTest::mouseClick(Button(w.window, "bordersButtonRef"), Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->host(Host::Borders)->isVisible());
    EXPECT_FALSE(panel->host(Host::Presets)->isVisible());
}

TEST(MainWindow, HoldingOriginalShowsThePreviewPhotoAndReleasingBringsTheRenderBack) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QImage render = w.window.backgroundView()->image();
    const QImage photo = GetNSImage(w.window.controller().scaledCropPhoto());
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

TEST(MainWindow, ALooksCancelLeavesThePreviewAsItWas) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QImage before = w.window.backgroundView()->image();
    EffectPanelController* panels = w.window.panelsOf(w.window.controller().currentEffect());
    ASSERT_NE(panels, nullptr);
    panels->outlet<QAbstractButton>(QStringLiteral("cancelButton"))->click();
    EXPECT_FALSE(w.window.hud()->isVisible());
    QTest::qWait(250); // longer than a redraw's delay
    EXPECT_FALSE(w.window.hud()->isVisible());
    EXPECT_EQ(w.window.backgroundView()->image().cacheKey(), before.cacheKey());
}

TEST(MainWindow, ARandomLookShowsItsValuesInTheInstalledPanels) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    for (int round = 0; round < 3; ++round) {
        QTest::mouseClick(Button(w.window, "randomizeButtonRef"), Qt::LeftButton);
        const int active = w.window.controller().currentEffect();
        LookController* look = w.window.controller().effectAt(active);
        EffectPanelController* panels = w.window.panelsOf(active);
        ASSERT_TRUE(look && panels);
        EXPECT_EQ(w.window.floatingWindow()->pageIn(FloatingPanel::Host::EffectControls),
                  panels->view());
        for (const FieldDescriptor& f : look->fields()) {
            if (f.control != ControlKind::Slider)
                continue;
            auto* slider = panels->outlet<FloatSlider>(QLatin1String(f.outlet));
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->floatValue(), look->realValue(f)) << f.outlet;
        }
        ASSERT_TRUE(w.rendered());
    }
}

TEST(MainWindow, APresetSavedInTheSheetAppearsInTheBrowserAndARefusedNameIsExplained) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    PresetCategoryList* browser = w.window.floatingWindow()->presetCategoryList();
    auto presetNames = [browser] {
        QStringList names;
        for (ImageButton* b : browser->presetButtons())
            names << b->text();
        return names;
    };
    EXPECT_FALSE(presetNames().contains(QStringLiteral("Test")));

    w.window.savePresetButton();
    QDialog* sheet = w.window.savePresetSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("savePresetTextField"));
    QTest::keyClicks(field, QStringLiteral("Test"));
    sheet->findChild<QPushButton*>(QStringLiteral("savePresetSaveButton"))->click();
    EXPECT_FALSE(sheet->isVisible());

    LookController* look = w.window.controller().activeEffect();
    EXPECT_TRUE(QFileInfo::exists(look->getBaseFolder() + QStringLiteral("/Test.pre")));
    EXPECT_TRUE(QFileInfo::exists(look->getBaseFolder() + QStringLiteral("/Test.jpg")));
    EXPECT_TRUE(presetNames().contains(QStringLiteral("Test")));

    // The sheet opens empty again; a name the store refuses is explained.
    w.window.savePresetButton();
    EXPECT_TRUE(field->text().isEmpty());
    QString shown;
    WhenModal<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    QTest::keyClicks(field, QStringLiteral("a/b"));
    sheet->findChild<QPushButton*>(QStringLiteral("savePresetSaveButton"))->click();
    EXPECT_TRUE(shown.contains(QStringLiteral("a/b"))) << shown.toStdString();
    EXPECT_FALSE(presetNames().contains(QStringLiteral("a/b")));
}

TEST(MainWindow, PresetNamesThatLookLikeMarkupAreShownAsTyped) {
    // A name is text, not markup: "<i>" must not turn the label italic and
    // vanish, nor a refused "<b>x</b>" show up bold without its tags.
    OpenWindow w;
    ASSERT_TRUE(w.open());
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
    for (const QLabel* l : browser->nameLabels())
        if (l->toolTip() == italic)
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), italic);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);

    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        format = box->textFormat();
        box->accept();
    });
    save(QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>x</b>"))) << shown.toStdString();
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(SaveDialog, TheImageTypeChoiceRenamesTheFileAndATypedExtensionChoosesTheType) {
    QTemporaryDir dir;
    SavePhotoDialog dialog(
        nullptr, SaveFileRequest{QStringLiteral("holiday.png"), SaveImageType::PNG, dir.path()});
    dialog.show();
    EXPECT_EQ(dialog.chosenItem(), 2);
    EXPECT_EQ(dialog.typedName(), QStringLiteral("holiday.png"));

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    const struct {
        int item;
        const char* name;
    } choices[] = {{0, "holiday.JPG"}, {1, "holiday.TIF"}, {2, "holiday.PNG"}};
    for (const auto& c : choices) {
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
    EXPECT_EQ(dialog.chosenItem(), 1);
    EXPECT_EQ(dialog.typedName(), QStringLiteral("scan.tiff")) << "typing is never rewritten";

    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->type, SaveImageType::TIFF);
    EXPECT_EQ(QFileInfo(dialog.choice()->path).fileName(), QStringLiteral("scan.TIF"));
}

TEST(SaveDialog, TheJpegQualityIsOfferedForJpegAndComesBackWithTheChoice) {
    QTemporaryDir dir;
    SaveFileRequest request{QStringLiteral("holiday-grunge.png"), SaveImageType::PNG, dir.path()};
    request.jpegQuality = 0.8f;
    SavePhotoDialog dialog(nullptr, request);
    QDoubleSpinBox* quality = dialog.qualityField();
    ASSERT_NE(quality, nullptr);
    EXPECT_DOUBLE_EQ(quality->value(), 0.8);
    EXPECT_FALSE(quality->isEnabled()) << "PNG has no quality";
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("holiday.jpg"));
    EXPECT_TRUE(quality->isEnabled());
    quality->setValue(0.65);
    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->type, SaveImageType::JPEG);
    EXPECT_FLOAT_EQ(dialog.choice()->jpegQuality, 0.65f);
}

TEST(SaveDialog, ReplacingIsConfirmedForTheNameThatIsReallyWritten) {
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("photo.JPG")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();

    SavePhotoDialog dialog(
        nullptr, SaveFileRequest{QStringLiteral("photo"), SaveImageType::JPEG, dir.path()});
    dialog.show();
    QString asked;
    Qt::TextFormat askedFormat = Qt::AutoText;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text();
        askedFormat = box->textFormat();
        box->button(QMessageBox::Cancel)->click();
    });
    dialog.accept(); // "photo" would be written as photo.JPG
    EXPECT_TRUE(asked.contains(QStringLiteral("photo.JPG"))) << asked.toStdString();
    EXPECT_EQ(askedFormat, Qt::PlainText) << "a name such as <i>photo.JPG is shown as it is";
    EXPECT_FALSE(dialog.choice().has_value()) << "declining keeps the dialog open";

    WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value());
    EXPECT_EQ(dialog.choice()->path, dir.filePath(QStringLiteral("photo.JPG")));
}

TEST(MainWindow, SavingWritesOnAWorkerWithProgressWhileOnlyOriginalStaysUsable) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QString target = w.dir.filePath(QStringLiteral("saved.png"));
    QString proposed;
    WhenModal<SavePhotoDialog>([&](SavePhotoDialog* dialog) {
        proposed = dialog->typedName();
        dialog->setTypedName(QStringLiteral("saved.png"));
        dialog->accept();
    });
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    // The click returns once the dialog was answered: the writing runs on the
    // worker, and its hand-over waits for this thread's event loop.
    EXPECT_EQ(proposed, QStringLiteral("photo-pop-grunge.png")) << proposed.toStdString();
    ASSERT_TRUE(w.window.isSaving());
    EXPECT_TRUE(w.window.saveProgressBar()->isVisible());
    EXPECT_TRUE(w.window.saveCancelButton()->isVisible());
    EXPECT_TRUE(w.window.saveCancelButton()->isEnabled());
    EXPECT_TRUE(w.window.originalButton()->isEnabled()) << "Original works during a save";
    EXPECT_FALSE(Button(w.window, "getPhotoButtonRef")->isEnabled());
    EXPECT_FALSE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_FALSE(Button(w.window, "randomizeButtonRef")->isEnabled());
    EXPECT_FALSE(w.window.floatingWindow()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return !w.window.isSaving(); }, 20000));
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_TRUE(w.window.floatingWindow()->isEnabled());
    EXPECT_FALSE(w.window.saveProgressBar()->isVisible());
    EXPECT_FALSE(w.window.saveCancelButton()->isVisible());
    EXPECT_EQ(w.window.controller().lastSavedPath(), target);
    const QImage saved(target);
    EXPECT_EQ(saved.size(), QSize(64, 48)) << "the full-size render, not the preview";
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectoryForSave")),
              QFileInfo(target).absolutePath());
}

TEST(MainWindow, ReplacingTheEditedPhotoIsAskedWithCancelAsTheDefault) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    QFile original(w.photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    WhenModal<SavePhotoDialog>([&](SavePhotoDialog* dialog) {
        // The photo's own name, as PNG: the dialog leaves the question to the window.
        dialog->setTypedName(QFileInfo(w.photo).fileName());
        dialog->accept();
    });
    QString text;
    bool cancelIsDefault = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel) &&
                          box->escapeButton() == box->button(QMessageBox::Cancel);
        QTest::keyClick(box, Qt::Key_Return); // the default answer
    });
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty() && !w.window.isSaving(); }));
    EXPECT_TRUE(text.contains(QStringLiteral("the photo you are editing"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("loses the original"))) << text.toStdString();
    EXPECT_TRUE(cancelIsDefault);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    EXPECT_TRUE(w.window.controller().lastSavedPath().isEmpty());
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
}

TEST(MainWindow, ARenderFinishingWhileOriginalIsHeldIsWhatTheReleaseShows) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QImage photo = GetNSImage(w.window.controller().scaledCropPhoto());
    const qint64 oldRender = w.window.backgroundView()->image().cacheKey();
    QTest::mousePress(w.window.originalButton(), Qt::LeftButton);
    w.window.controller().requestRedraw();
    ASSERT_TRUE(WaitUntil([&] { return !w.window.hud()->isVisible(); }));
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
    f.write("not a photo at all");
    f.close();
    QString shown;
    WhenModal<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    w.window.openFileFromDesktop(broken);
    ASSERT_TRUE(WaitUntil([&shown] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.contains(QStringLiteral("broken.jpg"))) << shown.toStdString();
    EXPECT_FALSE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_FALSE(Button(w.window, "originalButton")->isEnabled());
    EXPECT_TRUE(Button(w.window, "getPhotoButtonRef")->isEnabled());
}

TEST(MainWindow, OpenStartsInTheLastFolderAndRemembersTheChosenOne) {
    OpenWindow w;
    QTemporaryDir other;
    Platform::SetPreferenceString(QStringLiteral("LastDirectory"), other.path());
    QString startedIn;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        // The photo's whole path typed in the name field: the dialog checks
        // it on disk, not in its file list, which loads in the background.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(w.photo);
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(Button(w.window, "getPhotoButtonRef"), Qt::LeftButton);
    EXPECT_EQ(startedIn, QDir(other.path()).absolutePath());
    EXPECT_EQ(Platform::PreferenceString(QStringLiteral("LastDirectory")),
              QDir(w.dir.path()).absolutePath());
    EXPECT_TRUE(w.rendered());
    EXPECT_EQ(w.window.controller().imagePath(), w.photo);
}

TEST(MainWindow, AMissingFolderIsExplainedBeforeRenderingAndTheWindowComesBack) {
    OpenWindow w;
    ASSERT_TRUE(w.open());
    const QString target = w.dir.filePath(QStringLiteral("no-such-folder/out.png"));
    WhenModal<SavePhotoDialog>([&target](SavePhotoDialog* dialog) {
        dialog->setTypedName(target);
        dialog->accept();
    });
    QString shown;
    WhenModal<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_FALSE(w.window.isSaving()) << "refused before any rendering";
    EXPECT_TRUE(shown.contains(QStringLiteral("no-such-folder"))) << shown.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(Button(w.window, "saveButtonRef")->isEnabled());
    EXPECT_TRUE(w.window.floatingWindow()->isEnabled());
}

TEST(MainWindow, APreviewStepDueDuringASaveWaitsUntilTheSaveIsOver) {
    // A preview step queued just before the save comes due while the worker
    // renders the same look at full size; it must wait until the save is over.
    OpenWindow w;
    const QString big = w.dir.filePath(QStringLiteral("big.png"));
    QImage img(3000, 2000, QImage::Format_RGB32);
    img.fill(qRgb(90, 120, 150));
    ASSERT_TRUE(img.save(big));
    w.window.openFileFromDesktop(big);
    ASSERT_TRUE(w.rendered());
    const qint64 shown = w.window.backgroundView()->image().cacheKey();

    WhenModal<SavePhotoDialog>([&](SavePhotoDialog* dialog) {
        dialog->setTypedName(QStringLiteral("big-out.tif"));
        dialog->accept();
        w.window.controller().requestRedraw(); // a step due during the save
    });
    bool changedWhileSaving = false;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (w.window.isSaving() && w.window.backgroundView()->image().cacheKey() != shown)
            changedWhileSaving = true;
    });
    sampler.start(0);
    QTest::mouseClick(Button(w.window, "saveButtonRef"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !w.window.isSaving(); }, 60000));
    EXPECT_FALSE(changedWhileSaving) << "the look rendered a preview during the save";
    EXPECT_TRUE(WaitUntil([&] {
        return !w.window.hud()->isVisible() &&
               w.window.backgroundView()->image().cacheKey() != shown;
    })) << "the step that waited runs after the save";
    sampler.stop();
}
