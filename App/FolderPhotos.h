// The photos of a folder in the order the window steps through them with
// Next and Previous Photo.
#pragma once

#include <QString>
#include <QStringList>

// Orders file names as a person reads them, and the same on every machine
// (no locale takes part): letters compared without case, a run of digits by
// its value ("IMG_9" before "IMG_10"), ties settled by the plain characters.
bool PhotoNameLess(const QString& a, const QString& b);

// The files of `folder` named with an extension offered as a photo (the
// format table's), in PhotoNameLess order, as absolute paths. Hidden files
// and folders are left out; an unreadable folder gives an empty list.
QStringList PhotosInFolder(const QString& folder);

// Where a photo stands among the photos of its folder: `index` from 0, -1
// when it is not one of them (its extension is not a photo's, or it is gone).
struct FolderPlace {
    int index = -1;
    int count = 0;
};
FolderPlace PlaceInFolder(const QString& path);
