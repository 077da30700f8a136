// The thumbnail pickers: listing rule, grid geometry, build-once, picks.
#include "GuiTestSupport.h"

#include "GenericImageList.h"
#include "GenericImageListSelect.h"
#include "GridKeyNavigator.h"
#include "ImageButton.h"
#include "LookController.h"
#include "Platform.h"
#include "ThumbnailGrid.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A resource folder with <list>/ and Thumbnail_<list>/ holding `count`
// images img0.png ... (thumbnails of the given size).
class PickerResources : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary folder, and the resource path is process-wide state
    // pointing at it. It has to be set before a list is built, because the pickers resolve folder
    // names such as "Overlays" against it.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Platform::SetResourcePath(m_dir.path());
    }
    // The path outlives the fixture while m_dir is deleted with it, so it is reset here. Otherwise
    // a later test could look into a folder that is gone.
    void TearDown() override { Platform::SetResourcePath(QString()); }

    // The two folders hold the same file names: the entry comes from the list folder and its
    // picture from the Thumbnail_ folder. The numbers are not padded, so with more than ten images
    // the order by text is not the numeric one: img10.png comes before img2.png. A failed ASSERT
    // leaves only this helper, not the calling test, which is why the tests assert the number of
    // buttons before they index into them.
    void makeList(const QString& list, int count, QSize thumbSize = {100, 100}) {
        QDir root(m_dir.path());
        ASSERT_TRUE(root.mkpath(list));
        ASSERT_TRUE(root.mkpath("Thumbnail_" + list));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("img%1.png").arg(i);
            QImage full(8, 8, QImage::Format_ARGB32);
            full.fill(Qt::gray);
            ASSERT_TRUE(full.save(root.filePath(list + "/" + name)));
            QImage thumb(thumbSize, QImage::Format_ARGB32);
            thumb.fill(QColor(10 * i, 100, 200));
            ASSERT_TRUE(thumb.save(root.filePath("Thumbnail_" + list + "/" + name)));
        }
    }
    // Creates an empty file, which has a name to be listed but no picture data to decode. The
    // parent folder must already exist, since opening a QFile does not create folders.
    void touch(const QString& relative) {
        QFile f(QDir(m_dir.path()).filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_dir;
};

// Stores every call, repeats included. Both lists grow together, so entry i of one belongs to
// entry i of the other.
struct PickRecorder : GenericImageListProtocol {
    void imageSelected(GenericImageList* list, const QString& title) override {
        lists.append(list);
        titles.append(title);
    }
    QList<GenericImageList*> lists;
    QStringList titles;
};

// Keeps each report as an entry of its own, so a report without any marks is still counted as a
// call and can be told apart from no report at all.
struct MarkRecorder : GenericImageListSelectProtocol {
    void imagesSelected(GenericImageListSelect*, const QStringList& titles) override {
        calls.append(titles);
    }
    QList<QStringList> calls;
};

// pos() is relative to the parent widget and not to the screen, so these values can be compared
// directly with the cell origins of the layout.
QList<QPoint> Origins(const QList<ImageButton*>& buttons) {
    QList<QPoint> out;
    for (const ImageButton* b : buttons)
        out.append(b->pos());
    return out;
}

} // namespace

TEST_F(PickerResources, ListingKeepsExactlyFourSuffixesSortedWithoutCase) {
    // Besides planting the decoy, this creates the Overlays folder itself, which the touch() calls
    // below need.
    QDir(m_dir.path()).mkpath("Overlays/sub.png"); // a folder is not an image
    for (const char* name : {"c.JPG", "a.png", "B.jpg", "d.jpeg", "e.gif", "f.Png", "g.PNG"})
        touch(QString("Overlays/") + name);
    // Suffixes are matched by their exact spelling: png, PNG, jpg and JPG stay, while f.Png,
    // d.jpeg and e.gif drop out. The names are ordered without regard to case; a case-sensitive
    // sort would put B.jpg ahead of a.png.
    EXPECT_EQ(ListEdgeImages("Overlays"), (QStringList{"a.png", "B.jpg", "c.JPG", "g.PNG"}));
    EXPECT_TRUE(ListEdgeImages("Missing").isEmpty());
    EXPECT_TRUE(ListEdgeImages("").isEmpty());
}

