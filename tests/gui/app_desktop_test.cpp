// What the desktop sees of the application: its desktop entry, its AppStream
// metainfo and its icon at every size the icon theme asks for.
#include "ImageFormats.h"

#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Runs a validator with a deadline; the output (both streams) explains a failure.
ToolRun RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000)) {
        run.output = program + QStringLiteral(" did not start: ") + process.errorString();
        return run;
    }
    run.finished = process.waitForFinished(30000);
    if (!run.finished)
        process.kill();
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// The entry as the build writes it from Gui/kestrova.desktop.in.
const QString kDesktopEntry = QStringLiteral(KESTROVA_BINARY_DIR "/Gui/kestrova.desktop");
const QString kMetainfo =
    QStringLiteral(KESTROVA_SOURCE_DIR "/Gui/org.kestrova.Kestrova.metainfo.xml");

} // namespace

TEST(DesktopEntry, OpensThePhotoTypesWithTheProgramAndItsIcon) {
    QFile file(kDesktopEntry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    for (const QString& line : lines)
        if (const int eq = int(line.indexOf('=')); eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    EXPECT_EQ(keys.value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(keys.value("Exec"), QStringLiteral("kestrova %f"));
    EXPECT_EQ(keys.value("Icon"), QStringLiteral("kestrova"));
    const QStringList types = keys.value("MimeType").split(';', Qt::SkipEmptyParts);
    for (const char* type : {"image/jpeg", "image/png", "image/tiff", "image/vnd.adobe.photoshop",
                             "image/x-psd", "image/heic", "image/heif", "image/avif"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    // Exactly the photo formats of the image layer's table, no more.
    EXPECT_EQ(keys.value("MimeType").toStdString(), PhotoMimeTypes());
    const QStringList categories = keys.value("Categories").split(';', Qt::SkipEmptyParts);
    for (const char* category : {"Graphics", "2DGraphics", "Photography"})
        EXPECT_TRUE(categories.contains(QLatin1String(category))) << category;
}

// The validators print hints as well as errors; a clean entry prints nothing.
TEST(DesktopEntry, PassesTheDesktopValidatorWithoutHints) {
    const ToolRun run = RunTool(QStringLiteral("desktop-file-validate"), {kDesktopEntry});
    ASSERT_TRUE(run.finished) << "desktop-file-validate did not finish within 30 s";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.trimmed().isEmpty()) << run.output.toStdString();
}

TEST(DesktopEntry, MetainfoPassesTheAppStreamValidatorAndLaunchesTheEntry) {
    const ToolRun run =
        RunTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), kMetainfo});
    ASSERT_TRUE(run.finished) << "appstreamcli validate did not finish within 30 s";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    QFile file(kMetainfo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString launchable;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"launchable")
            launchable = xml.readElementText();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(launchable, QStringLiteral("kestrova.desktop"));
}

// Every size a panel, a dock or a file manager asks the hicolor theme for.
TEST(DesktopIcon, ExistsAtEverySizeOfTheThemeAndAsScalableArt) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral(KESTROVA_BUILD_RESOURCES "/icons/hicolor/%1x%1/apps/"
                                                                     "kestrova.png")
                                 .arg(size);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size)) << path.toStdString();
        // A transparent rounded tile: the corner is clear, the middle is not.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
    }

    QFile svg(QStringLiteral(KESTROVA_SOURCE_DIR "/Resources/icons/kestrova.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QString rootName, viewBox;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && rootName.isEmpty()) {
            rootName = xml.name().toString();
            viewBox = xml.attributes().value(QStringLiteral("viewBox")).toString();
        }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(rootName, QStringLiteral("svg"));
    EXPECT_EQ(viewBox, QStringLiteral("0 0 256 256"));
}
