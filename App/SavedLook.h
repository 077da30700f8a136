// The look a saved photo carries: every file the full-size save writes
// records the look it was made with (its name, the preset applied if any,
// the look's record as a preset body, this program's version) as properties
// of this program's own XMP namespace, and a saved photo's look can be read
// back and applied to another photo, or to the same one again.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

// The form of the record this version writes and reads.
inline constexpr char kLookRecordFormat[] = "1";

// The properties of the record of look `lookIndex` with the preset body
// `body`; `presetName` empty when no preset is in force.
std::map<std::string, std::string> LookRecordFor(int lookIndex, const QString& presetName,
                                                 const QString& body);

// A look read back from a saved photo.
struct SavedLook {
    int lookIndex = -1;
    QString presetName; // empty when none was in force
    QString body;       // the look's record as a preset body
    QStringList lines;  // the body's lines
    QString version;    // of the program that saved it
};

// Checks a record's properties (`path` names the file in messages): the
// form, a known look, a body of at most 64 KiB of UTF-8 text without control
// bytes, an acceptable preset name, a version, and textures and borders the
// look has. Null with *error naming the file and what is wrong.
std::optional<SavedLook> CheckLookRecord(const QString& path,
                                         const std::map<std::string, std::string>& record,
                                         QString* error);

// Reads the photo at `path` and its look record (CheckLookRecord). Null with
// *error naming the file and what is wrong: it cannot be opened, carries no
// record, or the record is refused.
std::optional<SavedLook> ReadSavedLook(const QString& path, QString* error);
