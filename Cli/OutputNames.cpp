#include "OutputNames.h"

#include "AppController.h"
#include "ImageFormats.h"
#include "Platform.h"

#include <QFile>

QString FileExtension(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

std::optional<SaveImageType> TypeOfExtension(const QString& extension) {
    // Any name of a writable format of the image layer's table, alias included.
    const std::string e = extension.toStdString();
    const ImageFormat* format = e.empty() ? nullptr : FormatNamed(e);
    if (!format || !format->encode)
        return std::nullopt;
    return format->id;
}

QString OutputNameFor(const QString& typed, SaveImageType type) {
    if (TypeOfExtension(FileExtension(typed)) == type)
        return typed;
    return typed + QLatin1Char('.') + ExtensionFor(type);
}

bool NamesAFolder(const QString& typed) {
    return typed.endsWith(QLatin1Char('/')) ||
           Platform::KindOfPath(typed) == Platform::PathKind::Folder;
}

OutputState CheckOutput(const QString& path, QString* why) {
    switch (Platform::KindOfPath(path)) {
    case Platform::PathKind::Missing:
    case Platform::PathKind::DanglingLink:
        return OutputState::Free;
    case Platform::PathKind::File:
        return OutputState::Exists;
    case Platform::PathKind::Folder:
        *why = QStringLiteral("is a folder");
        return OutputState::Refused;
    case Platform::PathKind::Other:
        *why = QStringLiteral("is not a regular file (a pipe, device or socket)");
        return OutputState::Refused;
    case Platform::PathKind::LinkLoop:
        *why = QStringLiteral("is a symbolic link that never resolves");
        return OutputState::Refused;
    }
    return OutputState::Refused;
}

bool WriteImageAs(const SxImageRgbaBytes& image, const QString& path, SaveImageType type,
                  ImageStatus* status, const PhotoSaveOptions& options) {
    const std::string name = Platform::PathBytes(path).toStdString();
    switch (type) {
    case SaveImageType::JPEG:
        return SavePhotoAs(&image, name, PhotoFormat::Jpeg, status, options);
    case SaveImageType::TIFF:
        return SavePhotoAs(&image, name, PhotoFormat::Tiff, status, options);
    case SaveImageType::PNG:
        return SavePhotoAs(&image, name, PhotoFormat::Png, status, options);
    default:
        break; // formats that are only read
    }
    if (status)
        *status = {ImageError::UnknownFormat,
                   name + ": cannot write (" + FormatInfo(type).name + " files are only read)"};
    return false;
}

bool WritePicture(SxImageRgbaBytes& picture, const QString& path, SaveImageType type,
                  ImageStatus* status, const PhotoSaveOptions& options) {
    if (type == SaveImageType::JPEG)
        FlattenOverWhite(picture);
    return WriteImageAs(picture, path, type, status, options);
}

QStringList FileExtensions(bool writableOnly) {
    QStringList out;
    for (const ImageFormat& f : ImageFormats()) {
        if (writableOnly && !f.encode)
            continue;
        for (const char* e : f.extensions)
            if (e)
                out << QString::fromLatin1(e);
        if (f.alias)
            out << QString::fromLatin1(f.alias);
    }
    return out;
}
