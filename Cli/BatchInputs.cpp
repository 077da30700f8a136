/*
 * Reads a list of photo paths and picks the part of it that one process is to render.
 * ReadInputList gathers the bytes of a file or standard input and has SplitInputList cut them into
 * paths; ParseShard and ShardFromEnvironment each give a 1-based shard, and ShardMembers turns
 * that into positions in the list. Errors come back as a message with a false or null result.
 */
#include "BatchInputs.h"

#include "Platform.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <algorithm>
#include <numeric>

namespace {
constexpr qint64 kMaxListBytes = qint64(1) << 30;

QString ListName(const QString& source) {
    return source == QLatin1String("-") ? QStringLiteral("standard input") : source;
}
} // namespace

// Entries are appended as they are found, so after a failure *paths still holds those before the
// bad line. The last entry needs no separator after it.
bool SplitInputList(const QByteArray& bytes, bool nulSeparated, QStringList* paths,
                    QString* error) {
    const char separator = nulSeparated ? '\0' : '\n';
    qsizetype start = 0;
    // Empty lines count too, so the number in the message matches the list as an editor shows it.
    int line = 1;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf(separator, start);
        if (end < 0)
            end = bytes.size();
        QByteArray entry = bytes.mid(start, end - start);
        if (!nulSeparated) {
            if (entry.endsWith('\r'))
                entry.chop(1);
            if (entry.contains('\0')) {
                *error = QStringLiteral("line %1 holds a NUL byte (a NUL-separated list needs -0)")
                             .arg(line);
                return false;
            }
        }
        if (!entry.isEmpty())
            paths->append(Platform::PathFromBytes(entry));
        start = end + 1;
        ++line;
    }
    return true;
}

bool ReadInputList(const QString& source, bool nulSeparated, QStringList* paths, QString* error) {
    const QString name = ListName(source);
    QFile file;
    bool opened = false;
    if (source == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        if (QFileInfo(source).isDir()) {
            *error = QStringLiteral("%1: is a folder, not a list of photos").arg(name);
            return false;
        }
        file.setFileName(source);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        *error = QStringLiteral("%1: cannot read the list (%2)").arg(name, file.errorString());
        return false;
    }
    // Pipes and standard input have no size: read in pieces up to the limit.
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            *error = QStringLiteral("%1: cannot read the list (%2)").arg(name, file.errorString());
            return false;
        }
        if (n == 0)
            break;
        // Tested before appending, so bytes never grows past the limit.
        if (bytes.size() + n > kMaxListBytes) {
            *error = QStringLiteral("%1: the list is larger than 1 GiB").arg(name);
            return false;
        }
        bytes.append(buffer, qsizetype(n));
    }
    QString why;
    if (!SplitInputList(bytes, nulSeparated, paths, &why)) {
        *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    }
    return true;
}

namespace {
// Trims white space and refuses a leading "+", which toInt would take: " 4 " gives 4, "+4"
// nothing. Negative numbers pass, so the callers check the range.
std::optional<int> WholeNumber(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || text.trimmed().startsWith(QLatin1Char('+')))
        return std::nullopt;
    return v;
}
} // namespace

std::optional<Shard> ParseShard(const QString& text, QString* error) {
    const QStringList parts = text.split(QLatin1Char('/'));
    // Exactly one slash is needed: "2/8" gives two parts, "2/8/1" gives three and is refused.
    const std::optional<int> k = parts.size() == 2 ? WholeNumber(parts[0]) : std::nullopt;
    const std::optional<int> n = parts.size() == 2 ? WholeNumber(parts[1]) : std::nullopt;
    if (!k || !n || *n < 1 || *k < 1 || *k > *n) {
        *error =
            QStringLiteral("--shard %1: expected K/N with 1 <= K <= N (for example 2/8)").arg(text);
        return std::nullopt;
    }
    return Shard{*k, *n};
}

std::optional<Shard> ShardFromEnvironment(const QString& variableAndCount, QString* error) {
    // Splits at the last slash; slash > 0 refuses both a missing one (-1) and an empty name, as in
    // "/8".
    const qsizetype slash = variableAndCount.lastIndexOf(QLatin1Char('/'));
    const QString var = slash > 0 ? variableAndCount.left(slash) : QString();
    const std::optional<int> n =
        slash > 0 ? WholeNumber(variableAndCount.mid(slash + 1)) : std::nullopt;
    if (var.isEmpty() || !n || *n < 1) {
        *error = QStringLiteral("--shard-from-env %1: expected VAR/N (for example "
                                "JOB_COMPLETION_INDEX/8)")
                     .arg(variableAndCount);
        return std::nullopt;
    }
    if (!qEnvironmentVariableIsSet(var.toLocal8Bit().constData())) {
        *error = QStringLiteral("--shard-from-env %1: %2 is not set").arg(variableAndCount, var);
        return std::nullopt;
    }
    const QString value = qEnvironmentVariable(var.toLocal8Bit().constData());
    const std::optional<int> index = WholeNumber(value);
    if (!index || *index < 0 || *index >= *n) {
        *error = QStringLiteral("--shard-from-env %1: %2 is \"%3\", not an index from 0 to %4")
                     .arg(variableAndCount, var, value)
                     .arg(*n - 1);
        return std::nullopt;
    }
    // From 0-based to 1-based: with N = 8, the value 0 becomes shard 1/8 and 7 becomes 8/8.
    return Shard{*index + 1, *n};
}

// Steps through the sorted list by count, starting at index - 1. With five paths and three shards,
// shard 1 gets sorted places 0 and 3, shard 2 gets 1 and 4, shard 3 gets 2. Both index and count
// must be at least 1, as the two parsers ensure: a count of 0 would never advance.
std::vector<int> ShardMembers(const QStringList& paths, Shard shard, std::vector<int>* order) {
    std::vector<int> sorted(size_t(paths.size()));
    std::iota(sorted.begin(), sorted.end(), 0);
    std::vector<QByteArray> keys;
    keys.reserve(sorted.size());
    for (const QString& p : paths)
        keys.push_back(Platform::PathBytes(p));
    // Stable, so equal paths keep their list order and repeated entries are still dealt out one by
    // one.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    std::vector<int> members;
    for (size_t i = size_t(shard.index - 1); i < sorted.size(); i += size_t(shard.count))
        members.push_back(sorted[i]);
    if (order)
        *order = std::move(sorted);
    return members;
}
