// The image core's options from the user's settings; used when the tool is
// built without the application layer (which then provides the same function).
#include "CliCommands.h"

#include "ImageOps.h"
#include "Platform.h"

#include <QFile>

void ConfigureImageCore() {
    ImageLoadOptions& options = GetImageLoadOptions();
    bool ok = false;
    const qlonglong maxPixels =
        Platform::Setting(QStringLiteral("Images/MaxPixels"), qlonglong(options.maxPixels)).toLongLong(&ok);
    if (ok && maxPixels > 0) options.maxPixels = maxPixels;
    const int shift = Platform::Setting(QStringLiteral("Images/ResourceByteShift"), options.scrambleShift).toInt(&ok);
    if (ok) options.scrambleShift = shift & 0xFF;
    options.resourceFolder = QFile::encodeName(Platform::ResourcePath()).toStdString();
}
