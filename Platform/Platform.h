// The platform services the logic relies on, on QtCore.
//
// Everything that touches files, folders or settings above the image kernels
// goes through here, so that the looks, the preset store and the application
// controller run the same in the window, the command-line tool and the tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// --- Bundle --------------------------------------------------------------
// The shipped resources: $KESTROVA_RESOURCES, else share/kestrova beside the
// executable's bin/, else the build tree's generated resource folder.
QString ResourcePath();
// Overrides ResourcePath() for this process (tests); empty restores the default.
void SetResourcePath(const QString& path);
QString ApplicationName();    // "Kestrova"
QString ApplicationVersion(); // the project version, e.g. "1.0.0"

// --- File names ----------------------------------------------------------
// A file name is bytes, and not every name is UTF-8 (an old camera card, a
// Latin-1 archive). Names are held in a QString without loss: valid UTF-8 is
// decoded as such, and each byte that is not part of it is held as the lone
// surrogate U+DC80 + (byte - 0x80), which no valid UTF-8 decodes to, so the
// bytes come back exactly. Every name given to the system goes through
// PathBytes, every name from it (argv, lists, messages holding a name)
// through PathFromBytes; QFile::encodeName would turn such bytes into U+FFFD.
QByteArray PathBytes(const QString& path);
QString PathFromBytes(const QByteArray& bytes);
// A message of the image layer, which names files by their bytes.
QString MessageFromBytes(const std::string& message);
// Whether s[i] holds a byte that is not UTF-8 (U+DC80 to U+DCFF, as above,
// and not the second half of a surrogate pair).
inline bool IsEscapedByteAt(const QString& s, qsizetype i) {
    const char16_t c = s[i].unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && s[i - 1].isHighSurrogate());
}

// --- Folders and files ---------------------------------------------------
// The user's application-support folder (its parent of the application folder).
QString ApplicationSupportPath();
bool FileExists(const QString& path); // a file or a folder
bool IsFolder(const QString& path);
std::optional<QByteArray> ReadBytes(const QString& path);
// Entry names of one level, files and folders, in a stable (sorted) order;
// empty when the folder cannot be read.
QStringList ListFolder(const QString& path);
// Whether a new file can be created in the folder `path`: a file is made
// there and removed again, so read-only file systems, permissions and
// access lists all count. False with `reason` (for the user: "no such
// folder", "not a folder", the system's reason) when it cannot.
bool CanCreateFilesIn(const QString& path, QString* reason = nullptr);
// Whether both paths name the same existing file (through links, "..",
// other spellings, or hard links).
bool IsSameFile(const QString& a, const QString& b);
// One level; an existing folder counts as success.
bool MakeFolder(const QString& path);
// Every missing level of path (a fresh home may lack ~/.local/share). Safe
// when other processes make the same folders at the same time: a level one
// of them made first counts as made. False with *reason (when given) naming
// the level that cannot be made and why.
bool MakeFolderPath(const QString& path, QString* reason = nullptr);
// Fails, leaving the destination untouched, when the destination exists.
bool CopyFile(const QString& from, const QString& to);
bool RemoveFile(const QString& path);
// Written aside in the same folder, then renamed into place (UTF-8).
bool WriteTextFileAtomic(const QString& path, const QString& text, QString* error = nullptr);
std::optional<QString> ReadTextFile(const QString& path);
// Reads a small file that must be a regular file (a link to one is followed) of
// at most maxBytes. A named pipe or a device is refused without being opened
// for a blocking read. On failure *why says what is wrong ("not a regular
// file", "larger than 64 KiB", "cannot be read (Permission denied)").
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString* why);
// Whether two paths name one file (links followed); false when either is missing.
bool SameFile(const QString& a, const QString& b);

// What a path names, without following a final link that leads nowhere.
enum class PathKind {
    Missing,      // nothing has that name
    File,         // a regular file, or a link to one
    Folder,       // a folder, or a link to one
    Other,        // a pipe, device or socket, or a link to one
    DanglingLink, // a symbolic link whose target does not exist
    LinkLoop,     // a symbolic link that never resolves (ELOOP)
};
PathKind KindOfPath(const QString& path);

// An exclusive advisory lock on a file (made when missing), held for the
// holder's life. A waiter wakes as soon as the holder lets go, and a process
// that ends lets go of its lock, whatever way it ends. Where the file cannot
// be made or the filesystem keeps no locks, nothing is held (held() is false)
// and the caller goes on unlocked.
class FileLock {
  public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

// --- System --------------------------------------------------------------
// Memory the system can still give this process, in bytes: MemAvailable, or
// less where a cgroup limit (a container's) leaves less; 0 when unknown.
int64_t AvailableMemory();

// --- Preferences ---------------------------------------------------------
// The user's preferences; every write is flushed to disk at once.
QString PreferenceString(const QString& key); // empty when absent
double PreferenceReal(const QString& key);    // 0 when absent
void SetPreferenceString(const QString& key, const QString& value);
void SetPreferenceReal(const QString& key, double value);
// A list of strings (recent files); empty when absent.
QStringList PreferenceStringList(const QString& key);
void SetPreferenceStringList(const QString& key, const QStringList& values);
// A setting with a default, e.g. "Images/MaxPixels"; read-only for the program.
QVariant Setting(const QString& key, const QVariant& fallback);
// The text of a key of the settings file's general part (no '/' in it) as
// the file on disk holds it now, read from the file itself; empty when the
// file or the key is missing. The other reads answer from what this process
// read last, which may be older than the file: when another process links the
// file into place while it is being read, the settings object takes the new
// file's size and time for what it read and never reads that file again.
QString PreferenceOnDisk(const QString& key);

// --- Log ---------------------------------------------------------------
// (Random numbers come from the image layer: RandomUInt32 and RandomFloat.)
// One line of the program's debugging log: a debug message of the logging
// category "kestrova", off unless asked for (QT_LOGGING_RULES="kestrova.debug=true"),
// then written to standard error.
void Log(const QString& line);
// Keeps the toolkit's own messages (its warnings about the session, a missing
// launcher, fonts ...) off standard error unless the debugging log is on:
// the program reports what matters in its own words. Fatal messages and the
// program's own log lines are written as ever.
void QuietToolkitMessages();

} // namespace Platform
