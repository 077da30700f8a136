/*
 * Decides what an output file is called and whether its place can be written to. Extensions are
 * looked up in the image layer's format table, so names, types and completions follow one list.
 * Templates go through a single walker that hands plain text and fields to callbacks: checking
 * runs it to judge the fields, filling runs it to build the name. Filling ignores the walker's
 * answer, so a template has to pass the check first.
 */
#include "OutputNames.h"

#include "AppController.h"
#include "ImageFormats.h"
#include "Platform.h"

#include <QFile>

// Looks at the part after the last slash, so a dot in a folder's name does not count: a.b/photo
// has no extension. A dot at position 0 gives none either, and x.tar.gz gives gz.
QString FileExtension(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

std::optional<ImageFormatId> TypeOfExtension(const QString& extension) {
    // Any name of a writable format of the image layer's table, alias included.
    const std::string e = extension.toStdString();
    const ImageFormat* format = e.empty() ? nullptr : FormatNamed(e);
    // A format without an encoder can be read but not saved, so its extension names no output
    // type.
    if (!format || !format->encode)
        return std::nullopt;
    return format->id;
}

QString OutputNameFor(const QString& typed, ImageFormatId type) {
    // An extension that names no writable type gives nullopt, which equals no type, so the name
    // gets the extension appended.
    if (TypeOfExtension(FileExtension(typed)) == type)
        return typed;
    return typed + QLatin1Char('.') + ExtensionFor(type);
}

bool NamesAFolder(const QString& typed) {
    return typed.endsWith(QLatin1Char('/')) ||
           Platform::KindOfPath(typed) == Platform::PathKind::Folder;
}

// Writes *why for the refused kinds it lists and leaves it alone for Free and Exists.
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

QStringList FileExtensions(bool writableOnly) {
    QStringList out;
    for (const ImageFormat& f : ImageFormats()) {
        if (writableOnly && !f.encode)
            continue;
        // The table's extension slots may be null, so each is tested before it is converted.
        for (const char* e : f.extensions)
            if (e)
                out << QString::fromLatin1(e);
        if (f.alias)
            out << QString::fromLatin1(f.alias);
    }
    return out;
}

namespace {

// Walks a template: `text` gets each run of plain characters, `field` each
// {field} without its braces. Answers what is wrong, or an empty string.
template <typename Text, typename Field>
QString WalkTemplate(const QString& pattern, Text text, Field field) {
    // i is the first character not yet handled. For a-{n} the first pass hands over the text "a-"
    // and the field "n", then sets i to 5, the pattern's size, which ends the loop.
    qsizetype i = 0;
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(QLatin1Char('{'), i);
        const qsizetype close = pattern.indexOf(QLatin1Char('}'), i);
        // A closing brace that comes before the next opening one belongs to no field: in a}b{n}
        // the positions are 1 and 3, so the template is refused.
        if (close >= 0 && (open < 0 || close < open))
            return QStringLiteral("a '}' closes no field");
        if (open < 0) {
            text(pattern.mid(i));
            break;
        }
        text(pattern.mid(i, open - i));
        // The first closing brace ends the field, so {a{n} yields the field "a{n", which the
        // callback has to judge.
        const qsizetype end = pattern.indexOf(QLatin1Char('}'), open);
        if (end < 0)
            return QStringLiteral("a '{' is not closed");
        if (QString why = field(pattern.mid(open + 1, end - open - 1)); !why.isEmpty())
            return why;
        i = end + 1;
    }
    return {};
}

// The zero-padded width of {n:0W}, 1 to 9; 0 when `name` is not of that form.
int NumberWidth(const QString& name) {
    // Exactly four characters: n:04 gives 4, while n:00 and n:010 give 0 and so count as unknown
    // fields.
    if (name.size() != 4 || !name.startsWith(QLatin1String("n:0")))
        return 0;
    const QChar w = name[3];
    return w >= QLatin1Char('1') && w <= QLatin1Char('9') ? w.unicode() - '0' : 0;
}

QString UnknownField(const QString& name) {
    if (name.startsWith(QLatin1String("n:")))
        return QStringLiteral("{%1}: write the number's width as {n:0W}, W from 1 to 9, such as "
                              "{n:04}")
            .arg(name);
    return QStringLiteral("unknown field {%1} (the fields are {stem}, {look}, {preset}, {n}, "
                          "{n:04} and {ext})")
        .arg(name);
}

// Keep this list in step with the branches of FillNameTemplate: a name accepted here without a
// branch there would vanish from the output name without a message.
bool KnownField(const QString& name) {
    return name == QLatin1String("stem") || name == QLatin1String("look") ||
           name == QLatin1String("preset") || name == QLatin1String("n") ||
           name == QLatin1String("ext") || NumberWidth(name) > 0;
}

} // namespace

QString CheckNameTemplate(const QString& pattern) {
    if (pattern.isEmpty())
        return QStringLiteral("the template is empty");
    if (pattern.contains(QLatin1Char('/')))
        return QStringLiteral("the template names a file, not a folder (use --out-dir for the "
                              "folder)");
    if (pattern.contains(QChar(0)))
        return QStringLiteral("the template holds a NUL character");
    bool anyField = false;
    const QString why = WalkTemplate(
        pattern, [](const QString&) {},
        [&anyField](const QString& name) {
            anyField = true;
            return KnownField(name) ? QString() : UnknownField(name);
        });
    if (!why.isEmpty())
        return why;
    // One field of any kind is enough here. A template such as {look}, which gives several inputs
    // one name, passes and is caught by CheckTemplateNames in render.
    if (!anyField)
        return QStringLiteral("the template has no field, so every input would get the same "
                              "name (use {stem} or {n})");
    return {};
}

// Values are appended to the result and not walked again, so braces inside a preset's name stay
// plain text. The width of {n:0W} is a minimum: with {n:04}, 7 becomes 0007 and 12345 stays 12345.
QString FillNameTemplate(const QString& pattern, const NameFields& fields) {
    QString out;
    // Takes its value by copy because replace() changes the string in place, and the caller's
    // fields must stay as they are.
    auto safe = [](QString value) { return value.replace(QLatin1Char('/'), QLatin1Char('_')); };
    WalkTemplate(
        pattern, [&out](const QString& text) { out += text; },
        [&](const QString& name) {
            if (name == QLatin1String("stem"))
                out += safe(fields.stem);
            else if (name == QLatin1String("look"))
                out += safe(fields.look);
            else if (name == QLatin1String("preset"))
                out += safe(fields.preset);
            else if (name == QLatin1String("ext"))
                out += fields.extension;
            else if (name == QLatin1String("n"))
                out += QString::number(fields.number);
            else if (const int width = NumberWidth(name); width > 0)
                out += QStringLiteral("%1").arg(fields.number, width, 10, QLatin1Char('0'));
            // An empty answer tells the walker to go on.
            return QString();
        });
    return out;
}
