// Batches against their surroundings: other runs writing the same outputs or
// making the same folder at once, a full disk or a folder that cannot be
// written, runs killed before they could clean up, and the folder flushed
// after each output is in place.
#include "CliTestSupport.h"

#include "GenericEffectController.h"
#include "Platform.h"
#include "TempFiles.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::IsolatedHome;
using clitest::WritePhoto;

// How one of many processes ended: its exit status (-1 when it was killed or
// not seen to end) and what it wrote on standard error.
struct Ended {
    int exitCode = -1;
    QByteArray err;
};

class WriteFaultsTest : public CliTest {
  protected:
    // Starts one kestrova-cli per argument list, all held at a barrier until
    // every one has been made, then released together; waits for all with a
    // deadline (those still running then are killed and reported as -1).
    // `env` (NAME=VALUE) is added to every run's environment.
    std::vector<Ended> runAtOnce(const std::vector<QStringList>& argLists,
                                 const QStringList& env = {}) {
        std::vector<QByteArray> errFiles;
        std::vector<pid_t> children;
        int barrier[2];
        EXPECT_EQ(::pipe(barrier), 0);
        const QByteArray cli = QByteArrayLiteral(KESTROVA_CLI);
        const QByteArray cwd = QFile::encodeName(dir.path());
        // The environment run() gives, and one kernel thread each.
        std::vector<QByteArray> envStrings;
        for (const QString& kv : environment({{}, {}, env}).toStringList())
            envStrings.push_back(QFile::encodeName(kv));
        envStrings.push_back("KESTROVA_THREADS=1");
        std::vector<char*> envp;
        for (QByteArray& kv : envStrings)
            envp.push_back(kv.data());
        envp.push_back(nullptr);
        for (size_t i = 0; i < argLists.size(); ++i) {
            errFiles.push_back(QFile::encodeName(file(QStringLiteral("err-%1.txt").arg(i))));
            std::vector<QByteArray> args{cli};
            for (const QString& a : argLists[i])
                args.push_back(QFile::encodeName(a));
            std::vector<char*> argv;
            for (QByteArray& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const pid_t child = ::fork();
            if (child == 0) {
                // Only async-signal-safe calls between fork and exec.
                ::close(barrier[1]);
                const int err = ::open(errFiles.back().constData(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
                if (err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 ||
                    ::dup2(err, 2) < 0 || ::chdir(cwd.constData()) != 0)
                    ::_exit(120);
                char go = 0;
                if (::read(barrier[0], &go, 1) != 1)
                    ::_exit(121);
                ::execve(argv[0], argv.data(), envp.data());
                ::_exit(122);
            }
            EXPECT_GT(child, 0) << "fork failed at process " << i;
            if (child <= 0)
                break;
            children.push_back(child);
        }
        ::close(barrier[0]);
        const std::string go(children.size(), 'g');
        EXPECT_EQ(::write(barrier[1], go.data(), go.size()), ssize_t(go.size()));
        ::close(barrier[1]);

        std::vector<Ended> ended(children.size());
        size_t left = children.size();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        std::vector<bool> done(children.size(), false);
        while (left > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (size_t i = 0; i < children.size(); ++i)
                if (children[i] == pid && !done[i]) {
                    done[i] = true;
                    --left;
                    ended[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
        }
        for (size_t i = 0; i < children.size(); ++i) {
            if (!done[i]) {
                ::kill(children[i], SIGKILL);
                ::waitpid(children[i], nullptr, 0);
                ADD_FAILURE() << "process " << i << " had not ended after 180 s";
            }
            QFile f(QFile::decodeName(errFiles[i]));
            if (f.open(QIODevice::ReadOnly))
                ended[i].err = f.readAll();
        }
        return ended;
    }

    // kestrova-cli run by /bin/sh: `script` gets the tool as $0 and `args`
    // as "$@", in the test's folder, with `env` (NAME=VALUE) added.
    CliRun runScript(const QString& script, const QStringList& args, const QStringList& env = {}) {
        QProcess p;
        p.setProcessEnvironment(environment({{}, {}, env}));
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), script, QStringLiteral(KESTROVA_CLI)} + args);
        EXPECT_TRUE(p.waitForFinished(120000)) << "the script did not end within 2 minutes";
        CliRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QStringList writePhotos(const QString& folder, int n) {
        EXPECT_TRUE(QDir().mkpath(file(folder)));
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << WritePhoto(file(QStringLiteral("%1/p%2.png").arg(folder).arg(i)), 12, 9);
        return paths;
    }
};

QJsonObject LastJsonLine(const QString& out) {
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QJsonObject()
                           : QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

// Several runs write the same output at once, none with --overwrite: one of
// them writes it and every other one says it exists.
TEST_F(WriteFaultsTest, OfRunsWritingOneOutputAtOnceOneWritesItAndTheOthersSayItExists) {
    // Large enough that the runs overlap between checking the name and the rename.
    const QString photo = WritePhoto(file(QStringLiteral("big.png")), 1200, 900);
    const QString out = file(QStringLiteral("same.png"));
    std::vector<QStringList> runs(
        8, {QStringLiteral("render"), QStringLiteral("-o"), out, QStringLiteral("--json"), photo});
    const std::vector<Ended> ended = runAtOnce(runs);
    int wrote = 0;
    for (const Ended& e : ended) {
        if (e.exitCode == 0) {
            ++wrote;
        } else {
            EXPECT_EQ(e.exitCode, 1) << e.err.toStdString();
            EXPECT_TRUE(e.err.contains("same.png: exists")) << e.err.toStdString();
        }
    }
    EXPECT_EQ(wrote, 1) << "runs that each reported writing the one output";
    ASSERT_TRUE(Decode(out)) << "the output does not decode";
    // With --skip-existing the runs that lose count the output as done.
    ASSERT_TRUE(QFile::remove(out));
    std::vector<QStringList> skipping = runs;
    for (QStringList& args : skipping)
        args.insert(1, QStringLiteral("--skip-existing"));
    for (const Ended& e : runAtOnce(skipping))
        EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    ASSERT_TRUE(Decode(out)) << "the output does not decode";
    // With --overwrite every run replaces it, one whole file after another.
    for (QStringList& args : runs)
        args.insert(1, QStringLiteral("--overwrite"));
    for (const Ended& e : runAtOnce(runs))
        EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    EXPECT_TRUE(Decode(out));
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".same")),
        QStringList())
        << "temporaries left";
}

TEST_F(WriteFaultsTest, TheOutputFolderIsMadeOnlyForACommandLineThatIsRight) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 12, 9);
    const QString out = file(QStringLiteral("never/made"));
    const QStringList wrong[] = {
        {QStringLiteral("--jobs"), QStringLiteral("0")},
        {QStringLiteral("--look"), QStringLiteral("sepia")},
        {QStringLiteral("--preset"), QStringLiteral("no such preset")},
        {QStringLiteral("--set"), QStringLiteral("noSuchField=1")},
    };
    for (const QStringList& extra : wrong) {
        const CliRun r =
            run(QStringList{QStringLiteral("render"), QStringLiteral("--out-dir"), out} + extra +
                QStringList{photo});
        EXPECT_EQ(r.exitCode, 2) << extra.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("never"))))
            << "made for " << extra.join(' ').toStdString();
    }
    // A folder that cannot be made stops the run with the reason, not as a
    // wrong command line.
    struct Case {
        QString outDir;
        const char* says;
    };
    const Case cannot[] = {
        {photo, "p.png: a file has that name, not a folder"},
        {photo + QStringLiteral("/sub"), "p.png: a file has that name, not a folder"},
    };
    for (const Case& c : cannot) {
        const CliRun r =
            run({QStringLiteral("render"), QStringLiteral("--out-dir"), c.outDir, photo});
        EXPECT_EQ(r.exitCode, 75) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}

