// The preset browser: tiles, grid geometry, choices, delete mode.
#include "GuiTestSupport.h"

#include "GenericEffectController.h"
#include "GridKeyNavigator.h"
#include "ImageButton.h"
#include "LabelFont.h"
#include "Platform.h"
#include "PresetCategoryList.h"
#include "PresetListProtocol.h"
#include "ThumbnailGrid.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A look with its own preset folder (under the test home) and tile picture.
class FakeLook : public GenericEffectController {
  public:
    FakeLook(QString name, QString tile) : m_name(std::move(name)), m_tile(std::move(tile)) {}
    QString getEffectName() const override { return m_name; }
    QString presetPreviewImageName() const override { return m_tile; }

    // Writes the preset file and, if asked, a picture with the same base name beside it. The
    // asserts return from this method only, so a failed write is reported but the calling test
    // goes on.
    void addPreset(const QString& preset, bool withThumbnail = true) {
        ASSERT_TRUE(QDir().mkpath(getBaseFolder()));
        ASSERT_TRUE(
            Platform::WriteTextFileAtomic(getBaseFolder() + "/" + preset + ".pre", "Base Data"));
        if (withThumbnail) {
            QImage thumb(200, 200, QImage::Format_RGB32);
            thumb.fill(Qt::darkCyan);
            ASSERT_TRUE(thumb.save(getBaseFolder() + "/" + preset + ".jpg"));
        }
    }
    void clear() { QDir(getBaseFolder()).removeRecursively(); }

  private:
    QString m_name;
    QString m_tile;
};

// Stands in for the controller behind the browser: it hands out the looks and records each call,
// so a test can tell what was reported, in what order and for which look.
class FakeController : public PresetListProtocol {
  public:
    std::vector<GenericEffectController*> getEffectList() override { return looks; }
    bool shouldCategorySelectRender() override { return renderOnCategory; }
    void cancelPreset() override { ++cancels; }
    void presetDeleteButtonClicked(const QString& name, int32_t whichEffect) override {
        deleted.append({name, whichEffect});
        // The preset is really deleted, so the grid built afterwards has one tile fewer.
        // whichEffect indexes looks unchecked and must be a position in that list.
        looks[size_t(whichEffect)]->deleteEffectPreset(name);
    }
    void presetSelected(const QString& name, int32_t whichEffect) override {
        // A choice is only recorded. Nothing is marked in return, which lets a test show that a
        // click alone does not move the mark.
        selected.append({name, whichEffect});
    }

    // Not owned: the fixture's m_looks keeps these objects alive.
    std::vector<GenericEffectController*> looks;
    bool renderOnCategory = false;
    int cancels = 0;
    QList<QPair<QString, int>> deleted;
    QList<QPair<QString, int>> selected;
};

// Gives each test a resource folder with the pictures the browser needs, three looks without
// presets and a recording controller. Tests add presets first and then open a browser, or select
// the look again to have new ones listed.
class PresetBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_resources.isValid());
        Platform::SetResourcePath(m_resources.path());
        // The layout numbers in the tests rest on this 100 x 60 tile size.
        QImage tile(100, 60, QImage::Format_ARGB32);
        tile.fill(Qt::darkRed);
        ASSERT_TRUE(tile.save(m_resources.filePath("TileA.png")));
        ASSERT_TRUE(tile.save(m_resources.filePath("TileB.png")));
        ASSERT_TRUE(tile.save(m_resources.filePath("TileC.png")));
        for (const char* name : {"butn-add.png", "butn-close.png", "bar_bottom.png"}) {
            QImage small(17, 17, QImage::Format_ARGB32);
            small.fill(Qt::white);
            ASSERT_TRUE(small.save(m_resources.filePath(name)));
        }
        // Process id and test name go into the look names, so test runs side by side do not share
        // a look name.
        const QString tag = QString::number(QCoreApplication::applicationPid()) + "_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (int i = 0; i < 3; ++i) {
            m_looks.push_back(
                std::make_unique<FakeLook>(QStringLiteral("Look%1_%2").arg(i).arg(tag),
                                           QStringLiteral("Tile%1.png").arg(QChar('A' + i))));
            // The raw pointer stays valid when m_looks grows, because the vector moves the owning
            // pointers and not the looks.
            m_controller.looks.push_back(m_looks.back().get());
        }
    }
    // The preset folders lie outside the temporary resource folder, so they have to be removed by
    // hand.
    void TearDown() override {
        for (auto& look : m_looks)
            look->clear();
        Platform::SetResourcePath(QString());
    }
    // A browser of the given size, shown, with its tiles placed.
    std::unique_ptr<PresetCategoryList> browser(QSize size) {
        auto browser = std::make_unique<PresetCategoryList>();
        browser->resize(size);
        // The delegate supplies the looks, so it is set before the browser is shown. It points
        // into the fixture, which outlives a browser held by the test body.
        browser->setDelegate(&m_controller);
        browser->show();
        return browser;
    }
    // Button texts in grid order, so comparing the list checks both which presets are shown and
    // how they are sorted.
    static QStringList names(const PresetCategoryList& b) {
        QStringList names;
        for (const ImageButton* button : b.presetButtons())
            names.append(button->text());
        return names;
    }
    // isVisible() also depends on the parents, so the browser must be shown for this to mean
    // anything. An empty list gives true for either value; check the number of buttons where that
    // matters.
    static bool allCloseButtonsVisible(const PresetCategoryList& b, bool visible) {
        for (const ImageButton* close : b.deleteButtonList())
            if (close->isVisible() != visible)
                return false;
        return true;
    }

    QTemporaryDir m_resources;
    std::vector<std::unique_ptr<FakeLook>> m_looks;
    FakeController m_controller;
};

} // namespace

