// The document view: fitted drawing and the drop rules.
#include "GuiTestSupport.h"

#include "DocumentView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Keeps one entry per call, even for an empty list, so a test can tell a call without files from
// no call at all.
struct RecordingDelegate : DocumentViewDelegate {
    void handleDragDropFiles(const QStringList& paths) override { calls.append(paths); }
    QList<QStringList> calls;
};

// The caller owns the result and must keep it alive during Drag, because the events only point to
// it.
QMimeData* FileList(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(QUrl::fromLocalFile(p));
    data->setUrls(urls);
    return data;
}

// Sends enter, move and drop as the window system would; answers whether
// the enter was accepted and whether the drop was.
struct DragResult {
    bool enterAccepted;
    bool moveAccepted;
    bool dropAccepted;
};
// All three events go to the centre of the view, and each is sent even if the one before was
// refused. sendEvent delivers at once, so the accepted flags are final when they are read at the
// end.
DragResult Drag(DocumentView& view, const QMimeData* data) {
    const QPoint at(view.width() / 2, view.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
}

class CountingView : public DocumentView {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        DocumentView::paintEvent(e);
    }
};

} // namespace

TEST(DocumentViewFit, PictureIsFittedByAspectAndCentred) {
    // The smaller of the two scales wins and the spare space is halved. 576 x 768 in 1000 x 600
    // scales by 600 / 768 = 0.78125 to 450 x 600, leaving (1000 - 450) / 2 = 275 on the left. 1000
    // x 100 in 400 x 300 scales by 0.4 to 400 x 40, with 130 above.
    struct Case {
        QSize image, bounds;
        QRect expected;
    } cases[] = {
        {{1024, 768}, {800, 600}, {0, 0, 800, 600}}, // fills the view
        {{1024, 768}, {1000, 600}, {100, 0, 800, 600}},
        {{576, 768}, {1000, 600}, {275, 0, 450, 600}},
        {{400, 300}, {800, 600}, {0, 0, 800, 600}}, // enlarged
        {{1000, 100}, {400, 300}, {0, 130, 400, 40}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DocumentView::DrawRect(c.image, c.bounds), c.expected)
            << c.image.width() << "x" << c.image.height() << " in " << c.bounds.width() << "x"
            << c.bounds.height();
    }
}

TEST(DocumentViewFit, OddSpareRowsFollowTheUpwardFrame) {
    // 100 x 10 in 100 x 15: five spare rows; the fitting frame puts two below
    // the picture (y upward), so three are above it on screen.
    const SxRect r = DocumentView::fittedRect({100, 10}, {100, 15});
    EXPECT_EQ(r.top, 2.0f);
    EXPECT_EQ(DocumentView::DrawRect({100, 10}, {100, 15}), QRect(0, 3, 100, 10));
}

TEST(DocumentViewFit, ZeroSizesDrawNothing) {
    EXPECT_TRUE(DocumentView::DrawRect({0, 0}, {800, 600}).isEmpty());
    EXPECT_TRUE(DocumentView::DrawRect({0, 500}, {800, 600}).isEmpty());
    EXPECT_TRUE(DocumentView::DrawRect({640, 480}, {0, 600}).isEmpty());
    const SxRect r = DocumentView::fittedRect({0, 0}, {800, 600});
    EXPECT_EQ(r.right - r.left, 0.0f);
}

TEST(DocumentViewDraw, PaintsOnlyTheFittedRectangleAndRedrawsAtOnce) {
    CountingView view;
    view.resize(200, 100);
    view.show();
    // Qt ignores repaint requests for a widget that is not visible, so the count could not rise
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);

    // No event loop turns between here and the check, so an increase can only come from setImage
    // itself.
    const int before = view.paints;
    view.setImage(red);
    EXPECT_GT(view.paints, before); // painted before setImage returned
    // 40 x 40 grows by 2.5 to fill the height of 100, with 50 spare on each side.
    EXPECT_EQ(view.imageRect(), QRect(50, 0, 100, 100));

    QImage canvas(200, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which render would otherwise fill in.
    // Pixels the view does not paint stay transparent, as the checks at x = 10 and x = 190 need.
    view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(canvas.pixel(100, 50), qRgba(255, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(55, 5), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(canvas.pixel(10, 50)), 0); // no background of its own
    EXPECT_EQ(qAlpha(canvas.pixel(190, 50)), 0);

    view.clearImage();
    canvas.fill(Qt::transparent);
    view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(canvas.pixel(100, 50)), 0);
}

