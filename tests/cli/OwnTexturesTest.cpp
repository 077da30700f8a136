// The user's own textures and borders: listed after the shipped ones by
// `kestrova-cli textures`, used by --set and presets, and refused when they
// cannot be used.
#include "CliTestSupport.h"

#include "Grunge.h"
#include "LookController.h"

#include <QDir>
#include <QFile>

#include <numeric>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::WritePhoto;

// Own files for one test; gone again after it, so the other tests of the
// process see the shipped textures alone.
class OwnTextures : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        overlays = LookController::ownTextureFolder(QStringLiteral("Overlays"));
        borders = LookController::ownTextureFolder(QStringLiteral("Borders"));
        ASSERT_TRUE(QDir().mkpath(overlays));
        ASSERT_TRUE(QDir().mkpath(borders));
    }
    void TearDown() override {
        QDir(overlays).removeRecursively();
        QDir(borders).removeRecursively();
    }
    QString overlays, borders;
};

TEST_F(OwnTextures, AreListedAfterTheShippedOnesUsedAndRefusedWithTheirReason) {
    WritePhoto(overlays + QStringLiteral("/Mine.png"), 64, 64);
    {
        QFile junk(overlays + QStringLiteral("/broken.jpg"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
    }
    WritePhoto(borders + QStringLiteral("/frame.png"), 32, 32, true);
    WritePhoto(borders + QStringLiteral("/frame.jpg"), 32, 32); // a border is a PNG

    CliRun r = run({QStringLiteral("textures")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    auto lineOf = [&](const QString& name) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].trimmed().startsWith(name + QLatin1Char(' ')))
                return i;
        return -1;
    };
    const QStringList shippedNames = LookController::listShippedImages(QStringLiteral("Overlays"));
    ASSERT_FALSE(shippedNames.isEmpty());
    const int shipped = lineOf(shippedNames.last());
    const int mine = lineOf(QStringLiteral("Mine.png"));
    const int broken = lineOf(QStringLiteral("broken.jpg"));
    ASSERT_GE(shipped, 0) << r.out.toStdString();
    ASSERT_GT(mine, shipped) << "own ones after the shipped ones:\n" << r.out.toStdString();
    EXPECT_TRUE(lines[mine].endsWith(QLatin1String("own"))) << lines[mine].toStdString();
    ASSERT_GE(broken, 0) << r.out.toStdString();
    EXPECT_TRUE(lines[broken].contains(QLatin1String("refused: "))) << lines[broken].toStdString();
    EXPECT_GE(lineOf(QStringLiteral("frame.png")), 0) << r.out.toStdString();
    EXPECT_LT(lineOf(QStringLiteral("frame.jpg")), 0) << r.out.toStdString();
    r = run({QStringLiteral("textures"), QStringLiteral("--names-only")});
    EXPECT_TRUE(r.out.split(QLatin1Char('\n')).contains(QStringLiteral("Mine.png")));
    EXPECT_FALSE(r.out.contains(QLatin1String("broken.jpg"))) << r.out.toStdString();

    // --set takes an own texture's name: the render is the in-process one.
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 48, 32);
    r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("grunge"),
             QStringLiteral("--set"), QStringLiteral("grungeFileName=Mine.png"),
             QStringLiteral("--format"), QStringLiteral("png"), photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto written = Decode(file(QStringLiteral("p-grunge.png")));
    ASSERT_TRUE(written);
    auto expected = renderInProcess(photo, 2, [](LookController& look) {
        ASSERT_TRUE(
            look.setFieldFromText(QStringLiteral("grungeFileName"), QStringLiteral("Mine.png")));
    });
    ASSERT_TRUE(expected);
    expectSamePixels(*written, *expected);

    // One that cannot be used, or is missing, is refused naming it.
    for (const char* name : {"broken.jpg", "gone.png"}) {
        r = run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("grunge"),
                 QStringLiteral("--set"),
                 QStringLiteral("grungeFileName=") + QString::fromLatin1(name), photo});
        EXPECT_EQ(r.exitCode, 2) << name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(name))) << r.err.toStdString();
    }
}

// A random look never draws an own file that cannot be used (it would render
// without its layer): a source that asks for the last entry of each list, the
// broken file sorted after every other, gets another texture instead.
TEST_F(OwnTextures, ARandomLookDrawsNoOwnFileThatCannotBeUsed) {
    WritePhoto(overlays + QStringLiteral("/Mine.png"), 64, 64);
    WritePhoto(borders + QStringLiteral("/frame.png"), 32, 32, true);
    for (const QString& broken : {overlays + QStringLiteral("/zz-broken.jpg"),
                                  borders + QStringLiteral("/zz-broken.png")}) {
        QFile junk(broken);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
    }
    const QStringList overlayNames = LookController::listImages(QStringLiteral("Overlays"));
    const QStringList borderNames = LookController::listImages(QStringLiteral("Borders"));
    ASSERT_EQ(overlayNames.last(), QStringLiteral("zz-broken.jpg"));
    ASSERT_EQ(borderNames.last(), QStringLiteral("zz-broken.png"));
    // Overlays are drawn from entries 1..n-1, borders from 0..m-1: an index
    // one short of a common multiple of both counts is the last of each.
    const uint32_t o = uint32_t(overlayNames.size() - 1), b = uint32_t(borderNames.size());
    const uint32_t last = std::lcm(o, b) - 1;
    ASSERT_EQ(last % o, o - 1);
    ASSERT_EQ(last % b, b - 1);
    int draws = 0;
    Grunge look;
    look.setRandomSource({[] { return 0.99f; },
                          [&draws, last] {
                              ++draws;
                              return last;
                          }});
    look.randomizeEffect();
    EXPECT_GE(draws, 4) << "each broken file drawn, then another";
    const EffectRecord& r = look.record();
    // The draw again from the lists without the broken file.
    EXPECT_EQ(r.grungeFileName, overlayNames[1 + last % (o - 1)]);
    EXPECT_EQ(r.grunge2FileName, r.grungeFileName);
    EXPECT_EQ(r.borderFileName, borderNames[last % (b - 1)]);
}

} // namespace
