// The window's Apply Look to Photos (LookBatch) against `kestrova-cli render`:
// the same bytes for the same look, the command line's rules for names and
// existing files, a photo that fails in the middle, and Cancel.
#include "CliTestSupport.h"

#include "EffectRegistry.h"
#include "LookBatch.h"

#include <QDir>

#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <future>
#include <mutex>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::WritePhoto;
using Outcome = LookBatchItem::Outcome;

class WindowBatchTest : public CliTest {
  protected:
    // The look at `lookIndex` with `set` ("label=value") applied, as the
    // window holds it.
    static LookState lookWith(int lookIndex, const QString& set) {
        apptest::RecordingView view;
        ImmediateScheduler scheduler;
        AppController app(view, scheduler);
        LookController* look = app.effectAt(lookIndex);
        if (!set.isEmpty()) {
            QString error;
            EXPECT_TRUE(look->setFieldFromText(set.section(QLatin1Char('='), 0, 0),
                                               set.section(QLatin1Char('='), 1), &error))
                << error.toStdString();
        }
        return look->state();
    }

    // A photo made in code at `name` under the test's folder.
    QString photo(const QString& name, int w, int h, bool alphaRamp = false) {
        QDir().mkpath(QFileInfo(file(name)).path());
        return WritePhoto(file(name), w, h, alphaRamp);
    }

    LookBatchRequest request(const QStringList& inputs, const QString& out, int lookIndex = 2,
                             const QString& set = {}) {
        QDir().mkpath(out);
        LookBatchRequest r;
        r.inputs = inputs;
        r.outFolder = out;
        r.lookIndex = lookIndex;
        r.look = lookWith(lookIndex, set);
        return r;
    }

    // The files of a folder, hidden ones (a writer's temporary file) too.
    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // kestrova-cli render of `inputs` into `out` with the look named `cli`,
    // `set` given as --set, as `format`, and `quality` for a JPEG.
    void renderWithCli(const QStringList& inputs, const QString& out, const QString& cli,
                       const QString& set, const QString& format, float quality) {
        QStringList args = {QStringLiteral("render"),
                            QStringLiteral("--look"),
                            cli,
                            QStringLiteral("--format"),
                            format,
                            QStringLiteral("--out-dir"),
                            out};
        if (!set.isEmpty())
            args << QStringLiteral("--set") << set;
        if (format == QStringLiteral("jpg"))
            args << QStringLiteral("--quality") << QString::number(double(quality));
        args << inputs;
        QDir().mkpath(out);
        const CliRun run = this->run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }

    // The two folders hold files of the same names and the same bytes.
    static void expectTheSameFiles(const QString& byWindow, const QString& byCli) {
        ASSERT_EQ(filesIn(byWindow), filesIn(byCli));
        for (const QString& name : filesIn(byWindow)) {
            const auto a = Platform::ReadBytes(QDir(byWindow).filePath(name));
            const auto b = Platform::ReadBytes(QDir(byCli).filePath(name));
            ASSERT_TRUE(a && b) << name.toStdString();
            EXPECT_TRUE(*a == *b) << name.toStdString() << " differs from the command line's";
        }
    }

    static QString describe(const LookBatch& batch) {
        QString text;
        for (const LookBatchItem& item : batch.items())
            text += QStringLiteral("%1 -> %2: %3 %4\n")
                        .arg(item.input, item.output)
                        .arg(int(item.outcome))
                        .arg(item.reason);
        return text;
    }
};