TEST(DocumentViewDraw, TransparencyShowsACheckerboardAndOpaquePicturesNone) {
    DocumentView view;
    view.resize(200, 100);
    view.show();
    // Left half clear, right half half-transparent red; drawn at twice its size.
    QImage clear(100, 50, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    for (int y = 0; y < 50; ++y)
        for (int x = 50; x < 100; ++x)
            clear.setPixel(x, y, qRgba(255, 0, 0, 128));
    QImage opaque(100, 50, QImage::Format_ARGB32);
    opaque.fill(qRgb(20, 40, 60));
    auto draw = [&view] {
        QImage canvas(200, 100, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        return canvas;
    };

    view.setImage(clear);
    EXPECT_TRUE(view.hasTransparency());
    QImage shown = draw();
    const QRgb light = DocumentView::kCheckerLight, dark = DocumentView::kCheckerDark;
    const int s = DocumentView::kCheckerSquare;
    // Squares from the picture's corner, alternating along both axes.
    EXPECT_EQ(shown.pixel(0, 0), light);
    EXPECT_EQ(shown.pixel(s, 0), dark);
    EXPECT_EQ(shown.pixel(0, s), dark);
    EXPECT_EQ(shown.pixel(s + 3, s + 3), light);
    EXPECT_EQ(shown.pixel(3 * s + 1, 2 * s + 1), dark);
    // Half-transparent red is blended over the squares, so they still show.
    const QRgb overLight = shown.pixel(100, 0), overDark = shown.pixel(100 + s, 0);
    EXPECT_NE(overLight, overDark);
    EXPECT_GT(qRed(overLight), qGreen(overLight));

    view.setImage(opaque);
    EXPECT_FALSE(view.hasTransparency());
    shown = draw();
    for (QPoint p : {QPoint(0, 0), QPoint(s, 0), QPoint(150, 90)})
        EXPECT_EQ(shown.pixel(p), qRgb(20, 40, 60)) << p.x() << "," << p.y();

    // A format with an alpha channel but only opaque pixels has no transparency.
    EXPECT_FALSE(DocumentView::imageHasTransparency(opaque));
    EXPECT_FALSE(DocumentView::imageHasTransparency(QImage()));
}

TEST(DocumentViewDraw, WithoutAPictureTheViewSaysWhatToDo) {
    DocumentView view;
    view.resize(400, 300);
    view.show();
    auto draw = [&view] {
        QImage canvas(400, 300, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        return canvas;
    };
    const QImage blank = draw();
    view.setPlaceholderText(QStringLiteral("Open a photo (Ctrl+O) or drop one here"));
    const QImage hint = draw();
    EXPECT_NE(hint, blank) << "the hint is drawn";
    // Only the middle band holds text.
    for (int x = 0; x < 400; x += 7)
        EXPECT_EQ(qAlpha(hint.pixel(x, 5)), 0) << x;
    QImage photo(40, 30, QImage::Format_ARGB32);
    photo.fill(qRgb(1, 2, 3));
    view.setImage(photo);
    const QImage shown = draw();
    EXPECT_EQ(shown.pixel(200, 150), qRgb(1, 2, 3)) << "no hint over a picture";
}

TEST(DocumentViewDrop, OpensTheLastAcceptableFileOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Empty files are enough: acceptance goes by the name and by being a file, not by the
    // contents.
    for (const char* name : {"a.jpg", "b.gif", "c.png", "a.JPG", "d.psd"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("photos.jpg")); // a folder, whatever its name
    const auto p = [&](const char* n) { return dir.filePath(n); };

    // The list is judged from its end: c.png wins over a.jpg, and where the last item is a GIF or
    // a folder, the acceptable file before it is opened. At most one file is opened per drop.
    struct Case {
        QStringList dropped;
        QStringList opened;
    } cases[] = {
        {{p("a.jpg"), p("b.gif"), p("c.png")}, {p("c.png")}},
        {{p("a.JPG"), p("b.gif")}, {p("a.JPG")}},
        {{p("b.gif")}, {}},
        {{p("d.psd"), p("photos.jpg")}, {p("d.psd")}},
        {{p("photos.jpg")}, {}},
    };
    for (const Case& c : cases) {
        DocumentView view;
        view.resize(300, 200);
        RecordingDelegate delegate;
        view.setDelegate(&delegate);
        std::unique_ptr<QMimeData> data(FileList(c.dropped));
        const DragResult r = Drag(view, data.get());
        // The kind of data decides while dragging, not the extensions.
        EXPECT_TRUE(r.enterAccepted) << c.dropped.join(",").toStdString();
        EXPECT_TRUE(r.moveAccepted);
        EXPECT_EQ(r.dropAccepted, !c.opened.isEmpty()) << c.dropped.join(",").toStdString();
        // The delegate is called once for every drop, with an empty list if nothing qualified.
        ASSERT_EQ(delegate.calls.size(), 1);
        EXPECT_EQ(delegate.calls[0], c.opened);
    }
}

TEST(DocumentViewDrop, TiffDataIsAcceptedWhileDraggingButOpensNothing) {
    DocumentView view;
    view.resize(300, 200);
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    QMimeData tiff;
    // The length is given because the data ends in a zero byte, which would otherwise be taken as
    // the end of the string. There are no file URLs here, so the drop has no path to open.
    tiff.setData("image/tiff", QByteArray("II*\0", 4));
    const DragResult r = Drag(view, &tiff);
    EXPECT_TRUE(r.enterAccepted);
    EXPECT_FALSE(r.dropAccepted);
    ASSERT_EQ(delegate.calls.size(), 1);
    EXPECT_TRUE(delegate.calls[0].isEmpty());
}

TEST(DocumentViewDrop, OtherDataIsRefusedOnEntry) {
    DocumentView view;
    QMimeData text;
    // The text reads like the path of an acceptable file, but plain text is not a list of file
    // URLs.
    text.setText("/tmp/a.jpg");
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST(DocumentViewDrop, TypeChecksIgnoreCase) {
    for (const char* ext :
         {"jpg", "JPG", "jpeg", "png", "Tiff", "tif", "PSD", "heic", "HEIF", "avif"})
        EXPECT_TRUE(DocumentView::canAcceptFileType(ext)) << ext;
    for (const char* ext : {"gif", "", "bmp"})
        EXPECT_FALSE(DocumentView::canAcceptFileType(ext)) << ext;
}

namespace {

// A picture whose every pixel tells where it is: red = x, green = y (low
// bytes), blue 77.
QImage Positions(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x & 255, y & 255, 77, 255));
    return image;
}

// A view of 400 x 300 showing a 200 x 150 preview of a 1600 x 1200 photo.
struct ZoomRig {
    ZoomRig() {
        view.resize(400, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setPhotoSize({1600, 1200});
        view.setImage(Positions(200, 150));
        QObject::connect(&view, &DocumentView::detailWanted, [this](QRect r) { wanted.append(r); });
    }
    // The photo point under widget point `at`.
    QPointF photoAt(QPointF at) const {
        const QRectF r = view.photoRectInWidget();
        return (at - r.topLeft()) / (r.width() / view.photoSize().width());
    }
    DocumentView view;
    QList<QRect> wanted;
};

} // namespace

// Fit, the steps up and down from it, the ends, and what the status bar says.
TEST(DocumentViewZoom, StepsFromFitUpAndDownAndStopsAtTheEnds) {
    ZoomRig rig;
    DocumentView& v = rig.view;
    ASSERT_TRUE(v.isFit());
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 0.25); // 1600 x 1200 in 400 x 300
    EXPECT_EQ(v.zoomText(), QStringLiteral("Fit (25 %)"));
    EXPECT_EQ(v.visiblePhotoRect(), QRect(0, 0, 1600, 1200));
    const double up[] = {0.5, 1.0, 2.0, 4.0, 4.0};
    for (double expected : up) {
        v.zoomIn();
        EXPECT_FALSE(v.isFit());
        EXPECT_DOUBLE_EQ(v.zoomFactor(), expected);
    }
    EXPECT_EQ(v.zoomText(), QStringLiteral("400 %"));
    const double down[] = {2.0, 1.0, 0.5, 0.25, 0.25};
    for (double expected : down) {
        v.zoomOut();
        EXPECT_DOUBLE_EQ(v.zoomFactor(), expected);
    }
    v.setZoom(9.0);
    EXPECT_DOUBLE_EQ(v.zoomFactor(), DocumentView::kMostZoom);
    v.zoomToFit();
    EXPECT_TRUE(v.isFit());
    EXPECT_FALSE(v.horizontalScrollBar()->isVisible());
}

// Ctrl+wheel, a pinch and a double-click zoom about the pointer: the photo
// point under it stays under it (within a device pixel); a double-click
// toggles fit and 100 %.
TEST(DocumentViewZoom, TheWheelThePinchAndADoubleClickZoomAtThePointer) {
    ZoomRig rig;
    DocumentView& v = rig.view;
    const QPointF at(130, 90);
    const QPointF under = rig.photoAt(at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, v.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v, &dbl);
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 1.0);
    EXPECT_NEAR(rig.photoAt(at).x(), under.x(), 1.0);
    EXPECT_NEAR(rig.photoAt(at).y(), under.y(), 1.0);

    const QPointF there(300, 200);
    const QPointF before = rig.photoAt(there);
    QWheelEvent wheel(there, v.mapToGlobal(there), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&v, &wheel);
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 2.0); // two notches double
    EXPECT_NEAR(rig.photoAt(there).x(), before.x(), 0.5);
    EXPECT_NEAR(rig.photoAt(there).y(), before.y(), 0.5);

    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              there, there, v.mapToGlobal(there), -0.5, QPointF(), 0);
    QCoreApplication::sendEvent(&v, &pinch);
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 1.0);
    EXPECT_NEAR(rig.photoAt(there).x(), before.x(), 1.0);

    QCoreApplication::sendEvent(&v, &dbl);
    EXPECT_TRUE(v.isFit());
}