TEST(PresetBrowserTiles, RowsBreakWhenTheNextTileWouldNotFit) {
    const QList<QSize> three(3, QSize(100, 60));
    // Two tiles reach 200 and a third would reach 300, past 250, so it opens a second row: 2 * 60
    // = 120.
    const auto wide = PresetCategoryList::placeTiles(three, 250);
    EXPECT_EQ(wide.frames, (QList<QRect>{{0, 0, 100, 60}, {100, 0, 100, 60}, {0, 60, 100, 60}}));
    EXPECT_EQ(wide.height, 120);
    const auto narrow = PresetCategoryList::placeTiles(three, 100);
    EXPECT_EQ(narrow.frames, (QList<QRect>{{0, 0, 100, 60}, {0, 60, 100, 60}, {0, 120, 100, 60}}));
    EXPECT_EQ(narrow.height, 180); // the last row is closed: no extra tile height
    // Three tiles end exactly at 300, and a tile that touches the edge still fits.
    EXPECT_EQ(PresetCategoryList::placeTiles(three, 300).height, 60);
}

TEST(PresetBrowserGeometry, GridOfAThreeHundredTwentyWideView) {
    // Content 305 beside the scroll bar: 3 columns, gap 1; the fourth preset
    // starts a new row at y = 5 + 132 because 304 + 100 >= 320.
    const GridLayout g = LayoutPresetGrid(305, 320, 7);
    EXPECT_EQ(g.cols, 3);
    // Three columns of 100 leave 5 pixels for four gaps, 1.25 each, cut to 1. Columns then start
    // 101 apart: 1, 102, 203.
    EXPECT_EQ(g.gap, 1);
    EXPECT_EQ(g.cells.mid(0, 4), (QList<QPoint>{{1, 5}, {102, 5}, {203, 5}, {1, 137}}));
    // Seven presets in three columns take three rows, the last holding a single one.
    EXPECT_EQ(g.document, QSize(305, 3 * 132));
}

