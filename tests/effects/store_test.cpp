// The preset store: factory copies and the version rule, listing, saving with
// thumbnails, loading, deleting, and the names it refuses.
#include "Bleach.h"
#include "EffectsTestSupport.h"
#include "Grunge.h"
#include "ImageOps.h"
#include "Platform.h"
#include "PopArtGrunge.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace effects_test;

namespace {

// A failed read comes back as the text "<missing>", so a comparison fails with a readable message
// instead of dereferencing an empty result, and an absent file is told apart from an empty one.
QByteArray Read(const QString& path) {
    auto bytes = Platform::ReadBytes(path);
    return bytes ? *bytes : QByteArray("<missing>");
}

// Each test gets a fresh fixture. SetUp() writes only the factory side; the user's preset folders
// appear when a test calls startUp(), saves a preset or makes the folder itself.
class PresetStore : public ::testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse, so both folders are there before
    // the three effects and outlive them.
    Resources res;
    SupportFolder home;
    PopArtGrunge pop;
    Bleach bleach;
    Grunge grunge;

    void SetUp() override {
        // Factory presets: two for Grunge, one each for the others.
        const QString f = res.path() + "/EffectPresets/";
        for (const char* look : {"Pop Grunge", "Bleach", "Grunge"})
            QDir().mkpath(f + look);
        WriteText(f + "Pop Grunge/Poster.pre", "factory poster");
        WriteText(f + "Pop Grunge/Poster.jpg", "factory picture");
        WriteText(f + "Bleach/Wash.pre", "factory wash");
        WriteText(f + "Grunge/Rust.pre", "factory rust");
        WriteText(f + "Grunge/Dust.pre", "factory dust");
        // Nothing copied yet by this version.
        Platform::SetPreferenceReal("PresetVersion", 0.0);
    }
    // The order matters: pop runs first and stores the version, so after a version change bleach
    // and grunge already find it up to date and copy only into an empty folder.
    void startUp() {
        for (GenericEffectController* e :
             std::initializer_list<GenericEffectController*>{&pop, &bleach, &grunge})
            e->duplicatePresets();
    }
    // Only puts the path together; nothing is created or checked. The file name needs its
    // extension.
    QString P(const QString& look, const QString& file) const {
        return home.presets(look) + "/" + file;
    }
};

TEST_F(PresetStore, BaseFolderIsUnderTheApplicationFolder) {
    EXPECT_EQ(pop.getBaseFolder(), home.path() + "/Kestrova/EffectPresets/Pop Grunge");
    EXPECT_FALSE(QFileInfo::exists(pop.getBaseFolder())) << "naming creates nothing";
}

TEST_F(PresetStore, FirstStartCreatesTheFoldersAndCopiesEveryFactoryFile) {
    startUp();
    EXPECT_EQ(Read(P("Pop Grunge", "Poster.pre")), "factory poster");
    EXPECT_EQ(Read(P("Pop Grunge", "Poster.jpg")), "factory picture");
    EXPECT_EQ(Read(P("Bleach", "Wash.pre")), "factory wash");
    // SetUp() writes Rust before Dust, so this also checks that the list is sorted by name and
    // carries no extensions.
    EXPECT_EQ(grunge.listEffectPresets(), (QStringList{"Dust", "Rust"}));
    EXPECT_DOUBLE_EQ(Platform::PreferenceReal("PresetVersion"),
                     GenericEffectController::versionAsReal(Platform::ApplicationVersion()));
}

TEST_F(PresetStore, FirstStartInAHomeWithoutTheDataFolderStillCopies) {
    // A fresh account may lack ~/.local/share and even ~/.local.
    const QString missing = home.path() + "/fresh/.local/share";
    setenv("XDG_DATA_HOME", missing.toUtf8().constData(), 1);
    startUp();
    EXPECT_EQ(Read(missing + "/Kestrova/EffectPresets/Bleach/Wash.pre"), "factory wash");
    EXPECT_EQ(grunge.listEffectPresets(), (QStringList{"Dust", "Rust"}));
}

