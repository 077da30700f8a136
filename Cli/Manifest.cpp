/*
 * Turns job outcomes into JSON text and appends them to a shared report. A caller opens the
 * manifest, calls add() for each outcome from whichever thread it runs on, and ends with finish(),
 * which repeats the run's context beside the totals. One mutex covers the counters, the broken
 * flag and the write, so the totals agree with the outcomes added. FileDigest stands apart from
 * the class and supplies the size and hash a caller puts in an entry.
 */
#include "Manifest.h"

#include "BatchReport.h"
#include "Platform.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

Manifest::Manifest(ManifestContext context) : m_context(std::move(context)) {}

Manifest::~Manifest() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Retries while a signal interrupts the call. *error is written on failure alone, and m_fd then
// stays negative, which is what isOpen() and writeLine() test.
bool Manifest::open(const QString& path, QString* error) {
    m_path = path;
    const QByteArray name = Platform::PathBytes(path);
    do
        m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        *error = QStringLiteral("%1: cannot open the report for appending (%2)")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Begins with a comma because both callers append it after fields of their own. The settings text
// is put between quotes without escaping, so it must hold no quote or backslash.
std::string Manifest::contextFields() const {
    return ",\"shard\":" +
           (m_context.shard.isEmpty() ? std::string("null") : JsonString(m_context.shard)) +
           ",\"host\":" + JsonString(m_context.host) +
           ",\"version\":" + JsonString(m_context.version) + ",\"settings\":\"" +
           m_context.settings + "\"";
}

// Reads just the entry and the constant context, which is why add() can build the line before it
// takes the lock. A size of 0 is written as 0, while a negative one becomes null.
std::string Manifest::lineFor(const ManifestEntry& e) const {
    return "{\"input\":" + JsonString(e.input) + ",\"output\":" + JsonString(e.output) +
           ",\"status\":\"" + e.status + "\",\"message\":" + JsonString(e.message) +
           ",\"size\":" + (e.size >= 0 ? std::to_string(e.size) : std::string("null")) +
           ",\"sha256\":" + (e.sha256.empty() ? std::string("null") : "\"" + e.sha256 + "\"") +
           ",\"milliseconds\":" + std::to_string(e.milliseconds) + contextFields() + "}";
}

bool Manifest::writeLine(std::string line) {
    if (m_fd < 0 || m_broken)
        return false;
    line += '\n';
    // One write() on an O_APPEND descriptor puts the whole line at the end of
    // the file at once; a short write (a full disk) is not completed by a
    // second one, which could land after another writer's line.
    ssize_t n;
    do
        n = ::write(m_fd, line.data(), line.size());
    while (n < 0 && errno == EINTR);
    if (n == ssize_t(line.size()))
        return true;
    m_broken = true;
    // The reason is taken before the printing below, whose calls may change errno.
    const QString why = n < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                              : QStringLiteral("only %1 of %2 bytes were written")
                                    .arg(n)
                                    .arg(qulonglong(line.size()));
    std::fprintf(stderr,
                 "kestrova-cli: %s: cannot append to the report (%s); no further lines are "
                 "written to it\n",
                 LogTextFor(stderr, m_path).c_str(), LogTextFor(stderr, why).c_str());
    std::fflush(stderr);
    return false;
}

void Manifest::add(const ManifestEntry& entry) {
    const std::string line = lineFor(entry);
    std::lock_guard lock(m_mutex);
    // A string_view compares the characters; comparing the bare pointers would compare addresses.
    // A status other than the two named counts as failed, and the count goes up even if the line
    // then cannot be written.
    const std::string_view status = entry.status;
    if (status == "rendered")
        ++m_rendered;
    else if (status == "skipped")
        ++m_skipped;
    else
        ++m_failed;
    writeLine(line);
}

void Manifest::finish(int photos, int notAttempted, int exitStatus, int64_t milliseconds) {
    std::lock_guard lock(m_mutex);
    std::string line = "{\"summary\":true,\"photos\":" + std::to_string(photos) +
                       ",\"rendered\":" + std::to_string(m_rendered) +
                       ",\"skipped\":" + std::to_string(m_skipped) +
                       ",\"failed\":" + std::to_string(m_failed) +
                       ",\"not_attempted\":" + std::to_string(notAttempted) +
                       ",\"exit\":" + std::to_string(exitStatus) +
                       ",\"milliseconds\":" + std::to_string(milliseconds) + contextFields() + "}";
    // The flush is tried only after the summary went out whole. EINVAL means the descriptor is of
    // a kind that cannot be synced, such as a pipe, and does not count as a failure.
    if (writeLine(std::move(line)) && ::fdatasync(m_fd) != 0 && errno != EINVAL) {
        // FinishRun asks intact() again after finish(), so this turns the exit status into
        // CliStopped.
        m_broken = true;
        std::fprintf(stderr, "kestrova-cli: %s: the report could not be flushed to its disk (%s)\n",
                     LogTextFor(stderr, m_path).c_str(), std::strerror(errno));
    }
}

bool Manifest::intact() const {
    std::lock_guard lock(m_mutex);
    return !m_broken;
}

std::optional<std::pair<int64_t, std::string>> FileDigest(const QString& path) {
    int fd;
    do
        fd = ::open(Platform::PathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int64_t size = 0;
    // Reading in pieces of 65536 bytes keeps the memory used the same for a file of any length.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
        // Counted from the bytes hashed rather than asked of the file system, so size and digest
        // describe the same bytes. An empty file gives 0 and the digest of no bytes, not nullopt.
        size += n;
    }
    ::close(fd);
    return std::make_pair(size, hash.result().toHex().toStdString());
}
