// The registry of temporary files in flight: every atomic write registers its
// temporary and ends the registration, and the interrupt handler removes what
// is registered before the signal ends the process. Temporaries of writers
// killed outright are removed by the next writer; a write that may not
// replace a file does not, even one made while it was under way.
#include "CodecFixtures.h"

#include "Progress.h"
#include "TempFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

using namespace fixtures;

namespace {

class TempFiles : public ScratchTest {};

TEST_F(TempFiles, EveryWriteEndsItsRegistration) {
    auto img = Pattern(16, 12, true);
    ASSERT_EQ(TrackedTempFileCount(), 0);
    for (const char* name : {"a.jpg", "b.png", "c.tif"}) {
        ImageStatus status;
        EXPECT_TRUE(SaveOSImage(img.get(), Path(name), &status)) << status.message;
        EXPECT_EQ(TrackedTempFileCount(), 0) << name;
    }
    // A write that fails after its temporary was made (the destination is a folder).
    std::filesystem::create_directory(Path("folder.png"));
    EXPECT_FALSE(SaveOSImage(img.get(), Path("folder.png")));
    EXPECT_EQ(TrackedTempFileCount(), 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.jpg", "b.png", "c.tif", "folder.png"}));
}

TEST_F(TempFiles, MoreFilesThanSlotsAreStillMadeAndNamedApart) {
    std::vector<std::pair<int, int>> open; // descriptor, slot
    std::set<std::string> names;
    for (int i = 0; i < 300; ++i) {
        std::string path;
        int slot = -2;
        const int fd = CreateTrackedTempFile(Path(".x."), &path, &slot);
        ASSERT_GE(fd, 0) << i;
        EXPECT_EQ(path.rfind(Path(".x."), 0), 0u) << path;
        EXPECT_TRUE(names.insert(path).second) << "a name given twice: " << path;
        open.emplace_back(fd, slot);
    }
    EXPECT_EQ(TrackedTempFileCount(), 256) << "the table holds 256; the rest go untracked";
    EXPECT_EQ(std::count_if(open.begin(), open.end(), [](auto p) { return p.second == -1; }), 44);
    for (const auto& [fd, slot] : open) {
        ::close(fd);
        ForgetTempFile(slot);
    }
    EXPECT_EQ(TrackedTempFileCount(), 0);
    for (const std::string& n : names)
        ::unlink(n.c_str());
}

TEST_F(TempFiles, AnInterruptRemovesWhatIsInFlightAndStillEndsTheProcess) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGXFSZ}) {
        SCOPED_TRACE(sig);
        const std::string kept = Path("kept.txt");
        WriteFile(kept, Bytes{'k'});
        int pipefd[2];
        ASSERT_EQ(::pipe(pipefd), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child: two temporaries in flight, one ended, then the signal.
            // (SIGQUIT and SIGXFSZ would leave a core dump.)
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            InstallInterruptCleanup();
            std::string a, b, c;
            int sa, sb, sc;
            ::close(CreateTrackedTempFile(Path(".a."), &a, &sa));
            ::close(CreateTrackedTempFile(Path(".b."), &b, &sb));
            ::close(CreateTrackedTempFile(Path(".c."), &c, &sc));
            ::unlink(c.c_str());
            ForgetTempFile(sc);
            const char ready = 'r';
            if (::write(pipefd[1], &ready, 1) != 1)
                ::_exit(3);
            ::raise(sig);
            ::_exit(4); // not reached: the signal ends the process
        }
        ::close(pipefd[1]);
        // Every wait has a deadline: a child stuck for any reason is killed
        // and the test fails saying so.
        pollfd p{pipefd[0], POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 30000), 1) << "the child did not get ready within 30 s";
        ::close(pipefd[0]);
        int status = 0;
        pid_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the child did not end on signal " << sig << " within 30 s";
        }
        EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        EXPECT_EQ(entries(), (std::vector<std::string>{"kept.txt"}));
    }
}

// Waits for a child with a deadline; a child still running then is killed
// and the answer is -1.
int WaitWithDeadline(pid_t child) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