TEST(PickerGeometry, SingleChoiceGridFromContentAndBoundsWidths) {
    // 320 wide content and bounds: 3 columns, gap 5, pitch 105.
    const GridLayout g = LayoutImageList(320, 320, 7);
    // Three thumbnails of 100 take 300 of the 320 pixels. The remaining 20 spread over four gaps
    // (left, two between, right) give 5 each, and thumbnail plus gap gives the pitch of 105.
    EXPECT_EQ(g.cols, 3);
    EXPECT_EQ(g.gap, 5);
    EXPECT_EQ(g.pitchX, 105);
    ASSERT_EQ(g.cells.size(), 7);
    EXPECT_EQ(g.cells.mid(0, 4), (QList<QPoint>{{5, 5}, {110, 5}, {215, 5}, {5, 110}}));
    // The seventh cell stands alone in the third row: x is the left gap, y is 5 + 2 * 105 = 215.
    EXPECT_EQ(g.cells[6], QPoint(5, 215));
    EXPECT_EQ(g.document, QSize(320, 3 * 105 + 5));
}

// The document must be as tall as its filled rows, or the last thumbnails could not be scrolled
// to. With a content width of 385 there are 3 columns, so 7 images need 3 rows. An empty grid
// keeps only the height of one gap.
TEST(PickerGeometry, DocumentHeightCountsTheRowsActuallyFilled) {
    struct Case {
        int content, bounds, count;
        int rows;
    } cases[] = {
        {385, 400, 7, 3}, // 3 columns by content; 4 by bounds would give 2 rows and hide the last
        {305, 320, 3, 1},
        {320, 320, 0, 0},
        {60, 60, 2, 2}, // narrower than one thumbnail: still one column
    };
    for (const Case& c : cases) {
        const GridLayout g = LayoutImageList(c.content, c.bounds, c.count);
        EXPECT_EQ(g.document.height(), c.rows * g.pitchY + g.gap) << c.content << "/" << c.bounds;
        if (!g.cells.isEmpty()) {
            // States the purpose of the height directly: the lower edge of the last 100-pixel
            // thumbnail has to lie inside the document.
            EXPECT_LE(g.cells.last().y() + 100, g.document.height());
        }
        // Matters for the 60-pixel case, where one thumbnail is wider than the content and the
        // leftover space is negative. The gap must not follow it below zero.
        EXPECT_GE(g.gap, 0);
    }
}

TEST(PickerGeometry, MultipleChoiceGridHasNoGaps) {
    const GridLayout g = LayoutImageListSelect(350, 7);
    EXPECT_EQ(g.cols, 3);
    EXPECT_EQ(g.cells.mid(0, 4), (QList<QPoint>{{0, 0}, {100, 0}, {200, 0}, {0, 100}}));
    // The document is as wide as its three columns, not as the 350 pixels offered, and seven
    // images fill three rows of 100.
    EXPECT_EQ(g.document, QSize(300, 300));
}

TEST_F(PickerResources, SingleChoiceListBuildsOnceWhenShownAndReportsEveryClick) {
    makeList("Overlays", 7);
    makeList("Borders", 2);
    GenericImageList list;
    PickRecorder recorder;
    list.setDelegate(&recorder);
    list.resize(320, 400);
    list.setList("Overlays");
    EXPECT_EQ(list.scroller(), nullptr); // not built until placed on screen
    list.show();
    ASSERT_NE(list.scroller(), nullptr);
    ASSERT_EQ(list.buttons().size(), 7);
    // The grid fits the height, so no scroll bar takes width: the 320/320 case.
    EXPECT_EQ(Origins(list.buttons()).mid(0, 4),
              (QList<QPoint>{{5, 5}, {110, 5}, {215, 5}, {5, 110}}));
    // Three rows make 3 * 105 + 5 = 320 pixels, which is less than the widget's height of 400.
    EXPECT_EQ(list.documentView()->size(), QSize(320, 320));
    EXPECT_EQ(list.buttons()[0]->size(), QSize(100, 100));
    EXPECT_EQ(list.buttons()[2]->image().size(), QSize(100, 100)); // shown at its own size

    // Picks go out in two ways, as a delegate call and as a Qt signal. The spy checks that both
    // fire for each click, also when the same tile is clicked again.
    QSignalSpy spy(&list, &GenericImageList::imageSelected);
    QTest::mouseClick(list.buttons()[2], Qt::LeftButton);
    QTest::mouseClick(list.buttons()[2], Qt::LeftButton);
    EXPECT_EQ(recorder.titles, (QStringList{"img2.png", "img2.png"}));
    EXPECT_EQ(recorder.lists.value(0), &list);
    EXPECT_EQ(spy.count(), 2);

    // Built once: a new folder name, a rebuild or a changed folder change nothing.
    QScrollArea* scroller = list.scroller();
    list.setList("Borders");
    list.buildViews();
    EXPECT_EQ(list.scroller(), scroller);
    EXPECT_EQ(list.buttons().size(), 7);

    // Tile positions are fixed when the grid is built. At 500 pixels more columns would fit, yet
    // the second tile stays where the 320-pixel layout put it.
    list.resize(500, 300); // resizes the scroll area, no reflow
    EXPECT_EQ(list.scroller()->size(), QSize(500, 300));
    EXPECT_EQ(list.buttons()[1]->pos(), QPoint(110, 5));
}

