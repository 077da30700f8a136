// Output file names of kestrova-cli: which saved type a name's extension
// names, the name actually written for -o, and what stops a file from being
// written there. render and convert use the same rules.
#pragma once

#include "AppView.h"
#include "ImageFormats.h"
#include "ImageOps.h"

#include <QString>
#include <QStringList>

#include <optional>

// The extension after the file name's last dot (a leading dot starts no
// extension), or empty.
QString FileExtension(const QString& path);
// The saved type an extension names, in any case: any name of a writable
// format of the image layer's table (jpg/jpeg, tif/tiff, png, ...).
std::optional<ImageFormatId> TypeOfExtension(const QString& extension);
// The extensions (without the dot, lower case) files are named by in the image
// layer's table of formats, aliases included: every format's, or the writable
// ones'. The shell completions offer files by them.
QStringList FileExtensions(bool writableOnly);
// The name written for a typed output name: kept as typed when its extension
// already names `type` (x.jpeg stays x.jpeg), else with the type's own
// extension appended (x.v2 becomes x.v2.png).
QString OutputNameFor(const QString& typed, ImageFormatId type);
// Whether a typed -o names a folder: an existing one (or a link to one), or a
// name ending in a slash.
bool NamesAFolder(const QString& typed);

// What an output name already holds, as far as writing it is concerned.
enum class OutputState {
    Free,    // nothing there (or a link to a missing file, created through it)
    Exists,  // a file is there
    Refused, // a folder, a pipe or device, or a link that never resolves
};
// The state of path; for Refused, *why says what is in the way.
OutputState CheckOutput(const QString& path, QString* why);

// What --name's template fields stand for, for one input.
struct NameFields {
    QString stem;      // {stem}: the input's file name without its last extension
    QString look;      // {look}
    QString preset;    // {preset}
    int number = 0;    // {n}, {n:0W}: the input's place in the whole list, from 1
    QString extension; // {ext}: the format's own extension, without the dot
};
// Whether a --name template can be filled: its fields are {stem}, {look},
// {preset}, {n}, {n:0W} (W from 1 to 9) and {ext}, every brace belongs to
// one, and it names a file, not a folder (no slash). Answers what is wrong,
// or an empty string.
QString CheckNameTemplate(const QString& pattern);
// The template filled in (checked by CheckNameTemplate first). A slash in a
// field's value (a preset's name) becomes '_', so that the name stays in its
// folder.
QString FillNameTemplate(const QString& pattern, const NameFields& fields);
