// Batches driven by job engines: inputs from lists, shards, re-runs that skip
// what is done, and JSON lines that agree with the files written.
#include "CliTestSupport.h"

#include "BatchInputs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::IsolatedHome;
using clitest::RunWith;
using clitest::WritePhoto;

// The JSON lines of a run: the photos' objects and the summary.
struct JsonRun {
    // Kept in the order the lines were printed. The tests below find photos by their "input" field
    // and do not depend on that order.
    std::vector<QJsonObject> photos;
    // Empty until a summary line has been read, and ParseJsonLines uses that emptiness to tell
    // whether one was seen.
    QJsonObject summary;
};

// Checks the shape of the output while reading it: one JSON object a line, photos first, exactly
// one summary last. It uses EXPECT, as the ASSERT macros need a function that returns void. A line
// that does not parse is therefore reported and still counted as a photo with no fields.
JsonRun ParseJsonLines(const QString& out) {
    JsonRun run;
    // Skipping empty parts drops the piece after the final newline, which would otherwise be
    // parsed as broken JSON.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << "not JSON: " << line.toStdString();
        EXPECT_TRUE(doc.isObject()) << line.toStdString();
        const QJsonObject o = doc.object();
        // A missing "summary" key reads as false, so photo lines need no marker of their own.
        if (o.value(QStringLiteral("summary")).toBool()) {
            EXPECT_TRUE(run.summary.isEmpty()) << "two summaries";
            run.summary = o;
        } else {
            // The summary counts the whole batch, so a photo reported after it would make those
            // counts wrong.
            EXPECT_TRUE(run.summary.isEmpty())
                << "a photo after the summary: " << line.toStdString();
            run.photos.push_back(o);
        }
    }
    // A run that died before its summary fails here with its whole output, instead of later as a
    // puzzling count.
    EXPECT_FALSE(run.summary.isEmpty()) << "no summary in:\n" << out.toStdString();
    return run;
}

// SHA-256 as 32 raw bytes, or an empty array when the file cannot be opened. Two unreadable files
// compare equal, so a match means something where at least one of them is known to exist.
QByteArray Digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class BatchTest : public CliTest {
  protected:
    // n small photos named with spaces, listed one a line in inputs.txt.
    // n photos of (8 + i % 5) x (6 + i % 3) pixels, times `scale`.
    QStringList writePhotos(int n, int scale = 1) {
        // mkpath also succeeds when the folder is already there.
        EXPECT_TRUE(QDir().mkpath(file(QStringLiteral("in"))));
        QStringList paths;
        // The cycles of 5 and 3 repeat together after 15 photos, so the first 15 all differ in
        // size. Photo 7, for example, is 8 + 2 = 10 by 6 + 1 = 7 pixels; at scale 60, photo 0 is
        // 480 by 360.
        for (int i = 0; i < n; ++i)
            paths << WritePhoto(file(QStringLiteral("in/photo %1.png").arg(i)), (8 + i % 5) * scale,
                                (6 + i % 3) * scale);
        return paths;
    }
    // Writes one path a line in the file-name encoding, replacing a list of the same name. An
    // empty list becomes a single newline, that is, one empty line and no names.
    QString writeList(const QStringList& paths,
                      const QString& name = QStringLiteral("inputs.txt")) {
        // The file is flushed and closed when f goes out of scope, so the caller can hand the path
        // straight to the tool.
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QFile::encodeName(paths.join(QLatin1Char('\n'))) + "\n");
        return file(name);
    }
};

