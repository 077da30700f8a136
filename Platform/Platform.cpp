#include "Platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sys/stat.h>

namespace Platform {
namespace {

QMutex g_mutex;
QString g_resourceOverride;

QString ExecutableDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QSettings& Store() {
    // One settings object per process, in the user's configuration folder.
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                              QStringLiteral("Kestrova"), QStringLiteral("Kestrova"));
    return settings;
}

} // namespace

QString ResourcePath() {
    {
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

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}
bool IsFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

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

bool IsSameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<QByteArray> ReadBytes(const QString& path) {
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

QStringList ListFolder(const QString& path) {
    QDir dir(path);
    if (!dir.exists())
        return {};
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDir::Name);
}

bool MakeFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkdir(path);
}

bool MakeFolderPath(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path);
}

bool CopyFile(const QString& from, const QString& to) {
    if (QFileInfo::exists(to))
        return false;
    return QFile::copy(from, to);
}

bool RemoveFile(const QString& path) {
    return QFile::remove(path);
}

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

double PreferenceReal(const QString& key) {
    QMutexLocker lock(&g_mutex);
    return Store().value(key, 0.0).toDouble();
}

void SetPreferenceString(const QString& key, const QString& value) {
    QMutexLocker lock(&g_mutex);
    Store().setValue(key, value);
    Store().sync();
}

void SetPreferenceReal(const QString& key, double value) {
    QMutexLocker lock(&g_mutex);
    Store().setValue(key, value);
    Store().sync();
}

QVariant Setting(const QString& key, const QVariant& fallback) {
    QMutexLocker lock(&g_mutex);
    return Store().value(key, fallback);
}

uint32_t Random32() {
    return QRandomGenerator::system()->generate();
}

void Log(const QString& line) {
    qInfo().noquote() << line;
}

} // namespace Platform
