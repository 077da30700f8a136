// File > Apply Look to Photos: the dialog runs the window's look over a set
// of photos in the background, lists what was written and what failed, and
// stops at Cancel.
#include "GuiTestSupport.h"

#include "AppController.h"
#include "FloatingPanel.h"
#include "LookBatchDialog.h"
#include "LookController.h"
#include "MainWindow.h"
#include "PresetCategoryList.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the batch dialog through a real MainWindow: photos go into a temporary directory,
// OpenBatch triggers the menu action, and mouse clicks on Start and Cancel control the run. The
// work goes on after Start returns, so the tests wait until lastBatch() is non-null, the sign that
// a batch has ended. They then compare three accounts of the same run: the batch's items, the
// dialog's summary text and the files found in the output folder. That folder is a separate one
// beside the photos, so listing it shows just what the run left there.
QString WritePhoto(const QTemporaryDir& dir, const QString& name, int w, int h) {
    const QString path = dir.filePath(name);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 255));
    EXPECT_TRUE(img.save(path)) << path.toStdString();
    return path;
}

// Hidden and system entries are listed too, so a leftover partial file under a dot name would also
// make a comparison fail.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The dialog the File menu's command opens, with the photos and folder given.
LookBatchDialog* OpenBatch(MainWindow& window, const QStringList& photos, const QString& out) {
    QAction* command = window.applyLookToPhotosAction();
    // ASSERT macros need a function that returns void, so a failure is only recorded here and the
    // null return lets the caller's ASSERT_NE stop the test.
    EXPECT_NE(command, nullptr);
    if (!command)
        return nullptr;
    bool inFileMenu = false;
    for (QMenu* menu : window.findChildren<QMenu*>(QStringLiteral("menuFile")))
        inFileMenu = inFileMenu || menu->actions().contains(command);
    EXPECT_TRUE(inFileMenu);
    command->trigger();
    LookBatchDialog* dialog = window.lookBatchDialog();
    EXPECT_NE(dialog, nullptr);
    if (!dialog)
        return nullptr;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal()); // the window stays free to use
    dialog->addPhotos(photos);
    dialog->setOutFolder(out);
    return dialog;
}

TEST(ApplyLookToPhotos, RunsTheWindowsLookAndListsWhatWasWrittenAndWhatFailed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();
    const QString a = WritePhoto(dir, QStringLiteral("a.png"), 160, 120);
    const QString broken = dir.filePath(QStringLiteral("b.jpg"));
    {
        // The block closes the file, which flushes the bytes to disk before the batch reads them.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first three bytes are the JPEG signature, matching the .jpg name, but no image data
        // follows, so decoding has to fail.
        f.write("\xFF\xD8\xFF not a photo");
    }
    const QString c = WritePhoto(dir, QStringLiteral("c.png"), 120, 160);
    // Only the path is formed here. The folder is created later, after Start has been refused
    // without it.
    const QString out = dir.filePath(QStringLiteral("out"));
    LookBatchDialog* dialog = OpenBatch(window, {a, broken, c}, out);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->photoList()->count(), 3);
    dialog->formatChoice()->setCurrentIndex(
        dialog->formatChoice()->findText(QStringLiteral("PNG")));
    // The look is the window's as it stands at Start: Bleach with its first
    // preset, chosen while the dialog is open.
    window.lookActions()[1]->trigger();
    LookController* bleach = window.controller().effectAt(1);
    ASSERT_FALSE(bleach->listEffectPresets().isEmpty());
    const QString preset = bleach->listEffectPresets()[0];
    window.floatingWindow()->presetCategoryList()->presetClicked(preset, 1);

    // A folder that is not there: said, and nothing starts.
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isRunning());
    EXPECT_TRUE(dialog->summary()->toPlainText().contains(QStringLiteral("is not a folder")))
        << dialog->summary()->toPlainText().toStdString();

    ASSERT_TRUE(QDir().mkpath(out));
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // The wait works only if the refused Start left lastBatch() null; otherwise it would end at
    // once, before the real run.
    ASSERT_TRUE(WaitFor("the batch to end", [&] { return dialog->lastBatch() != nullptr; }));
    EXPECT_FALSE(dialog->isRunning());
    // Each name is the photo's base name, the look and the chosen format's extension. There is no
    // entry for b.jpg, so a failed photo leaves no file behind.
    EXPECT_EQ(FilesIn(out),
              (QStringList{QStringLiteral("a-bleach.png"), QStringLiteral("c-bleach.png")}));
    const QString summary = dialog->summary()->toPlainText();
    EXPECT_TRUE(summary.contains(preset)) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("2 of 3 photos written"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QDir(out).filePath(QStringLiteral("a-bleach.png"))));
    // The failure names the photo and says why.
    const LookBatchItem& failed = dialog->lastBatch()->items()[1];
    // Items keep the order in which the photos were added, so index 1 is the broken b.jpg.
    EXPECT_EQ(failed.outcome, LookBatchItem::Outcome::Failed);
    EXPECT_FALSE(failed.reason.isEmpty());
    EXPECT_TRUE(failed.reason.contains(broken)) << failed.reason.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Failed (1):\n  %1\n").arg(failed.reason)))
        << summary.toStdString();
    dialog->close();
}

// Cancel right after Start: the batch stops, says so, and the folder holds
// only the photos it reports as written, each whole.
TEST(ApplyLookToPhotos, CancelStopsTheBatchAndItsSummarySaysSo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();
    QStringList photos;
    // These photos have far more pixels than those of the other test (1200 x 900 against 160 x
    // 120), so that work is still left when Cancel is clicked.
    for (const char* name : {"one.png", "two.png", "three.png"})
        photos << WritePhoto(dir, QLatin1String(name), 1200, 900);
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    LookBatchDialog* dialog = OpenBatch(window, photos, out);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // Checked straight after the click, with no wait: the batch has to count as running by the
    // time the click handler returns.
    ASSERT_TRUE(dialog->isRunning());
    EXPECT_FALSE(dialog->startButton()->isEnabled());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor("the cancelled batch to end", [&] { return dialog->lastBatch(); }));
    const LookBatch& batch = *dialog->lastBatch();
    EXPECT_TRUE(batch.isCancelled());
    EXPECT_TRUE(dialog->summary()->toPlainText().startsWith(QStringLiteral("Cancelled.")))
        << dialog->summary()->toPlainText().toStdString();
    // The expected names come from the batch's own items, because how many photos finish before
    // Cancel takes effect varies from run to run.
    QStringList written;
    for (const LookBatchItem& item : batch.items())
        if (item.outcome == LookBatchItem::Outcome::Written)
            written << QFileInfo(item.output).fileName();
    EXPECT_EQ(FilesIn(out), written);
    for (const QString& name : written)
        EXPECT_FALSE(QImage(QDir(out).filePath(name)).isNull()) << name.toStdString();
    EXPECT_TRUE(dialog->startButton()->isEnabled());
    dialog->close();
}

} // namespace