// Runs every shard of every split from 1 to 7 parts, 28 runs in all, and counts how often each
// photo is reported. Each split has its own output folder, so the number of files there belongs to
// that split alone.
TEST_F(BatchTest, ShardsOfOneToSevenPartsCoverTheListExactlyOnce) {
    // 50 does not divide evenly by 3, 4, 6 or 7, so uneven shards are tried too.
    QStringList photos = writePhotos(50);
    const QString list = writeList(photos);
    for (int n = 1; n <= 7; ++n) {
        // The output folder is made by whichever shard comes first.
        const QString out = file(QStringLiteral("out/%1-parts").arg(n));
        // How many shards of this split reported each input.
        std::map<QString, int> seen;
        // Starting from the total and from zero lets the first shard replace both values.
        int smallest = 50, largest = 0;
        for (int k = 1; k <= n; ++k) {
            // Every other shard reads the same list in another order: the
            // partition depends on the paths, not on their order.
            QStringList shuffled = photos;
            // Even shards read the list backwards. If shards were cut by position in the list,
            // shards 1 and 2 of 2 would then take the same photos.
            if (k % 2 == 0)
                std::reverse(shuffled.begin(), shuffled.end());
            const QString own = writeList(shuffled, QStringLiteral("list-%1-%2.txt").arg(n).arg(k));
            const CliRun r = run(
                {QStringLiteral("render"), QStringLiteral("--inputs-from"), k % 2 == 0 ? own : list,
                 QStringLiteral("--shard"), QStringLiteral("%1/%2").arg(k).arg(n),
                 QStringLiteral("--out-dir"), out, QStringLiteral("--jobs"), QStringLiteral("2"),
                 QStringLiteral("--json"), QStringLiteral("--format"), QStringLiteral("png")});
            // Later checks add up all the shards, so one failed run makes the rest meaningless and
            // the test stops.
            ASSERT_EQ(r.exitCode, 0) << k << "/" << n << ": " << r.err.toStdString();
            const JsonRun json = ParseJsonLines(r.out);
            for (const QJsonObject& o : json.photos) {
                // Without --skip-existing and with a fresh folder, each photo has to be rendered;
                // any other status means that two shards met.
                EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("rendered"));
                // The path is counted as the tool reports it and looked up below as it was listed,
                // so it must come back unchanged.
                ++seen[o.value(QStringLiteral("input")).toString()];
            }
            smallest = std::min(smallest, int(json.photos.size()));
            largest = std::max(largest, int(json.photos.size()));
        }
        // Checked before the loop below, because seen[p] inserts a missing path with a count of 0
        // and would raise the size.
        EXPECT_EQ(seen.size(), 50u) << n << " shards";
        for (const QString& p : photos)
            EXPECT_EQ(seen[p], 1) << p.toStdString() << " in " << n << " shards";
        // Shards may differ by one photo at most: 50 in 7 parts has to be one shard of 8 and six
        // of 7.
        EXPECT_LE(largest - smallest, 1) << n << " shards";
        // Fifty files also show that no two photos were given the same output name.
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 50) << n << " shards";
    }
    // The environment gives the 0-based index of an array job.
    const CliRun r = run({QStringLiteral("render"), QStringLiteral("--inputs-from"), list,
                          QStringLiteral("--shard-from-env"), QStringLiteral("TASK_INDEX/7"),
                          QStringLiteral("--out-dir"), file(QStringLiteral("out/7-parts")),
                          QStringLiteral("--skip-existing"), QStringLiteral("--json")},
                         RunWith{{}, {}, {QStringLiteral("TASK_INDEX=0")}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The same shard asked for directly: index 0 of 7 in the environment is part 1 of 7 here. The
    // comparison takes the inputs reported by both runs and leaves their status aside, since the
    // second run finds what the first has written.
    const CliRun first = run({QStringLiteral("render"), QStringLiteral("--inputs-from"), list,
                              QStringLiteral("--shard"), QStringLiteral("1/7"),
                              QStringLiteral("--out-dir"), file(QStringLiteral("out/7-parts")),
                              QStringLiteral("--skip-existing"), QStringLiteral("--json")});
    // Sets, because two jobs may report the same photos in a different order.
    std::set<QString> a, b;
    for (const QJsonObject& o : ParseJsonLines(r.out).photos)
        a.insert(o.value(QStringLiteral("input")).toString());
    for (const QJsonObject& o : ParseJsonLines(first.out).photos)
        b.insert(o.value(QStringLiteral("input")).toString());
    EXPECT_EQ(a, b);
    // 50 is 7 x 7 + 1, and the first shard is the one that takes the extra photo.
    EXPECT_EQ(a.size(), 8u);
}

// Passes relative names through standard input and expects them back unchanged in the JSON, then
// checks the list splitter directly on input that is awkward to produce through a run.
TEST_F(BatchTest, NulSeparatedListsOnStandardInputCarryAnyName) {
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("odd"))));
    // Each name strains a different step: the newline would split a line list, the tab and quotes
    // need escaping in JSON, and the accented letter lies outside ASCII.
    const QStringList names = {
        QStringLiteral("odd/with space.png"), QStringLiteral("odd/new\nline.png"),
        QStringLiteral("odd/tab\tand \"quote\".png"), QStringLiteral("odd/caf\u00e9.png")};
    QByteArray list;
    for (const QString& n : names) {
        WritePhoto(file(n), 10, 8);
        // Adding '\0' as a char keeps it in the array; added as a C string it would be empty.
        list += QFile::encodeName(n) + '\0';
    }
    const CliRun r = run({QStringLiteral("render"), QStringLiteral("--inputs-from"),
                          QStringLiteral("-"), QStringLiteral("-0"), QStringLiteral("--json"),
                          QStringLiteral("--format"), QStringLiteral("png")},
                         RunWith{{}, list, {}});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const JsonRun json = ParseJsonLines(r.out);
    std::set<QString> inputs;
    for (const QJsonObject& o : json.photos)
        inputs.insert(o.value(QStringLiteral("input")).toString());
    // These names have been through the JSON parser, so the check covers both the tool's escaping
    // and its reading of the list.
    EXPECT_EQ(inputs, std::set<QString>(names.begin(), names.end()));
    for (const QString& n : names) {
        // chopped(4) removes ".png". Without --out-dir the output lands beside its photo, so
        // "odd/with space.png" gives "odd/with space-pop-grunge.png".
        const QString out = file(n.chopped(4) + QStringLiteral("-pop-grunge.png"));
        EXPECT_TRUE(QFileInfo::exists(out)) << out.toStdString();
    }
    // Line lists skip empty lines and CR LF endings; a NUL in a line list is an error.
    QStringList paths;
    QString error;
    // The CR goes with its line ending and the empty line is dropped, while the space inside "b
    // c.png" stays.
    EXPECT_TRUE(SplitInputList("a.png\r\n\nb c.png\n", false, &paths, &error));
    EXPECT_EQ(paths, (QStringList{QStringLiteral("a.png"), QStringLiteral("b c.png")}));
    // Emptied so that the next comparison sees the names of one call alone.
    paths.clear();
    // The length is given because a QByteArray made from a literal would stop at the first NUL. In
    // NUL mode a newline belongs to the name, so "z\n" keeps its own, and the closing NUL adds no
    // empty name.
    EXPECT_TRUE(SplitInputList(QByteArray("x\ny\0z\n\0", 7), true, &paths, &error));
    EXPECT_EQ(paths, (QStringList{QStringLiteral("x\ny"), QStringLiteral("z\n")}));
    EXPECT_FALSE(SplitInputList(QByteArray("a\0b\n", 4), false, &paths, &error));
    // The message has to point to the option that would have read this list.
    EXPECT_TRUE(error.contains(QStringLiteral("-0"))) << error.toStdString();
}