// Two looks (one changed from its defaults) and two formats, over a JPEG that
// the render follows band by band behind its decoder and a PNG with
// transparency that takes the whole-photo path: every file equals the
// command line's byte for byte.
TEST_F(WindowBatchTest, WritesTheBytesOfTheCommandLine) {
    const QString jpeg = photo(QStringLiteral("in/street.jpg"), 640, 480);
    const QString png = photo(QStringLiteral("in/glass.png"), 300, 200, true);
    struct Case {
        int look;
        QString set; // also given to the command line as --set
        ImageFormatId type;
        QString format;
    };
    const Case cases[] = {
        {2, QStringLiteral("fade-out=0.3"), ImageFormatId::JPEG, QStringLiteral("jpg")},
        {2, QStringLiteral("fade-out=0.3"), ImageFormatId::PNG, QStringLiteral("png")},
        {1, QString(), ImageFormatId::JPEG, QStringLiteral("jpg")},
        {1, QString(), ImageFormatId::PNG, QStringLiteral("png")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString cli = QString::fromLatin1(Looks()[size_t(c.look)].cliName);
        SCOPED_TRACE((cli + QLatin1Char(' ') + c.format).toStdString());
        const QString byWindow = file(QStringLiteral("window%1").arg(n));
        const QString byCli = file(QStringLiteral("cli%1").arg(n++));
        LookBatchRequest r = request({jpeg, png}, byWindow, c.look, c.set);
        r.type = c.type;
        if (c.type == ImageFormatId::JPEG)
            r.quality = 0.8f;
        LookBatch batch(r);
        batch.run();
        ASSERT_EQ(batch.count(Outcome::Written), 2) << describe(batch).toStdString();

        renderWithCli({jpeg, png}, byCli, cli, c.set, c.format, 0.8f);
        ASSERT_EQ(filesIn(byWindow).size(), 2);
        expectTheSameFiles(byWindow, byCli);
    }
}

// The window's own Save of a look writes the bytes kestrova-cli render writes
// with that look and the same choices, the recorded settings included (so a
// later batch finds the window's file finished and leaves it).
TEST_F(WindowBatchTest, TheWindowsSaveWritesTheBytesOfTheCommandLine) {
    const QString jpeg = photo(QStringLiteral("in/street.jpg"), 640, 480);
    struct Case {
        int look;
        QString set;
        ImageFormatId type;
        float quality;
        QString format;
    };
    const Case cases[] = {
        {2, QStringLiteral("fade-out=0.3"), ImageFormatId::JPEG, 0.8f, QStringLiteral("jpg")},
        {1, QString(), ImageFormatId::PNG, 1.0f, QStringLiteral("png")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString cli = QString::fromLatin1(Looks()[size_t(c.look)].cliName);
        SCOPED_TRACE((cli + QLatin1Char(' ') + c.format).toStdString());
        const QString byWindow = file(QStringLiteral("save%1").arg(n));
        const QString byCli = file(QStringLiteral("render%1").arg(n++));
        QDir().mkpath(byWindow);
        const QString name = QFileInfo(BatchOutputName(jpeg, cli, c.type)).fileName();
        {
            apptest::RecordingView view;
            ImmediateScheduler scheduler;
            AppController app(view, scheduler);
            ASSERT_TRUE(app.loadImage(jpeg));
            app.setActiveEffect(app.effectAt(c.look));
            app.effectAt(c.look)->restoreState(lookWith(c.look, c.set));
            view.saveAnswer = SaveFileChoice{QDir(byWindow).filePath(name), c.type, c.quality};
            ASSERT_TRUE(app.savePhoto());
            ASSERT_EQ(app.lastSavedPath(), QDir(byWindow).filePath(name))
                << (view.errors.empty() ? std::string() : view.errors.back().toStdString());
        }
        renderWithCli({jpeg}, byCli, cli, c.set, c.format, c.quality);
        expectTheSameFiles(byWindow, byCli);
    }
}

// A photo that does not decode, between two that do: it is reported with
// its name and why, the others are written, and nothing is left for it.
TEST_F(WindowBatchTest, APhotoThatFailsInTheMiddleIsReportedAndTheOthersWritten) {
    const QString first = photo(QStringLiteral("in/a.jpg"), 200, 150);
    const QString broken = file(QStringLiteral("in/b.jpg"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8\xFF\xE0 not a photo at all");
    }
    const QString last = photo(QStringLiteral("in/c.png"), 150, 200, true);
    const QString out = file(QStringLiteral("out"));
    LookBatch batch(request({first, broken, last}, out));
    batch.run();
    const auto& items = batch.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].outcome, Outcome::Written) << describe(batch).toStdString();
    EXPECT_EQ(items[1].outcome, Outcome::Failed);
    EXPECT_TRUE(items[1].reason.contains(broken)) << items[1].reason.toStdString();
    EXPECT_EQ(items[2].outcome, Outcome::Written) << describe(batch).toStdString();
    EXPECT_EQ(filesIn(out),
              (QStringList{QStringLiteral("a-grunge.jpg"), QStringLiteral("c-grunge.jpg")}));
    for (const QString& name : filesIn(out))
        EXPECT_NE(Decode(QDir(out).filePath(name)), nullptr) << name.toStdString();
}

// Cancel while the first photo is being made: it stops, the others are not
// started, and the folder holds nothing (no file, no temporary file).
TEST_F(WindowBatchTest, CancelStopsThePhotoBeingMadeAndLeavesNothing) {
    QStringList inputs;
    for (const char* name : {"in/one.jpg", "in/two.jpg", "in/three.jpg"})
        inputs << photo(QLatin1String(name), 1600, 1200);
    const QString out = file(QStringLiteral("out"));
    LookBatch batch(request(inputs, out));

    // The worker, once it reports that the first photo is under way, holds
    // until the test has cancelled, so the cancel lands in the middle of it.
    std::mutex lock;
    std::condition_variable changed;
    bool underWay = false, cancelled = false;
    auto worker = std::async(std::launch::async, [&] {
        batch.run([&](int index, double fraction) {
            if (index != 0 || fraction <= 0.0 || fraction >= 0.2)
                return;
            std::unique_lock<std::mutex> hold(lock);
            underWay = true;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(60), [&] { return cancelled; });
        });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(120), [&] { return underWay; }))
            << "the batch never reported the first photo under way";
        batch.cancel();
        cancelled = true;
        changed.notify_all();
    }
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(120)), std::future_status::ready)
        << "the batch did not end within 2 minutes of Cancel";
    EXPECT_TRUE(batch.isCancelled());
    ASSERT_EQ(batch.items().size(), 3u);
    for (const LookBatchItem& item : batch.items())
        EXPECT_EQ(item.outcome, Outcome::Cancelled) << describe(batch).toStdString();
    EXPECT_TRUE(batch.items()[1].reason.contains(QStringLiteral("not started")));
    EXPECT_EQ(filesIn(out), QStringList());
}