// A temporary made by a child process that then ends without removing it,
// as one killed outright would: answers its path.
std::string AbandonedTemporary(const std::string& folder, const std::string& base) {
    int pipefd[2];
    EXPECT_EQ(::pipe(pipefd), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::string path;
        int slot = -1;
        const int fd = CreateTrackedTempFile(TempFilePrefix(folder + "/", base), &path, &slot);
        if (fd < 0 || ::write(pipefd[1], path.data(), path.size()) != ssize_t(path.size()))
            ::_exit(3);
        ::_exit(0);
    }
    ::close(pipefd[1]);
    EXPECT_EQ(WaitWithDeadline(child), 0) << "the writer did not end well within 30 s";
    char buf[4096];
    const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    ::close(pipefd[0]);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TEST_F(TempFiles, TheNameSaysWhichHostAndProcessWroteIt) {
    std::string path;
    int slot = -1;
    const int fd = CreateTrackedTempFile(TempFilePrefix(m_dir + "/", "photo.jpg"), &path, &slot);
    ASSERT_GE(fd, 0);
    ::close(fd);
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string name = path.substr(m_dir.size() + 1);
    EXPECT_EQ(name.rfind(".photo.jpg.kestrova-", 0), 0u) << name;
    EXPECT_NE(name.find("-" + std::to_string(::getpid()) + "-"), std::string::npos) << name;
    // A live writer's temporary stays.
    EXPECT_EQ(RemoveAbandonedTempFiles(m_dir), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    ::unlink(path.c_str());
    ForgetTempFile(slot);

    // However long the photo's name, the temporary's stays within the limit.
    const std::string longName(250, 'x');
    const int longFd = CreateTrackedTempFile(TempFilePrefix(m_dir + "/", longName), &path, &slot);
    ASSERT_GE(longFd, 0) << std::strerror(errno);
    ::close(longFd);
    EXPECT_LE(path.size() - m_dir.size() - 1, 255u);
    ::unlink(path.c_str());
    ForgetTempFile(slot);
}

TEST_F(TempFiles, OnlyTheTemporariesOfWritersThatAreGoneAreRemoved) {
    const std::string dead = AbandonedTemporary(m_dir, "a.jpg");
    ASSERT_FALSE(dead.empty());
    const std::string name = dead.substr(m_dir.size() + 1);
    // The same name from another host, or from another process-ID namespace
    // of this one (a container), whose processes cannot be seen from here.
    const size_t mark = name.find(".kestrova-") + std::strlen(".kestrova-");
    const size_t pidStart = name.rfind('-', name.rfind('-') - 1);
    const size_t spaceStart = name.rfind('-', pidStart - 1);
    const std::string otherHost =
        name.substr(0, mark) + "elsewhere.example" + name.substr(spaceStart);
    const std::string otherSpace = name.substr(0, spaceStart) + "-1" + name.substr(pidStart);
    // This process's number, on a file last written before this process
    // started: the number was given again, the writer is gone.
    std::string live;
    int slot = -1;
    const int fd = CreateTrackedTempFile(TempFilePrefix(m_dir + "/", "b.jpg"), &live, &slot);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string reused = live.substr(0, live.size() - 12) + "AAAAAAAAAAAA";
    // Names that only look alike, and a folder with a temporary's name.
    const std::string folderNamed =
        dead.substr(0, dead.size() - 12) + "BBBBBBBBBBBB"; // the dead writer's, as a folder
    for (const std::string& n : {otherHost, otherSpace, std::string(".notes.kestrova-x"),
                                 std::string("a.jpg"), std::string(".a.jpg.kestrova--1-2-3")})
        WriteFile(Path(n), Bytes{'x'});
    WriteFile(reused, Bytes{'r'});
    const timespec longAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, reused.c_str(), longAgo, 0), 0);
    ASSERT_EQ(::mkdir(folderNamed.c_str(), 0700), 0);

    EXPECT_EQ(RemoveAbandonedTempFiles(m_dir), 2);
    EXPECT_FALSE(std::filesystem::exists(dead)) << "a dead writer's temporary stayed";
    EXPECT_FALSE(std::filesystem::exists(reused)) << "a reused number's temporary stayed";
    for (const std::string& kept :
         {otherHost, otherSpace, std::string(".notes.kestrova-x"), std::string("a.jpg"),
          std::string(".a.jpg.kestrova--1-2-3"), live.substr(m_dir.size() + 1),
          folderNamed.substr(m_dir.size() + 1)})
        EXPECT_TRUE(std::filesystem::exists(Path(kept))) << "removed: " << kept;
    ::unlink(live.c_str());
    ForgetTempFile(slot);
}

// A write that may not replace a file finds one made by someone else while
// it was encoding: the other file stays as it was, and nothing is left over.
TEST_F(TempFiles, AWriteThatMayNotReplaceLeavesAFileMadeMeanwhile) {
    auto img = Pattern(64, 48, true);
    for (const char* name : {"meanwhile.jpg", "meanwhile.png", "meanwhile.tif"}) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(name) + (replace ? " replacing" : " not replacing"));
            const std::string target = Path(name);
            ::unlink(target.c_str());
            bool made = false;
            WorkProgress progress([&](double) {
                if (!made)
                    WriteFile(target, Bytes{'o', 't', 'h', 'e', 'r'});
                made = true;
            });
            PhotoSaveOptions options;
            options.replaceExisting = replace;
            options.progress = &progress;
            ImageStatus status;
            const bool saved = SaveOSImage(img.get(), target, &status, options);
            ASSERT_TRUE(made) << "the write reported no progress";
            if (replace) {
                EXPECT_TRUE(saved) << status.message;
                EXPECT_NE(ReadFile(target), (Bytes{'o', 't', 'h', 'e', 'r'}));
            } else {
                EXPECT_FALSE(saved);
                EXPECT_EQ(status.systemError, EEXIST) << status.message;
                EXPECT_NE(status.message.find("exists"), std::string::npos) << status.message;
                EXPECT_EQ(ReadFile(target), (Bytes{'o', 't', 'h', 'e', 'r'}));
            }
            EXPECT_EQ(TrackedTempFileCount(), 0);
        }
    }
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"meanwhile.jpg", "meanwhile.png", "meanwhile.tif"}));
    // One that is there already is refused before anything is encoded.
    const Bytes before = ReadFile(Path("meanwhile.png"));
    ImageStatus status;
    PhotoSaveOptions options;
    options.replaceExisting = false;
    EXPECT_FALSE(SaveOSImage(img.get(), Path("meanwhile.png"), &status, options));
    EXPECT_EQ(status.systemError, EEXIST);
    EXPECT_EQ(ReadFile(Path("meanwhile.png")), before);
}

} // namespace
