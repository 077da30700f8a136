// The photos opened lately, newest first, as File > Open Recent lists them.
//
// The list lives in the preferences under one key. A photo opened again moves
// to the front instead of appearing twice; the list holds at most kMaxEntries
// and forgets files that no longer exist whenever it is read.
#pragma once

#include <QString>
#include <QStringList>

class RecentFiles {
  public:
    static constexpr int kMaxEntries = 10;
    // The preference the list is kept under.
    static const QString& preferenceKey();

    // The files, newest first, with the ones that are gone dropped (and the
    // stored list updated when any were).
    QStringList entries() const;
    // `path` becomes the newest entry (made absolute; an empty path is ignored).
    void add(const QString& path);
    // Removes one entry (a file that could not be opened).
    void remove(const QString& path);
    void clear();
};