// Dragging, the plain wheel and the scroll bars pan, never past the photo's
// edges; Ctrl+0 and Ctrl+1 with the view focused fit and show 100 %.
TEST(DocumentViewZoom, DragWheelAndScrollBarsPanWithinTheEdges) {
    ZoomRig rig;
    DocumentView& v = rig.view;
    v.setZoom(1.0);
    EXPECT_EQ(v.centre(), QPointF(800, 600));
    EXPECT_EQ(v.visiblePhotoRect(), QRect(600, 450, 400, 300));
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QTest::mouseMove(&v, QPoint(150, 100));
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    EXPECT_EQ(v.centre(), QPointF(850, 650)); // the photo follows the pointer
    QWheelEvent wheel(QPointF(10, 10), v.mapToGlobal(QPointF(10, 10)), QPoint(0, 0),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&v, &wheel);
    EXPECT_EQ(v.centre(), QPointF(850, 710));
    v.panBy(QPointF(-100000, -100000));
    EXPECT_EQ(v.centre(), QPointF(1400, 1050)); // the bottom-right corner in the corner
    EXPECT_EQ(v.visiblePhotoRect(), QRect(1200, 900, 400, 300));
    ASSERT_TRUE(v.horizontalScrollBar()->isVisible() && v.verticalScrollBar()->isVisible());
    EXPECT_EQ(v.horizontalScrollBar()->value(), v.horizontalScrollBar()->maximum());
    v.horizontalScrollBar()->setValue(0);
    v.verticalScrollBar()->setValue(100);
    EXPECT_EQ(v.centre(), QPointF(200, 250));

    v.setFocus();
    QTest::keyClick(&v, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(v.isFit());
    QTest::keyClick(&v, Qt::Key_1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 1.0);
}

// Zoomed past the preview's pixels, the view asks for the full-size pixels
// of the part in sight, draws those given to it one to one at 100 %, and
// asks again once a pan leaves them.
TEST(DocumentViewZoom, AsksForAndDrawsTheFullSizePixelsInSight) {
    ZoomRig rig;
    DocumentView& v = rig.view;
    v.setImage(Positions(400, 300)); // a preview of 400 x 300 pixels
    v.setZoom(0.25);                 // the preview has pixels enough
    EXPECT_FALSE(v.isFit());
    EXPECT_TRUE(rig.wanted.isEmpty());
    v.setZoom(1.0);
    ASSERT_FALSE(rig.wanted.isEmpty());
    EXPECT_EQ(rig.wanted.last(), QRect(600, 450, 400, 300));
    const QRect given(500, 400, 600, 400);
    QImage detail = Positions(given.width(), given.height());
    v.setDetail(detail, given);
    rig.wanted.clear();
    v.panBy(QPointF(50, 0)); // still inside what was given
    EXPECT_TRUE(rig.wanted.isEmpty());
    QImage canvas(400, 300, QImage::Format_ARGB32);
    v.render(&canvas);
    // Widget (0, 0) shows photo (550, 450): detail pixel (50, 50).
    const QRect seen = v.visiblePhotoRect();
    EXPECT_EQ(seen, QRect(550, 450, 400, 300));
    for (const QPoint p : {QPoint(0, 0), QPoint(123, 45), QPoint(399, 299)})
        EXPECT_EQ(canvas.pixel(p), detail.pixel(p + seen.topLeft() - given.topLeft()))
            << p.x() << "," << p.y();
    v.panBy(QPointF(200, 0));
    ASSERT_FALSE(rig.wanted.isEmpty());
    EXPECT_EQ(rig.wanted.last(), v.visiblePhotoRect());
    // A new picture (the next render) drops the detail and asks again.
    rig.wanted.clear();
    v.setImage(Positions(400, 300));
    EXPECT_TRUE(v.detail().isNull());
    EXPECT_FALSE(rig.wanted.isEmpty());
}

// The split: left of the divider the original, right of it the render, at
// fit and zoomed in (each with its own full-size pixels); the divider
// follows a drag and stays within the view.
TEST(DocumentViewSplit, OriginalLeftRenderRightAtAnyZoomAndTheDividerDrags) {
    ZoomRig rig;
    DocumentView& v = rig.view;
    QImage render(400, 300, QImage::Format_ARGB32), original(400, 300, QImage::Format_ARGB32);
    render.fill(qRgba(200, 10, 10, 255));
    original.fill(qRgba(10, 10, 200, 255));
    v.setImage(render);
    v.setOriginal(original);
    v.setSplit(true);
    auto pixels = [&v] {
        QImage canvas(v.size(), QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        v.render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
        return canvas;
    };
    EXPECT_EQ(v.splitColumn(), 200);
    QImage seen = pixels();
    EXPECT_EQ(seen.pixel(50, 150), original.pixel(0, 0));
    EXPECT_EQ(seen.pixel(350, 150), render.pixel(0, 0));

    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(201, 20));
    QTest::mouseMove(&v, QPoint(300, 40));
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(300, 40));
    EXPECT_EQ(v.splitColumn(), 300);
    EXPECT_TRUE(v.isFit()) << "dragging the divider is no pan";
    v.setSplitPosition(7.0);
    EXPECT_EQ(v.splitColumn(), 400);
    v.setSplitPosition(0.25);

    v.setZoom(1.0);
    const QRect part = v.visiblePhotoRect();
    QImage renderDetail(part.size(), QImage::Format_ARGB32);
    QImage originalDetail(part.size(), QImage::Format_ARGB32);
    renderDetail.fill(qRgba(250, 250, 0, 255));
    originalDetail.fill(qRgba(0, 250, 250, 255));
    v.setDetail(renderDetail, part);
    v.setOriginalDetail(originalDetail, part);
    seen = pixels();
    EXPECT_EQ(seen.pixel(20, 150), originalDetail.pixel(0, 0));
    EXPECT_EQ(seen.pixel(380, 150), renderDetail.pixel(0, 0));
    v.setSplit(false);
    EXPECT_EQ(pixels().pixel(20, 150), renderDetail.pixel(0, 0));
}
