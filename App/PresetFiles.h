// Preset files: a preset body read from a file for `render --preset-file`,
// and the `.kestrova-preset` files presets are shared in (the look, the
// preset's name and its body), exported from the store and imported into it
// by the window and by `kestrova-cli presets export|import`.
//
// A shared preset file is UTF-8 text:
//
//     kestrova-preset 1
//     look: grunge
//     name: Dusk
//
//     <the preset body, line by line, as the store keeps it>
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class AppController;
class LookController;

// The largest preset file read, shared or bare.
constexpr qint64 kMaxPresetFileBytes = 64 * 1024;
// The extension of shared preset files, without the dot.
inline constexpr char kSharedPresetExtension[] = "kestrova-preset";

// The text of a preset file: a regular file of at most kMaxPresetFileBytes
// of UTF-8 text without control bytes other than tab, CR and LF (an editor's
// byte-order mark is dropped). Null with *error naming the file and the fault.
std::optional<QString> ReadPresetText(const QString& path, QString* error);

struct SharedPreset {
    int lookIndex = -1;
    QString name;
    QStringList lines; // the body's lines (GenericEffectController::splitPresetBody)
};

// Whether a preset file's text is a shared preset (its first line says so).
bool IsSharedPresetText(const QString& text);
// Parses a shared preset's text (`path` names it in messages): the header,
// a known look, an acceptable preset name, a body. Null with *error.
std::optional<SharedPreset> ParseSharedPreset(const QString& path, const QString& text,
                                              QString* error);
// The text of a shared preset file.
QString FormatSharedPreset(int lookIndex, const QString& name, const QString& body);

// Whether every texture or border a body names is one the look has (empty
// and "none" clear it). `look`'s record is changed; give it a scratch look.
bool CheckPresetTextures(LookController& look, const QStringList& lines, QString* why);

// `name`, or "<name> 2", "<name> 3" ... the first not in `taken`.
QString FreePresetName(const QStringList& taken, const QString& name);

// Reads, checks and stores a shared preset file in its look's store under
// its name, or the next free "<name> 2" when a preset of that name exists
// (which stays untouched). Answers the look's index and the stored name;
// null with *error naming the file and what is wrong. Nothing is stored then.
struct ImportedPreset {
    int lookIndex = -1;
    QString name;
};
std::optional<ImportedPreset> ImportPresetFile(AppController& app, const QString& path,
                                               QString* error);
// Writes the stored preset `name` of look `lookIndex` to `path` as a shared
// preset file, atomically; an existing file is replaced only when `replace`
// says so. False with *error naming what is missing or the file and why it
// could not be written.
bool ExportPresetFile(AppController& app, int lookIndex, const QString& name, const QString& path,
                      bool replace, QString* error);
