/*
 * Gives the rest of the program its access to the system: paths, files and folders, a lock between
 * processes, available memory, stored preferences and log output. PathBytes and PathFromBytes are
 * a pair that carries file names between QString and raw bytes without loss, and the functions
 * here that call POSIX directly build their names with PathBytes. Failures come back as false, an
 * empty optional or a reason text. One mutex guards both the resource override and the settings
 * object, so a function holding it must not call another that takes it. QuietToolkitMessages has
 * to run before toolkit messages are filtered.
 */
#include "Platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {
// Debug messages of this category are off by default (the level given here).
Q_LOGGING_CATEGORY(LogCategory, "kestrova", QtInfoMsg)
} // namespace

namespace Platform {
namespace {

// Not recursive: locking it again on the same thread would deadlock. Hold it only around
// g_resourceOverride and Store().
QMutex g_mutex;
QString g_resourceOverride;

// applicationDirPath needs an application object, so before one exists the folder comes from the
// /proc link to the running binary.
QString ExecutableDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // section drops the last part of the path: "/usr/bin/kestrova-cli" gives "/usr/bin".
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

// The caller must hold g_mutex for as long as it uses the returned reference, as every preference
// function below does.
QSettings& Store() {
    // One settings object per process, in the user's configuration folder.
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                              QStringLiteral("Kestrova"), QStringLiteral("Kestrova"));
    return settings;
}

} // namespace

// UTF-8 encoder that also turns the escapes made by PathFromBytes back into single bytes, so a
// name that is not valid UTF-8 still reaches the same file. QString::toUtf8 would replace those
// escapes and name another file.
QByteArray PathBytes(const QString& path) {
    QByteArray out;
    out.reserve(path.size() + path.size() / 2);
    const char16_t* p = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        // Undoes the escape for one undecodable byte: U+DCE9 becomes the byte 0xE9. Only 0x80 to
        // 0xFF are escaped, since lower bytes are plain ASCII.
        if (c >= 0xDC80 && c <= 0xDCFF) { // not after a high surrogate: pairs are taken whole below
            out += char(c - 0xDC00);
            continue;
        }
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra step of i skips the low half, which would otherwise be seen as a lone surrogate on
        // the next round.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate no name can hold
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Strict UTF-8 decoder that never fails: a byte that starts no well-formed sequence is kept as a
// lone low surrogate, 0xDC00 plus the byte. Valid text never decodes to a lone surrogate, so
// PathBytes can tell the escapes apart and restore the exact bytes.
QString PathFromBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            out += QChar(char16_t(lead));
            ++i;
            continue;
        }
        // The length and the smallest value of a well-formed sequence
        // (no overlong form, no surrogate, nothing past U+10FFFF).
        int length = 0;
        char32_t c = 0, least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, least = 0x10000;
        }
        // A sequence cut off by the end of the input is refused before its missing bytes are read.
        // For C3 A9, c starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (b[i + k] & 0x3F);
        }
        // The range check catches what the lead byte alone cannot: E0 80 80 decodes to 0, below
        // the least value 0x800, and is refused as overlong.
        ok = ok && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok) {
            // Escapes the lead byte alone and moves on by one, so the bytes after it get their own
            // chance to start a valid sequence.
            out += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // Splits a value past U+FFFF into its pair: 0x1F600 - 0x10000 = 0xF600, whose upper
            // bits give D83D and whose low ten bits give DE00.
            out += QChar(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out += QChar(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out += QChar(char16_t(c));
        }
        i += length;
    }
    return out;
}

// Decodes like a path because a message may quote a file name, whose undecodable bytes then
// survive.
QString MessageFromBytes(const std::string& message) {
    return PathFromBytes(QByteArray::fromStdString(message));
}

// The first match wins: the override, the environment variable, the installed folder beside the
// binary's folder, then the build's own folder. For a binary in /usr/bin the installed folder is
// /usr/share/kestrova. Only that one is checked for existence; the others are returned as they
// stand.
QString ResourcePath() {
    {
        // The inner block releases the lock before the environment and the disk are looked at.
        QMutexLocker lock(&g_mutex);
        if (!g_resourceOverride.isEmpty())
            return g_resourceOverride;
    }
    const QByteArray env = qgetenv("KESTROVA_RESOURCES");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    const QString installed =
        QDir::cleanPath(ExecutableDir() + QStringLiteral("/../share/kestrova"));
    if (QFileInfo(installed).isDir())
        return installed;
    return QStringLiteral(KESTROVA_BUILD_RESOURCES);
}