TEST_F(PickerResources, OwnTexturesFollowTheShippedOnesAndAFileThatIsNoPictureIsRefused) {
    makeList("Overlays", 2);
    // This folder lies outside the fixture's temporary directory as far as the test is concerned,
    // so the test creates and removes it explicitly.
    const QString own = LookController::ownTextureFolder(QStringLiteral("Overlays"));
    ASSERT_TRUE(QDir().mkpath(own));
    QImage mine(300, 150, QImage::Format_ARGB32);
    mine.fill(QColor(200, 30, 30));
    ASSERT_TRUE(mine.save(own + "/a-mine.png"));
    {
        QFile junk(own + "/bad.jpg");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
    }
    GenericImageList list;
    list.resize(320, 400);
    list.setList("Overlays");
    list.show();
    const QList<ImageButton*> tiles = list.buttons();
    QStringList names;
    for (ImageButton* b : tiles)
        names << b->text();
    // Removed before the assertions, because a failing ASSERT returns from the test at once and
    // would leave the files for later tests. The checks below still work since the tiles already
    // hold their pictures and tooltips.
    QDir(own).removeRecursively();
    // Shipped first (a-mine.png would sort before them), then the own ones.
    ASSERT_EQ(names, (QStringList{"img0.png", "img1.png", "a-mine.png", "bad.jpg"}));
    // An own texture has no file in the Thumbnail_ folder, so the tile's picture is made from the
    // texture: 300x150 is scaled by one third to fit 100 pixels, keeping its proportions.
    EXPECT_EQ(tiles[2]->image().size(), QSize(100, 50)) << "the file itself, fitted";
    EXPECT_TRUE(tiles[2]->isEnabled());
    // The unreadable file is still listed, but its tile cannot be clicked and the tooltip carries
    // the reason.
    EXPECT_FALSE(tiles[3]->isEnabled());
    EXPECT_TRUE(tiles[3]->toolTip().contains("refused")) << tiles[3]->toolTip().toStdString();
}

TEST_F(PickerResources, ThePlusTileCopiesAPictureInAndRefusesWhatCannotBeUsed) {
    makeList("Borders", 1);
    QTemporaryDir outside;
    QImage frame(40, 40, QImage::Format_ARGB32);
    frame.fill(QColor(0, 0, 0, 128));
    const QString picture = outside.filePath("frame.png");
    ASSERT_TRUE(frame.save(picture));
    const QString jpeg = outside.filePath("frame.jpg");
    // The two refusals below differ in kind: this file is a real picture in a format that is not
    // accepted for borders, while junk.png has an accepted suffix but no picture in it.
    ASSERT_TRUE(frame.save(jpeg));
    const QString junk = outside.filePath("junk.png");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    const QString own = LookController::ownTextureFolder(QStringLiteral("Borders"));
    GenericImageList list;
    list.resize(320, 400);
    list.setList("Borders");
    list.show();
    ASSERT_NE(list.addTile(), nullptr);
    EXPECT_EQ(list.addTile()->text(), QStringLiteral("+"));
    // The plus tile takes the grid cell after the last picture, here cell 1, but is not counted in
    // buttons().
    EXPECT_EQ(list.addTile()->pos(), QPoint(110, 5)) << "after the one shipped tile";

    // Added twice: the second copy takes the next free name.
    EXPECT_EQ(list.addOwnFile(picture), QString());
    EXPECT_EQ(list.addOwnFile(picture), QString());
    QStringList names;
    for (ImageButton* b : list.buttons())
        names << b->text();
    // "frame-2.png" comes before "frame.png" because the hyphen sorts ahead of the dot, so the
    // newer copy is not the last tile.
    EXPECT_EQ(names, (QStringList{"img0.png", "frame-2.png", "frame.png"})); // sorted as listed
    // With three pictures the first row is full, so the plus tile moves to cell 3, the start of
    // the second row.
    EXPECT_EQ(list.addTile()->pos(), QPoint(5, 110));
    // A JPEG border and a file that is no picture are refused, naming the file.
    for (const QString& bad : {jpeg, junk}) {
        const QString why = list.addOwnFile(bad);
        EXPECT_TRUE(why.contains(bad)) << why.toStdString();
    }
    EXPECT_EQ(list.buttons().size(), 3);
    // The exact comparison shows that a refused file leaves nothing behind in the folder. It also
    // requires the folder to start out empty, hence the removal afterwards.
    EXPECT_EQ(QDir(own).entryList(QDir::Files), (QStringList{"frame-2.png", "frame.png"}));
    QDir(own).removeRecursively();
}