// Runs each mistake through the real tool and checks for exit status 2 and a telling part of the
// message. Two batches that are merely empty follow, and those must succeed.
TEST_F(BatchTest, ListAndShardMistakesAreUsageErrors) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 8, 8);
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("folder"))));
    struct Case {
        // Given after "render".
        QStringList args;
        // Extra environment entries as NAME=value.
        QStringList env;
        // A part of the expected error text, not the whole message.
        const char* says;
    };
    // The shard numbers sit just outside the range: 0 and 4 of 3. The environment index counts
    // from 0, so 3 is already too high for three parts. The case where IDX is not set relies on
    // the test's surroundings not defining it.
    const Case cases[] = {
        {{QStringLiteral("--shard"), QStringLiteral("0/3"), photo}, {}, "1 <= K <= N"},
        {{QStringLiteral("--shard"), QStringLiteral("4/3"), photo}, {}, "1 <= K <= N"},
        {{QStringLiteral("--shard"), QStringLiteral("2"), photo}, {}, "K/N"},
        {{QStringLiteral("--shard-from-env"), QStringLiteral("IDX/3"), photo},
         {},
         "IDX is not set"},
        {{QStringLiteral("--shard-from-env"), QStringLiteral("IDX/3"), photo},
         {QStringLiteral("IDX=3")},
         "not an index from 0 to 2"},
        {{QStringLiteral("--shard-from-env"), QStringLiteral("IDX/3"), photo},
         {QStringLiteral("IDX=one")},
         "not an index"},
        {{QStringLiteral("--shard"), QStringLiteral("1/2"), QStringLiteral("--shard-from-env"),
          QStringLiteral("IDX/2"), photo},
         {QStringLiteral("IDX=0")},
         "exclude"},
        {{QStringLiteral("--inputs-from"), file(QStringLiteral("folder"))}, {}, "is a folder"},
        {{QStringLiteral("--inputs-from"), file(QStringLiteral("missing.txt"))}, {}, "missing.txt"},
        {{QStringLiteral("-0"), photo}, {}, "--inputs-from"},
        {{QStringLiteral("--shard"), QStringLiteral("1/2"), QStringLiteral("-o"),
          QStringLiteral("x.png"), photo},
         {},
         "-o names one output"},
    };
    for (const Case& c : cases) {
        const CliRun r =
            run(QStringList{QStringLiteral("render")} + c.args, RunWith{{}, {}, c.env});
        // 2 stands for a command that was given wrongly; a photo that fails gives 1 in the tests
        // below.
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // An empty list, or a shard with nothing in it, is a batch with nothing to do.
    const QString empty = writeList({}, QStringLiteral("empty.txt"));
    // One photo in three parts leaves the third with nothing to do.
    for (const QStringList& args :
         {QStringList{QStringLiteral("--inputs-from"), empty},
          QStringList{QStringLiteral("--shard"), QStringLiteral("3/3"), photo}}) {
        const CliRun r =
            run(QStringList{QStringLiteral("render"), QStringLiteral("--json")} + args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The default of -1 keeps a missing "photos" field from passing as zero.
        EXPECT_EQ(ParseJsonLines(r.out).summary.value(QStringLiteral("photos")).toInt(-1), 0);
    }
}

// Renders the batch once without a break as the reference, stops a second one partway with
// SIGTERM, runs that same command again, and compares the two folders file by file.
TEST_F(BatchTest, AnInterruptedBatchRunAgainWithSkipExistingGivesTheSameBytes) {
    // Photos large enough that the nine left take far longer than the signal.
    const QStringList photos = writePhotos(12, 60);
    const QString list = writeList(photos);
    // One command for all three runs, with only the folder differing. A single job finishes photos
    // one after another, so work is left when the signal comes. --skip-existing has nothing to
    // skip until the resumed run.
    auto command = [&](const QString& out) {
        return QStringList{QStringLiteral("render"),
                           QStringLiteral("--inputs-from"),
                           list,
                           QStringLiteral("--out-dir"),
                           out,
                           QStringLiteral("--look"),
                           QStringLiteral("grunge"),
                           QStringLiteral("--jobs"),
                           QStringLiteral("1"),
                           QStringLiteral("--json"),
                           QStringLiteral("--skip-existing")};
    };
    const QString whole = file(QStringLiteral("whole"));
    const QString resumed = file(QStringLiteral("resumed"));
    ASSERT_TRUE(QDir().mkpath(whole));
    ASSERT_TRUE(QDir().mkpath(resumed));
    // The uninterrupted run that the resumed folder is measured against.
    CliRun r = run(command(whole));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Stopped once three photos are reported done.
    QProcess p;
    // Started by hand because run() returns a finished result, and here the signal has to arrive
    // in the middle. The environment and working folder must therefore be set here.
    p.setProcessEnvironment(environment({}));
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(KESTROVA_CLI), command(resumed));
    ASSERT_TRUE(p.waitForStarted(30000));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Each finished photo is one line, so three newlines mean three photos done. This needs the
    // tool to pass on each line as it happens. Waiting a second at a time lets the loop recheck
    // the clock and notice a process that has ended.
    while (out.count('\n') < 3 && clock.elapsed() < 120000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    ASSERT_GE(out.count('\n'), 3) << "three photos were not reported within two minutes:\n"
                                  << out.toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000)) << "the batch did not end on SIGTERM";
    // May be more than 3, as photos can finish between the third line and the signal. Hidden files
    // are not in this count; the listing after the resumed run includes them.
    const int done = int(QDir(resumed).entryList(QDir::Files).size());
    EXPECT_GE(done, 3);
    // With all twelve done, the second run would skip everything and the test would show nothing
    // about resuming.
    ASSERT_LT(done, 12) << "the batch ended before the signal: nothing was left to resume";

    r = run(command(resumed));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const JsonRun json = ParseJsonLines(r.out);
    // Each file found in the folder must count as finished: with 4 done, the second run skips 4
    // and renders 8.
    EXPECT_EQ(json.summary.value(QStringLiteral("skipped")).toInt(), done);
    EXPECT_EQ(json.summary.value(QStringLiteral("rendered")).toInt(), 12 - done);
    EXPECT_EQ(json.summary.value(QStringLiteral("failed")).toInt(-1), 0);
    const QStringList written = QDir(whole).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 12);
    // Both listings come sorted by name, so they can be compared directly. Asking for hidden files
    // as well makes a leftover temporary show up as a difference.
    EXPECT_EQ(QDir(resumed).entryList(QDir::Files | QDir::Hidden), written)
        << "nothing else, no temporaries";
    // Comparing digests requires a render to be repeatable: nothing that changes from one run to
    // the next may go into the file.
    for (const QString& name : written)
        EXPECT_EQ(Digest(resumed + QLatin1Char('/') + name),
                  Digest(whole + QLatin1Char('/') + name))
            << name.toStdString();
}

