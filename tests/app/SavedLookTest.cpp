// The look a saved photo carries, as the window uses it: File > Apply Look
// From Saved Photo..., byte for byte again on the same original; and the look
// remembered for each photo saved, offered when the photo opens again.
#include "AppTestSupport.h"

#include "LookBatch.h"
#include "RememberedLooks.h"
#include "SavedLook.h"

#include <QDir>
#include <QFile>

namespace {

using apptest::Rig;
using apptest::WritePhoto;

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SavedLookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QFile::remove(RememberedLooksPath());
        photo = WritePhoto(rig.file(QStringLiteral("photo.png")), 120, 80);
        rig.open(photo);
        ASSERT_TRUE(rig.app.hasPhoto());
    }
    // The window's Save of the open photo to `path`, run to its end.
    void save(const QString& path, ImageFormatId type) {
        rig.view.saveAnswer = SaveFileChoice{path, type, 1.0f};
        ASSERT_TRUE(rig.app.savePhoto());
        rig.scheduler.runAll();
        ASSERT_EQ(rig.app.lastSavedPath(), path) << rig.view.errors.size();
    }
    void drawLook(int look, uint64_t seed) {
        rig.app.setRandomSource(LookRandomSource::seeded(seed));
        rig.app.setActiveEffect(rig.app.effectAt(look));
        rig.app.activeEffect()->randomizeEffect();
        rig.scheduler.runAll();
    }
    Rig rig;
    QString photo;
};

// Random looks of every look (their reals have more digits than a preset
// body keeps) in every format: applied from the saved file after the look
// has changed, the next save has the saved file's very bytes.
TEST_F(SavedLookTest, AppliedFromTheSavedPhotoTheSaveHasItsBytes) {
    bool anyExact = false;
    const struct {
        const char* ext;
        ImageFormatId type;
    } formats[] = {
        {"JPG", ImageFormatId::JPEG}, {"PNG", ImageFormatId::PNG}, {"TIF", ImageFormatId::TIFF}};
    for (int look = 0; look < rig.app.effectCount(); ++look)
        for (uint64_t seed : {11u, 12u})
            for (const auto& f : formats) {
                SCOPED_TRACE("look " + std::to_string(look) + " seed " + std::to_string(seed) +
                             " " + f.ext);
                drawLook(look, seed);
                const QString saved =
                    rig.file(QStringLiteral("saved.%1").arg(QLatin1String(f.ext)));
                const QString again =
                    rig.file(QStringLiteral("again.%1").arg(QLatin1String(f.ext)));
                save(saved, f.type);
                anyExact = anyExact || rig.app.lookRecord().count("exactReals") > 0;
                drawLook((look + 1) % rig.app.effectCount(), seed + 100);
                ASSERT_TRUE(rig.app.applyLookFromSavedPhoto(saved))
                    << rig.view.errors.back().toStdString();
                rig.scheduler.runAll();
                EXPECT_EQ(rig.app.currentEffect(), look);
                save(again, f.type);
                EXPECT_TRUE(Contents(again) == Contents(saved)) << "the saved file's bytes";
            }
    EXPECT_TRUE(anyExact) << "some draw needs more digits than its preset body gives";
}

// A file without a usable record is reported naming it, and the look stays;
// an applied look is one step of the history, and undoing it brings back
// the look before.
TEST_F(SavedLookTest, ApplyingIsOneUndoableStepAndARefusalChangesNothing) {
    drawLook(2, 5);
    const QString saved = rig.file(QStringLiteral("grunge.PNG"));
    save(saved, ImageFormatId::PNG);
    const auto grunge = rig.app.lookRecord();
    drawLook(1, 6);
    const auto bleach = rig.app.lookRecord();

    EXPECT_FALSE(rig.app.applyLookFromSavedPhoto(photo)); // a photo never saved here
    ASSERT_FALSE(rig.view.errors.empty());
    EXPECT_TRUE(
        rig.view.errors.back().contains(photo + QStringLiteral(": carries no Kestrova look")))
        << rig.view.errors.back().toStdString();
    EXPECT_EQ(rig.app.lookRecord(), bleach);

    ASSERT_TRUE(rig.app.applyLookFromSavedPhoto(saved));
    EXPECT_EQ(rig.app.lookRecord(), grunge);
    EXPECT_TRUE(rig.view.statuses.back().contains(QLatin1String("grunge.PNG")))
        << rig.view.statuses.back().toStdString();
    ASSERT_TRUE(rig.app.undo());
    EXPECT_EQ(rig.app.lookRecord(), bleach);
}