TEST_F(PresetStore, SameVersionCopiesNothingUnlessAFolderIsEmpty) {
    startUp();
    WriteText(P("Pop Grunge", "Poster.pre"), "edited by the user");
    // Dust.pre is still there, so the Grunge folder is not empty and the deleted Rust.pre must
    // stay away, unlike Bleach's only preset below.
    QFile::remove(P("Grunge", "Rust.pre"));
    QFile::remove(P("Bleach", "Wash.pre")); // Bleach's folder is now empty
    startUp();
    EXPECT_EQ(Read(P("Pop Grunge", "Poster.pre")), "edited by the user");
    EXPECT_FALSE(QFile::exists(P("Grunge", "Rust.pre")));
    EXPECT_EQ(Read(P("Bleach", "Wash.pre")), "factory wash") << "an emptied folder is refilled";
}

TEST_F(PresetStore, NewVersionRestoresTheFirstLooksPresetsOnly) {
    startUp();
    // Has to follow the first startUp(), which stores the running version; 0.5 then makes the next
    // start look like one after a version change.
    Platform::SetPreferenceReal("PresetVersion", 0.5);
    QFile::remove(P("Pop Grunge", "Poster.pre"));
    WriteText(P("Pop Grunge", "Poster.jpg"), "user picture");
    // With Dust.pre left the folder is not empty, so only a version difference could bring
    // Rust.pre back, and pop has used that up before grunge's turn.
    QFile::remove(P("Grunge", "Rust.pre"));
    startUp();
    EXPECT_EQ(Read(P("Pop Grunge", "Poster.pre")), "factory poster");
    EXPECT_EQ(Read(P("Pop Grunge", "Poster.jpg")), "user picture") << "existing files stay";
    EXPECT_FALSE(QFile::exists(P("Grunge", "Rust.pre"))) << "the version was stored by then";
}

TEST_F(PresetStore, MissingFactoryFolderStillStoresTheVersion) {
    // With no source to copy from, duplicatePresets() still has to create the user's folder and
    // store the version.
    QDir(res.path() + "/EffectPresets").removeRecursively();
    grunge.duplicatePresets();
    EXPECT_TRUE(QFileInfo(grunge.getBaseFolder()).isDir());
    EXPECT_TRUE(grunge.listEffectPresets().isEmpty());
    EXPECT_DOUBLE_EQ(Platform::PreferenceReal("PresetVersion"),
                     GenericEffectController::versionAsReal(Platform::ApplicationVersion()));
}

// Reading stops at the first character that cannot continue a decimal number: "2.1.3" ends at its
// second dot and gives 2.1, so 2.1.3 and 2.1.4 store the same value. Text without leading digits
// gives 0.
TEST(PresetVersion, LeadingDecimalNumberOfTheVersion) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"2.1.3", 2.1}, {"1.0.0", 1.0}, {"3", 3.0}, {"10.25beta", 10.25},
                 {"abc", 0.0},   {"", 0.0},      {".", 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GenericEffectController::versionAsReal(c.text), c.value) << c.text;
}

TEST_F(PresetStore, ListingKeepsOnlyDotPreFiles) {
    QDir().mkpath(grunge.getBaseFolder());
    // Only "a.pre" may pass: the extension is matched by case, which drops "b.PRE", and must come
    // last, which drops "c.pre.bak".
    for (const char* name : {"a.pre", "a.jpg", "b.PRE", "c.pre.bak"})
        WriteText(P("Grunge", name), "x");
    EXPECT_EQ(grunge.listEffectPresets(), QStringList{"a"});
}

