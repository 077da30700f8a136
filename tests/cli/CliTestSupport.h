// The fixture of the command-line tests: kestrova-cli run as a user runs it,
// on small photos made here, in an isolated home with a small resource folder.
#pragma once

#include "app/AppTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <cstring>
#include <functional>

namespace clitest {

using apptest::IsolatedHome;
using apptest::WritePhoto;

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// What a run is given besides its arguments.
struct RunWith {
    QString resources;       // empty: the isolated home's
    QByteArray input;        // written to standard input, which is then closed
    QStringList environment; // NAME=VALUE added to the environment
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        IsolatedHome::get();
        ASSERT_TRUE(dir.isValid());
    }

    QProcessEnvironment environment(const RunWith& with) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTROVA_RESOURCES"),
                   with.resources.isEmpty() ? IsolatedHome::get().resources() : with.resources);
        for (const QString& kv : with.environment)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        return env;
    }

    CliRun run(const QStringList& args, const RunWith& with) {
        QProcess p;
        p.setProcessEnvironment(environment(with));
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(KESTROVA_CLI), args);
        EXPECT_TRUE(p.waitForStarted(30000)) << "kestrova-cli did not start";
        if (!with.input.isEmpty())
            p.write(with.input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000))
            << "kestrova-cli did not finish within 2 minutes: " << args.join(' ').toStdString();
        CliRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    CliRun run(const QStringList& args, const QString& resources = {}) {
        RunWith with;
        with.resources = resources;
        return run(args, with);
    }

    // The same under an address-space limit (in KiB), one kernel thread.
    CliRun runLimited(int limitKiB, const QStringList& args) {
        QStringList shellArgs = {QStringLiteral("-c"),
                                 QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(limitKiB),
                                 QStringLiteral(KESTROVA_CLI)};
        shellArgs += args;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTROVA_RESOURCES"), IsolatedHome::get().resources());
        env.insert(QStringLiteral("KESTROVA_THREADS"), QStringLiteral("1"));
        env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
        env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("/bin/sh"), shellArgs);
        EXPECT_TRUE(p.waitForFinished(120000));
        CliRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    static std::unique_ptr<SxImageRgbaBytes> Decode(const QString& path) {
        return DecodeImageFile(QFile::encodeName(path).toStdString());
    }

    // What the controller renders at full size for this photo, after `setUp`
    // has given the look at `lookIndex` its record.
    static std::unique_ptr<SxImageRgbaBytes>
    renderInProcess(const QString& photo, int lookIndex,
                    const std::function<void(LookController&)>& setUp) {
        apptest::RecordingView view;
        ImmediateScheduler scheduler;
        AppController app(view, scheduler);
        LookController* look = app.effectAt(lookIndex);
        app.setActiveEffect(look);
        if (setUp)
            setUp(*look);
        EXPECT_TRUE(app.loadImage(photo));
        return app.RenderHiResEffect();
    }

    static void expectSamePixels(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b) {
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.pixelCount()) * 4), 0);
    }

    QTemporaryDir dir;
};

} // namespace clitest
