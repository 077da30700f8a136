/*
 * Turns a look into a map of named text properties and back. LookRecordFor writes the map;
 * ReadSavedLook takes one from a photo's metadata and hands it to CheckLookRecord, which returns a
 * SavedLook only when its checks pass. ParseExactReals depends on the look index and body lines
 * being filled in first, so the order of the checks matters. Failures on the reading side come
 * back as a null result and a message in *error, which must not be null.
 */
#include "SavedLook.h"

#include "EffectRegistry.h"
#include "GenericEffectController.h"
#include "ImageOps.h"
#include "LookController.h"
#include "Platform.h"
#include "PresetFiles.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The text of a property: UTF-8 without control bytes (a body may hold tabs
// and line breaks); null with *why.
std::optional<QString> PropertyText(const std::string& bytes, bool multiline, QString* why) {
    // The loop works on raw bytes, so the offset in the message counts bytes, not characters.
    // Those from 0x80 up pass here and are judged by the decoder below.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool allowed =
            c >= 0x20 ? c != 0x7F : multiline && (c == '\t' || c == '\n' || c == '\r');
        if (!allowed) {
            *why = QCoreApplication::translate("SavedLook", "control byte 0x%1 at offset %2")
                       .arg(uint(c), 2, 16, QLatin1Char('0'))
                       .arg(i);
            return std::nullopt;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QByteArray::fromStdString(bytes));
    if (utf8.hasError()) {
        *why = QCoreApplication::translate("SavedLook", "not UTF-8 text");
        return std::nullopt;
    }
    return text;
}

// The "exactReals" lines of a record: each names a real field of the look
// and gives a finite value that the body's line for it gives to seven
// digits. False with *why.
bool ParseExactReals(const std::string& text, SavedLook& look, QString* why) {
    // An index that no look has leaves the table empty, and any line is then refused.
    FieldTable fields{};
    for (const LookInfo& info : Looks())
        if (info.index == look.lookIndex)
            fields = info.fields();
    for (const QString& line :
         QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Without a "=" eq is -1, and left and mid both take the whole line; the eq > 0 test below
        // refuses that, and an empty name too.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = line.left(eq);
        const FieldDescriptor* field = nullptr;
        for (const FieldDescriptor& f : fields)
            if (f.kind == FieldKind::Real && name == QLatin1String(f.name))
                field = &f;
        float v = 0;
        const std::string digits = line.mid(eq + 1).toStdString();
        // from_chars ignores the locale, and the whole text must be used up: "1.5x" stops at the x
        // and is refused. "inf" and "nan" do parse, which is why isfinite is asked as well.
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        const bool number = eq > 0 && parsed.ec == std::errc() &&
                            parsed.ptr == digits.data() + digits.size() && std::isfinite(v);
        if (!field || !number) {
            *why = QCoreApplication::translate(
                       "SavedLook",
                       "its exact value \"%1\" names no real field of the look with a number")
                       .arg(line.left(80));
            return false;
        }
        // presetLine counts from 1, lines from 0. The value must format to the very text of its
        // body line, so an exact value can refine what the body says but not contradict it.
        const int at = field->presetLine - 1;
        if (at >= look.lines.size() || look.lines[at] != FormatPresetReal(v)) {
            *why = QCoreApplication::translate(
                       "SavedLook", "its exact value of %1 does not agree with its preset body")
                       .arg(QLatin1String(field->name));
            return false;
        }
        look.exactReals.emplace_back(name, v);
    }
    return true;
}

} // namespace

// Collects the properties from the look's current state. "look" is added only when lookIndex is a
// known index, and CheckLookRecord refuses a record without it; "preset" and "exactReals" are left
// out when there is nothing to say, and the reader treats both as optional.
std::map<std::string, std::string> LookRecordFor(int lookIndex, const QString& presetName,
                                                 const LookController& look) {
    const QString body = look.getEffectPresetForSave();
    std::map<std::string, std::string> record;
    record.emplace("format", std::string(kLookRecordFormat));
    for (const LookInfo& info : Looks())
        if (info.index == lookIndex)
            record.emplace("look", std::string(info.cliName));
    if (!presetName.isEmpty())
        record["preset"] = presetName.toStdString();
    record["body"] = body.toStdString();
    record["version"] = Platform::ApplicationVersion().toStdString();
    std::string exact;
    for (const FieldDescriptor& f : look.fields()) {
        if (f.kind != FieldKind::Real)
            continue;
        const float v = look.realValue(f);
        // Compares bits, not values, so that -0 is told from 0. A real whose preset text reads
        // back to the same bits needs no exact line.
        if (std::bit_cast<uint32_t>(ParsePresetReal(FormatPresetReal(v))) ==
            std::bit_cast<uint32_t>(v))
            continue;
        char digits[32];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, v).ptr; // the shortest exact form
        exact += std::string(f.name) + "=" + std::string(digits, end) + "\n";
    }
    if (!exact.empty())
        record["exactReals"] = exact;
    return record;
}

