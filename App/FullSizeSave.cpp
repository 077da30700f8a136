#include "FullSizeSave.h"

#include "ImageFormats.h"
#include "Platform.h"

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

bool WriteRenderInRows(SxImageRgbaBytes& picture, const QString& path, SaveImageType type,
                       const MakeRows& makeRows, ImageStatus* status,
                       const PhotoSaveOptions& options) {
    if (type == SaveImageType::JPEG)
        return SaveJPEGImageInRows(&picture, Platform::PathBytes(path).toStdString(), status,
                                   makeRows, options);
    if (!makeRows(0, picture.height)) {
        *status = {ImageError::CannotWrite,
                   QStringLiteral("%1: cannot write (the picture could not be made)")
                       .arg(path)
                       .toStdString()};
        return false;
    }
    return WriteImageAs(picture, path, type, status, options);
}