// Prepares a batch in which each status occurs, two photos rendered, one skipped and one failed,
// then checks each JSON line against the file on disk and the summary against the lines.
TEST_F(BatchTest, JsonLinesAgreeWithTheFilesWritten) {
    QStringList inputs = writePhotos(3);
    const QString broken = file(QStringLiteral("in/broken.png"));
    {
        // The enclosing block closes the file before the tool reads it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // It starts with the eight-byte PNG signature, so both name and first bytes say PNG and
        // the failure comes from the contents.
        f.write("\x89PNG\r\n\x1a\n not really");
    }
    // The order is now photo 0, broken, photo 1, photo 2, which makes inputs[3] photo 2.
    inputs.insert(1, broken);
    const QString out = file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // One output was rendered before with the same settings and is counted as done.
    ASSERT_EQ(run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
                   QStringLiteral("--format"), QStringLiteral("tif"), QStringLiteral("--out-dir"),
                   out, inputs[3]})
                  .exitCode,
              0);
    // Taken before the batch, to show later that the skipped file was left alone.
    const QByteArray kept = Digest(out + QStringLiteral("/photo 2-bleach.tif"));
    const CliRun r = run(QStringList{QStringLiteral("render"), QStringLiteral("--look"),
                                     QStringLiteral("bleach"), QStringLiteral("--format"),
                                     QStringLiteral("tif"), QStringLiteral("--out-dir"), out,
                                     QStringLiteral("--json"), QStringLiteral("--skip-existing")} +
                         inputs);
    EXPECT_EQ(r.exitCode, 1) << "one photo failed";
    // A carriage return is what redraws a progress bar in place; here standard error is not a
    // terminal.
    EXPECT_FALSE(r.err.contains(QLatin1Char('\r'))) << "no progress bar off a terminal";
    const JsonRun json = ParseJsonLines(r.out);
    // The skipped and the failed photo each get a line too.
    ASSERT_EQ(json.photos.size(), 4u);
    std::map<QString, int> counts;
    for (const QJsonObject& o : json.photos) {
        const QString input = o.value(QStringLiteral("input")).toString();
        const QString output = o.value(QStringLiteral("output")).toString();
        const QString status = o.value(QStringLiteral("status")).toString();
        SCOPED_TRACE(input.toStdString());
        EXPECT_TRUE(inputs.contains(input));
        // Even a failed photo reports the output it would have had. "photo 1.png" in this folder
        // gives "photo 1-bleach.tif".
        EXPECT_EQ(output, out + QLatin1Char('/') + QFileInfo(input).completeBaseName() +
                              QStringLiteral("-bleach.tif"));
        // The time has to be a JSON number, not text; the -1 below keeps an unreadable value from
        // passing as 0.
        EXPECT_TRUE(o.value(QStringLiteral("milliseconds")).isDouble());
        EXPECT_GE(o.value(QStringLiteral("milliseconds")).toInt(-1), 0);
        ++counts[status];
        if (status == QLatin1String("rendered")) {
            auto decoded = DecodeImageFile(QFile::encodeName(output).toStdString());
            ASSERT_TRUE(decoded);
            // The number in the name gives back the size that writePhotos chose: "photo 1" must be
            // 9 by 7 pixels.
            const int i = QFileInfo(input).completeBaseName().section(QLatin1Char(' '), 1).toInt();
            EXPECT_EQ(decoded->width, 8 + i % 5);
            EXPECT_EQ(decoded->height, 6 + i % 3);
        } else if (status == QLatin1String("skipped")) {
            // Skipped means that the earlier bytes are still there.
            EXPECT_EQ(Digest(output), kept);
        } else {
            EXPECT_EQ(status, QStringLiteral("failed"));
            EXPECT_EQ(input, broken);
            EXPECT_TRUE(o.value(QStringLiteral("message")).toString().contains(broken));
            // A failure must not leave a partial file under the output's name.
            EXPECT_FALSE(QFileInfo::exists(output));
        }
    }
    EXPECT_EQ(counts["rendered"], 2);
    EXPECT_EQ(counts["skipped"], 1);
    EXPECT_EQ(counts["failed"], 1);
    // The summary repeats the counts made from the lines: 2 + 1 + 1 = 4.
    EXPECT_EQ(json.summary.value(QStringLiteral("photos")).toInt(), 4);
    EXPECT_EQ(json.summary.value(QStringLiteral("rendered")).toInt(), 2);
    EXPECT_EQ(json.summary.value(QStringLiteral("skipped")).toInt(), 1);
    EXPECT_EQ(json.summary.value(QStringLiteral("failed")).toInt(), 1);
}