TEST_F(PresetBrowserTest, TilesAndGridAreBuiltAsLaidDown) {
    for (const char* name : {"p1", "p2", "p3", "p4", "p5", "p6", "p7"})
        m_looks[0]->addPreset(name);
    // 250 wide puts the third tile on a second row, which the resize below undoes.
    auto browser = this->browser({250, 420});
    ASSERT_EQ(browser->tileButtons().size(), 3);
    EXPECT_EQ(browser->tileButtons()[2]->geometry(), QRect(0, 60, 100, 60));
    EXPECT_EQ(browser->getVerticalStartViewsHeight(), 120);
    // Shown, it opens on the first look's presets.
    ASSERT_NE(browser->scroller(), nullptr);
    EXPECT_EQ(browser->presetButtons().size(), 7);

    browser->resize(320, 420);
    // Builds at once for the new width. GridFollowsAWidthChangeByTheSameRule covers the resize on
    // its own and has to wait for it.
    browser->buildViews();
    // 320 wide: the tiles now fit in one row of 60.
    EXPECT_EQ(browser->getVerticalStartViewsHeight(), 60);
    ASSERT_NE(browser->scroller(), nullptr);
    // The grid gets what the tile row above and the bar below leave over: 420 - 60 - 26 = 334.
    // Three rows need 396, so there is a scroll bar and the content is 305 wide, not 320.
    EXPECT_EQ(browser->scroller()->geometry(), QRect(0, 60, 320, 420 - 60 - 26));
    ASSERT_EQ(browser->presetButtons().size(), 7);
    EXPECT_EQ(names(*browser), (QStringList{"p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
    QList<QPoint> origins;
    for (const ImageButton* b : browser->presetButtons())
        origins.append(b->pos());
    EXPECT_EQ(origins.mid(0, 4), (QList<QPoint>{{1, 5}, {102, 5}, {203, 5}, {1, 137}}));
    EXPECT_EQ(browser->documentView()->size(), QSize(305, 3 * 132));
    // The fourth cell starts at (1, 137); its close button sits 8 pixels in from the left, level
    // with the top.
    EXPECT_EQ(browser->deleteButtonList()[3]->geometry(), QRect(9, 137, 17, 17));
    // The name below its thumbnail, room for two lines.
    EXPECT_EQ(browser->nameLabels()[3]->geometry(), QRect(1, 237, 100, 30));
    EXPECT_EQ(browser->nameLabels()[3]->text(), "p4");
    EXPECT_EQ(QFontInfo(browser->nameLabels()[3]->font()).family(), kLabelFontFamily);
    EXPECT_EQ(browser->presetButtons()[0]->image().size(),
              QSize(200, 200)); // drawn shrunk into 100
    EXPECT_TRUE(allCloseButtonsVisible(*browser, false));

    ASSERT_NE(browser->bottomBar(), nullptr);
    EXPECT_EQ(browser->bottomBar()->geometry(), QRect(0, 420 - 26, 320, 26));
    EXPECT_EQ(browser->editButton()->geometry(), QRect(320 - 40, 6, 17, 17));
}

TEST_F(PresetBrowserTest, ChoosingALookShowsItsPresetsWithoutApplyingOne) {
    m_looks[1]->addPreset("b1");
    m_looks[1]->addPreset("b2", false); // no thumbnail: a button without an image
    auto browser = this->browser({320, 400});
    // Collects every marked tile instead of asking one, so a mark left behind on the previous look
    // would show as a second entry.
    auto markedTiles = [&] {
        QList<int> marked;
        for (int i = 0; i < browser->tileButtons().size(); ++i)
            if (browser->tileButtons()[i]->isMarked())
                marked << i;
        return marked;
    };
    EXPECT_EQ(markedTiles(), QList<int>{0}) << "the first look's presets are listed at first";
    QTest::mouseClick(browser->tileButtons()[1], Qt::LeftButton);
    EXPECT_EQ(browser->selectedEffect(), 1);
    EXPECT_EQ(markedTiles(), QList<int>{1});
    EXPECT_EQ(names(*browser), (QStringList{"b1", "b2"}));
    EXPECT_TRUE(browser->presetButtons()[1]->image().isNull());
    // With renderOnCategory off, a click on a look that has presets lists them and reports no
    // choice.
    EXPECT_TRUE(m_controller.selected.isEmpty());

    QTest::mouseClick(browser->presetButtons()[1], Qt::LeftButton);
    ASSERT_EQ(m_controller.selected.size(), 1);
    EXPECT_EQ(m_controller.selected[0], qMakePair(QString("b2"), 1));

    // A controller that wants the tile applied hears about it as a choice.
    m_controller.renderOnCategory = true;
    QTest::mouseClick(browser->tileButtons()[1], Qt::LeftButton);
    ASSERT_EQ(m_controller.selected.size(), 2);
    // An empty name stands for the look itself rather than one of its presets.
    EXPECT_EQ(m_controller.selected[1], qMakePair(QString(), 1));
}

TEST_F(PresetBrowserTest, PresetReportsTheLookOfItsGridNotOfALaterTile) {
    m_looks[0]->addPreset("a1");
    auto browser = this->browser({320, 400});
    QTest::mouseClick(browser->tileButtons()[0], Qt::LeftButton);
    // Look 2 has no presets: the grid stays, and the tile is reported as a choice.
    QTest::mouseClick(browser->tileButtons()[2], Qt::LeftButton);
    // The selected look and the look whose grid is on screen now differ: 2 against 0.
    EXPECT_EQ(browser->selectedEffect(), 2);
    EXPECT_EQ(names(*browser), QStringList{"a1"});
    // One entry only: the click on look 0 reported nothing, while look 2 was reported although
    // renderOnCategory is off.
    ASSERT_EQ(m_controller.selected.size(), 1);
    EXPECT_EQ(m_controller.selected[0], qMakePair(QString(), 2));

    QTest::mouseClick(browser->presetButtons()[0], Qt::LeftButton);
    ASSERT_EQ(m_controller.selected.size(), 2);
    // The preset goes out with index 0, the look it was listed for. Taking selectedEffect() here
    // would send a1 to look 2.
    EXPECT_EQ(m_controller.selected[1], qMakePair(QString("a1"), 0));
}

TEST_F(PresetBrowserTest, DeleteModeShowsCloseButtonsAndADeletionEndsIt) {
    for (const char* name : {"x1", "x2", "x3"})
        m_looks[2]->addPreset(name);
    auto browser = this->browser({320, 400});
    QTest::mouseClick(browser->tileButtons()[2], Qt::LeftButton);
    ASSERT_EQ(browser->deleteButtonList().size(), 3);

    // The same button switches delete mode on and off again.
    QTest::mouseClick(browser->editButton(), Qt::LeftButton);
    EXPECT_TRUE(browser->isEditing());
    EXPECT_TRUE(allCloseButtonsVisible(*browser, true));
    QTest::mouseClick(browser->editButton(), Qt::LeftButton);
    EXPECT_FALSE(browser->isEditing());
    EXPECT_TRUE(allCloseButtonsVisible(*browser, false));

    // Delete mode survives a rebuild that is not a deletion.
    QTest::mouseClick(browser->editButton(), Qt::LeftButton);
    browser->buildViews();
    EXPECT_TRUE(browser->isEditing());
    EXPECT_TRUE(allCloseButtonsVisible(*browser, true));

    // The click reaches the controller, which removes x2, and the grid is then rebuilt from the
    // remaining presets.
    QTest::mouseClick(browser->deleteButtonList()[1], Qt::LeftButton);
    ASSERT_EQ(m_controller.deleted.size(), 1);
    EXPECT_EQ(m_controller.deleted[0], qMakePair(QString("x2"), 2));
    EXPECT_EQ(names(*browser), (QStringList{"x1", "x3"}));
    EXPECT_FALSE(browser->isEditing());
    EXPECT_TRUE(allCloseButtonsVisible(*browser, false));
    EXPECT_TRUE(m_controller.selected.isEmpty());                        // a deletion is no choice
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old grid goes
    // The replaced grid is still a child until its deferred deletion runs, so without the line
    // above this could count two.
    EXPECT_EQ(browser->findChildren<QScrollArea*>().size(), 1);
}

TEST_F(PresetBrowserTest, DeleteAndTheContextMenuOnAPresetDoWhatItsTileAndDeleteButtonDo) {
    for (const char* name : {"x1", "x2", "x3"})
        m_looks[2]->addPreset(name);
    auto browser = this->browser({320, 400});
    QTest::mouseClick(browser->tileButtons()[2], Qt::LeftButton);
    browser->activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus check below depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser.get()));
    browser->setFocus();
    QWidget* keys = browser->scroller();
    ASSERT_TRUE(keys->hasFocus()) << "the grid takes the keyboard";
    // Home goes to the first tile and Right to the second, so Delete is aimed at x2.
    QTest::keyClick(keys, Qt::Key_Home);
    QTest::keyClick(keys, Qt::Key_Right);
    QTest::keyClick(keys, Qt::Key_Delete);
    // The deletion may arrive only after events have been processed, so the test waits for it
    // rather than checking at once.
    ASSERT_TRUE(WaitFor(QStringLiteral("the deletion asked for by Delete"),
                        [&] { return m_controller.deleted.size() == 1; }));
    EXPECT_EQ(m_controller.deleted[0], qMakePair(QString("x2"), 2));
    EXPECT_EQ(names(*browser), (QStringList{"x1", "x3"}));
    EXPECT_FALSE(browser->isEditing()) << "Delete never turns delete mode on";
    EXPECT_TRUE(m_controller.selected.isEmpty());

    // Emits the signal a right click would cause and returns the menu opened for that tile. The
    // tile number counts in the current grid, so it shifts after a deletion.
    auto menuOf = [&](int tile) -> QMenu* {
        emit browser->presetButtons()[tile]->customContextMenuRequested(QPoint(10, 10));
        return browser->keys()->contextMenu();
    };
    // With x2 gone, tile 1 is x3.
    QMenu* menu = menuOf(1);
    ASSERT_NE(menu, nullptr);
    // This local hides the fixture's names(), which is why the last check has to write
    // this->names.
    QStringList names;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names, (QStringList{"tileApplyAction", "tileExportAction", "tileDeleteAction"}));
    menu->findChild<QAction*>(QStringLiteral("tileApplyAction"))->trigger();
    EXPECT_EQ(m_controller.selected, (QList<QPair<QString, int>>{{"x3", 2}})) << "as a click";
    menu->close();

    // Opened again for the second action instead of reusing the closed menu.
    menu = menuOf(1);
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("tileDeleteAction"))->trigger();
    menu->close();
    ASSERT_TRUE(WaitFor(QStringLiteral("the deletion asked for by the menu"),
                        [&] { return m_controller.deleted.size() == 2; }));
    EXPECT_EQ(m_controller.deleted[1], qMakePair(QString("x3"), 2));
    EXPECT_EQ(this->names(*browser), QStringList{"x1"});
}

