// The window's menus and keys: the Look menu, File > Open Recent, the help
// page behind F1, the keys of a thumbnail grid, a value typed beside a slider
// and a tooltip on every button; View > Preset Previews on This Photo.
#include "GuiTestSupport.h"

#include "AppController.h"
#include "EffectPanelController.h"
#include "EffectRegistry.h"
#include "FloatingPanel.h"
#include "GenericImageList.h"
#include "GridKeyNavigator.h"
#include "ImageButton.h"
#include "LookController.h"
#include "MainWindow.h"
#include "Platform.h"
#include "PresetCategoryList.h"
#include "RecentFiles.h"
#include "Settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Works the window's menus and keys by triggering actions and sending key events, then reads the
// result back from the controller, the panels and the stored preferences. Each test builds its own
// MainWindow, but the recent files and the preset preview setting are kept outside the window, so
// the tests that use them first put them in a known state. RecentItems refreshes the Open Recent
// menu before reading it, and ClearRecent looks through the menu as it then stands. Look switches
// and record changes are checked at once, while renders, tiles and pictures on the photo arrive
// later and are waited for.
QString WritePhoto(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(120, 80, 40));
    img.save(path);
    return path;
}

// The file items of the Open Recent menu (the Clear item and separators left out).
QStringList RecentItems(MainWindow& w) {
    // Stands in for opening the menu, so that what the window does just before showing it, such as
    // dropping files that have gone, has happened when the actions are read.
    emit w.recentMenu()->aboutToShow();
    QStringList paths;
    // File items carry their path as the action's data; an action without data is not a file and
    // is passed over.
    for (QAction* a : w.recentMenu()->actions())
        if (a->data().isValid())
            paths.append(a->data().toString());
    return paths;
}

// Returns null when the menu has no such item, which the caller has to check.
QAction* ClearRecent(MainWindow& w) {
    for (QAction* a : w.recentMenu()->actions())
        if (a->objectName() == QLatin1String("actionClearRecent"))
            return a;
    return nullptr;
}

// Returns -1 when no look is checked. If several are, the failure is recorded at the second one
// and the last index is returned.
int CheckedLook(const MainWindow& w) {
    int checked = -1;
    for (int i = 0; i < int(w.lookActions().size()); ++i)
        if (w.lookActions()[i]->isChecked()) {
            EXPECT_EQ(checked, -1) << "two looks checked at once";
            checked = i;
        }
    return checked;
}

} // namespace

TEST(LookMenu, ListsTheLooksAsARadioGroupThatSwitchesAndFollowsTheActiveLook) {
    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();
    const auto looks = Looks();
    // Must hold before the loop, which uses each look's index to pick its action.
    ASSERT_EQ(window.lookActions().size(), qsizetype(looks.size()));
    for (const LookInfo& info : looks) {
        // Picked by the look's own index, not by its place in the loop, so menu order and look
        // index have to match.
        QAction* a = window.lookActions()[info.index];
        EXPECT_EQ(a->text(), QString::fromUtf8(info.effectName));
        EXPECT_TRUE(a->isCheckable());
        ASSERT_NE(a->actionGroup(), nullptr);
        EXPECT_TRUE(a->actionGroup()->isExclusive());
        // Indexes start at 0 and keys at 1: look 0 gets Ctrl+Alt+1 and look 2 gets Ctrl+Alt+3.
        EXPECT_EQ(a->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+%1").arg(info.index + 1)));
    }
    // The panels keep Ctrl+1 ... Ctrl+4.
    for (int i = 1; i <= 4; ++i)
        for (QAction* a : window.lookActions())
            EXPECT_NE(a->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(i)));
    // A new window starts with look 0 active, which makes the change to look 2 below a real
    // switch.
    EXPECT_EQ(CheckedLook(window), 0);

    // Chosen from the menu: the look and its panels become active.
    window.lookActions()[2]->trigger();
    EXPECT_EQ(window.controller().currentEffect(), 2);
    EXPECT_NE(window.panelsOf(2), nullptr);
    EXPECT_EQ(CheckedLook(window), 2);
    EXPECT_EQ(window.floatingWindow()->presetCategoryList()->selectedEffect(), 2);

    // Switched elsewhere (a preset of another look from the browser): the menu follows.
    LookController* bleach = window.controller().effectAt(1);
    ASSERT_FALSE(bleach->listEffectPresets().isEmpty());
    // The second argument is the index of the look that owns the preset. Look 2 is active here, so
    // the click has to switch looks as well as load the preset.
    window.floatingWindow()->presetCategoryList()->presetClicked(bleach->listEffectPresets()[0], 1);
    EXPECT_EQ(window.controller().currentEffect(), 1);
    EXPECT_EQ(CheckedLook(window), 1);
    // Goes straight to the controller, past menu and browser, so the check mark has to follow the
    // controller's own change.
    window.controller().setActiveEffect(window.controller().effectAt(0));
    EXPECT_EQ(CheckedLook(window), 0);
}

