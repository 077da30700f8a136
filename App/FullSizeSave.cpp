/*
 * Hands a picture on to SaveImageFile, either with its pixels ready or with a makeRows callback;
 * the callback goes by pointer, so it must stay alive until the call returns.
 */
#include "FullSizeSave.h"

#include "ImageFormats.h"
#include "Platform.h"

bool WriteImageAs(const SxImageRgbaBytes& image, const QString& path, ImageFormatId type,
                  ImageStatus* status, const PhotoSaveOptions& options) {
    return SaveImageFile(&image, Platform::PathBytes(path).toStdString(), type, status, options);
}

bool WriteRenderInRows(SxImageRgbaBytes& picture, const QString& path, ImageFormatId type,
                       const MakeRows& makeRows, ImageStatus* status,
                       const PhotoSaveOptions& options) {
    return SaveImageFile(&picture, Platform::PathBytes(path).toStdString(), type, status, options,
                         &makeRows);
}
