// Stepping through the photos of a folder: the name order, which files count
// as photos, and the controller's Next and Previous Photo.
#include "FolderPhotos.h"
#include "AppTestSupport.h"
#include "LookController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

using apptest::Rig;
using apptest::WritePhoto;

// Leaves a file whose content is no picture under whatever name the test needs. The assertion
// returns from this helper alone, so after a failed open the calling test is marked failed but
// still runs on. The file closes when `f` goes out of scope, so the bytes are written out by the
// time the caller lists the folder.
void WriteText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QStringList Names(const QStringList& paths) {
    QStringList names;
    for (const QString& p : paths)
        names << QFileInfo(p).fileName();
    return names;
}

TEST(FolderPhotos, NamesAreOrderedByReadingWithoutLocale) {
    const struct {
        const char* before;
        const char* after;
    } pairs[] = {
        {"IMG_9.jpg", "IMG_10.jpg"},  // digit runs by value
        {"img_2.jpg", "IMG_3.jpg"},   // case does not decide
        {"a.jpg", "B.jpg"},           // nor between letters
        {"IMG_007.jpg", "IMG_8.jpg"}, // leading zeros do not lengthen a number
        {"IMG_1.jpg", "IMG_1a.jpg"},  // a prefix first
        {"IMG.jpg", "img.jpg"},       // a tie is settled by the characters
        {"photo 2.png", "photo 10.png"},
        {"x99999999999999999999.png", "x100000000000000000000.png"}, // longer than any integer
    };
    for (const auto& p : pairs) {
        const QString a = QString::fromUtf8(p.before), b = QString::fromUtf8(p.after);
        // A sort needs a strict order, so each pair is asked three ways: true forwards, false
        // backwards, and false for a name against itself. A comparison that answered "less or
        // equal" would pass the first check and fail the third.
        EXPECT_TRUE(PhotoNameLess(a, b)) << p.before << " < " << p.after;
        EXPECT_FALSE(PhotoNameLess(b, a)) << p.after << " !< " << p.before;
        EXPECT_FALSE(PhotoNameLess(a, a)) << p.before;
    }
}

TEST(FolderPhotos, ListsOnlyPhotosOfTheFolderInOrderWithTheirPlace) {
    Rig rig;
    for (const char* name : {"IMG_10.jpg", "IMG_9.PNG", "b.tiff", "A.jpeg", ".hidden.png"})
        WritePhoto(rig.file(QString::fromUtf8(name)), 8, 8);
    // The text file and the sidecar share the folder with the photos, and the sidecar even shares
    // the stem IMG_9, so a match on the stem alone would list it.
    WriteText(rig.file(QStringLiteral("notes.txt")), "words");
    WriteText(rig.file(QStringLiteral("IMG_9.xmp")), "<x/>");
    // A directory with a photo's extension: the name is not enough to be listed.
    ASSERT_TRUE(QDir(rig.folder.path()).mkdir(QStringLiteral("folder.jpg")));

    const QStringList photos = PhotosInFolder(rig.folder.path());
    EXPECT_EQ(Names(photos),
              (QStringList{QStringLiteral("A.jpeg"), QStringLiteral("b.tiff"),
                           QStringLiteral("IMG_9.PNG"), QStringLiteral("IMG_10.jpg")}));
    for (const QString& p : photos)
        EXPECT_TRUE(QFileInfo(p).isAbsolute()) << p.toStdString();

    const FolderPlace third = PlaceInFolder(rig.file(QStringLiteral("IMG_9.PNG")));
    // The index counts from 0 in the sorted list: A.jpeg is 0, b.tiff 1, IMG_9.PNG 2, out of 4
    // photos.
    EXPECT_EQ(third.index, 2);
    EXPECT_EQ(third.count, 4);
    // The file exists but is not among the photos, so it has no place and the index is -1.
    EXPECT_EQ(PlaceInFolder(rig.file(QStringLiteral("notes.txt"))).index, -1);
    EXPECT_TRUE(PhotosInFolder(rig.file(QStringLiteral("no such folder"))).isEmpty());
}

