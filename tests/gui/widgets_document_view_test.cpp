// The document view: fitted drawing and the drop rules.
#include "GuiTestSupport.h"

#include "DocumentView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : DocumentViewDelegate {
    void handleDragDropFiles(const QStringList& paths) override { calls.append(paths); }
    QList<QStringList> calls;
};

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
    const SxRect r = DocumentView::FittedRect({100, 10}, {100, 15});
    EXPECT_EQ(r.top, 2.0f);
    EXPECT_EQ(DocumentView::DrawRect({100, 10}, {100, 15}), QRect(0, 3, 100, 10));
}

TEST(DocumentViewFit, ZeroSizesDrawNothing) {
    EXPECT_TRUE(DocumentView::DrawRect({0, 0}, {800, 600}).isEmpty());
    EXPECT_TRUE(DocumentView::DrawRect({0, 500}, {800, 600}).isEmpty());
    EXPECT_TRUE(DocumentView::DrawRect({640, 480}, {0, 600}).isEmpty());
    const SxRect r = DocumentView::FittedRect({0, 0}, {800, 600});
    EXPECT_EQ(r.right - r.left, 0.0f);
}

TEST(DocumentViewDraw, PaintsOnlyTheFittedRectangleAndRedrawsAtOnce) {
    CountingView view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QImage red(40, 40, QImage::Format_ARGB32);
    red.fill(Qt::red);

    const int before = view.paints;
    view.setImage(red);
    EXPECT_GT(view.paints, before); // painted before setImage returned
    EXPECT_EQ(view.imageRect(), QRect(50, 0, 100, 100));

    QImage canvas(200, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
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
    EXPECT_FALSE(DocumentView::ImageHasTransparency(opaque));
    EXPECT_FALSE(DocumentView::ImageHasTransparency(QImage()));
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
    for (const char* name : {"a.jpg", "b.gif", "c.png", "a.JPG", "d.psd"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("photos.jpg")); // a folder, whatever its name
    const auto p = [&](const char* n) { return dir.filePath(n); };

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