TEST_F(PresetBrowserTest, CancelAndRemovingThePresetListView) {
    auto browser = this->browser({320, 400});
    browser->cancel();
    EXPECT_EQ(m_controller.cancels, 1);
    auto* presetList = new QWidget(browser.get());
    browser->setPresetList(presetList);
    browser->changePaintStyle();
    // The list began as a child of the browser; a null parent shows that it was taken out.
    EXPECT_EQ(presetList->parent(), nullptr);
}

TEST_F(PresetBrowserTest, GridFollowsAWidthChangeByTheSameRule) {
    for (const char* name : {"p1", "p2", "p3", "p4"})
        m_looks[0]->addPreset(name);
    auto browser = this->browser({320, 600});
    QTest::mouseClick(browser->tileButtons()[0], Qt::LeftButton);
    ASSERT_EQ(browser->presetButtons().size(), 4);
    // Two rows need 2 * 132 = 264 of the 600 - 60 - 26 = 514 available, so no scroll bar takes
    // width. The 20 pixels left beside three columns make four gaps of 5.
    EXPECT_EQ(browser->presetButtons()[3]->pos(), QPoint(5, 137)); // fits: content 320, gap 5
    // Delete mode is switched on before the resize, so the checks at the end can show that the
    // reflow keeps it.
    QTest::mouseClick(browser->editButton(), Qt::LeftButton);

    browser->resize(430, 600);
    // 430 wide: 4 columns, gap 6, all in the first row.
    EXPECT_TRUE(WaitFor(QStringLiteral("the grid to reflow into one row"), [&] {
        return browser->presetButtons().size() == 4 &&
               browser->presetButtons()[3]->pos() == QPoint(324, 5);
    }));
    EXPECT_TRUE(browser->isEditing()); // a reflow is no deletion
    EXPECT_TRUE(allCloseButtonsVisible(*browser, true));
}

