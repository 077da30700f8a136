// Looks that travel with the saved photo: every render records its look in
// the file's XMP, `render --look-from SAVED` applies it again (to the same
// original, byte for byte; to other photos alike), and records that are
// missing, foreign or hostile are refused naming the file.
#include "CliTestSupport.h"

#include "EffectRegistry.h"
#include "LookController.h"
#include "Platform.h"

#include <QFile>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::WritePhoto;

using LookFrom = CliTest;

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::map<std::string, std::string> RecordOf(const QString& path) {
    PhotoMetadata metadata;
    if (!DecodeImageFile(QFile::encodeName(path).toStdString(), nullptr, &metadata))
        return {};
    return LookRecordOf(metadata);
}

// Every look in every format: rendered again from the saved file's record,
// the original gives the saved file's very bytes (with a look's own record,
// and with a preset of the user's in force), and another photo gets the same
// look. (Random looks, whose draws this tool does not seed, are the
// controller tests' with a seeded source.)
TEST_F(LookFrom, TheSavedLookRendersTheSameBytesAgain) {
    {
        std::unique_ptr<LookController> grunge = CreateLook(2);
        ASSERT_TRUE(grunge->setFieldFromText(QStringLiteral("strength"), QStringLiteral("0.3")));
        grunge->setDelegate(nullptr);
        QString error;
        ASSERT_TRUE(grunge->saveEffectPreset(QStringLiteral("Dusk é"), &error))
            << error.toStdString();
    }
    const QString photo = WritePhoto(file(QStringLiteral("photo.png")), 90, 60);
    const QString other = WritePhoto(file(QStringLiteral("other.png")), 48, 64);
    const QString look = QStringLiteral("--look");
    const struct {
        const char* what;
        QStringList recipe;
    } looks[] = {
        {"pop-grunge", {look, QStringLiteral("pop-grunge")}},
        {"bleach", {look, QStringLiteral("bleach")}},
        {"grunge", {QStringLiteral("--preset"), QStringLiteral("Dusk é")}},
    };
    for (const auto& look : looks)
        for (const char* ext : {"jpg", "png", "tif", "webp", "avif"}) {
            SCOPED_TRACE(look.recipe.join(' ').toStdString() + " " + ext);
            const QString saved = file(QStringLiteral("saved.%1").arg(QLatin1String(ext)));
            const QString again = file(QStringLiteral("again.%1").arg(QLatin1String(ext)));
            CliRun r = run(QStringList{QStringLiteral("render"), QStringLiteral("--overwrite")} +
                           look.recipe + QStringList{QStringLiteral("-o"), saved, photo});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const auto record = RecordOf(saved);
            EXPECT_EQ(record.count("body"), 1u);
            EXPECT_EQ(record.at("look"), look.what);
            EXPECT_EQ(record.count("preset") ? record.at("preset") : "",
                      look.recipe[0] == QLatin1String("--preset") ? "Dusk é" : "");
            r = run({QStringLiteral("render"), QStringLiteral("--overwrite"),
                     QStringLiteral("--look-from"), saved, QStringLiteral("-o"), again, photo});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(Contents(again) == Contents(saved)) << "the saved file's bytes";
            // Another photo: the same look, recorded alike.
            const QString otherOut = file(QStringLiteral("other-out.%1").arg(QLatin1String(ext)));
            r = run({QStringLiteral("render"), QStringLiteral("--overwrite"),
                     QStringLiteral("--look-from"), saved, QStringLiteral("-o"), otherOut, other});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(RecordOf(otherOut), record);
        }
}

// A record is refused, naming the saved file and the fault, before anything
// is written; one saved by another version is used, with a note.
TEST_F(LookFrom, MissingForeignAndHostileRecordsAreRefused) {
    const QString photo = WritePhoto(file(QStringLiteral("photo.png")), 60, 40);
    CliRun r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
                    QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("-o"),
                    file(QStringLiteral("good.png")), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::map<std::string, std::string> good = RecordOf(file(QStringLiteral("good.png")));
    ASSERT_EQ(good.count("body"), 1u);
    auto with = [&](const char* key, std::string value) {
        auto record = good;
        record[key] = std::move(value);
        return record;
    };
    auto without = [&](const char* key) {
        auto record = good;
        record.erase(key);
        return record;
    };
    std::string badTexture = good.at("body");
    badTexture.replace(badTexture.find("Overlay_"), 8, "Missing_");
    const struct {
        const char* what;
        std::map<std::string, std::string> record;
        const char* says;
    } cases[] = {
        {"no record", {}, "carries no Kestrova look"},
        {"no body", without("body"), "has no \"body\""},
        {"no look", without("look"), "has no \"look\""},
        {"no form", without("format"), "has no \"format\""},
        {"no version", without("version"), "has no \"version\""},
        {"a form to come", with("format", "2"), "of form \"2\""},
        {"unknown look", with("look", "sepia"), "unknown look \"sepia\""},
        {"huge body", with("body", std::string(70 * 1024, '1')), "more than the 65536"},
        {"empty body", with("body", "\n\n"), "preset body is empty"},
        {"a path for a preset name", with("preset", ".."), "preset"},
        {"missing texture", with("body", badTexture), "Missing_"},
    };
    auto picture = apptest::MakePhoto(60, 40, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString saved = file(QStringLiteral("hostile.png"));
        PhotoSaveOptions options;
        options.lookRecord = c.record;
        ImageStatus status;
        ASSERT_TRUE(
            SaveOSImage(picture.get(), QFile::encodeName(saved).toStdString(), &status, options))
            << status.message;
        const QString out = file(QStringLiteral("out.png"));
        r = run({QStringLiteral("render"), QStringLiteral("--look-from"), saved,
                 QStringLiteral("-o"), out, photo});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(saved + QStringLiteral(": "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // Not a photo at all, and XMP that does not parse (bytes that are not
    // UTF-8 in the record's packet).
    QFile text(file(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just words");
    text.close();
    r = run({QStringLiteral("render"), QStringLiteral("--look-from"), text.fileName(), photo});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(text.fileName())) << r.err.toStdString();
    QByteArray png = Contents(file(QStringLiteral("good.png")));
    const qsizetype at = png.indexOf("kestrovaLook:look=\"");
    ASSERT_GT(at, 0);
    png[at + 19] = char(0xFF); // inside the chunk's text; its CRC is not checked
    const QString broken = file(QStringLiteral("broken.png"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(png);
    b.close();
    r = run({QStringLiteral("render"), QStringLiteral("--look-from"), broken, photo});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(broken + QStringLiteral(": "))) << r.err.toStdString();

    // Another version's record is applied, with a note.
    PhotoSaveOptions older;
    older.lookRecord = with("version", "0.9.0");
    ASSERT_TRUE(SaveOSImage(picture.get(),
                            QFile::encodeName(file(QStringLiteral("older.png"))).toStdString(),
                            nullptr, older));
    r = run({QStringLiteral("render"), QStringLiteral("--look-from"),
             file(QStringLiteral("older.png")), QStringLiteral("-o"),
             file(QStringLiteral("from-older.png")), photo});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("saved by Kestrova 0.9.0"))) << r.err.toStdString();
    // The look is the saved photo's own.
    r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("grunge"),
             QStringLiteral("--look-from"), file(QStringLiteral("good.png")), photo});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("not of --look grunge"))) << r.err.toStdString();
}

} // namespace
