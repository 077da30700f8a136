// Shared preset files: `presets export` and `presets import`, `render
// --preset-file` with one, and the files that are refused.
#include "CliTestSupport.h"

#include "EffectRegistry.h"
#include "LookController.h"
#include "Platform.h"
#include "PresetFiles.h"

#include <QDir>
#include <QFile>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::WritePhoto;

using PresetShare = CliTest;

// Checks what a shared preset goes through in the tool: run() gives the exit code and output, and
// the tests then look at the files and the preset store. SaveGrungePreset saves through
// LookController and returns the body that later copies are compared with; StoredBody reads a copy
// back from the look's base folder. The first test is one chain, where the exported file feeds the
// imports and then the render. The second compares the store's list before and after the refused
// files.
QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function and leaves only this one, so after a failed open the calling
// test goes on. The bytes are flushed when f goes out of scope, before the tool is started on the
// path.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A Grunge preset of the user's, saved in the store the tool reads.
QString SaveGrungePreset(const QString& name) {
    std::unique_ptr<LookController> grunge = CreateLook(2);
    EXPECT_TRUE(grunge->setFieldFromText(QStringLiteral("strength"), QStringLiteral("0.3")));
    EXPECT_TRUE(grunge->setFieldFromText(QStringLiteral("toneColor"), QStringLiteral("20,90,200")));
    grunge->setDelegate(nullptr);
    QString error;
    EXPECT_TRUE(grunge->saveEffectPreset(name, &error)) << error.toStdString();
    return grunge->getEffectPresetForSave();
}

// The controller is made only to ask for the folder. A preset that was not stored reads as an
// empty string, because Contents gives no bytes for a file it cannot open.
QString StoredBody(const QString& name) {
    std::unique_ptr<LookController> grunge = CreateLook(2);
    return QString::fromUtf8(
        Contents(grunge->getBaseFolder() + QLatin1Char('/') + name + QStringLiteral(".pre")));
}

TEST_F(PresetShare, ExportImportAndRenderRoundTrip) {
    const QString body = SaveGrungePreset(QStringLiteral("Shared Dusk"));
    const QString shared = file(QStringLiteral("dusk.kestrova-preset"));
    CliRun r = run({QStringLiteral("presets"), QStringLiteral("export"), QStringLiteral("--look"),
                    QStringLiteral("grunge"), QStringLiteral("Shared Dusk"), shared});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Compares the whole file: three header lines, an empty line, then the body unchanged, so one
    // more header line or a newline added at the end fails here.
    EXPECT_EQ(QString::fromUtf8(Contents(shared)),
              QStringLiteral("kestrova-preset 1\nlook: grunge\nname: Shared Dusk\n\n") + body);
    // An existing file is kept unless --overwrite.
    r = run({QStringLiteral("presets"), QStringLiteral("export"), QStringLiteral("--look"),
             QStringLiteral("grunge"), QStringLiteral("Shared Dusk"), shared});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("exists"))) << r.err.toStdString();

    // Imported twice: the name taken is kept, the new ones are " 2" and " 3",
    // each with the very body exported.
    for (const char* expected : {"Shared Dusk 2", "Shared Dusk 3"}) {
        // The same command both times; only the store has changed. The first pass finds "Shared
        // Dusk" taken and stores " 2", the second finds both taken and goes on to " 3".
        r = run({QStringLiteral("presets"), QStringLiteral("import"), shared});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(expected))) << r.out.toStdString();
        EXPECT_EQ(StoredBody(QString::fromUtf8(expected)), body) << expected;
    }
    EXPECT_EQ(StoredBody(QStringLiteral("Shared Dusk")), body);

    // render --preset-file takes the look from the file.
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 60, 40);
    r = run({QStringLiteral("render"), QStringLiteral("--preset-file"), shared,
             QStringLiteral("--format"), QStringLiteral("png"), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto written = Decode(file(QStringLiteral("p-grunge.png")));
    ASSERT_TRUE(written);
    // The reference is made in this process from the body itself, without the file's header. The
    // two can be equal pixel for pixel because PNG is lossless.
    auto expected = renderInProcess(photo, 2, [&](LookController& look) {
        look.loadEffectPresetData(GenericEffectController::splitPresetBody(body));
    });
    ASSERT_TRUE(expected);
    expectSamePixels(*written, *expected);
    r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
             QStringLiteral("--preset-file"), shared, photo});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("not of --look bleach"))) << r.err.toStdString();
}

TEST_F(PresetShare, HostileFilesAreRefusedNamingTheFileAndStoreNothing) {
    const QString body = SaveGrungePreset(QStringLiteral("Hostile Base"));
    // The body with its first texture name changed to one no look has.
    QStringList lines = GenericEffectController::splitPresetBody(body);
    std::unique_ptr<LookController> grunge = CreateLook(2);
    for (const FieldDescriptor& f : grunge->fields())
        if (f.kind == FieldKind::Name && f.presetLine - 1 < lines.size()) {
            lines[f.presetLine - 1] = QStringLiteral("../../etc/passwd");
            break;
        }
    const QByteArray badTexture = lines.join(QLatin1Char('\n')).toUtf8();
    const QByteArray head = "kestrova-preset 1\nlook: grunge\nname: Intruder\n\n";
    // says is a part of the message expected for that file. The big one carries 71,680 bytes of
    // body; in latin1 a newline follows 0xE9, which UTF-8 does not allow; binary needs the
    // explicit length 3, as the text would otherwise end at its zero byte.
    const struct {
        const char* file;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"big.kestrova-preset", head + QByteArray(70 * 1024, 'a'), "cannot use the preset file"},
        {"latin1.kestrova-preset", head + "caf\xE9\n", "not UTF-8"},
        {"binary.kestrova-preset", head + QByteArray("a\0b", 3), "control byte 0x00"},
        {"look.kestrova-preset", "kestrova-preset 1\nlook: sepia\nname: X\n\n1\n", "unknown look"},
        {"name.kestrova-preset", "kestrova-preset 1\nlook: grunge\nname: ../x\n\n1\n", "name"},
        {"noname.kestrova-preset", "kestrova-preset 1\nlook: grunge\n\n1\n", "names no name:"},
        {"nobody.kestrova-preset", head, "no preset body"},
        {"plain.kestrova-preset", badTexture, "not a shared preset"},
        {"texture.kestrova-preset", head + badTexture, "etc/passwd"},
    };
    const QStringList before = grunge->listEffectPresets();
    for (const auto& c : cases) {
        const QString path = file(QString::fromUtf8(c.file));
        WriteBytes(path, c.bytes);
        const CliRun r = run({QStringLiteral("presets"), QStringLiteral("import"), path});
        EXPECT_EQ(r.exitCode, 1) << c.file << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(path)) << c.file << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says)))
            << c.file << ": " << r.err.toStdString();
    }
    EXPECT_EQ(grunge->listEffectPresets(), before);
    // render --preset-file refuses the same texture.
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 20, 20);
    // The file is still there from the last case of the loop. Import refused it with exit code 1,
    // render does so with 2.
    const CliRun r = run({QStringLiteral("render"), QStringLiteral("--preset-file"),
                          file(QStringLiteral("texture.kestrova-preset")), photo});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("p-grunge.jpg"))));
}

} // namespace
