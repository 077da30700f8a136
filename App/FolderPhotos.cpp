/*
 * Lists a folder's photos in an order fixed by their names alone and finds one photo's place in
 * that list. PlaceInFolder builds the list anew through PhotosInFolder, which filters by extension
 * and sorts bare file names before it turns them into absolute paths. The sort asks PhotoNameLess,
 * which rests on CompareNames; that walks both names together and hands facing runs of digits to
 * CompareDigitRuns.
 */
#include "FolderPhotos.h"

#include "AppController.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// Compares two runs of ASCII digits by value: leading zeros aside, the longer
// run is larger, else the first digit that differs decides.
int CompareDigitRuns(QStringView a, QStringView b) {
    auto strip = [](QStringView s) {
        qsizetype i = 0;
        // The last digit is kept, so "000" becomes "0" and not an empty run.
        while (i + 1 < s.size() && s[i] == QLatin1Char('0'))
            ++i;
        return s.mid(i);
    };
    const QStringView x = strip(a), y = strip(b);
    // No number is built, so a run of any length cannot overflow: "0010" becomes "10", which is
    // longer than "9" and so larger.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (qsizetype i = 0; i < x.size(); ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The name order without the final tie-break: 0 for names that differ only
// in case or in leading zeros.
int CompareNames(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsAsciiDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsAsciiDigit(b[ej]))
                ++ej;
            const int c =
                CompareDigitRuns(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j));
            if (c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        // A digit that faces a non-digit gets here too and compares as a plain character.
        const char16_t x = a[i].toCaseFolded().unicode(), y = b[j].toCaseFolded().unicode();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

bool PhotoNameLess(const QString& a, const QString& b) {
    const int c = CompareNames(a, b);
    if (c != 0)
        return c < 0;
    // "IMG_01" and "img_1" compare as 0 above; this puts "IMG_01" first, so the sorted list does
    // not depend on the order the folder was read in.
    return a < b;
}

QStringList PhotosInFolder(const QString& folder) {
    QSet<QString> extensions;
    for (const QString& e : OpenablePhotoExtensions())
        extensions.insert(e.toLower());
    QStringList photos;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort)) {
        if (extensions.contains(info.suffix().toLower()))
            photos << info.fileName();
    }
    std::sort(photos.begin(), photos.end(), PhotoNameLess);
    for (QString& name : photos)
        name = dir.absoluteFilePath(name);
    return photos;
}

FolderPlace PlaceInFolder(const QString& path) {
    const QFileInfo info(path);
    const QStringList photos = PhotosInFolder(info.absolutePath());
    FolderPlace place;
    place.count = int(photos.size());
    place.index = int(photos.indexOf(info.absoluteFilePath()));
    return place;
}