TEST(RecentFiles, NewestFirstAtMostTenMissingFilesDroppedAndCleared) {
    RecentFiles().clear();
    QTemporaryDir dir;
    QStringList photos;
    // Twelve photos are two more than the list keeps, so the limit comes into play.
    for (int i = 0; i < 12; ++i)
        photos.append(WritePhoto(dir, QStringLiteral("photo%1.png").arg(i)));

    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();
    EXPECT_TRUE(RecentItems(window).isEmpty());
    ASSERT_NE(ClearRecent(window), nullptr);
    EXPECT_FALSE(ClearRecent(window)->isEnabled()) << "nothing to clear";

    for (const QString& p : photos)
        window.openFileFromDesktop(p);
    QStringList expected;
    // Photos 0 to 11 are opened in that order. Newest first, the ten that stay are 11 down to 2,
    // while 0 and 1 fall off the end.
    for (int i = 11; i >= 2; --i)
        expected.append(photos[i]);
    EXPECT_EQ(RecentItems(window), expected) << "the ten newest, newest first";

    // Opened again: it moves to the front and is not listed twice.
    window.openFileFromDesktop(photos[5]);
    // The order 11, 10, ... 2 becomes 5, 11, 10, ... 2 with the old 5 taken out, so the length
    // stays ten.
    expected.removeAll(photos[5]);
    expected.prepend(photos[5]);
    EXPECT_EQ(RecentItems(window), expected);

    // A photo that failed to open is not added.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a photo");
    // Closed by hand because the file object lives on to the end of the test, and the bytes must
    // be on disk before the window reads them.
    f.close();
    window.openFileFromDesktop(broken);
    // The box is already there when the open call returns and does not block it, so it can be
    // found by name and dismissed directly.
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("errorBox"));
    ASSERT_NE(box, nullptr) << "the broken photo was not reported";
    box->accept();
    EXPECT_EQ(RecentItems(window), expected);

    // A file that has gone is dropped from the menu and from the stored list.
    ASSERT_TRUE(QFile::remove(photos[9]));
    expected.removeAll(photos[9]);
    EXPECT_EQ(RecentItems(window), expected);
    // Read after RecentItems has refreshed the menu, since that refresh is what takes the missing
    // file out of the stored list as well.
    EXPECT_EQ(Platform::PreferenceStringList(RecentFiles::preferenceKey()), expected);

    // An item opens its photo.
    for (QAction* a : window.recentMenu()->actions())
        if (a->data().toString() == photos[3]) {
            // Opening the photo reorders the list, so the loop stops here instead of going on
            // through the old actions.
            a->trigger();
            break;
        }
    EXPECT_EQ(window.controller().imagePath(), photos[3]);
    // value(0) gives an empty string for an empty list, so a lost entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(RecentItems(window).value(0), photos[3]);

    // The list outlives the window; Clear empties it for good.
    {
        // Built while the first window is still open, so the entries it shows can only come from
        // what both windows share.
        MainWindow second;
        EXPECT_EQ(RecentItems(second), RecentItems(window));
    }
    ClearRecent(window)->trigger();
    EXPECT_TRUE(RecentItems(window).isEmpty());
    // A new RecentFiles object is asked, so the check reaches the stored list and not just the
    // menu.
    EXPECT_TRUE(RecentFiles().entries().isEmpty());
    EXPECT_FALSE(ClearRecent(window)->isEnabled());
}