TEST_F(PresetBrowserTest, EnterAppliesThePresetTheArrowsReached) {
    for (const char* name : {"p1", "p2", "p3", "p4", "p5"})
        m_looks[0]->addPreset(name);
    auto browser = this->browser({320, 420});
    ASSERT_EQ(browser->presetButtons().size(), 5);
    QWidget* keys = browser->scroller();
    // In three columns Down goes from index 0 to 3 and Right on to 4, which is p5.
    QTest::keyClick(keys, Qt::Key_Down);
    QTest::keyClick(keys, Qt::Key_Right);
    // Moving with the arrows chooses nothing; only Return reports the preset.
    EXPECT_TRUE(m_controller.selected.isEmpty());
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_EQ(m_controller.selected.size(), 1);
    EXPECT_EQ(m_controller.selected[0], qMakePair(QString("p5"), 0));

    // After a rebuild (a deletion, a saved preset) the keys work on the new grid.
    browser->buildViews();
    // scroller() is asked for again because the rebuild replaces the grid, and keys still points
    // at the old one.
    QTest::keyClick(browser->scroller(), Qt::Key_Home);
    QTest::keyClick(browser->scroller(), Qt::Key_Return);
    ASSERT_EQ(m_controller.selected.size(), 2);
    EXPECT_EQ(m_controller.selected[1], qMakePair(QString("p1"), 0));

    // Another look's grid starts from its first preset.
    QTest::keyClick(browser->scroller(), Qt::Key_End);
    m_looks[1]->addPreset("b1");
    m_looks[1]->addPreset("b2");
    browser->categorySelected(1);
    // Look 0 was left on its last preset, index 4, which does not exist among the two presets of
    // look 1.
    EXPECT_EQ(browser->keys()->current(), 0);
    QTest::keyClick(browser->scroller(), Qt::Key_Right);
    QTest::keyClick(browser->scroller(), Qt::Key_Return);
    ASSERT_EQ(m_controller.selected.size(), 3);
    EXPECT_EQ(m_controller.selected[2], qMakePair(QString("b2"), 1));
}