// Every shard of a batch may be the first to need the folder: 300 of them
// started at once on a missing one all render their photo.
TEST_F(WriteFaultsTest, ThreeHundredRunsStartedAtOnceAllMakeTheMissingFolder) {
    constexpr int kRuns = 300;
    const QStringList photos = writePhotos(QStringLiteral("in"), kRuns);
    QFile list(file(QStringLiteral("list.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QFile::encodeName(photos.join(QLatin1Char('\n'))) + '\n');
    list.close();
    // The first run of a version in a home copies the presets; one run
    // first keeps that out of what this test looks at.
    ASSERT_EQ(run({QStringLiteral("render"), QStringLiteral("-o"), file(QStringLiteral("warm.jpg")),
                   photos[0]})
                  .exitCode,
              0);
    const QString out = file(QStringLiteral("out/a/b"));
    std::vector<QStringList> runs;
    for (int k = 1; k <= kRuns; ++k)
        runs.push_back({QStringLiteral("render"), QStringLiteral("--inputs-from"), list.fileName(),
                        QStringLiteral("--shard"), QStringLiteral("%1/%2").arg(k).arg(kRuns),
                        QStringLiteral("--out-dir"), out, QStringLiteral("--jobs"),
                        QStringLiteral("1")});
    const std::vector<Ended> ended = runAtOnce(runs);
    int failed = 0;
    for (size_t i = 0; i < ended.size(); ++i)
        if (ended[i].exitCode != 0 && ++failed <= 3)
            ADD_FAILURE() << "shard " << i + 1 << " exited " << ended[i].exitCode << ": "
                          << ended[i].err.toStdString();
    EXPECT_EQ(failed, 0) << "runs that failed";
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), kRuns);
}

// The first runs of a new version on a shared home, started at once, in a
// fresh home and after an upgrade: every one renders, the factory presets are
// copied as one run would copy them (each there once, none twice, nothing of
// the user's touched, no temporary left), and the settings file is written
// once, by one of them, and holds the version.
TEST_F(WriteFaultsTest, FirstRunsStartedAtOnceCopyThePresetsAndStoreTheVersionOnce) {
    constexpr int kRuns = 40;
    const QString resources = file(QStringLiteral("resources"));
    IsolatedHome::makeResources(resources);
    const QStringList looks = {QStringLiteral("Pop Grunge"), QStringLiteral("Bleach"),
                               QStringLiteral("Grunge")};
    for (const QString& look : looks) {
        const QString folder = resources + QStringLiteral("/EffectPresets/") + look;
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char* name : {"One.pre", "One.jpg", "Two.pre"}) {
            QFile f(folder + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write((look + QLatin1Char(' ') + QLatin1String(name)).toUtf8());
        }
    }
    const QStringList photos = writePhotos(QStringLiteral("in"), kRuns);
    const QStringList factory = {QStringLiteral("One.jpg"), QStringLiteral("One.pre"),
                                 QStringLiteral("Two.pre")};
    const QStringList mine = {QStringLiteral("Mine.pre")};
    struct Case {
        const char* home;
        bool upgrade; // an earlier version ran, the user kept one preset of each look
        QStringList expected[3];
    };
    // After an upgrade the first look gets its factory presets back; the
    // others copy only into an empty folder.
    const Case cases[] = {
        {"fresh", false, {factory, factory, factory}},
        {"upgraded", true, {QStringList{mine[0], factory[0], factory[1], factory[2]}, mine, mine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        const QString home = file(QLatin1String(c.home));
        const QString presets = home + QStringLiteral("/data/Kestrova/EffectPresets/");
        // The settings folder is there (as in most homes) so that its writes
        // can be watched from the start.
        const QString config = home + QStringLiteral("/config/Kestrova");
        const QString ini = config + QStringLiteral("/Kestrova.ini");
        ASSERT_TRUE(QDir().mkpath(config));
        if (c.upgrade) {
            QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("PresetVersion"), 0.5);
            for (const QString& look : looks) {
                ASSERT_TRUE(QDir().mkpath(presets + look));
                QFile f(presets + look + QStringLiteral("/Mine.pre"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        }
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0) << std::strerror(errno);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(config).constData(),
                                      IN_CREATE | IN_MOVED_TO),
                  0)
            << std::strerror(errno);

        const QString out = home + QStringLiteral("/out");
        std::vector<QStringList> runs;
        for (int k = 0; k < kRuns; ++k)
            runs.push_back({QStringLiteral("render"), QStringLiteral("--out-dir"), out, photos[k]});
        const std::vector<Ended> ended =
            runAtOnce(runs, {QStringLiteral("HOME=") + home,
                             QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
                             QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data"),
                             QStringLiteral("KESTROVA_RESOURCES=") + resources});
        int failed = 0;
        for (size_t i = 0; i < ended.size(); ++i)
            if (ended[i].exitCode != 0 && ++failed <= 3)
                ADD_FAILURE() << "run " << i << " exited " << ended[i].exitCode << ": "
                              << ended[i].err.toStdString();
        EXPECT_EQ(failed, 0) << "runs that failed";
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), kRuns);

        for (int i = 0; i < 3; ++i) {
            const QString& look = looks[i];
            EXPECT_EQ(QDir(presets + look).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                      c.expected[i])
                << qPrintable(look);
            QFile two(presets + look + QStringLiteral("/Two.pre"));
            if (c.expected[i].contains(QStringLiteral("Two.pre"))) {
                ASSERT_TRUE(two.open(QIODevice::ReadOnly)) << qPrintable(look);
                EXPECT_EQ(two.readAll(), (look + QStringLiteral(" Two.pre")).toUtf8());
            }
        }

        // Every write of the settings file: it is written aside and linked or
        // renamed into place. (A check whether it can be written opens it for
        // writing too, so closes after writing are not counted.)
        int writes = 0;
        alignas(inotify_event) char events[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(watch, events, sizeof events);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0 || std::strcmp(event->name, "Kestrova.ini") != 0)
                    continue;
                ++writes;
            }
        }
        ::close(watch);
        EXPECT_EQ(writes, 1) << "times the settings file was written";
        QSettings stored(ini, QSettings::IniFormat);
        EXPECT_EQ(stored.status(), QSettings::NoError);
        EXPECT_DOUBLE_EQ(
            stored.value(QStringLiteral("PresetVersion")).toDouble(),
            double(float(GenericEffectController::versionAsReal(Platform::ApplicationVersion()))));
    }
}

