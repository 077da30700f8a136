/*
 * Tells a batch which files are the same, which outputs it can leave alone and when to give up.
 * RenderSettingsDigest reduces the settings to one hash, and IsFinishedRender decodes an existing
 * output and compares the hash in its metadata with that one. FileKey, BatchOutputName and
 * StopsTheRun stand apart: the functions share no state.
 */
#include "BatchRules.h"

#include "AppController.h"
#include "ImageOps.h"
#include "Platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <new>

#include <stdlib.h>

QString FileKey(const QString& path) {
    auto real = [](const QByteArray& name) -> std::optional<QByteArray> {
        // Given a null buffer, realpath allocates the result itself, so it is copied and then
        // released with free. It fails for a file that does not exist.
        char* resolved = ::realpath(name.constData(), nullptr);
        if (!resolved)
            return std::nullopt;
        QByteArray answer(resolved);
        std::free(resolved);
        return answer;
    };
    const QByteArray bytes = Platform::PathBytes(path);
    if (const auto whole = real(bytes))
        return Platform::PathFromBytes(*whole);
    const qsizetype slash = bytes.lastIndexOf('/');
    // "photo.jpg" gives ".", "a/photo.jpg" gives "a". A file directly under the root needs its own
    // case, since left(0) would be an empty name, which realpath rejects.
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : bytes.left(slash);
    if (const auto where = real(folder))
        return Platform::PathFromBytes(*where + '/' + bytes.mid(slash + 1));
    // The folder does not resolve either, so the path is only made absolute and tidied as text;
    // symbolic links stay in it.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

std::string RenderSettingsDigest(const RenderSettings& s) {
    QStringList parts;
    // Labels, order and number formats all enter the hash: changing one makes every earlier output
    // count as rendered with other settings.
    parts << QStringLiteral("kestrova-render-settings 1")
          << QStringLiteral("version=%1").arg(Platform::ApplicationVersion())
          << QStringLiteral("look=%1").arg(s.lookName);
    if (s.random) {
        parts << QStringLiteral("random");
        for (const QString& set : s.randomSets)
            parts << QStringLiteral("set=%1").arg(set);
    } else {
        parts << QStringLiteral("record=%1").arg(s.record);
    }
    parts << QStringLiteral("format=%1").arg(ExtensionFor(s.type));
    // Quality counts only where the format uses it, so changing it leaves other formats' digests
    // alone. Nine significant digits tell any two floats apart.
    if (FormatInfo(s.type).takesQuality)
        parts << QStringLiteral("quality=%1").arg(double(s.quality), 0, 'g', 9);
    parts << QStringLiteral("size=%1").arg(s.preview ? QStringLiteral("preview")
                                                     : s.size.describe());
    if (s.region)
        parts << QStringLiteral("region=%1,%2,%3,%4")
                     .arg(s.region->x)
                     .arg(s.region->y)
                     .arg(s.region->width)
                     .arg(s.region->height);
    parts << QStringLiteral("metadata=%1")
                 .arg(!s.keepMetadata   ? QStringLiteral("none")
                      : !s.keepLocation ? QStringLiteral("without-location")
                                        : QStringLiteral("kept"));
    // Each part on a line of its own; the record's own line feeds are kept,
    // and its length before it keeps the parts apart.
    QByteArray text;
    for (const QString& part : parts) {
        const QByteArray bytes = part.toUtf8();
        // The length is in UTF-8 bytes, not characters: "size=full" becomes "9:size=full" and a
        // line feed.
        text += QByteArray::number(bytes.size()) + ':' + bytes + '\n';
    }
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString();
}

Finished IsFinishedRender(const QString& output, const std::string& settings, QString* why) {
    ImageStatus status;
    PhotoMetadata metadata;
    std::unique_ptr<SxImageRgbaBytes> picture;
    try {
        picture = DecodeImageFile(Platform::PathBytes(output).toStdString(), &status, &metadata);
    } catch (const std::bad_alloc&) {
        *why = QStringLiteral("could not be checked (out of memory)");
        return Finished::Unknown;
    }
    if (!picture) {
        // Running out of memory says nothing about the file, so the answer is Unknown rather than
        // No, as for the exception above.
        if (status.code == ImageError::OutOfMemory) {
            *why = QStringLiteral("could not be checked (out of memory)");
            return Finished::Unknown;
        }
        *why = QStringLiteral("does not decode (%1)").arg(QString::fromStdString(status.message));
        return Finished::No;
    }
    const std::string made = RenderSettingsOf(metadata);
    // Tested before the comparison, so an output without a digest cannot match an empty
    // `settings`.
    if (made.empty()) {
        *why = QStringLiteral("records no render settings (it was not written by a render)");
        return Finished::No;
    }
    if (made != settings) {
        *why = QStringLiteral("was rendered with other settings");
        return Finished::No;
    }
    return Finished::Yes;
}

QString BatchOutputName(const QString& input, const QString& lookName, ImageFormatId type) {
    // Only the last extension is dropped: "a.b.jpg" keeps "a.b". The three texts go in by one
    // call, so a "%2" inside a file name is not replaced.
    return QStringLiteral("%1-%2.%3")
        .arg(QFileInfo(input).completeBaseName(), lookName, ExtensionFor(type));
}

bool StopsTheRun(int writeError) {
    switch (writeError) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EACCES:
    case EPERM:
    case EFBIG:
    case EIO:
        return true;
    default:
        return false;
    }
}
