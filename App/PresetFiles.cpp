/*
 * Carries presets between the looks' own folders and shared text files. A shared file has a header
 * line, then "look:" and "name:" lines, a blank line and the preset body. ImportPresetFile passes
 * the text through ReadPresetText and ParseSharedPreset, tries the texture names on a scratch look
 * and stores the body alone under a free name. ExportPresetFile goes the other way, with
 * FormatSharedPreset putting the header lines in front of a stored body.
 */
#include "PresetFiles.h"

#include "AppController.h"
#include "EffectRegistry.h"
#include "LookController.h"
#include "Platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Written by FormatSharedPreset and required by ParseSharedPreset as the whole first line, so a
// change here makes files exported earlier unreadable.
const QLatin1String kHeader("kestrova-preset 1");

// The name goes into the path as it is, so callers must first have it accepted by
// isAcceptablePresetName or find it in the look's list.
QString PresetPath(const LookController& look, const QString& name) {
    return look.getBaseFolder() + QLatin1Char('/') + name + QStringLiteral(".pre");
}

} // namespace

// Serves shared files and stored bodies alike. `error` is written without a test, so it must not
// be null.
std::optional<QString> ReadPresetText(const QString& path, QString* error) {
    QString why;
    const std::optional<QByteArray> bytes =
        Platform::ReadRegularFile(path, kMaxPresetFileBytes, &why);
    if (!bytes) {
        *error = QCoreApplication::translate("PresetFiles", "%1: cannot use the preset file: it %2")
                     .arg(path, why);
        return std::nullopt;
    }
    QByteArray body = *bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3); // an editor's byte-order mark is no part of the first line
    // Tab, carriage return and line feed pass; a zero byte, for one, is refused. Bytes of 0x80 and
    // above pass too, as parts of UTF-8 sequences, and are left to the decoder below.
    for (qsizetype i = 0; i < body.size(); ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
            *error = QCoreApplication::translate(
                         "PresetFiles",
                         "%1: not a preset body (it is not a text file: control byte 0x%2 at "
                         "offset %3)")
                         .arg(path)
                         .arg(uint(c), 2, 16, QLatin1Char('0'))
                         .arg(i);
            return std::nullopt;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    // Asked after decoding, because the decoder does not stop at bad bytes but puts replacement
    // characters in the text.
    if (utf8.hasError()) {
        *error = QCoreApplication::translate("PresetFiles",
                                             "%1: not a preset body (it is not UTF-8 text)")
                     .arg(path);
        return std::nullopt;
    }
    return text;
}

// Looks at the first line only, so a yes does not mean that ParseSharedPreset will accept the
// rest.
bool IsSharedPresetText(const QString& text) {
    const QStringList lines = GenericEffectController::splitPresetBody(text);
    return !lines.isEmpty() && lines.first().trimmed() == kHeader;
}