// A run killed outright leaves its temporary; the next run writing into that
// folder removes it, and leaves those of live writers and other hosts alone.
TEST_F(WriteFaultsTest, TheNextRunRemovesTheTemporariesOfKilledRuns) {
    const QStringList photos = writePhotos(QStringLiteral("in"), 2);
    const QString out = file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const std::string folder = QFile::encodeName(out).toStdString() + "/";
    // A writer that is gone: a process that made its temporary and was killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        std::string path;
        int slot = -1;
        const int fd =
            CreateTrackedTempFile(TempFilePrefix(folder, "p0-pop-grunge.jpg"), &path, &slot);
        const char c = fd >= 0 ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(3);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the writer ended before making its temporary";
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    QStringList left = QDir(out).entryList(QDir::Hidden | QDir::Files);
    ASSERT_EQ(left.size(), 1) << "the killed writer's temporary";
    const QString killed = left.first();
    // A live writer's (this process) and another host's.
    std::string live;
    int slot = -1;
    const int fd = CreateTrackedTempFile(TempFilePrefix(folder, "p1-pop-grunge.jpg"), &live, &slot);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString otherHost =
        QStringLiteral(".p1.jpg.kestrova-elsewhere-1-%1-abcdefghijkl").arg(::getpid());
    QFile(file(QStringLiteral("out/") + otherHost)).open(QIODevice::WriteOnly);

    const CliRun r =
        run({QStringLiteral("render"), QStringLiteral("--out-dir"), out, photos[0], photos[1]});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    left = QDir(out).entryList(QDir::Hidden | QDir::Files);
    EXPECT_FALSE(left.contains(killed)) << "the killed run's temporary is still there";
    EXPECT_TRUE(
        left.contains(QFile::decodeName(QByteArray::fromStdString(live.substr(folder.size())))));
    EXPECT_TRUE(left.contains(otherHost));
    ::unlink(live.c_str());
    ForgetTempFile(slot);
}

