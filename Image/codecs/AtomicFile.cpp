// Atomic image writes: a temporary file beside the destination, flushed to
// disk and renamed over it, so a failed or interrupted write leaves no partial
// file and an existing destination untouched. The folder is flushed after the
// rename, so that a finished file is still there after a power cut.
#include "CodecInternal.h"
#include "TempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace codec {

namespace {
std::string Reason(int err) {
    return std::string("cannot write (") + std::strerror(err) + ")";
}

// A failure with the system's error number kept for the caller.
bool FailWithError(ImageStatus* status, const std::string& path, int err) {
    Fail(status, ImageError::CannotWrite, path,
         err == EEXIST ? std::string("cannot write (exists, and is not replaced)") : Reason(err));
    if (status)
        status->systemError = err;
    return false;
}

// Moves from to to only if nothing has that name, whoever may be creating it
// meanwhile. Where the filesystem cannot rename so, a second link made under
// the new name (which fails on an existing one alike) and the old one removed.
int RenameWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from, to) != 0)
        return errno;
    ::unlink(from);
    return 0;
}

// Flushes the folder's entries, so that the rename itself is on disk.
// Filesystems that cannot flush a folder (EINVAL) have nothing to lose.
int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    ::close(fd);
    return err;
}

mode_t CurrentUmask() {
    // Read from /proc rather than by setting it, which would race with other
    // threads creating files.
    static const mode_t mask = [] {
        mode_t m = 022;
        if (FILE* f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, "Umask:", 6) == 0) {
                    m = mode_t(std::strtoul(line + 6, nullptr, 8));
                    break;
                }
            std::fclose(f);
        }
        return m;
    }();
    return mask;
}
// The name a dangling link (or chain of links) ends at, so that it is created
// through the link as a live link's target is replaced through it.
bool DanglingTarget(const std::string& link, std::string* target) {
    std::string current = link;
    for (int hop = 0; hop < 40; ++hop) {
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
        if (n <= 0 || size_t(n) >= buf.size())
            return false;
        std::string next(buf.data(), size_t(n));
        if (next[0] != '/') {
            const size_t slash = current.find_last_of('/');
            if (slash != std::string::npos)
                next = current.substr(0, slash + 1) + next;
        }
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            *target = next;
            return true; // missing (or unreachable: the write then says why)
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = next;
            return true;
        }
        current = next;
    }
    return false;
}
} // namespace

AtomicFile::~AtomicFile() {
    abort();
}

bool AtomicFile::open(const std::string& given, ImageStatus* status, bool replace) {
    abort();
    m_path = given;
    m_replace = replace;
    // A symbolic link is written through: its target is replaced, the link stays.
    std::string path = given;
    struct stat link {};
    if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(given.c_str(), nullptr)) {
            path = real;
            std::free(real);
        } else if (errno == ELOOP || !DanglingTarget(given, &path)) {
            return Fail(status, ImageError::CannotWrite, given,
                        "cannot write (a symbolic link that never resolves)");
        }
    }
    m_target = path;
    const size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return Fail(status, ImageError::CannotWrite, given, "cannot write (no file name)");
    m_folder = folder;

    struct stat st {};
    m_keepMode = -1;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return Fail(status, ImageError::CannotWrite, given,
                        "cannot write (a folder has that name)");
        // Renaming over a pipe or a device would replace the node itself.
        if (!S_ISREG(st.st_mode))
            return Fail(status, ImageError::CannotWrite, given,
                        "cannot write (not a regular file: a pipe, device or socket)");
        // Found now, the photo is not encoded only to be refused at the rename.
        if (!replace)
            return FailWithError(status, given, EEXIST);
        m_keepMode = int(st.st_mode & 07777);
    }

    m_written = m_startedTo = 0;
    m_fd = CreateTrackedTempFile(
        TempFilePrefix(slash == std::string::npos ? std::string() : folder, base), &m_tempPath,
        &m_tempSlot);
    if (m_fd < 0) {
        m_tempPath.clear();
        return FailWithError(status, given, errno);
    }
    return true;
}

bool AtomicFile::readBack(std::vector<uint8_t>& out, ImageStatus* status) {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return FailWithError(status, m_path, errno);
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t r = ::pread(m_fd, out.data() + done, out.size() - done, off_t(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return FailWithError(status, m_path, r < 0 ? errno : EIO);
        done += size_t(r);
    }
    return true;
}

bool AtomicFile::rewrite(const void* data, size_t size, ImageStatus* status) {
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0 || ::ftruncate(m_fd, 0) != 0)
        return FailWithError(status, m_path, errno);
    m_written = m_startedTo = 0;
    return write(data, size, status);
}

bool AtomicFile::write(const void* data, size_t size, ImageStatus* status) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t w = ::write(m_fd, p, size);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return FailWithError(status, m_path, errno);
        }
        p += w;
        size -= size_t(w);
        m_written += uint64_t(w);
    }
    // The disk starts on what is written while the rest is still being made,
    // so that the flush before the rename waits for the last part only (figures
    // in bench/README.md, "Large pages, early writeback"). Only a start: nothing
    // waits here, and Commit's fsync still decides.
    constexpr uint64_t kWritebackStep = uint64_t(8) << 20;
    if (m_written - m_startedTo >= kWritebackStep) {
        (void)::sync_file_range(m_fd, off_t(m_startedTo), off_t(m_written - m_startedTo),
                                SYNC_FILE_RANGE_WRITE);
        m_startedTo = m_written;
    }
    return true;
}

bool AtomicFile::commit(ImageStatus* status) {
    if (m_fd < 0)
        return Fail(status, ImageError::CannotWrite, m_path, "cannot write (file not open)");
    // mkstemp makes the file private; a saved photo gets the usual mode, or
    // keeps the one of the file it replaces.
    const mode_t mode = m_keepMode >= 0 ? mode_t(m_keepMode) : (0666 & ~CurrentUmask());
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0) {
        int e = errno;
        abort();
        return FailWithError(status, m_path, e);
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        ForgetTempFile(std::exchange(m_tempSlot, -1));
        return FailWithError(status, m_path, e);
    }
    // Replacing stays one rename: a reader sees the old file or the new one.
    const int renamed = m_replace
                            ? (::rename(m_tempPath.c_str(), m_target.c_str()) == 0 ? 0 : errno)
                            : RenameWithoutReplacing(m_tempPath.c_str(), m_target.c_str());
    if (renamed != 0) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        ForgetTempFile(std::exchange(m_tempSlot, -1));
        return FailWithError(status, m_path, renamed);
    }
    m_tempPath.clear();
    ForgetTempFile(std::exchange(m_tempSlot, -1));
    if (const int e = SyncFolder(m_folder); e != 0)
        return FailWithError(status, m_path, e);
    return true;
}

void AtomicFile::abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    ForgetTempFile(std::exchange(m_tempSlot, -1));
}

} // namespace codec