// The look each photo was last saved with is offered when the photo opens
// again with the same bytes and another look in use, and taken on request;
// not for a photo whose bytes changed, nor when the look is already that one.
TEST_F(SavedLookTest, TheLastLookSavedIsOfferedWhenThePhotoOpensAgain) {
    rig.app.setRemembersLooks(true);
    drawLook(2, 7);
    const auto saved = rig.app.lookRecord();
    save(rig.file(QStringLiteral("out.JPG")), ImageFormatId::JPEG);
    const QString other = WritePhoto(rig.file(QStringLiteral("other.png")), 60, 40);

    rig.open(photo); // the same look still in use
    EXPECT_TRUE(rig.view.offers.empty());
    drawLook(0, 8);
    rig.open(other); // never saved
    EXPECT_TRUE(rig.view.offers.empty());
    rig.open(photo);
    ASSERT_EQ(rig.view.offers.size(), 1u);
    EXPECT_TRUE(rig.view.offers[0].startsWith(QLatin1String("Grunge")))
        << rig.view.offers[0].toStdString();
    EXPECT_TRUE(rig.app.hasRememberedLookOffer());
    ASSERT_TRUE(rig.app.restoreRememberedLook());
    EXPECT_EQ(rig.app.lookRecord(), saved);
    EXPECT_FALSE(rig.app.hasRememberedLookOffer());

    // Another photo under the same name is not the one saved.
    drawLook(0, 9);
    WritePhoto(photo, 121, 80);
    rig.open(photo);
    EXPECT_EQ(rig.view.offers.size(), 1u);
    EXPECT_FALSE(rig.app.hasRememberedLookOffer());
    // The command line's controller does not remember.
    rig.app.setRemembersLooks(false);
    drawLook(1, 10);
    save(rig.file(QStringLiteral("cli.JPG")), ImageFormatId::JPEG);
    EXPECT_FALSE(RememberedLookOf(photo)->record == rig.app.lookRecord());
}

// The memory keeps the newest photos only, and one that cannot be read is an
// empty memory that the next save writes afresh.
TEST_F(SavedLookTest, TheMemoryIsBoundedAndSurvivesADamagedFile) {
    const std::map<std::string, std::string> record = {{"look", "grunge"}};
    for (int i = 0; i < kMaxRememberedLooks + 5; ++i)
        ASSERT_TRUE(RememberLook(QStringLiteral("/photos/%1.jpg").arg(i),
                                 QStringLiteral("d%1").arg(i), record));
    EXPECT_FALSE(RememberedLookOf(QStringLiteral("/photos/4.jpg")));
    EXPECT_EQ(RememberedLookOf(QStringLiteral("/photos/5.jpg"))->digest, QStringLiteral("d5"));
    ASSERT_TRUE(RememberLook(QStringLiteral("/photos/5.jpg"), QStringLiteral("new"), record));
    EXPECT_EQ(RememberedLookOf(QStringLiteral("/photos/5.jpg"))->digest, QStringLiteral("new"));
    EXPECT_EQ(RememberedLookOf(QStringLiteral("/photos/6.jpg"))->digest, QStringLiteral("d6"));
    EXPECT_LT(QFile(RememberedLooksPath()).size(), 64 * 1024);

    // Large records: the oldest go before the file passes 4 MiB.
    const std::map<std::string, std::string> large = {{"body", std::string(200 * 1024, '1')}};
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(
            RememberLook(QStringLiteral("/large/%1.jpg").arg(i), QStringLiteral("l"), large));
    EXPECT_LE(QFile(RememberedLooksPath()).size(), 4 * 1024 * 1024);
    EXPECT_TRUE(RememberedLookOf(QStringLiteral("/large/39.jpg")));
    EXPECT_FALSE(RememberedLookOf(QStringLiteral("/large/0.jpg")));

    QFile damaged(RememberedLooksPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"form\": 1, \"photos\": [tr");
    damaged.close();
    EXPECT_FALSE(RememberedLookOf(QStringLiteral("/photos/6.jpg")));
    ASSERT_TRUE(RememberLook(QStringLiteral("/photos/a.jpg"), QStringLiteral("a"), record));
    EXPECT_EQ(RememberedLookOf(QStringLiteral("/photos/a.jpg"))->record, record);
}

// The window's batch writes into every output the look the window records,
// the preset in force included.
TEST_F(SavedLookTest, TheWindowsBatchRecordsTheLookInEveryOutput) {
    drawLook(2, 21);
    ASSERT_TRUE(rig.app.savePreset(QStringLiteral("Batch Dusk")));
    const auto record = rig.app.lookRecord();
    ASSERT_EQ(record.at("preset"), "Batch Dusk");
    LookBatchRequest r;
    r.inputs = {photo, WritePhoto(rig.file(QStringLiteral("other.png")), 60, 40)};
    r.outFolder = rig.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(r.outFolder));
    r.type = ImageFormatId::PNG;
    r.lookIndex = 2;
    r.look = rig.app.activeEffect()->state();
    r.lookRecord = record;
    LookBatch batch(r);
    batch.run();
    ASSERT_EQ(batch.count(LookBatchItem::Outcome::Written), 2);
    for (const LookBatchItem& item : batch.items()) {
        PhotoMetadata metadata;
        ASSERT_TRUE(
            DecodeImageFile(QFile::encodeName(item.output).toStdString(), nullptr, &metadata));
        EXPECT_EQ(LookRecordOf(metadata), record) << item.output.toStdString();
    }
}

} // namespace