// A full disk, a folder on a read-only filesystem and the file-size limit
// fail every photo alike: the run stops at the first, says how many photos
// it did not try, and exits 75. The disks are small filesystems mounted in
// a mount namespace of the run's own.
TEST_F(WriteFaultsTest, ARunStopsAtTheFirstWriteThatFailsForWantOfRoomOrPermission) {
    const QStringList photos = writePhotos(QStringLiteral("in"), 12);
    struct Case {
        const char* what;
        const char* setUp; // run by sh in the folder "disk", before the tool
        int error;         // reported in the system's words, in the locale's language
        bool needsMount;
        bool notAsRoot = false; // permissions do not hold the superuser back
    };
    const Case cases[] = {
        {"a full disk",
         "mount -t tmpfs -o size=256k none disk && "
         "(dd if=/dev/zero of=disk/fill bs=4k 2>/dev/null; true)",
         ENOSPC, true},
        {"a read-only filesystem",
         "mount -t tmpfs -o size=1m none disk && mount -o remount,ro disk", EROFS, true},
        {"the file-size limit", "trap '' XFSZ; ulimit -f 1", EFBIG, false},
        {"a folder without write permission", "chmod 555 disk", EACCES, false, true},
    };
    const bool canMount =
        runScript(QStringLiteral("exec unshare -m sh -c 'mount -t tmpfs none \"$1\"' sh \"$1\""),
                  {file(QStringLiteral("in"))})
            .exitCode == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsMount && !canMount) {
            std::printf("skipped %s: no mount namespace with tmpfs here\n", c.what);
            continue;
        }
        if (c.notAsRoot && ::geteuid() == 0) {
            std::printf("skipped %s: run as the superuser\n", c.what);
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("disk"))));
        // The tool's temporaries are listed from inside, before the namespace goes.
        const QString inner =
            QStringLiteral("cli=$0; %1 || exit 99; \"$cli\" \"$@\"; rc=$?; "
                           "echo \"left: $(ls -A disk | grep -vx fill | tr '\\n' ' ')\" >&2; "
                           "exit $rc")
                .arg(QLatin1String(c.setUp));
        const QString outer =
            c.needsMount ? QStringLiteral("exec unshare -m sh -c \"$INNER\" \"$0\" \"$@\"") : inner;
        const CliRun r =
            runScript(outer,
                      QStringList{QStringLiteral("render"), QStringLiteral("--out-dir"),
                                  QStringLiteral("disk"), QStringLiteral("--jobs"),
                                  QStringLiteral("1"), QStringLiteral("--json")} +
                          photos,
                      {QStringLiteral("INNER=") + inner});
        EXPECT_EQ(r.exitCode, 75) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(c.error))))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("11 of 12 photos not attempted")))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("left: \n"))) << r.err.toStdString();
        const QJsonObject summary = LastJsonLine(r.out);
        EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 1) << r.out.toStdString();
        EXPECT_EQ(summary.value(QStringLiteral("not_attempted")).toInt(), 11)
            << r.out.toStdString();
        QFile::setPermissions(file(QStringLiteral("disk")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(file(QStringLiteral("disk"))).removeRecursively();
    }
}