// An empty path removes the override, and ResourcePath goes back to its search.
void SetResourcePath(const QString& path) {
    QMutexLocker lock(&g_mutex);
    g_resourceOverride = path;
}

QString ApplicationName() {
    return QStringLiteral("Kestrova");
}
QString ApplicationVersion() {
    return QStringLiteral(KESTROVA_VERSION);
}

QString ApplicationSupportPath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base;
}

// Follows links, so a link whose target is gone counts as not existing; KindOfPath tells the two
// apart.
bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}
bool IsFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

// Finds out by creating a file, since permission bits alone do not show a read-only file system or
// a full disk. On refusal *reason gets a short text, if reason is not null.
bool CanCreateFilesIn(const QString& path, QString* reason) {
    const QFileInfo info(path);
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!info.exists())
        return refuse(QStringLiteral("no such folder"));
    if (!info.isDir())
        return refuse(QStringLiteral("not a folder"));
    QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (!probe.open())
        return refuse(probe.errorString());
    return true; // the probe is removed as it goes
}

// Compares device and inode numbers, so two spellings, a link and its target, or two hard links
// count as the same file. False when either path cannot be examined, even if both strings are
// equal.
bool IsSameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(PathBytes(a).constData(), &sa) != 0 || ::stat(PathBytes(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An empty file gives an empty array, a failure gives no value. There is no size limit here;
// ReadRegularFile has one.
std::optional<QByteArray> ReadBytes(const QString& path) {
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // readAll has no failure result of its own, so only the file's error state tells a broken read
    // from a short file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

// Reads a whole file of at most maxBytes, refusing folders, pipes and devices. *why gets a phrase
// that fits after the file's name, such as "is larger than 64 KiB". The buffer is allocated at the
// full limit whatever the file's size, so maxBytes should be modest.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString* why) {
    auto fail = [why](const QString& text) -> std::optional<QByteArray> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const QByteArray name = PathBytes(path);
    // O_NONBLOCK: opening a named pipe must not wait for a writer; the kind is
    // checked on the open descriptor, so a file swapped in meanwhile is seen.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot be read (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on every way out below, including the refusals.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(QStringLiteral("cannot be read (%1)")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISDIR(st.st_mode))
        return fail(QStringLiteral("is a folder, not a file"));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("is not a regular file"));
    const QString limit = maxBytes % 1024 == 0 ? QStringLiteral("%1 KiB").arg(maxBytes / 1024)
                                               : QStringLiteral("%1 bytes").arg(maxBytes);
    // An early refusal that saves the read. The loop below still counts for itself, because the
    // reported size can be out of date, or 0 for files under /proc.
    if (st.st_size > maxBytes)
        return fail(QStringLiteral("is larger than %1").arg(limit));
    // Read one byte past the limit so that a file growing meanwhile is noticed.
    QByteArray data(qsizetype(maxBytes + 1), Qt::Uninitialized);
    qsizetype have = 0;
    // read may return fewer bytes than asked for, so it is repeated until the end of the file or a
    // full buffer. With a limit of 65536 the buffer holds 65537 bytes, and filling it proves the
    // file is too large.
    while (have < data.size()) {
        const ssize_t n = ::read(fd, data.data() + have, size_t(data.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QStringLiteral("cannot be read (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        have += n;
    }
    if (have > maxBytes)
        return fail(QStringLiteral("is larger than %1").arg(limit));
    data.truncate(have);
    return data;
}

bool SameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return ::stat(PathBytes(a).constData(), &sa) == 0 &&
           ::stat(PathBytes(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// stat follows links, so a link to a file or folder is reported as its target. Only when stat
// fails is the link itself examined. Missing is the answer for every remaining failure, not just
// for an absent name.
PathKind KindOfPath(const QString& path) {
    const QByteArray name = PathBytes(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return PathKind::File;
        if (S_ISDIR(st.st_mode))
            return PathKind::Folder;
        return PathKind::Other;
    }
    // errno has to be read before lstat below can overwrite it.
    if (errno == ELOOP)
        return PathKind::LinkLoop;
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return PathKind::DanglingLink;
    return PathKind::Missing;
}

// Waits until no one else holds an exclusive lock on the file, which is created if needed and left
// in place afterwards. flock is advisory: it holds back only those who also lock the file. On
// failure the constructor returns without setting m_fd, and the destructor then closes nothing.
FileLock::FileLock(const QString& path) {
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock after this object is gone.
    const int fd = ::open(PathBytes(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    int r;
    // A signal can interrupt the wait; that is no failure, so it starts again.
    do
        r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd); // lets go of the lock
}

namespace {

// The first number in a file, or nothing ("max", missing, unreadable).
std::optional<int64_t> NumberIn(const std::string& path) {
    std::ifstream in(path);
    int64_t v = 0;
    if (in >> v)
        return v;
    return std::nullopt;
}

// The cgroup of this process for a controller ("" for the unified hierarchy).
std::string CgroupPath(const std::string& controller) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        // A line has the form id:controllers:path. "0::/user.slice" has an empty list and is the
        // unified hierarchy; "5:cpu,memory:/box" matches "memory". Commas are put around both
        // sides so that a controller matches only as a whole name.
        const size_t a = line.find(':');
        const size_t b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        const std::string list = line.substr(a + 1, b - a - 1);
        if (controller.empty()
                ? list.empty()
                : ("," + list + ",").find("," + controller + ",") != std::string::npos)
            return line.substr(b + 1);
    }
    return {};
}

// What the memory limits of this process's cgroups still allow (a container's
// limit is not in /proc/meminfo); INT64_MAX without a limit. Each level from the
// process's own cgroup up to the root is looked at, cgroup v2 and v1 alike.
int64_t CgroupHeadroom() {
    int64_t headroom = INT64_MAX;
    auto consider = [&](const std::string& root, const std::string& path, const char* limitName,
                        const char* usageName) {
        std::string dir = root + path;
        for (;;) {
            const std::optional<int64_t> limit = NumberIn(dir + "/" + limitName);
            const std::optional<int64_t> usage = NumberIn(dir + "/" + usageName);
            // v1 reports "no limit" as a huge page-rounded number.
            if (limit && usage && *limit < (int64_t(1) << 60))
                headroom = std::min(headroom, std::max<int64_t>(0, *limit - *usage));
            // The root has been looked at by now, so the climb ends after it: /sys/fs/cgroup/a/b,
            // then /sys/fs/cgroup/a, then /sys/fs/cgroup.
            if (dir.size() <= root.size())
                break;
            dir = dir.substr(0, dir.find_last_of('/'));
            if (dir.size() < root.size())
                dir = root;
        }
    };
    consider("/sys/fs/cgroup", CgroupPath(""), "memory.max", "memory.current");
    consider("/sys/fs/cgroup/memory", CgroupPath("memory"), "memory.limit_in_bytes",
             "memory.usage_in_bytes");
    return headroom;
}

} // namespace

// In bytes: the kernel's estimate for the machine, lowered to what the cgroups still allow. 0 can
// mean that nothing is left under a limit, or that neither source gave a number.
int64_t AvailableMemory() {
    int64_t available = 0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        if (key == "MemAvailable:") {
            // The file counts in KiB; a value too large to multiply becomes INT64_MAX instead of
            // overflowing.
            available = value > INT64_MAX / 1024 ? INT64_MAX : value * 1024;
            break;
        }
    }
    const int64_t headroom = CgroupHeadroom();
    if (headroom == INT64_MAX)
        return available;
    // An available of 0 means no estimate was found, so the cgroup limit stands alone instead of
    // being reduced to 0.
    return available > 0 ? std::min(available, headroom) : headroom;
}

// Sorted by name, with hidden entries and, through QDir::System, broken links and special files. A
// folder that does not exist gives an empty list, the same as an empty one.
QStringList ListFolder(const QString& path) {
    QDir dir(path);
    if (!dir.exists())
        return {};
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDir::Name);
}

// Makes one level only, so the parent must exist. A folder already there is a success.
bool MakeFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkdir(path);
}

// Like mkdir -p: an existing folder is a success, and *reason names the level that failed. Levels
// made before a failure are left in place.
bool MakeFolderPath(const QString& path, QString* reason) {
    const QByteArray bytes = PathBytes(path);
    auto refuse = [&](const QByteArray& level, const QString& why) {
        if (reason)
            *reason = QStringLiteral("%1: %2").arg(PathFromBytes(level), why);
        return false;
    };
    if (bytes.isEmpty())
        return refuse(bytes, QStringLiteral("no folder name"));
    struct stat st {};
    if (::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // Level by level from the top: mkdir either makes a level or finds it
    // there (EEXIST), made by someone else a moment ago if need be.
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes[end] != '/')
            continue;
        if (bytes[end - 1] == '/')
            continue; // the root, or a doubled slash
        const QByteArray level = bytes.left(end);
        if (::mkdir(level.constData(), 0777) == 0)
            continue;
        // Saved at once, since the stat below may change errno.
        const int err = errno;
        if (err == EEXIST) {
            if (::stat(level.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            return refuse(level, QStringLiteral("a file has that name, not a folder"));
        }
        return refuse(level, QString::fromLocal8Bit(std::strerror(err)));
    }
    return true;
}

// Never overwrites: an existing target is a refusal.
bool CopyFile(const QString& from, const QString& to) {
    if (QFileInfo::exists(to))
        return false;
    return QFile::copy(from, to);
}

bool RemoveFile(const QString& path) {
    return QFile::remove(path);
}

// QSaveFile writes to a temporary file and puts it in place of the target on commit, so a failure
// on the way leaves the old contents whole.
bool WriteTextFileAtomic(const QString& path, const QString& text, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// No value means the file could not be read; an empty file gives an empty string. Invalid UTF-8 is
// replaced here, not kept as in PathFromBytes, so this is for text and not for file names.
std::optional<QString> ReadTextFile(const QString& path) {
    auto bytes = ReadBytes(path);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

QString PreferenceString(const QString& key) {
    QMutexLocker lock(&g_mutex);
    return Store().value(key).toString();
}

// A missing key and a value that is no number both give 0.0; Setting lets the caller choose the
// fallback.
double PreferenceReal(const QString& key) {
    QMutexLocker lock(&g_mutex);
    return Store().value(key, 0.0).toDouble();
}

void SetPreferenceString(const QString& key, const QString& value) {
    QMutexLocker lock(&g_mutex);
    Store().setValue(key, value);
    // Writes the change out now instead of at some later time, so PreferenceOnDisk and other
    // processes can see it.
    Store().sync();
}

void SetPreferenceReal(const QString& key, double value) {
    QMutexLocker lock(&g_mutex);
    Store().setValue(key, value);
    Store().sync();
}

QStringList PreferenceStringList(const QString& key) {
    QMutexLocker lock(&g_mutex);
    return Store().value(key).toStringList();
}

void SetPreferenceStringList(const QString& key, const QStringList& values) {
    QMutexLocker lock(&g_mutex);
    Store().setValue(key, values);
    Store().sync();
}

QVariant Setting(const QString& key, const QVariant& fallback) {
    QMutexLocker lock(&g_mutex);
    return Store().value(key, fallback);
}

// Reads the settings file itself, past the values QSettings holds in memory. The value comes back
// as it is written there, with any quoting or escapes of the INI format left in. Only keys without
// a group are found; a missing key or file gives an empty string.
QString PreferenceOnDisk(const QString& key) {
    QString path;
    {
        QMutexLocker lock(&g_mutex);
        path = Store().fileName();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A settings file is a few hundred bytes; a bigger one is read in part.
    const QByteArray text = file.read(1 << 20);
    // The equals sign belongs to the match, so looking for "look" does not stop at "lookup=1".
    const QByteArray wanted = key.toUtf8() + '=';
    bool general = true; // keys before any [section] belong to the general part
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            general = line == "[General]";
            continue;
        }
        if (general && line.startsWith(wanted))
            return QString::fromUtf8(line.mid(wanted.size()));
    }
    return {};
}

// Shown only when debug output is switched on for the "kestrova" category, for example by a
// logging rule; otherwise the line is dropped.
void Log(const QString& line) {
    qCDebug(LogCategory).noquote() << line;
}

namespace {
QtMessageHandler g_toolkitHandler = nullptr;

// Lets through fatal messages and the program's own category. The toolkit's other messages pass
// only while debug output is on for "kestrova", so one switch shows both.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool own = context.category && std::strcmp(context.category, "kestrova") == 0;
    if (type == QtFatalMsg || own || LogCategory().isDebugEnabled()) {
        if (g_toolkitHandler)
            g_toolkitHandler(type, context, message);
    }
}
} // namespace

void QuietToolkitMessages() {
    QtMessageHandler previous = qInstallMessageHandler(QuietHandler);
    // On a second call the previous handler is QuietHandler itself; storing it would make the
    // handler call itself without end.
    if (previous != QuietHandler)
        g_toolkitHandler = previous;
}

} // namespace Platform
