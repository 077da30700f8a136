#include "TempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A slot moves Free -> Naming (its owner writes a name) -> Live (the handler
// may unlink it) -> Free. The handler claims a Live slot by moving it to
// Dying, so that its buffer cannot be reused while it is read.
enum SlotState : int { Free = 0, Naming = 1, Live = 2, Dying = 3 };

constexpr int kSlots = 256;

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void RandomSuffix(char* out, int n) {
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // No entropy source: the clock and the address still differ per call.
        static std::atomic<unsigned> counter{0};
        unsigned v = unsigned(::getpid()) * 2654435761u + counter++ * 40503u +
                     unsigned(reinterpret_cast<uintptr_t>(out));
        for (unsigned char& b : bytes) {
            v = v * 1103515245u + 12345u;
            b = static_cast<unsigned char>(v >> 16);
        }
    }
    for (int i = 0; i < n; ++i)
        out[i] = kLetters[bytes[i % 16] % (sizeof kLetters - 1)];
    out[n] = '\0';
}

int ClaimSlot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (g_slots[i].state.compare_exchange_strong(expected, Naming, std::memory_order_acquire))
            return i;
    }
    return -1;
}

void UnlinkInFlight() {
    for (Slot& s : g_slots) {
        int expected = Live;
        if (s.state.compare_exchange_strong(expected, Dying, std::memory_order_acquire))
            ::unlink(s.path);
    }
}

void OnInterrupt(int sig) {
    const int saved = errno;
    UnlinkInFlight();
    // The default action (SA_RESETHAND restored it) ends the process once the
    // handler returns, with the status a shell reports for this signal.
    ::raise(sig);
    errno = saved;
}

// The signals after which a temporary in flight is removed.
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGXFSZ};

constexpr char kMark[] = ".kestrova-";
constexpr size_t kMaxBase = 140; // with the longest host, the name stays below 255 bytes
constexpr size_t kMaxHost = 64;
constexpr size_t kSuffixLength = 12;

// This host's name as it is written into a temporary's: letters, digits, dots,
// dashes and underscores, others replaced by an underscore.
std::string HostTag() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        std::strcpy(name, "unknown");
    std::string tag;
    for (const char* c = name; *c && tag.size() < kMaxHost; ++c) {
        const unsigned char b = static_cast<unsigned char>(*c);
        // ASCII ranges, not std::isalnum, which follows the locale.
        const bool kept = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          (b >= '0' && b <= '9') || b == '.' || b == '-' || b == '_';
        tag += kept ? char(b) : '_';
    }
    return tag;
}

// The number of this process's process-ID namespace (two containers on one
// host, with one host name, count their processes apart), 0 when unknown.
std::string PidNamespaceTag() {
    char link[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    std::string digits;
    for (ssize_t i = 0; i < n; ++i)
        if (link[i] >= '0' && link[i] <= '9')
            digits += link[i];
    return digits.empty() ? std::string("0") : digits;
}

bool AllDigits(const std::string& s) {
    return !s.empty() && s.size() <= 19 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// When the process now numbered pid started, in seconds since the epoch, or
// -1 when that cannot be read.
double ProcessStartTime(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f)
        return -1;
    char buf[1024] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The fields after the command name, which is in parentheses and may hold any byte.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    ++p;
    // The start time is the 22nd field; the text after ')' begins at the 3rd.
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p + 1, ' ');
        if (!p)
            return -1;
    }
    const unsigned long long ticks = std::strtoull(p + 1, nullptr, 10);
    static const long long bootTime = [] {
        long long boot = -1;
        if (FILE* stat = std::fopen("/proc/stat", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, stat))
                if (std::strncmp(line, "btime ", 6) == 0) {
                    boot = std::atoll(line + 6);
                    break;
                }
            std::fclose(stat);
        }
        return boot;
    }();
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || hz <= 0)
        return -1;
    return double(bootTime) + double(ticks) / double(hz);
}