// kestrova-cli with its standard error (and output) on a terminal: what the
// terminal received, and the exit status. Fails the test when the run has not
// ended within two minutes.
struct TerminalRun {
    // Stays -1 when the fork fails or a signal ends the tool, so it cannot be mistaken for a real
    // exit status.
    int exitCode = -1;
    // The raw bytes the terminal received, control sequences included.
    std::string seen;
};

// `args` are given to the tool as these bytes.
TerminalRun RunOnTerminal(const QString& folder, const std::vector<std::string>& args) {
    TerminalRun r;
    // argv[0] is the path of the tool itself.
    std::vector<std::string> argv = {KESTROVA_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into the strings of argv, which must not change or go away before execv. The
    // list must end with a null pointer.
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // Both paths are made before the fork, which leaves the child little to do between fork and
    // exec.
    const std::string where = QFile::encodeName(folder).toStdString();
    const std::string resources = QFile::encodeName(IsolatedHome::get().resources()).toStdString();
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, and the parent
    // reads the other end through `terminal`. The call returns 0 in the child and -1 on failure.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // _exit ends the child without running the test program's exit handlers or flushing its
        // buffers a second time.
        if (::chdir(where.c_str()) != 0)
            _exit(126);
        ::setenv("KESTROVA_RESOURCES", resources.c_str(), 1);
        ::execv(pointers[0], pointers.data());
        // Reached when execv fails, since on success it does not return.
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "forkpty failed";
    if (pid <= 0)
        return r;
    // One deadline for the whole run instead of a limit for each read, so a tool that keeps
    // writing without ending is stopped too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{terminal, POLLIN, 0};
        // Both a timeout and a poll error end the run. The kill goes before the break because
        // waitpid below would otherwise wait for a tool that is still running.
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) {
            ADD_FAILURE() << "kestrova-cli on a terminal did not finish within 2 minutes: "
                          << (args.empty() ? std::string() : args.front())
                          << "; it wrote: " << r.seen;
            ::kill(pid, SIGKILL);
            break;
        }
        // Once the tool has closed its side, Linux reports an error here instead of end of file,
        // so zero and negative results are treated alike.
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // the tool has exited and closed the terminal
        // Appended by length, as the output need not end in a NUL and may contain one.
        r.seen.append(buffer, size_t(n));
    }
    ::close(terminal);
    int status = 0;
    // Waiting also removes the ended child from the process table. A tool killed by a signal has
    // not exited normally and keeps the -1.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

