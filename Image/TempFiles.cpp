#include "TempFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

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

} // namespace

int CreateTrackedTempFile(const std::string& prefix, std::string* path, int* slot) {
    constexpr int kSuffix = 12;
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        // Once in the handler the others wait: one cleanup, one ending.
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        sigaddset(&action.sa_mask, SIGPIPE);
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
