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
#include <utility>
#include <vector>

// The form of the record this version writes and reads.
inline constexpr char kLookRecordFormat[] = "1";

class LookController;

// The properties of the record of `look` (look `lookIndex`); `presetName`
// empty when no preset is in force. A preset body keeps reals to seven
// significant digits, and a random draw has more: the reals its body does
// not give exactly are added as "exactReals", one "field=value" line each
// with the digits that read back as the very float, so that the look renders
// again to the same bytes.
std::map<std::string, std::string> LookRecordFor(int lookIndex, const QString& presetName,
                                                 const LookController& look);

// A look read back from a saved photo.
struct SavedLook {
    int lookIndex = -1;
    QString presetName; // empty when none was in force
    QString body;       // the look's record as a preset body
    QStringList lines;  // the body's lines
    // The reals the body gives only to seven digits: field name and value.
    std::vector<std::pair<QString, float>> exactReals;
    QString version; // of the program that saved it
};

// Checks a record's properties (`path` names the file in messages): the
// form, a known look, a body of at most 64 KiB of UTF-8 text without control
// bytes, an acceptable preset name, a version, and textures and borders the
// look has, exact reals of the look's real fields that agree with the body.
// Null with *error naming the file and what is wrong.
std::optional<SavedLook> CheckLookRecord(const QString& path,
                                         const std::map<std::string, std::string>& record,
                                         QString* error);

// Reads the photo at `path` and its look record (CheckLookRecord). Null with
// *error naming the file and what is wrong: it cannot be opened, carries no
// record, or the record is refused.
std::optional<SavedLook> ReadSavedLook(const QString& path, QString* error);

// "Grunge", or "Grunge, preset Dusk": the look's name as the window shows it.
QString LookDescription(const SavedLook& look);