TEST(HelpPage, F1OpensTheShippedPageThatDescribesLooksPanelsKeysAndTheCommandLine) {
    MainWindow window;
    QList<QUrl> opened;
    // Replaces the real opener, so the test records the address and starts no browser; returning
    // true reports that the page was opened.
    window.setUrlOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    ASSERT_NE(window.helpAction(), nullptr);
    EXPECT_EQ(window.helpAction()->shortcut(), QKeySequence(QKeySequence::HelpContents));
    // The standard help key depends on the platform, so this second comparison pins it to F1.
    EXPECT_EQ(window.helpAction()->shortcut(), QKeySequence(Qt::Key_F1));
    bool inHelpMenu = false;
    for (QMenu* menu : window.findChildren<QMenu*>())
        if (menu->objectName() == QLatin1String("menuHelp"))
            inHelpMenu = menu->actions().contains(window.helpAction());
    EXPECT_TRUE(inHelpMenu);

    window.helpAction()->trigger();
    // Stops the test if nothing was opened, as the next line reads the first entry.
    ASSERT_EQ(opened.size(), 1);
    const QUrl url = opened[0];
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    // The page has to come from the resource folder in use, not from some other copy on the
    // machine.
    EXPECT_TRUE(url.toLocalFile().startsWith(Platform::ResourcePath()));
    QFile page(url.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << url.toLocalFile().toStdString();
    const QString html = QString::fromUtf8(page.readAll());
    // The names come from the look registry, so a look that is added there without being mentioned
    // on the page fails here.
    for (const LookInfo& info : Looks())
        EXPECT_TRUE(html.contains(QString::fromUtf8(info.effectName))) << info.effectName;
    for (const char* word : {"Presets",      "Adjust",
                             "Textures",     "Borders",
                             "F1",           "Ctrl+Alt+1",
                             "Home",         "kestrova-cli render",
                             "Ctrl+Z",       "Ctrl+Shift+Z",
                             "Ctrl+0",       "F11",
                             "Delete",       "Restore Factory Presets",
                             "<b>Reset</b>", "<b>Cancel</b>",
                             "<b>OK</b>",    "any preset can be removed",
                             "Histogram",    "Mark Clipped Pixels"})
        EXPECT_TRUE(html.contains(QLatin1String(word))) << word;
}

TEST(HelpPage, AMissingPageIsExplainedAndNothingIsOpened) {
    QTemporaryDir empty;
    // An existing but empty folder takes the place of the resources, so the help page is certain
    // to be missing.
    Platform::SetResourcePath(empty.path());
    // The path is put back in a destructor because a failed ASSERT returns from the test at once,
    // and the setting is shared by the tests that run later in the same process.
    struct Restore {
        ~Restore() { Platform::SetResourcePath(QString()); }
    } restore;
    // Declared outside the block because the box belongs to the window and is destroyed with it,
    // so the text has to be copied out.
    QString message;
    {
        MainWindow window;
        int opened = 0;
        // Counts the call and returns true in one expression, since the counter is at least 1
        // after the increment.
        window.setUrlOpener([&opened](const QUrl&) { return ++opened > 0; });
        window.helpAction()->trigger();
        EXPECT_EQ(opened, 0);
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("errorBox"));
        ASSERT_NE(box, nullptr) << "no error box";
        message = box->text();
    }
    // The message has to name the folder that was searched, so the user can tell where the page
    // was expected.
    EXPECT_TRUE(message.contains(empty.path())) << message.toStdString();
}