std::optional<SharedPreset> ParseSharedPreset(const QString& path, const QString& text,
                                              QString* error) {
    const QStringList lines = GenericEffectController::splitPresetBody(text);
    if (lines.isEmpty() || lines.first().trimmed() != kHeader) {
        *error = QCoreApplication::translate(
                     "PresetFiles", "%1: not a shared preset (its first line is not \"%2\")")
                     .arg(path, kHeader);
        return std::nullopt;
    }
    SharedPreset preset;
    // Kept apart from the name itself, so that a "name:" line with nothing after it counts as
    // present and is left to isAcceptablePresetName to judge.
    bool haveName = false;
    qsizetype i = 1;
    // Starts after the header line and stops at the first empty line or at the end of the text.
    // The two keys may come in either order, and a repeated key replaces the earlier value.
    for (; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const QString& line = lines[i];
        // Only the first colon splits the line, so "name: Dusk: warm" gives the name "Dusk: warm".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString key = colon < 0 ? line : line.left(colon).trimmed();
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        if (key == QLatin1String("look")) {
            const LookInfo* info = FindLook(value.toStdString());
            if (!info) {
                *error = QCoreApplication::translate("PresetFiles", "%1: unknown look \"%2\"")
                             .arg(path, value);
                return std::nullopt;
            }
            preset.lookIndex = info->index;
        } else if (key == QLatin1String("name")) {
            preset.name = value;
            haveName = true;
        } else {
            *error = QCoreApplication::translate(
                         "PresetFiles",
                         "%1: line %2 is not \"look:\" or \"name:\" (a blank line comes before "
                         "the body)")
                         .arg(path)
                         .arg(i + 1);
            return std::nullopt;
        }
    }
    if (preset.lookIndex < 0 || !haveName) {
        *error = QCoreApplication::translate("PresetFiles", "%1: the preset file names no %2")
                     .arg(path,
                          preset.lookIndex < 0 ? QStringLiteral("look:") : QStringLiteral("name:"));
        return std::nullopt;
    }
    QString why;
    // An import makes a file name of this, so it is checked before it can reach PresetPath.
    if (!GenericEffectController::isAcceptablePresetName(preset.name, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    }
    // Here i is the index of the blank line: with the header at 0, "look:" at 1, "name:" at 2 and
    // the blank line at 3, the body starts at 4. Without a blank line i equals lines.size() and
    // the body is empty.
    preset.lines = i < lines.size() ? lines.mid(i + 1) : QStringList();
    // A body made of nothing but empty lines counts as no body.
    bool anyLine = false;
    for (const QString& line : preset.lines)
        anyLine = anyLine || !line.isEmpty();
    if (!anyLine) {
        *error =
            QCoreApplication::translate("PresetFiles", "%1: the preset file holds no preset body")
                .arg(path);
        return std::nullopt;
    }
    return preset;
}

// Writes what ParseSharedPreset reads. The second line break after the name makes the blank line
// that ends the header, and the body follows unchanged. lookIndex should be one from Looks(),
// since the "look:" line gets its value from there.
QString FormatSharedPreset(int lookIndex, const QString& name, const QString& body) {
    const LookInfo* info = nullptr;
    for (const LookInfo& l : Looks())
        if (l.index == lookIndex)
            info = &l;
    QString text = kHeader + QLatin1Char('\n');
    text += QStringLiteral("look: %1\n").arg(QLatin1String(info ? info->cliName : ""));
    text += QStringLiteral("name: %1\n\n").arg(name);
    text += body;
    return text;
}

// Checks each texture name by setting it on `look`, which is changed by this: after a failure the
// fields before the bad one stay set. ImportPresetFile therefore passes a look it throws away.
bool CheckPresetTextures(LookController& look, const QStringList& lines, QString* why) {
    for (const FieldDescriptor& f : look.fields()) {
        // presetLine counts from 1. A body too short to reach the field is no error: with
        // presetLine 5 and four lines, index 4 is past the end and the field is passed over.
        if (f.kind != FieldKind::Name || f.presetLine - 1 >= lines.size())
            continue;
        const QString name = lines[f.presetLine - 1];
        // Empty and the none entry clear the texture; the record keeps them as written.
        const char* none = f.texture == TextureSlot::Border ? LookController::kBorderNone
                                                            : LookController::kOverlayNone;
        if (name.isEmpty() || name.compare(QLatin1String(none), Qt::CaseInsensitive) == 0)
            continue;
        if (!look.setFieldFromText(QString::fromLatin1(f.name), name, why))
            return false;
    }
    return true;
}

QString FreePresetName(const QStringList& taken, const QString& name) {
    if (!taken.contains(name))
        return name;
    // Counts up from 2 until a name is free: with "Dusk" and "Dusk 2" taken, the result is "Dusk
    // 3". The list is finite, so the loop ends.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(name).arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

std::optional<ImportedPreset> ImportPresetFile(AppController& app, const QString& path,
                                               QString* error) {
    const std::optional<QString> text = ReadPresetText(path, error);
    if (!text)
        return std::nullopt;
    const std::optional<SharedPreset> preset = ParseSharedPreset(path, *text, error);
    if (!preset)
        return std::nullopt;
    LookController* look = app.effectAt(preset->lookIndex);
    if (!look) {
        *error = QCoreApplication::translate("PresetFiles", "%1: unknown look").arg(path);
        return std::nullopt;
    }
    // The texture names are checked on a look of its own, so that the
    // window's record stays as it is.
    std::unique_ptr<LookController> scratch = CreateLook(preset->lookIndex);
    QString why;
    scratch->loadEffectPresetData(preset->lines);
    if (!CheckPresetTextures(*scratch, preset->lines, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return std::nullopt;
    }
    // The name is taken from the window's look, whose list shows what its folder holds, and may
    // differ from the one in the file; the caller learns it from the result.
    const QString name = FreePresetName(look->listEffectPresets(), preset->name);
    const QString base = look->getBaseFolder();
    if (!Platform::IsFolder(base) && !Platform::MakeFolderPath(base, &why)) {
        *error =
            QCoreApplication::translate("PresetFiles", "%1: cannot make the preset folder %2 (%3)")
                .arg(path, base, why);
        return std::nullopt;
    }
    const QString target = PresetPath(*look, name);
    if (!Platform::WriteTextFileAtomic(target, preset->lines.join(QLatin1Char('\n')), &why)) {
        *error =
            QCoreApplication::translate("PresetFiles", "Could not save the preset \"%1\" to %2: %3")
                .arg(name, target, why);
        return std::nullopt;
    }
    // A thumbnail left from an earlier preset of this name would show another look.
    const QString thumb = look->loadThumbImage(name);
    // Done only after the preset was written, so a failed import leaves the old thumbnail alone.
    if (!thumb.isEmpty())
        Platform::RemoveFile(thumb);
    return ImportedPreset{preset->lookIndex, name};
}

bool ExportPresetFile(AppController& app, int lookIndex, const QString& name, const QString& path,
                      bool replace, QString* error) {
    LookController* look = app.effectAt(lookIndex);
    if (!look) {
        *error = QCoreApplication::translate("PresetFiles", "unknown look");
        return false;
    }
    // Also keeps a name the look does not list from being made into a path below.
    if (!look->listEffectPresets().contains(name)) {
        *error = QCoreApplication::translate("PresetFiles", "%1 has no preset \"%2\"")
                     .arg(look->getEffectName(), name);
        return false;
    }
    if (!replace && Platform::FileExists(path)) {
        *error = QCoreApplication::translate(
                     "PresetFiles", "%1: a file of that name exists already; choose another name")
                     .arg(path);
        return false;
    }
    // A stored body passes the same text checks as a shared file, so one that is not plain UTF-8
    // text is not exported.
    const std::optional<QString> body = ReadPresetText(PresetPath(*look, name), error);
    if (!body)
        return false;
    QString why;
    if (!Platform::WriteTextFileAtomic(path, FormatSharedPreset(lookIndex, name, *body), &why)) {
        *error =
            QCoreApplication::translate("PresetFiles", "%1: the preset could not be written (%2)")
                .arg(path, why);
        return false;
    }
    return true;
}
