// What the desktop sees of the application: its desktop entry.
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Reads the desktop entry from the source tree, splits it into key and value pairs and checks the
// program, the icon and the photo types it declares.
TEST(DesktopEntry, OpensThePhotoTypesWithTheProgramAndItsIcon) {
    QFile file(QStringLiteral(KESTROVA_SOURCE_DIR "/Gui/kestrova.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    // Group headers and lines without a key before the '=' are skipped. Groups are not kept apart,
    // so a key repeated further down replaces the earlier value.
    for (const QString& line : lines)
        if (const int eq = int(line.indexOf('=')); eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    EXPECT_EQ(keys.value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(keys.value("Exec"), QStringLiteral("kestrova %f"));
    EXPECT_EQ(keys.value("Icon"), QStringLiteral("kestrova"));
    const QStringList types = keys.value("MimeType").split(';', Qt::SkipEmptyParts);
    for (const char* type :
         {"image/jpeg", "image/png", "image/tiff", "image/vnd.adobe.photoshop", "image/x-psd"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
}
