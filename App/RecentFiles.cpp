/*
 * Keeps no list in memory: each call reads the stored list afresh, and changes are written back
 * whole, so separate instances see the same entries.
 */
#include "RecentFiles.h"

#include "Platform.h"
#include "Settings.h"

#include <QFileInfo>

namespace {

QStringList Stored() {
    return Platform::SettingList(Platform::Settings::kRecentFiles);
}

void Store(const QStringList& list) {
    Platform::SetSettingList(Platform::Settings::kRecentFiles, list);
}

} // namespace

const QString& RecentFiles::preferenceKey() {
    static const QString key = QString::fromLatin1(Platform::Settings::kRecentFiles.name);
    return key;
}

QStringList RecentFiles::entries() const {
    const QStringList stored = Stored();
    QStringList present;
    for (const QString& path : stored)
        if (Platform::KindOfPath(path) == Platform::PathKind::File && !present.contains(path))
            present.append(path);
    while (present.size() > kMaxEntries)
        present.removeLast();
    // Although const, this rewrites the setting, but only when filtering or trimming changed
    // something.
    if (present != stored)
        Store(present);
    return present;
}

void RecentFiles::add(const QString& path) {
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = Stored();
    // Removing before prepending keeps paths unique: reopening one of ten leaves ten, while a new
    // one makes eleven and the oldest drops off.
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kMaxEntries)
        list.removeLast();
    Store(list);
}

void RecentFiles::remove(const QString& path) {
    QStringList list = Stored();
    // Made absolute as in add(), or a relative path would match nothing.
    if (list.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
        Store(list);
}

void RecentFiles::clear() {
    Store({});
}