// Later checks build on earlier ones: form, look, body, preset name, version, exact reals, then
// textures and borders. The first failure ends the run, and the partly filled look is dropped.
std::optional<SavedLook> CheckLookRecord(const QString& path,
                                         const std::map<std::string, std::string>& record,
                                         QString* error) {
    // Returns nullopt, so that a check can set the message and leave in one statement.
    auto refuse = [&](const QString& why) {
        *error =
            QCoreApplication::translate("SavedLook", "%1: cannot use its look: %2").arg(path, why);
        return std::nullopt;
    };
    auto field = [&](const char* name) -> const std::string* {
        const auto it = record.find(name);
        return it == record.end() ? nullptr : &it->second;
    };
    // After this loop the four names are known to be there, so *field(...) is used on them below
    // without a null test.
    for (const char* name : {"format", "look", "body", "version"})
        if (!field(name))
            return refuse(QCoreApplication::translate("SavedLook", "the look record has no \"%1\"")
                              .arg(QLatin1String(name)));
    if (*field("format") != kLookRecordFormat)
        return refuse(QCoreApplication::translate(
                          "SavedLook",
                          "the look record is of form \"%1\", and this version of Kestrova "
                          "reads form %2")
                          .arg(QString::fromStdString(*field("format")).left(40),
                               QLatin1String(kLookRecordFormat)));
    SavedLook look;
    const LookInfo* info = FindLook(*field("look"));
    if (!info)
        return refuse(QCoreApplication::translate("SavedLook", "unknown look \"%1\"")
                          .arg(QString::fromUtf8(*field("look")).left(40)));
    look.lookIndex = info->index;
    QString why;
    const std::string& body = *field("body");
    // Measured before decoding, so an oversized body is neither converted nor split.
    if (qint64(body.size()) > kMaxPresetFileBytes)
        return refuse(
            QCoreApplication::translate(
                "SavedLook", "its preset body is %1 bytes, more than the %2 a preset may have")
                .arg(qulonglong(body.size()))
                .arg(kMaxPresetFileBytes));
    std::optional<QString> text = PropertyText(body, true, &why);
    if (!text)
        return refuse(
            QCoreApplication::translate("SavedLook", "its preset body is not text (%1)").arg(why));
    look.body = *text;
    look.lines = GenericEffectController::splitPresetBody(look.body);
    // A body may split into lines that are all empty, so the number of lines alone would not tell.
    bool anyLine = false;
    for (const QString& line : look.lines)
        anyLine = anyLine || !line.isEmpty();
    if (!anyLine)
        return refuse(QCoreApplication::translate("SavedLook", "its preset body is empty"));
    if (const std::string* preset = field("preset")) {
        // Over 1024 bytes PropertyText is not called and leaves no reason in why, so the message
        // supplies "too long" itself.
        text = preset->size() <= 1024 ? PropertyText(*preset, false, &why) : std::nullopt;
        if (!text)
            return refuse(
                QCoreApplication::translate("SavedLook", "its preset name is not a name (%1)")
                    .arg(preset->size() > 1024
                             ? QCoreApplication::translate("SavedLook", "too long")
                             : why));
        if (!GenericEffectController::isAcceptablePresetName(*text, &why))
            return refuse(why);
        look.presetName = *text;
    }
    // One message serves three cases: more than 64 bytes, not plain text, or nothing but white
    // space.
    text = field("version")->size() <= 64 ? PropertyText(*field("version"), false, &why)
                                          : std::nullopt;
    if (!text || text->trimmed().isEmpty())
        return refuse(
            QCoreApplication::translate("SavedLook", "its version is not a version number"));
    look.version = *text;
    if (const std::string* exact = field("exactReals")) {
        if (exact->size() > 16 * 1024)
            return refuse(
                QCoreApplication::translate("SavedLook", "its exact values are too long"));
        // Needs look.lookIndex and look.lines, both set above.
        if (!ParseExactReals(*exact, look, &why))
            return refuse(why);
    }
    // The textures and borders are checked on a look of its own, so that no
    // record in use changes.
    std::unique_ptr<LookController> scratch = CreateLook(look.lookIndex);
    scratch->loadEffectPresetData(look.lines);
    if (!CheckPresetTextures(*scratch, look.lines, &why))
        return refuse(why);
    return look;
}

std::optional<SavedLook> ReadSavedLook(const QString& path, QString* error) {
    ImageStatus status;
    PhotoMetadata metadata;
    const std::string name = Platform::PathBytes(path).toStdString();
    // The metadata alone first; a file it finds no record in is decoded, so
    // that one that is no photo says why, and the decoders' own metadata
    // reading (HEIF's blocks) has its say.
    std::map<std::string, std::string> record;
    // When this fails, record stays empty and the decode below decides; the message shown is then
    // taken from its status.
    if (ReadImageFileMetadata(name, &metadata, &status))
        record = LookRecordOf(metadata);
    if (record.empty()) {
        if (!DecodeImageFile(name, &status, &metadata)) {
            *error = Platform::MessageFromBytes(status.message);
            return std::nullopt;
        }
        record = LookRecordOf(metadata);
    }
    if (record.empty()) {
        // A packet naming the record's namespace that does not parse.
        *error =
            metadata.xmp.find("urn:x-kestrova:look:") != std::string::npos
                ? QCoreApplication::translate(
                      "SavedLook", "%1: cannot use its look: its XMP metadata cannot be read (not "
                                   "well-formed, or not UTF-8)")
                      .arg(path)
                : QCoreApplication::translate(
                      "SavedLook",
                      "%1: carries no Kestrova look (it was not saved by Kestrova, or its "
                      "metadata was removed since)")
                      .arg(path);
        return std::nullopt;
    }
    return CheckLookRecord(path, record, error);
}

// The look's name is found in the table by index; an index that no look has gives an empty name.
QString LookDescription(const SavedLook& look) {
    QString name;
    for (const LookInfo& info : Looks())
        if (info.index == look.lookIndex)
            name = QString::fromLatin1(info.effectName);
    return look.presetName.isEmpty() ? name
                                     : QCoreApplication::translate("SavedLook", "%1, preset %2")
                                           .arg(name, look.presetName);
}
