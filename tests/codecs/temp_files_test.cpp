// The registry of temporary files in flight: every atomic write registers its
// temporary and ends the registration, and the interrupt handler removes what
// is registered before the signal ends the process.
#include "CodecFixtures.h"

#include "TempFiles.h"

#include <fcntl.h>
#include <poll.h>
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
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.jpg", "b.png", "c.tif", "folder.png"}));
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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(sig);
        const std::string kept = Path("kept.txt");
        WriteFile(kept, Bytes{'k'});
        int pipefd[2];
        ASSERT_EQ(::pipe(pipefd), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child: two temporaries in flight, one ended, then the signal.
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
        EXPECT_EQ(Entries(), (std::vector<std::string>{"kept.txt"}));
    }
}

} // namespace
