// The rules a batch of renders follows, shared by `kestrova-cli render` and
// the window's Apply Look to Photos: which file a name stands for, the digest
// of the settings an output is made with, and whether an existing output is a
// finished render of those settings.
#pragma once

#include "AppView.h"
#include "FullSizeSave.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Which file a name stands for: its real path, or for a missing file its
// folder's real path and its name. Worked out on the bytes of the name.
QString FileKey(const QString& path);

// Everything that decides an output's bytes besides its input.
struct RenderSettings {
    QString lookName; // the look's command-line name
    // The look's record as a preset body (getEffectPresetForSave), or, for a
    // random look, the fields set on top of the draws ("field=value").
    QString record;
    bool random = false;
    QStringList randomSets;
    ImageFormatId type = ImageFormatId::JPEG;
    float quality = 1.0f; // for a format that takes one
    bool preview = false; // the preview render rather than the full size
    ExportSize size;
    std::optional<PhotoRegion> region;
    bool keepMetadata = true;
    bool keepLocation = true;
};

// The digest of the settings and of the program's version (its looks,
// textures and writers). It goes into every output's metadata, so a later
// batch can tell a finished render of the same settings from any other file
// of that name.
std::string RenderSettingsDigest(const RenderSettings& settings);

enum class Finished { Yes, No, Unknown };

// Whether an existing output is a finished render made with the settings of
// this digest: it decodes and its metadata carries the same digest. When not,
// `why` says what it is instead.
Finished IsFinishedRender(const QString& output, const std::string& settings, QString* why);

// The name a batch gives the output of `input` with the look `lookName` as
// `type`: "<input name>-<look>.<ext>" (photo.jpg, Grunge, PNG: photo-grunge.png).
QString BatchOutputName(const QString& input, const QString& lookName, ImageFormatId type);

// Whether a failed write says that every later write would fail alike: the
// disk or the quota is full, the output's filesystem or folder cannot be
// written, the file-size limit is reached, or the disk reports an error
// (`writeError` is the system's error number behind the failure, or 0).
bool StopsTheRun(int writeError);