TEST_F(PickerResources, TilesAreNamedAndTheChosenOneIsMarked) {
    makeList("Borders", 3);
    touch("Borders/0a-none.png");
    touch("Thumbnail_Borders/0a-none.png");
    QFile names(QDir(m_dir.path()).filePath("TextureNames.txt"));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    // Each line holds "folder/file", a tab and the display name. The folder is part of the key, so
    // "Dust" for Overlays/img1.png must not appear on the img1.png of Borders.
    names.write("Borders/img0.png\tTorn Paper\nOverlays/img1.png\tDust\n");
    // Closing flushes the buffered text to disk; the list below would otherwise read an incomplete
    // file.
    names.close();

    GenericImageList list;
    list.resize(320, 300);
    list.setList("Borders");
    list.setMarkedImage("IMG2.png"); // before the grid exists, without regard to case
    list.show();
    ASSERT_EQ(list.buttons().size(), 4);
    QStringList tips, accessible, marked;
    for (const ImageButton* b : list.buttons()) {
        tips << b->toolTip();
        accessible << b->accessibleName();
        if (b->isMarked())
            marked << b->text();
    }
    // Named from the names file, else by the file's stem; "img1" has a name
    // only in another folder.
    EXPECT_EQ(tips, (QStringList{"None", "Torn Paper", "img1", "img2"}));
    EXPECT_EQ(accessible, tips);
    EXPECT_EQ(marked, QStringList{"img2.png"});

    // A click moves the mark, and a click is never an unmark.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(list.buttons()[1], Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list.buttons()[i]->isMarked(), i == 1) << "round " << round << " tile " << i;
    }
    // A name that matches no tile clears the mark instead of leaving the old one.
    list.setMarkedImage("elsewhere.png");
    for (const ImageButton* b : list.buttons())
        EXPECT_FALSE(b->isMarked()) << b->text().toStdString();
}

// The seven tiles need more than 200 pixels of height, so the layout has to take the scroll bar's
// width off beforehand. The 5 pixels left beside three thumbnails, shared by four gaps, round down
// to 1, and the pitch becomes 101.
TEST_F(PickerResources, TallGridLeavesRoomForTheScrollBar) {
    makeList("Overlays", 7);
    GenericImageList list;
    list.resize(320, 200);
    list.setList("Overlays");
    list.show();
    // 320 - 15 = 305 of content: 3 columns, gap 1.
    EXPECT_EQ(Origins(list.buttons()).mid(0, 4),
              (QList<QPoint>{{1, 1}, {102, 1}, {203, 1}, {1, 102}}));
    EXPECT_EQ(list.documentView()->width(), 320 - kGridScrollBarWidth);
    // The scroll area settles its viewport through posted events, so the viewport is measured only
    // after they have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.scroller()->viewport()->width(), 320 - kGridScrollBarWidth);
}