TEST_F(PresetStore, SavingWritesTheBodyAndAThumbnailOfThePreview) {
    RecordingDelegate d;
    grunge.setDelegate(&d);
    QString error;
    // Neither startUp() nor mkpath() ran before this, so saving has to create the preset folder
    // itself. The delegate has no preview yet.
    ASSERT_TRUE(grunge.saveEffectPreset("Before photo", &error)) << error.toStdString();
    EXPECT_EQ(QString::fromUtf8(Read(P("Grunge", "Before photo.pre"))),
              grunge.getEffectPresetForSave());
    EXPECT_FALSE(QFile::exists(P("Grunge", "Before photo.jpg"))) << "no preview, no thumbnail";
    EXPECT_TRUE(grunge.loadThumbImage("Before photo").isEmpty());

    auto preview = Solid(576, 768, Rgb(255, 255, 255));
    d.preview = preview.get();
    ASSERT_TRUE(grunge.saveEffectPreset("Grün été", &error)) << error.toStdString();
    EXPECT_TRUE(grunge.listEffectPresets().contains("Grün été"));
    auto thumb = grunge.loadThumbImageBuffer("Grün été");
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width, 200);
    EXPECT_EQ(thumb->height, 200);
    // The 576 x 768 preview shrinks to 150 x 200 with 25 columns of black on either side, so x = 5
    // lies in the left bar and x = 100 in the white picture. The limits 40 and 215 leave room for
    // JPEG loss.
    EXPECT_LT(thumb->GetPixel(5, 100).red, 40);
    EXPECT_GT(thumb->GetPixel(100, 100).red, 215);
    EXPECT_EQ(grunge.loadThumbImage("Grün été"), P("Grunge", "Grün été.jpg"));

    // The same name again replaces both files.
    grunge.setRealValue(*FindField(grunge.fields(), "strength"), 0.25f);
    // The delegate still points at this picture, so filling it in place changes what the next save
    // sees.
    preview->Fill(Rgb(0, 0, 0));
    ASSERT_TRUE(grunge.saveEffectPreset("Grün été"));
    // Strength is the first line of the body, and 0.25 is exact in binary, so its text can be
    // compared directly.
    EXPECT_TRUE(Read(P("Grunge", "Grün été.pre")).startsWith("0.25\n"));
    EXPECT_LT(grunge.loadThumbImageBuffer("Grün été")->GetPixel(100, 100).red, 40);
}

// The thumbnail's picture sits between black bars: the fitted rectangle's
// right and bottom are the last column and row the blit writes.
TEST(PresetThumbnail, PreviewIsFittedAndCentredOverBlack) {
    auto tall = Solid(576, 768, Rgb(250, 200, 100));
    auto t = GenericEffectController::makePresetThumbnail(tall.get());
    ASSERT_EQ(t->width, 200);
    ASSERT_EQ(t->height, 200);
    const SxRgbaBytes black = Rgb(0, 0, 0);
    for (int y : {0, 100, 199}) {
        for (int x = 0; x < 25; ++x)
            EXPECT_EQ(t->GetPixel(x, y), black) << x << "," << y;
        // 576 * 200 / 768 = 150 columns, starting at (200 - 150) / 2 = 25, so 25 to 174 must be
        // picture. Column 175, the edge described above, is left out of both loops.
        for (int x = 25; x < 175; ++x)
            EXPECT_EQ(t->GetPixel(x, y), Rgb(250, 200, 100)) << x;
        for (int x = 176; x < 200; ++x)
            EXPECT_EQ(t->GetPixel(x, y), black) << x << "," << y;
    }
    // The same sum turned on its side: 768 * 200 / 1024 = 150 rows from row 25, so row 24 is the
    // last black one above and row 176 is black again below.
    auto wide = Solid(1024, 768, Rgb(10, 20, 30, 128));
    t = GenericEffectController::makePresetThumbnail(wide.get());
    EXPECT_EQ(t->GetPixel(100, 24), black);
    EXPECT_EQ(t->GetPixel(100, 176), black);
    EXPECT_EQ(t->GetPixel(100, 100).alpha, 255) << "merged over opaque black";
}

TEST_F(PresetStore, LoadingAppliesTheFileAndMissingFilesKeepTheRecord) {
    RecordingDelegate d;
    bleach.setDelegate(&d);
    QDir().mkpath(bleach.getBaseFolder());
    // One value a line: the first is strength and the fifth is bleach.
    WriteText(P("Bleach", "Soft.pre"), "0.2\n0.3\n0.4\n0.5\n0.9\n");
    bleach.loadEffectPreset("Soft");
    EXPECT_EQ(bleach.record().strength, 0.2f);
    EXPECT_EQ(bleach.record().bleach, 0.9f);
    const QString before = bleach.getEffectPresetForSave();
    bleach.loadEffectPreset("Nothing here");
    EXPECT_EQ(bleach.getEffectPresetForSave(), before);
    // Both loads ask for "active" and then "close", even the one that finds no file and leaves the
    // record alone.
    EXPECT_EQ(d.requests, (std::vector<std::string>{"active", "close", "active", "close"}));
}

