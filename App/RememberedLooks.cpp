/*
 * Keeps a JSON file that ties a photo's path to its content digest and the look it was last saved
 * with. Lookups and updates both start from ReadMemory, so no state is held between calls.
 * RememberLook rebuilds the whole list around the new entry, trims it and replaces the file. The
 * digest is stored and returned but not compared here; that is left to the caller.
 */
#include "RememberedLooks.h"

#include "Platform.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The largest memory read; one is written to at most half of it.
constexpr qint64 kMaxMemoryBytes = 8 * 1024 * 1024;

// A missing file, broken JSON or another form number gives an empty array; toInt answers 0 for an
// absent "form", so that is refused too.
QJsonArray ReadMemory() {
    QString why;
    const std::optional<QByteArray> bytes =
        Platform::ReadRegularFile(RememberedLooksPath(), kMaxMemoryBytes, &why);
    if (!bytes)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject() || doc.object().value(QLatin1String("form")).toInt() != 1)
        return {};
    return doc.object().value(QLatin1String("photos")).toArray();
}

} // namespace

QString PhotoContentDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString RememberedLooksPath() {
    return Platform::ApplicationSupportPath() + QStringLiteral("/RememberedLooks.json");
}

std::optional<RememberedLook> RememberedLookOf(const QString& path) {
    for (const QJsonValue& v : ReadMemory()) {
        const QJsonObject entry = v.toObject();
        if (entry.value(QLatin1String("path")).toString() != path)
            continue;
        RememberedLook look;
        look.digest = entry.value(QLatin1String("sha256")).toString();
        const QJsonObject record = entry.value(QLatin1String("look")).toObject();
        // Values that are not strings are left out; they do not make the entry fail.
        for (auto it = record.begin(); it != record.end(); ++it)
            if (it.value().isString())
                look.record[it.key().toStdString()] = it.value().toString().toStdString();
        return look;
    }
    return std::nullopt;
}

bool RememberLook(const QString& path, const QString& digest,
                  const std::map<std::string, std::string>& record, QString* error) {
    QJsonObject look;
    for (const auto& [name, value] : record)
        look.insert(QString::fromStdString(name), QString::fromStdString(value));
    QJsonObject entry;
    entry.insert(QStringLiteral("path"), path);
    entry.insert(QStringLiteral("sha256"), digest);
    entry.insert(QStringLiteral("look"), look);
    // The new entry goes first and counts towards the limit: with 200 other photos stored, 199 are
    // carried over and the last is dropped. Skipping the old entry of the same path keeps a path
    // from being listed twice.
    QJsonArray photos{entry};
    for (const QJsonValue& v : ReadMemory()) {
        if (photos.size() >= kMaxRememberedLooks)
            break;
        if (v.toObject().value(QLatin1String("path")).toString() != path)
            photos.append(v);
    }
    // Bounded in bytes too, whatever the records hold: the oldest go first.
    QByteArray text;
    // The size is known only once the text is made, so it is made anew after each removal. The
    // loop stops at one entry, so the newest is never dropped.
    for (;;) {
        QJsonObject root;
        root.insert(QStringLiteral("form"), 1);
        root.insert(QStringLiteral("photos"), photos);
        text = QJsonDocument(root).toJson(QJsonDocument::Compact);
        if (text.size() <= kMaxMemoryBytes / 2 || photos.size() <= 1)
            break;
        photos.removeLast();
    }
    const QString folder = Platform::ApplicationSupportPath();
    QString why;
    if (!Platform::IsFolder(folder) && !Platform::MakeFolderPath(folder, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(folder, why);
        return false;
    }
    return Platform::WriteTextFileAtomic(RememberedLooksPath(), QString::fromUtf8(text), error);
}