// A choice far down a grid opened for the first time is wholly in view,
// its mark included.
TEST_F(PickerResources, TheMarkedTileIsInViewWhenTheGridFirstOpens) {
    makeList("Overlays", 30);
    for (const char* marked : {"img20.png", "img1.png", "img29.png"}) {
        SCOPED_TRACE(marked);
        // A new host in every round makes each grid open for the first time. The list is a child
        // of the host and is deleted with it.
        QWidget host;
        host.resize(320, 250);
        auto* list = new GenericImageList(&host);
        list->setGeometry(0, 0, 320, 250);
        list->setList("Overlays");
        // Set before the host is shown, so no tiles exist yet; the grid has to remember the name,
        // then mark and scroll to the tile once it is built.
        list->setMarkedImage(QLatin1String(marked));
        host.show();
        QCoreApplication::processEvents();
        const ImageButton* tile = nullptr;
        for (const ImageButton* b : list->buttons())
            if (b->isMarked())
                tile = b;
        ASSERT_NE(tile, nullptr);
        QWidget* viewport = list->scroller()->viewport();
        // Mapping into the viewport includes the scroll offset, which pos() would not. The whole
        // rectangle must fit, so a tile cut off at an edge fails too.
        const QRect inViewport(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
        EXPECT_TRUE(viewport->rect().contains(inViewport))
            << "tile at " << inViewport.y() << ".." << inViewport.bottom() << " of a "
            << viewport->height() << "-pixel view";
    }
}

// Entries come from the list folder alone. Without its thumbnail a tile has a null image but keeps
// its place and its click.
TEST_F(PickerResources, MissingThumbnailStillReportsItsName) {
    makeList("Borders", 2);
    QFile::remove(QDir(m_dir.path()).filePath("Thumbnail_Borders/img1.png"));
    GenericImageList list;
    PickRecorder recorder;
    list.setDelegate(&recorder);
    list.resize(320, 300);
    list.show();
    list.setList("Borders"); // already on screen: builds at once
    ASSERT_EQ(list.buttons().size(), 2);
    EXPECT_TRUE(list.buttons()[1]->image().isNull());
    QTest::mouseClick(list.buttons()[1], Qt::LeftButton);
    EXPECT_EQ(recorder.titles, QStringList{"img1.png"});
}

// A missing folder is not an error: the scroll area is built all the same and merely holds no
// tiles, so callers need no special case.
TEST_F(PickerResources, MissingFolderGivesAnEmptyGrid) {
    GenericImageList list;
    list.resize(320, 300);
    list.setList("Nowhere");
    list.show();
    ASSERT_NE(list.scroller(), nullptr);
    EXPECT_TRUE(list.buttons().isEmpty());
}

TEST_F(PickerResources, MultipleChoiceGridTogglesMarksAndReportsThemInListOrder) {
    makeList("Overlays", 7, {50, 50});
    GenericImageListSelect list;
    MarkRecorder recorder;
    list.setDelegate(&recorder);
    list.resize(350, 400);
    list.setList("Overlays");
    list.show();
    ASSERT_EQ(list.mainButtonList().size(), 7);
    ASSERT_EQ(list.checkedButtonList().size(), 7);
    EXPECT_EQ(Origins(list.mainButtonList()).mid(0, 4),
              (QList<QPoint>{{0, 0}, {100, 0}, {200, 0}, {0, 100}}));
    EXPECT_EQ(list.documentView()->size(), QSize(300, 300));
    EXPECT_EQ(list.checkedButtonList()[0]->geometry(), QRect(50, 50, 17, 17));
    // The check mark sits 50 pixels right of and below its tile's origin. Tile 4 is in the second
    // row and column, so its origin (100, 100) gives (150, 150).
    EXPECT_EQ(list.checkedButtonList()[4]->geometry(), QRect(150, 150, 17, 17));
    EXPECT_EQ(list.mainButtonList()[0]->image().size(), QSize(100, 100)); // 50 wide: resampled
    ASSERT_NE(list.clearAllButton(), nullptr);
    EXPECT_EQ(list.clearAllButton()->geometry(), QRect(5, 7, 23, 23));

    // Confirming without any mark still calls the delegate, with an empty list.
    list.handleImageListOkButton();
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_TRUE(recorder.calls[0].isEmpty());

    // The clicks come in the order 5, 1, 3, 3. The report must follow the grid instead, and the
    // double click on 3 cancels itself out, which leaves 1 and 5.
    QTest::mouseClick(list.mainButtonList()[5], Qt::LeftButton);
    QTest::mouseClick(list.mainButtonList()[1], Qt::LeftButton);
    QTest::mouseClick(list.mainButtonList()[3], Qt::LeftButton);
    QTest::mouseClick(list.mainButtonList()[3], Qt::LeftButton); // twice: hidden again
    EXPECT_TRUE(list.checkedButtonList()[3]->isHidden());
    EXPECT_TRUE(list.checkedButtonList()[1]->isVisible());
    list.handleImageListOkButton();
    ASSERT_EQ(recorder.calls.size(), 2);
    EXPECT_EQ(recorder.calls[1], (QStringList{"img1.png", "img5.png"}));
    EXPECT_EQ(list.markedTitles(), (QStringList{"img1.png", "img5.png"})); // marks stay

    QTest::mouseClick(list.clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(list.markedTitles().isEmpty());
}

// A thumbnail that is already 100 wide is taken as it is. Its height stays at 60 and is not
// stretched to fill the square cell.
TEST_F(PickerResources, MultipleChoiceKeepsTheHeightOfHundredWideThumbnails) {
    makeList("Borders", 1, {100, 60});
    GenericImageListSelect list;
    list.resize(350, 300);
    list.setList("Borders");
    list.show();
    ASSERT_EQ(list.mainButtonList().size(), 1);
    EXPECT_EQ(list.mainButtonList()[0]->image().size(), QSize(100, 60));
}

TEST_F(PickerResources, DenseThumbnailBesideTheThumbnailIsUsedOnDenseScreens) {
    makeList("Overlays", 2, {100, 100});
    QImage dense(200, 200, QImage::Format_ARGB32);
    dense.fill(Qt::yellow);
    // The dense picture is written only beside the thumbnail. As the entries come from the list
    // folder, it adds no tile.
    ASSERT_TRUE(dense.save(QDir(m_dir.path()).filePath("Thumbnail_Overlays/img1@2x.png")));
    GenericImageList single;
    single.resize(320, 300);
    single.setList("Overlays");
    single.show();
    ASSERT_EQ(single.buttons().size(), 2); // the dense file is no entry of its own
    EXPECT_TRUE(single.buttons()[0]->image().image2x.isNull());
    EXPECT_EQ(single.buttons()[1]->image().image2x.size(), QSize(200, 200));
    // Yellow proves that the dense picture was chosen for ratio 2; the ordinary thumbnail of img1
    // is filled with (10, 100, 200).
    EXPECT_EQ(single.buttons()[1]->image().forRatio(2.0).pixel(0, 0), qRgba(255, 255, 0, 255));
}

// The arguments are key, current index, tile count and columns. Left and Right run on across row
// ends (3 to 2) and stop at the first and last tile. Down from 4 would be 7, past the last index,
// so it lands on 6. A key that is not for the grid, like any key in an empty grid, gives -1.
TEST(GridKeys, ArrowsHomeAndEndReachTheExpectedTile) {
    // Seven tiles in rows of three: 0 1 2 / 3 4 5 / 6.
    const struct {
        int key, from, to;
    } cases[] = {
        {Qt::Key_Right, 0, 1}, {Qt::Key_Right, 6, 6}, {Qt::Key_Left, 3, 2}, {Qt::Key_Left, 0, 0},
        {Qt::Key_Down, 1, 4},  {Qt::Key_Down, 4, 6}, // to the short row's end
        {Qt::Key_Down, 6, 6},  {Qt::Key_Up, 4, 1},    {Qt::Key_Up, 2, 2},   {Qt::Key_Home, 5, 0},
        {Qt::Key_End, 1, 6},   {Qt::Key_A, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridKeyNavigator::targetIndex(c.key, c.from, 7, 3), c.to)
            << "key " << c.key << " from " << c.from;
    EXPECT_EQ(GridKeyNavigator::targetIndex(Qt::Key_End, 0, 0, 3), -1) << "an empty grid";
}

TEST_F(PickerResources, ArrowKeysMoveTheCurrentTileAndEnterPicksIt) {
    makeList("Borders", 7);
    GenericImageList list;
    PickRecorder recorder;
    list.setDelegate(&recorder);
    list.resize(320, 400);
    list.setList("Borders");
    list.show();
    ASSERT_EQ(list.buttons().size(), 7);
    // The keyboard starts on the chosen tile; its ring is not the mark.
    list.setMarkedImage("img3.png");
    list.activateWindow();
    // A widget receives keyboard focus only in an active window, and activation is asynchronous,
    // so the test waits before it checks the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.setFocus();
    ASSERT_TRUE(list.scroller()->hasFocus()) << "the grid takes the keyboard";
    QWidget* keys = list.scroller();
    EXPECT_EQ(list.keys()->current(), 3);
    EXPECT_TRUE(list.buttons()[3]->hasCurrentRing());

    QTest::keyClick(keys, Qt::Key_Home);
    EXPECT_EQ(list.keys()->current(), 0);
    EXPECT_TRUE(list.buttons()[0]->hasCurrentRing());
    EXPECT_FALSE(list.buttons()[3]->hasCurrentRing());
    EXPECT_TRUE(list.buttons()[3]->isMarked()) << "moving the keyboard leaves the mark";
    // From tile 0, Right leads to 1 and Down adds a row of three, which makes 4.
    QTest::keyClick(keys, Qt::Key_Right);
    QTest::keyClick(keys, Qt::Key_Down);
    EXPECT_EQ(list.keys()->current(), 4);
    EXPECT_TRUE(recorder.titles.isEmpty()) << "moving applies nothing";
    int rings = 0;
    for (const ImageButton* b : list.buttons())
        rings += b->hasCurrentRing() ? 1 : 0;
    EXPECT_EQ(rings, 1);
    EXPECT_TRUE(list.buttons()[4]->hasCurrentRing());

    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_EQ(recorder.titles, QStringList{"img4.png"});
    // Return, Enter on the keypad and Space all pick the current tile: End leads to 6 and Home to
    // 0, so img6 and img0 follow img4.
    QTest::keyClick(keys, Qt::Key_End);
    QTest::keyClick(keys, Qt::Key_Enter);
    QTest::keyClick(keys, Qt::Key_Home);
    QTest::keyClick(keys, Qt::Key_Space);
    EXPECT_EQ(recorder.titles, (QStringList{"img4.png", "img6.png", "img0.png"}));

    // A click moves the keyboard to the clicked tile.
    QTest::mouseClick(list.buttons()[5], Qt::LeftButton);
    EXPECT_EQ(list.keys()->current(), 5);
    QTest::keyClick(keys, Qt::Key_Left);
    QTest::keyClick(keys, Qt::Key_Return);
    // Only the last title is compared, because the mouse click on tile 5 has itself been recorded
    // as a pick.
    EXPECT_EQ(recorder.titles.last(), "img4.png");
}

TEST_F(PickerResources, ATilesContextMenuOffersWhatItsClickDoesAndNoDeletion) {
    makeList("Borders", 3);
    GenericImageList list;
    PickRecorder recorder;
    list.setDelegate(&recorder);
    list.resize(320, 400);
    list.setList("Borders");
    list.show();
    ASSERT_EQ(list.buttons().size(), 3);
    ImageButton* tile = list.buttons()[2];
    // Emitting the signal stands in for the mouse. The menu has to open without blocking, since
    // the test goes on to examine it right after this call returns.
    emit tile->customContextMenuRequested(QPoint(10, 10)); // a right-click on it
    QMenu* menu = list.keys()->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names, QStringList{"tileApplyAction"}) << "a texture cannot be deleted";
    // The action is looked up by object name, not by its visible text. Triggering it must reach
    // the delegate just as a click on the tile would.
    menu->findChild<QAction*>(QStringLiteral("tileApplyAction"))->trigger();
    EXPECT_EQ(recorder.titles, QStringList{"img2.png"});
    menu->close();
}

TEST_F(PickerResources, EnterTogglesTheMarkOfTheCurrentTileInAMultipleChoiceGrid) {
    makeList("Overlays", 7);
    GenericImageListSelect list;
    list.resize(350, 400);
    list.setList("Overlays");
    list.show();
    ASSERT_EQ(list.mainButtonList().size(), 7);
    QWidget* keys = list.scroller();
    // The keys are sent straight to the scroll area. Counting from the first tile, Down leads to 3
    // and Right to 4; moving alone sets no mark.
    QTest::keyClick(keys, Qt::Key_Down);
    QTest::keyClick(keys, Qt::Key_Right);
    EXPECT_TRUE(list.markedTitles().isEmpty());
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_EQ(list.markedTitles(), QStringList{"img4.png"});
    QTest::keyClick(keys, Qt::Key_Return);
    EXPECT_TRUE(list.markedTitles().isEmpty()) << "a second Enter takes the mark off";
}