TEST_F(PresetStore, DeletingRemovesBothFilesAndSkipsMissingOnes) {
    grunge.saveEffectPreset("Gone");
    // No delegate supplies a preview here, so the picture is written by hand. "Textless" keeps
    // only its .pre file, and "Never saved" has neither.
    WriteText(P("Grunge", "Gone.jpg"), "picture");
    grunge.saveEffectPreset("Textless");
    grunge.deleteEffectPreset("Gone");
    grunge.deleteEffectPreset("Textless");
    grunge.deleteEffectPreset("Never saved");
    EXPECT_TRUE(grunge.listEffectPresets().isEmpty());
    EXPECT_FALSE(QFile::exists(P("Grunge", "Gone.jpg")));
}

TEST_F(PresetStore, ABodySavedWithCarriageReturnsReadsTheSame) {
    QDir().mkpath(grunge.getBaseFolder());
    QString body = grunge.getEffectPresetForSave();
    QStringList lines = body.split('\n');
    lines[0] = "0.25";
    lines[5] = "white.png";
    lines[26] = "frame.png";
    // Joining puts a carriage return before every line feed but leaves the last line, index 26,
    // without an ending. A return left on "white.png" would spoil the file name and the image
    // would not be found.
    WriteText(P("Grunge", "Windows.pre"), lines.join("\r\n").toUtf8());
    grunge.loadEffectPreset("Windows");
    EXPECT_EQ(grunge.record().strength, 0.25f);
    EXPECT_EQ(grunge.record().grungeFileName, QString("white.png"));
    EXPECT_NE(grunge.grungeImage(), nullptr);
    // The last line has no line ending of its own; its name is taken whole.
    EXPECT_EQ(grunge.record().borderFileName, QString("frame.png"));
    EXPECT_NE(grunge.borderImage(), nullptr);
    // Only a return directly before a line feed belongs to the line ending; the one closing the
    // text stays part of "b\r".
    EXPECT_EQ(GenericEffectController::splitPresetBody("a\r\nb\r"), (QStringList{"a", "b\r"}));
}

TEST_F(PresetStore, RefusedNamesWriteLoadAndDeleteNothing) {
    RecordingDelegate d;
    grunge.setDelegate(&d);
    QDir().mkpath(grunge.getBaseFolder());
    // These lie one level above Grunge's folder, exactly where "../outside" would lead if the name
    // were joined to the path unchecked.
    WriteText(home.presets("") + "/outside.pre", "0.1");
    WriteText(home.presets("") + "/outside.jpg", "keep");
    // The last name is built from parts because a plain literal would end at the zero character
    // and become the acceptable name "a".
    const QString names[] = {"",           "   ", ".",    "..",
                             "../outside", "a/b", "a\\b", QString("a") + QChar(0) + "b"};
    for (const QString& name : names) {
        QString error;
        EXPECT_FALSE(grunge.saveEffectPreset(name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        grunge.loadEffectPreset(name);
        grunge.deleteEffectPreset(name);
        EXPECT_TRUE(grunge.loadThumbImage(name).isEmpty());
    }
    // A refused name stops before the delegate is asked for anything, whereas an acceptable name
    // without a file still gives "active" and "close".
    EXPECT_TRUE(d.requests.empty());
    EXPECT_EQ(Read(home.presets("") + "/outside.jpg"), "keep");
    EXPECT_TRUE(QDir(grunge.getBaseFolder()).isEmpty());
    // Spaces at the front, colons and brackets are fine; the rule is not limited to letters and
    // digits.
    EXPECT_TRUE(GenericEffectController::isAcceptablePresetName(" My look: v2 (final)"));
}

TEST_F(PresetStore, AFailedWriteReportsTheFileAndKeepsWhatWasSaved) {
    grunge.saveEffectPreset("Kept");
    const QByteArray saved = Read(P("Grunge", "Kept.pre"));
    // A folder where the preset file should go makes the write fail.
    QDir().mkpath(P("Grunge", "Blocked.pre"));
    QString error;
    EXPECT_FALSE(grunge.saveEffectPreset("Blocked", &error));
    // The message has to name the file that could not be written, and the failure must not touch
    // other presets in the folder.
    EXPECT_TRUE(error.contains("Blocked.pre")) << error.toStdString();
    EXPECT_EQ(Read(P("Grunge", "Kept.pre")), saved);
}

} // namespace