TEST(Tooltips, EveryButtonOfTheWindowAndOfEachLooksPanelsHasOne) {
    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();
    ASSERT_TRUE(WaitFor("the panel", [&] { return window.floatingWindow()->isVisible(); }));
    QStringList missing;
    // Each look has panels of its own, so every look is made active in turn before the buttons are
    // collected.
    for (int look = 0; look < int(window.lookActions().size()); ++look) {
        window.lookActions()[look]->trigger();
        for (QWidget* root :
             {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.floatingWindow())})
            for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
                // The class name is added because a button without an object name could not be
                // told from the report otherwise.
                const QString name = b->objectName() + QStringLiteral(" (") +
                                     QLatin1String(b->metaObject()->className()) +
                                     QStringLiteral(")");
                // Qt's own menu-bar chevron is not ours to label.
                if (b->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                // The window's own buttons turn up again for each look, so a name is listed once.
                // Collecting the names reports every gap in one run instead of stopping at the
                // first.
                if (b->toolTip().isEmpty() && !missing.contains(name))
                    missing.append(name);
            }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

TEST(GridKeysInTheWindow, ArrowsAndEnterInTheBorderPickerApplyTheBorderAndRedraw) {
    QTemporaryDir dir;
    const QString photo = WritePhoto(dir, QStringLiteral("photo.png"));
    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();
    window.openFileFromDesktop(photo);
    ASSERT_TRUE(
        WaitFor("the first render", [&] { return !window.backgroundView()->image().isNull(); }));
    // An image can be on display while the indicator is still up, so both are awaited; otherwise
    // the end of the first render could pass for the new one.
    ASSERT_TRUE(WaitFor("the busy indicator to go", [&] { return !window.hud()->isVisible(); }));
    window.borderPanelButton();

    LookController* look = window.controller().activeEffect();
    EffectPanelController* panels = window.panelsOf(window.controller().currentEffect());
    ASSERT_TRUE(look && panels);
    auto* borders = panels->outlet<GenericImageList>(QStringLiteral("borderList"));
    ASSERT_NE(borders, nullptr);
    ASSERT_TRUE(
        WaitFor("the border picker's tiles", [&] { return borders->buttons().size() >= 3; }));
    // Finds the record field behind the picker by its outlet name. A field may have no outlet, so
    // the pointer is tested before it is compared.
    const FieldDescriptor* field = nullptr;
    for (const FieldDescriptor& f : look->fields())
        if (f.outlet && QLatin1String(f.outlet) == QLatin1String("borderList"))
            field = &f;
    ASSERT_NE(field, nullptr);

    // This copy keeps the old image's cache key for comparison with the one shown after Enter.
    const QImage before = window.backgroundView()->image();
    QWidget* keys = borders->scroller();
    // Home goes to tile 0 and each Right moves on by one, so the current tile ends at 2. That is
    // why at least three tiles were awaited.
    QTest::keyClick(keys, Qt::Key_Home);
    QTest::keyClick(keys, Qt::Key_Right);
    QTest::keyClick(keys, Qt::Key_Right);
    EXPECT_EQ(borders->keys()->current(), 2);
    const QString chosen = borders->buttons()[2]->text();
    // Also makes sure that the chosen border is not the one already set, or the check after Return
    // would prove nothing.
    EXPECT_NE(look->nameValue(*field), chosen) << "the keys alone apply nothing";
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_EQ(look->nameValue(*field), chosen);
    // The cache key tells one image from another without looking at pixels, so a new render counts
    // even if it happens to look the same.
    ASSERT_TRUE(WaitFor("a new render after Enter", [&] {
        return !window.hud()->isVisible() &&
               window.backgroundView()->image().cacheKey() != before.cacheKey();
    }));
}

TEST(TypedSliderValues, OneTypedValueIsOneUndoStep) {
    QTemporaryDir dir;
    const QString photo = WritePhoto(dir, QStringLiteral("photo.png"));
    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();
    window.openFileFromDesktop(photo);
    ASSERT_TRUE(
        WaitFor("the first render", [&] { return !window.backgroundView()->image().isNull(); }));
    window.effectControlsButton();
    LookController* look = window.controller().activeEffect();
    EffectPanelController* panels = window.panelsOf(window.controller().currentEffect());
    ASSERT_TRUE(look && panels);
    // Takes the first slider field of the look, whichever it is; the test depends on no particular
    // slider.
    const FieldDescriptor* field = nullptr;
    for (const FieldDescriptor& f : look->fields())
        if (f.control == ControlKind::Slider && !field)
            field = &f;
    ASSERT_NE(field, nullptr);
    // The spin box has no outlet in the field table, so its name is derived from that of the
    // slider it sits beside.
    auto* spin = panels->outlet<QDoubleSpinBox>(
        EffectPanelController::spinBoxName(QLatin1String(field->outlet)));
    ASSERT_NE(spin, nullptr);
    const float before = look->realValue(*field);
    // Counted as a difference, so steps already in the history do not matter.
    const size_t steps = window.controller().history().undoCount();

    // With the old text selected, the first typed character replaces it instead of being inserted
    // beside it.
    spin->selectAll();
    // The text is written in the box's own locale: where the decimal sign is a comma, "0,321" is
    // typed, because "0.321" might not be accepted there.
    QTest::keyClicks(spin, spin->locale().toString(0.321, 'f', 3));
    QTest::keyClick(spin, Qt::Key_Enter);
    EXPECT_EQ(look->realValue(*field), 0.321f);
    // Five characters were typed, yet the history may grow by one step only, not by one for each
    // key.
    EXPECT_EQ(window.controller().history().undoCount(), steps + 1);

    ASSERT_TRUE(window.controller().undo());
    EXPECT_EQ(look->realValue(*field), before);
    // The box follows the record the undo put back.
    auto* shown = window.panelsOf(window.controller().currentEffect())
                      ->outlet<QDoubleSpinBox>(
                          EffectPanelController::spinBoxName(QLatin1String(field->outlet)));
    ASSERT_NE(shown, nullptr);
    // The box holds three decimals, so the record's value is rounded the same way before
    // comparing: 0.33333 becomes 333.33, then 333, then 0.333.
    EXPECT_DOUBLE_EQ(shown->value(), std::round(double(before) * 1000) / 1000);
}

namespace {

// Whether every preset button of the browser's grid shows a picture made on
// the open photo (`onPhoto`), or every one its stored thumbnail.
bool GridShows(PresetCategoryList* browser, bool onPhoto) {
    const QList<ImageButton*>& buttons = browser->presetButtons();
    // all_of is true for an empty list, so without this check a wait would end on a grid that has
    // no buttons yet.
    if (buttons.isEmpty())
        return false;
    // A grid with some tiles of each kind gives false for both values of onPhoto, so a false
    // result for one does not imply the other.
    return std::all_of(buttons.begin(), buttons.end(), [&](const ImageButton* b) {
        return PresetCategoryList::showsPhotoPicture(b) == onPhoto;
    });
}

} // namespace

TEST(PresetPreviewsCommand, PicturesThePresetsOnThePhotoAndOffShowsTheStoredThumbnailsAgain) {
    // Set before the window is built, because the command's check mark is expected to show the
    // stored value from the start.
    Platform::SetSettingText(Platform::Settings::kPresetPreviews, QStringLiteral("true"));
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    QImage img(90, 60, QImage::Format_RGB32);
    // No channel leaves 0 to 255: x ends at 89, so red reaches 178 and blue falls to 111, and y
    // ends at 59, so green reaches 236.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 4, 200 - x));
    ASSERT_TRUE(img.save(photo));
    {
        MainWindow window;
        window.show();
        window.applicationDidFinishLaunching();
        QAction* command = window.presetPreviewsAction();
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->isCheckable());
        EXPECT_TRUE(command->isChecked());
        PresetCategoryList* browser = window.floatingWindow()->presetCategoryList();
        // Fills the grid with the presets of look 1, the same look whose thumbnails are compared
        // further down.
        browser->showCategory(1);
        LookController* bleach = window.controller().effectAt(1);
        ASSERT_FALSE(bleach->listEffectPresets().isEmpty());
        // Before a photo: the stored thumbnails.
        EXPECT_TRUE(GridShows(browser, false));

        window.openFileFromDesktop(photo);
        ASSERT_TRUE(WaitFor(QStringLiteral("every preset of the grid pictured on the photo"),
                            [&] { return GridShows(browser, true); }));
        const ImageButton* first = browser->presetButtons().first();
        // The stored thumbnail is decoded afresh, so the comparison is between pixels and does not
        // rely on the flag that GridShows reads.
        const QImage stored = LoadOSImage(bleach->loadThumbImage(first->text())).image;
        EXPECT_NE(first->image().image, stored);

        // Off: every tile is the stored thumbnail again, as without the command.
        command->trigger();
        EXPECT_FALSE(window.controller().presetPreviewsEnabled());
        // No wait here: the stored thumbnails have to be back by the time the command returns.
        EXPECT_TRUE(GridShows(browser, false));
        // Goes beyond the flag and compares each tile's pixels with the thumbnail of its own
        // preset, which also catches thumbnails on the wrong tiles.
        for (const ImageButton* b : browser->presetButtons())
            EXPECT_EQ(b->image().image, LoadOSImage(bleach->loadThumbImage(b->text())).image)
                << b->text().toStdString();
        // The choice is saved as text at the moment of the switch, not when the window closes.
        EXPECT_EQ(Platform::SettingText(Platform::Settings::kPresetPreviews),
                  QStringLiteral("false"));
    }
    {
        // Remembered: a new window starts with the pictures off.
        MainWindow window;
        // Checked before show() and before any photo is opened, so the value can only come from
        // the stored setting.
        EXPECT_FALSE(window.presetPreviewsAction()->isChecked());
        EXPECT_FALSE(window.controller().presetPreviewsEnabled());
        window.show();
        window.applicationDidFinishLaunching();
        PresetCategoryList* browser = window.floatingWindow()->presetCategoryList();
        browser->showCategory(1);
        window.openFileFromDesktop(photo);
        // On again: the open photo's pictures come.
        window.presetPreviewsAction()->trigger();
        // The photo was opened while the command was off, so switching it on has to start the
        // pictures for a photo that is already there.
        ASSERT_TRUE(WaitFor(QStringLiteral("the pictures once the command is on again"),
                            [&] { return GridShows(browser, true); }));
    }
    Platform::SetSettingText(Platform::Settings::kPresetPreviews, QStringLiteral("true"));
}