TEST(FolderPhotos, NextAndPreviousKeepTheLookAndPassOverWhatCannotOpen) {
    Rig rig;
    // The two real photos differ in width, 40 against 50, so the width read later shows which one
    // is loaded.
    const QString a = WritePhoto(rig.file(QStringLiteral("a1.png")), 40, 30);
    WriteText(rig.file(QStringLiteral("a2.jpg")), "this is not a photo at all");
    const QString c = WritePhoto(rig.file(QStringLiteral("a3.png")), 50, 20);
    WriteText(rig.file(QStringLiteral("a4.tif")), "nor is this");
    rig.open(a);
    rig.app.setActiveEffect(rig.app.effectAt(2));
    ASSERT_TRUE(
        rig.app.effectAt(2)->setFieldFromText(QStringLiteral("strength"), QStringLiteral("0.25")));
    // Work queued by the new strength is run before the state is copied, so the copy is the
    // settled look that the step must keep.
    rig.scheduler.runAll();
    const LookState look = rig.app.effectAt(2)->state();

    // Next passes over the damaged a2.jpg, says so, and keeps the look.
    rig.view.statuses.clear();
    EXPECT_TRUE(rig.app.openNeighbourPhoto(1));
    rig.scheduler.runAll();
    EXPECT_EQ(QFileInfo(rig.app.imagePath()).fileName(), QStringLiteral("a3.png"));
    EXPECT_EQ(rig.app.origWidth(), 50);
    EXPECT_EQ(rig.app.currentEffect(), 2);
    EXPECT_TRUE(SameLookState(rig.app.effectAt(2)->state(), look));
    // Asserted rather than expected, because the next check indexes the first status and would
    // read past an empty list.
    ASSERT_EQ(rig.view.statuses.size(), 1u);
    EXPECT_TRUE(rig.view.statuses[0].contains(QStringLiteral("a2.jpg")))
        << rig.view.statuses[0].toStdString();
    EXPECT_TRUE(rig.view.errors.empty());

    // Beyond the last photo that opens: the photo stays, the status names why.
    const SxImageRgbaBytes* photo = rig.app.origPhoto();
    // Cleared so that the count of one below belongs to this step and not to the one before.
    rig.view.statuses.clear();
    EXPECT_FALSE(rig.app.openNeighbourPhoto(1));
    // The same pointer as before the step: the failed attempt on a4.tif neither replaced nor
    // reloaded the open photo.
    EXPECT_EQ(rig.app.origPhoto(), photo);
    EXPECT_EQ(rig.app.imagePath(), c);
    ASSERT_EQ(rig.view.statuses.size(), 1u);
    EXPECT_TRUE(rig.view.statuses[0].contains(QStringLiteral("a4.tif")))
        << rig.view.statuses[0].toStdString();

    // Back to the first, then nothing before it.
    EXPECT_TRUE(rig.app.openNeighbourPhoto(-1));
    rig.scheduler.runAll();
    // Going back from a3.png also has to pass over the damaged a2.jpg to reach a1.png.
    EXPECT_EQ(rig.app.imagePath(), QFileInfo(a).absoluteFilePath());
    rig.view.statuses.clear();
    EXPECT_FALSE(rig.app.openNeighbourPhoto(-1));
    ASSERT_EQ(rig.view.statuses.size(), 1u);
    // With nothing before it to try, the status names the photo that stays open.
    EXPECT_TRUE(rig.view.statuses[0].contains(QStringLiteral("a1.png")));
    EXPECT_TRUE(rig.view.errors.empty());
}

TEST(FolderPhotos, AnOpenPhotoThatLeftItsFolderStepsFromWhereItsNameWas) {
    Rig rig;
    // The widths 20, 21 and 22 tell b, a and c apart.
    const QString b = WritePhoto(rig.file(QStringLiteral("b.png")), 20, 20);
    WritePhoto(rig.file(QStringLiteral("a.png")), 21, 20);
    WritePhoto(rig.file(QStringLiteral("c.png")), 22, 20);
    rig.open(b);
    // Removed after it was opened, so a fresh listing holds just a.png and c.png, and the step has
    // to work from the place where b.png would sort.
    ASSERT_TRUE(QFile::remove(b));
    EXPECT_TRUE(rig.app.openNeighbourPhoto(1));
    rig.scheduler.runAll();
    // Width 22 is c.png, the next name after the missing b.png; a restart from the head of the
    // list would give 21.
    EXPECT_EQ(rig.app.origWidth(), 22);
    // No photo open: nothing to step from.
    Rig empty;
    EXPECT_FALSE(empty.app.openNeighbourPhoto(1));
}

} // namespace