// The command line's rules for outputs: a finished render of the same
// settings is skipped, another file of that name is reported and kept (or
// replaced when asked), and two photos that would get one name, or an output
// that would replace a photo, are refused before anything is written.
TEST_F(WindowBatchTest, ExistingFilesAndCollidingNamesFollowTheCommandLineRules) {
    const QString a = photo(QStringLiteral("in/a.png"), 120, 90);
    const QString twin = photo(QStringLiteral("other/a.png"), 90, 120);
    const QString out = file(QStringLiteral("out"));
    {
        LookBatch batch(request({a, twin}, out));
        batch.run();
        EXPECT_EQ(batch.items()[0].outcome, Outcome::Written) << describe(batch).toStdString();
        EXPECT_EQ(batch.items()[1].outcome, Outcome::Failed);
        EXPECT_TRUE(batch.items()[1].reason.contains(QStringLiteral("earlier photo")))
            << batch.items()[1].reason.toStdString();
    }
    const QString made = QDir(out).filePath(QStringLiteral("a-grunge.jpg"));
    const auto firstBytes = Platform::ReadBytes(made);
    ASSERT_TRUE(firstBytes);
    {
        LookBatch again(request({a}, out));
        again.run();
        EXPECT_EQ(again.items()[0].outcome, Outcome::Skipped) << describe(again).toStdString();
    }
    {
        // Other settings: the file is not this batch's and stays unless replaced.
        LookBatchRequest other = request({a}, out, 2, QStringLiteral("fade-out=0.9"));
        LookBatch kept(other);
        kept.run();
        EXPECT_EQ(kept.items()[0].outcome, Outcome::Failed) << describe(kept).toStdString();
        EXPECT_TRUE(kept.items()[0].reason.contains(QStringLiteral("other settings")));
        EXPECT_TRUE(Platform::ReadBytes(made) == firstBytes);
        other.replaceExisting = true;
        LookBatch replaced(other);
        replaced.run();
        EXPECT_EQ(replaced.items()[0].outcome, Outcome::Written);
        EXPECT_FALSE(Platform::ReadBytes(made) == firstBytes);
    }
    {
        // An output in the photos' own folder named as one of the photos.
        const QString self = photo(QStringLiteral("in/b-grunge.jpg"), 60, 40);
        const QString b = photo(QStringLiteral("in/b.png"), 60, 40);
        LookBatch refused(request({b, self}, file(QStringLiteral("in"))));
        refused.run();
        EXPECT_EQ(refused.items()[0].outcome, Outcome::Failed) << describe(refused).toStdString();
        EXPECT_TRUE(refused.items()[0].reason.contains(QStringLiteral("never overwritten")));
    }
}

// A write that every later one would fail alike (here past the file-size
// limit) ends the batch as it ends the command line's run: it is reported
// with the system's reason, the rest are not attempted, and nothing is left.
TEST_F(WindowBatchTest, AWriteThatEveryLaterOneWouldFailEndsTheBatch) {
    QStringList inputs;
    for (const char* name : {"in/a.png", "in/b.png", "in/c.png"})
        inputs << photo(QLatin1String(name), 300, 200);
    const QString out = file(QStringLiteral("out"));
    LookBatchRequest r = request(inputs, out);
    r.type = ImageFormatId::PNG;
    LookBatch batch(r);
    // Only the batch writes while the limit holds; the signal that would end
    // the process is ignored, so the write fails with EFBIG instead.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 1024;
    void (*signalBefore)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    batch.run();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);

    const auto& items = batch.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].outcome, Outcome::Failed) << describe(batch).toStdString();
    EXPECT_TRUE(items[0].reason.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << items[0].reason.toStdString();
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(items[i].outcome, Outcome::NotAttempted) << describe(batch).toStdString();
        EXPECT_TRUE(items[i].reason.contains(items[0].reason)) << items[i].reason.toStdString();
    }
    EXPECT_EQ(filesIn(out), QStringList());
}

// A folder stands for its photos in name order; other files are left out.
TEST_F(WindowBatchTest, AFolderGivesItsPhotosInNameOrder) {
    const QString folder = file(QStringLiteral("shoot"));
    photo(QStringLiteral("shoot/IMG_10.jpg"), 20, 20);
    photo(QStringLiteral("shoot/IMG_9.png"), 20, 20);
    QFile notes(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    const QString single = photo(QStringLiteral("extra.tif"), 20, 20);
    const QStringList photos = BatchPhotos({folder, single});
    ASSERT_EQ(photos.size(), 3) << photos.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(photos[0].endsWith(QStringLiteral("/IMG_9.png")));
    EXPECT_TRUE(photos[1].endsWith(QStringLiteral("/IMG_10.jpg")));
    EXPECT_EQ(photos[2], single);
}

} // namespace