// For arguments that a QString can hold; they are turned into file-name bytes and passed to the
// version above.
TerminalRun RunOnTerminal(const QString& folder, const QStringList& args) {
    std::vector<std::string> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a).toStdString());
    return RunOnTerminal(folder, bytes);
}

// The bar moves while a photo is rendered and written, not only when it is
// done: a large photo (written in bands) with each way a look is streamed,
// every band of rows (Grunge) and the whole-picture steps first (Pop Grunge).
TEST_F(BatchTest, ATerminalSeesTheBarMoveWhileAPhotoIsWritten) {
    const QString photo = WritePhoto(file(QStringLiteral("big.jpg")), 2600, 1800);
    for (const char* look : {"grunge", "pop-grunge"}) {
        SCOPED_TRACE(look);
        const TerminalRun r =
            RunOnTerminal(dir.path(), {QStringLiteral("render"), QStringLiteral("--look"),
                                       QLatin1String(look), QStringLiteral("--overwrite"),
                                       QStringLiteral("-o"), QStringLiteral("out.jpg"), photo});
        ASSERT_EQ(r.exitCode, 0) << r.seen;
        // Matches the end of a bar such as "] 0/1 37%" and captures the photos done and the
        // percentage.
        const std::regex bar(R"(\] (\d+)/1 (\d+)%)");
        std::vector<int> whileRendering;
        // Below zero, so that a first bar at 0% passes the check against going back.
        int last = -1;
        bool finished = false;
        // Goes through each redraw the terminal received, in order, not just the final state.
        for (auto it = std::sregex_iterator(r.seen.begin(), r.seen.end(), bar);
             it != std::sregex_iterator(); ++it) {
            const int done = std::stoi((*it)[1]);
            const int percent = std::stoi((*it)[2]);
            // Equal values are allowed, as the bar may be redrawn without having moved.
            EXPECT_GE(percent, last) << "the bar went back in: " << r.seen;
            last = percent;
            // Counts movement during the render alone; 0% and 100% appear even when nothing is
            // reported in between.
            if (done == 0 && percent > 0 && percent < 100)
                whileRendering.push_back(percent);
            finished = finished || (done == 1 && percent == 100);
        }
        EXPECT_TRUE(finished) << "no full bar in: " << r.seen;
        // A set, so that repeated redraws at one percentage count once: 40, 40, 55 would be two
        // values and fail.
        EXPECT_GE(std::set<int>(whileRendering.begin(), whileRendering.end()).size(), 3u)
            << "the bar did not move during the render: " << r.seen;
    }
}