// Past the file-size limit the signal ends the run as it would any program,
// and the temporary it was writing goes with it.
TEST_F(WriteFaultsTest, TheFileSizeSignalRemovesTheTemporaryInFlight) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 200, 150);
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("out"))));
    const CliRun r =
        runScript(QStringLiteral("ulimit -f 1; \"$0\" \"$@\"; echo \"rc=$?\""),
                  {QStringLiteral("render"), QStringLiteral("--out-dir"), QStringLiteral("out"),
                   QStringLiteral("--format"), QStringLiteral("png"), photo});
    EXPECT_TRUE(r.out.contains(QStringLiteral("rc=%1").arg(128 + SIGXFSZ))) << r.out.toStdString();
    EXPECT_EQ(QDir(file(QStringLiteral("out")))
                  .entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot),
              QStringList());
}

// Once an output is renamed into place its folder is flushed, so that the
// rename itself survives a power cut. Seen in the system calls the tool makes.
TEST_F(WriteFaultsTest, TheFolderIsFlushedAfterTheOutputIsRenamedIntoIt) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 20, 15);
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("out"))));
    const CliRun probe = runScript(QStringLiteral("strace -o /dev/null true"), {});
    ASSERT_EQ(probe.exitCode, 0) << "strace (a test tool of scripts/deps.sh) cannot run: "
                                 << probe.err.toStdString();
    const QString trace = file(QStringLiteral("trace.txt"));
    const CliRun r = runScript(
        QStringLiteral("exec strace -f -y -e trace=fsync,fdatasync,rename,renameat,renameat2 "
                       "-o \"$TRACE\" \"$0\" \"$@\""),
        {QStringLiteral("render"), QStringLiteral("--out-dir"), QStringLiteral("out"), photo},
        {QStringLiteral("TRACE=") + trace});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString folder = QFileInfo(file(QStringLiteral("out"))).canonicalFilePath();
    bool renamed = false, flushedAfter = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.contains("rename") && line.contains("p-pop-grunge.jpg\"") && line.contains("= 0"))
            renamed = true;
        else if (renamed && line.contains("fsync(") &&
                 line.contains(QFile::encodeName(QStringLiteral("<%1>").arg(folder))))
            flushedAfter = true;
    }
    EXPECT_TRUE(renamed) << "no rename of the output in the trace";
    EXPECT_TRUE(flushedAfter) << "the folder " << folder.toStdString()
                              << " was not flushed after the rename";
}

} // namespace
