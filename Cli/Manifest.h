// A batch's manifest (`render --report FILE`): one JSON line per input and a
// summary line per run, appended to a file that several processes, on several
// machines sharing a volume, may append to at once. Each line goes out whole in
// one write() on a descriptor opened with O_APPEND, so lines of different
// writers never interleave, and nothing is buffered in the process: a killed
// run leaves every line it reported. Safe to call from the job threads.
#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// What every line of one run names: the shard ("K/N", empty without one), the
// host, the program's version and the digest of the render settings.
struct ManifestContext {
    QString shard;
    QString host;
    QString version;
    std::string settings;
};

// One input's outcome. `size` and `sha256` describe the output file as it is
// on disk (a render just written, or the output counted as done); -1 and
// empty when there is none.
struct ManifestEntry {
    QString input;
    QString output;
    const char* status = "rendered"; // rendered, skipped or failed
    QString message;
    int64_t milliseconds = 0;
    int64_t size = -1;
    std::string sha256;
};

class Manifest {
  public:
    explicit Manifest(ManifestContext context);
    ~Manifest();
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    // Opens (making it when missing) `path` for appending; false with a
    // message naming the file and the reason.
    bool open(const QString& path, QString* error);
    bool isOpen() const { return m_fd >= 0; }
    // Appends the entry's line and counts it for the summary. The first line
    // that cannot be written whole is told on standard error once, and no
    // later line is written (a half-told run must not look complete).
    void add(const ManifestEntry& entry);
    // The summary line: the photos of the shard, the counts of the lines
    // added, `notAttempted` (photos a stopped run never started), the exit
    // status and the run's time; then the file is flushed to its disk.
    void finish(int photos, int notAttempted, int exitStatus, int64_t milliseconds);
    // Whether every line so far was written.
    bool intact() const;

    // The line an entry is written as (without its line feed).
    std::string lineFor(const ManifestEntry& entry) const;

  private:
    bool writeLine(std::string line); // under m_mutex
    std::string contextFields() const;

    const ManifestContext m_context;
    QString m_path;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    bool m_broken = false;
    int m_rendered = 0, m_skipped = 0, m_failed = 0;
};

// The size and SHA-256 (lower-case hex) of a file's bytes; nullopt when it
// cannot be read.
std::optional<std::pair<int64_t, std::string>> FileDigest(const QString& path);