// Names that are not UTF-8 (a Latin-1 e-acute, stray bytes) render from the
// command line and from lists, into outputs named with the same bytes; JSON
// writes each stray byte as \udcNN, and a terminal sees control bytes and
// stray bytes in names escaped.
TEST_F(BatchTest, NamesThatAreNotUtf8KeepTheirBytesFromTheCommandLineToTheOutput) {
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("raw"))));
    // The folder as bytes, so that paths can be joined with names that are not valid text.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/";
    // A lone 0xe9 and the bytes 0xff and 0xfe are not valid UTF-8. The third name is valid and
    // shows that ordinary accents are left unescaped.
    const std::vector<QByteArray> names = {"raw/lat\xe9n.png", "raw/bad\xff\xfe.png",
                                           "raw/caf\xc3\xa9.png"};
    for (const QByteArray& n : names) {
        // WritePhoto takes a QString, so each photo is made under a plain name and then renamed
        // with its exact bytes by the system call.
        WritePhoto(file(QStringLiteral("plain.png")), 10, 8);
        ASSERT_EQ(::rename(QFile::encodeName(file(QStringLiteral("plain.png"))).constData(),
                           (folder + n).constData()),
                  0);
    }
    // The arguments go to the tool as bytes through xargs, which QProcess's
    // strings could not carry.
    auto runWithBytes = [&](const std::vector<QByteArray>& args) {
        QByteArray list;
        for (const QByteArray& a : args)
            list += a + '\0';
        QFile f(file(QStringLiteral("args.bin")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(list);
        // Closed so that xargs finds all the bytes in the file.
        f.close();
        QProcess p;
        p.setProcessEnvironment(environment({}));
        p.setWorkingDirectory(dir.path());
        // xargs splits the file at the NULs and adds the pieces to the tool's command line. The
        // exit status is that of xargs, which is 0 when the tool succeeded.
        p.start(QStringLiteral("xargs"), {QStringLiteral("-0"), QStringLiteral("-a"), f.fileName(),
                                          QStringLiteral(KESTROVA_CLI)});
        EXPECT_TRUE(p.waitForFinished(120000)) << "kestrova-cli did not finish within 2 minutes";
        CliRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Decoding as UTF-8 loses nothing here, since the tool writes stray bytes as ASCII
        // escapes.
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    };
    std::vector<QByteArray> args = {"render", "--json", "--format", "png"};
    args.insert(args.end(), names.begin(), names.end());
    const CliRun r = runWithBytes(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* expected :
         {R"("input":"raw/lat\udce9n.png","output":"raw/lat\udce9n-pop-grunge.png")",
          R"("input":"raw/bad\udcff\udcfe.png","output":"raw/bad\udcff\udcfe-pop-grunge.png")",
          "\"input\":\"raw/caf\xc3\xa9.png\""})
        EXPECT_TRUE(r.out.toUtf8().contains(expected)) << expected << " not in\n"
                                                       << r.out.toStdString();
    for (const QByteArray& n : names) {
        // Looked up by its bytes with access(), so the name on disk must match exactly.
        const QByteArray out = folder + n.chopped(4) + "-pop-grunge.png";
        EXPECT_EQ(::access(out.constData(), F_OK), 0) << "no output " << out.toStdString();
    }

    // From a NUL-separated list, into a folder of their own.
    QByteArray list;
    for (const QByteArray& n : names)
        list += n + '\0';
    QFile f(file(QStringLiteral("list.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(list);
    f.close();
    const CliRun fromList =
        run({QStringLiteral("render"), QStringLiteral("--inputs-from"), f.fileName(),
             QStringLiteral("-0"), QStringLiteral("--out-dir"), QStringLiteral("out")});
    ASSERT_EQ(fromList.exitCode, 0) << fromList.err.toStdString();
    for (const QByteArray& n : names) {
        // mid(4) removes "raw/" and chopped(4) removes ".png". No --format is given this time, so
        // the outputs are JPEG.
        const QByteArray out = folder + "out/" + n.mid(4).chopped(4) + "-pop-grunge.jpg";
        EXPECT_EQ(::access(out.constData(), F_OK), 0) << "no output " << out.toStdString();
    }

    // On a terminal, a name's control bytes cannot drive it.
    const QByteArray hostile = "raw/esc\x1b]0;owned\x07\xe9.png";
    QFile bad(QFile::decodeName(folder + "raw/plain.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Not an image, so the render fails and the error message has to print the name.
    bad.write("not a photo");
    bad.close();
    ASSERT_EQ(::rename((folder + "raw/plain.txt").constData(), (folder + hostile).constData()), 0);
    // The vector type is spelled out to choose the version that takes bytes, as the name is not
    // valid text.
    const TerminalRun t =
        RunOnTerminal(dir.path(), std::vector<std::string>{"render", hostile.toStdString()});
    EXPECT_EQ(t.exitCode, 1) << t.seen;
    // The escapes must arrive as visible characters, a backslash followed by x1b, and the next
    // check makes sure the real sequence is absent.
    EXPECT_NE(t.seen.find("raw/esc\\x1b]0;owned\\x07\\xe9.png"), std::string::npos) << t.seen;
    EXPECT_EQ(t.seen.find("\x1b]0;"), std::string::npos) << "the raw bytes reached the terminal";
}

} // namespace