// Whether the writer of a file last written at `mtime` may still be process
// pid: it runs, and it did not start after the file was last written (its
// number would then have been given again). Boot time is known to the second
// and clocks are stepped now and then: a wide margin keeps a live writer's
// file whatever the clock did, at the price of a reused number's leftover
// waiting for a later run.
bool WriterMayLive(long pid, double mtime) {
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    constexpr double kMarginSeconds = 60;
    const double started = ProcessStartTime(pid);
    return started < 0 || started <= mtime + kMarginSeconds;
}

} // namespace

std::string TempFilePrefix(const std::string& folder, const std::string& base) {
    static const std::string host = HostTag();
    static const std::string space = PidNamespaceTag();
    return folder + "." + base.substr(0, kMaxBase) + kMark + host + "-" + space + "-" +
           std::to_string(long(::getpid())) + "-";
}

int RemoveAbandonedTempFiles(const std::string& folder) {
    const std::string dirName = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(dirName.c_str());
    if (!dir)
        return 0;
    const std::string ownHost = HostTag();
    const std::string ownSpace = PidNamespaceTag();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 2 || name[0] != '.')
            continue;
        const size_t mark = name.rfind(kMark);
        if (mark == std::string::npos || mark == 0)
            continue;
        // HOST-PIDNS-PID-SUFFIX, read from the end: the host may hold dashes.
        const std::string rest = name.substr(mark + sizeof kMark - 1);
        const size_t d3 = rest.rfind('-');
        if (d3 == std::string::npos || d3 == 0)
            continue;
        const size_t d2 = rest.rfind('-', d3 - 1);
        if (d2 == std::string::npos || d2 == 0)
            continue;
        const size_t d1 = rest.rfind('-', d2 - 1);
        if (d1 == std::string::npos || d1 == 0)
            continue;
        const std::string host = rest.substr(0, d1);
        const std::string space = rest.substr(d1 + 1, d2 - d1 - 1);
        const std::string pid = rest.substr(d2 + 1, d3 - d2 - 1);
        const std::string suffix = rest.substr(d3 + 1);
        if (host != ownHost || space != ownSpace || !AllDigits(pid) ||
            suffix.size() != kSuffixLength ||
            suffix.find_first_not_of(kLetters) != std::string::npos)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        const long writer = std::strtol(pid.c_str(), nullptr, 10);
        const double mtime = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9;
        if (writer <= 0 || WriterMayLive(writer, mtime))
            continue;
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int CreateTrackedTempFile(const std::string& prefix, std::string* path, int* slot) {
    constexpr int kSuffix = int(kSuffixLength);
    const int index = ClaimSlot();
    *slot = index;
    char local[PATH_MAX];
    char* name = index >= 0 ? g_slots[index].path : local;
    if (prefix.size() + kSuffix + 1 > sizeof local) {
        if (index >= 0)
            g_slots[index].state.store(Free, std::memory_order_release);
        *slot = -1;
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, prefix.data(), prefix.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        RandomSuffix(name + prefix.size(), kSuffix);
        // Live before the file exists: a signal arriving at any point after
        // open() finds the name.
        if (index >= 0)
            g_slots[index].state.store(Live, std::memory_order_release);
        const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path->assign(name);
            return fd;
        }
        const int err = errno;
        // The name is someone else's file (or nothing): take it back from the
        // handler before trying another.
        if (index >= 0) {
            int expected = Live;
            if (!g_slots[index].state.compare_exchange_strong(expected, Naming))
                break; // the handler is running: the process is ending
        }
        if (err != EEXIST) {
            if (index >= 0)
                g_slots[index].state.store(Free, std::memory_order_release);
            *slot = -1;
            errno = err;
            return -1;
        }
    }
    if (index >= 0)
        g_slots[index].state.store(Free, std::memory_order_release);
    *slot = -1;
    errno = EEXIST;
    return -1;
}

void ForgetTempFile(int slot) {
    if (slot < 0 || slot >= kSlots)
        return;
    int expected = Live;
    g_slots[slot].state.compare_exchange_strong(expected, Free, std::memory_order_release);
}

void InstallInterruptCleanup() {
    for (int sig : kCleanedSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        // Once in the handler the others wait: one cleanup, one ending.
        for (int other : kCleanedSignals)
            sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &action, nullptr);
    }
}

int TrackedTempFileCount() {
    int n = 0;
    for (const Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == Live)
            ++n;
    return n;
}