TEST(PresetBrowserLabels, NamesWrapOntoTwoLinesBeforeTheyAreCut) {
    // The label font is the program's own, whatever the machine's font
    // configuration offers for the family the labels were laid out for; the
    // breaks below hold only for its metrics.
    const QFont font = PresetLabelFont();
    // Fatal on purpose: with another family the line counts below would fail for reasons that have
    // nothing to do with wrapping.
    ASSERT_EQ(QFontInfo(font).family(), kLabelFontFamily);
    const QFontMetrics m(font);
    const int width = 96;
    const QString ellipsis = QStringLiteral("…");
    const struct {
        const char* name;
        int lines;
        bool whole; // every character shown
    } cases[] = {
        {"Tilt", 1, true},
        {"Bubblegum Punk Riot", 2, true},
        {"Screenprint Riot", 1, true}, // a space, but it fits: 86 of 96 pixels
        {"Screenprint Poster", 2, true},
        {"Photocopied Basement Show Flyer From Last Summer", 2, false},
        {"Supercalifragilisticexpialidocious", 1, false}, // one word: cut in the middle
        {"A Supercalifragilisticexpialidocious", 2, false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // The label comes back as one string with a line break between its lines.
        const QString text = PresetCategoryList::labelText(name, m, width);
        const QStringList lines = text.split('\n');
        EXPECT_EQ(lines.size(), c.lines) << c.name << " -> " << text.toStdString();
        // Holds for cut names too: the ellipsis has to fit within the width along with the text.
        for (const QString& line : lines)
            EXPECT_LE(m.horizontalAdvance(line), width) << c.name << ": " << line.toStdString();
        if (c.whole) {
            // Joining with a space must restore the name, so a break may replace a space but never
            // split a word or drop a character.
            EXPECT_EQ(lines.join(' '), name) << c.name;
        } else {
            EXPECT_TRUE(text.contains(ellipsis)) << c.name << " -> " << text.toStdString();
        }
    }
}

TEST_F(PresetBrowserTest, TheAppliedPresetIsMarkedInItsLooksGridOnly) {
    m_looks[0]->addPreset("a1");
    m_looks[0]->addPreset("a2");
    // The same name as in look 0, so a mark kept by name alone would show up in both grids.
    m_looks[1]->addPreset("a2");
    auto browser = this->browser({320, 400});
    // Look index and name of each marked button, such as 0/a2, so a tile listed for the wrong look
    // shows as well.
    auto marked = [&] {
        QStringList names;
        for (const ImageButton* b : browser->presetButtons())
            if (b->isMarked())
                names << QStringLiteral("%1/%2").arg(b->tag()).arg(b->text());
        return names;
    };
    EXPECT_TRUE(marked().isEmpty());
    browser->setMarkedPreset(0, "a2");
    EXPECT_EQ(marked(), QStringList{"0/a2"});
    QTest::mouseClick(browser->tileButtons()[1], Qt::LeftButton);
    EXPECT_TRUE(marked().isEmpty()) << "the same name in another look is another preset";
    QTest::mouseClick(browser->tileButtons()[0], Qt::LeftButton);
    EXPECT_EQ(marked(), QStringList{"0/a2"}) << "a rebuilt grid keeps the mark";
    // A click reports the choice; the mark follows the controller, not the click.
    QTest::mouseClick(browser->presetButtons()[0], Qt::LeftButton);
    EXPECT_EQ(marked(), QStringList{"0/a2"});
    // No look has index -1, so this removes the mark although the name still matches a preset.
    browser->setMarkedPreset(-1, "a2");
    EXPECT_TRUE(marked().isEmpty());
}
