// What a batch records of itself: the settings digest each output carries,
// which --skip-existing checks before counting an output as done, and the
// manifest that several shards append to at once.
#include "CliTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <set>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::WritePhoto;

// Renders small photos with the tool and reads back what it recorded. One string, the settings
// digest, links the tests: it stands in the metadata of an output and in the manifest's
// "settings". The first test puts different files where an output would go and runs the tool twice
// on each, without and then with --overwrite. The second starts the shards as processes of its
// own, waits for all of them, and only then checks the manifest's lines against the files on disk.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what is there. The folder must already exist, as QFile does not create it, hence the
// mkpath calls in the tests.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A line that does not parse is recorded as a failure and comes back as an empty object, which the
// caller has to test for.
QJsonObject Parse(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << "not a JSON line: " << line.toStdString();
    return doc.object();
}

class ReportTest : public CliTest {
  protected:
    CliRun render(const QStringList& args) {
        return run(QStringList{QStringLiteral("render"), QStringLiteral("--look"),
                               QStringLiteral("grunge")} +
                   args);
    }
};

// An existing output is done only when it is this batch's own finished render;
// anything else of that name is reported (or, with --overwrite, rendered again).
TEST_F(ReportTest, SkipExistingCountsOnlyFinishedRendersOfTheSameSettings) {
    const QString photo = WritePhoto(file(QStringLiteral("shot.png")), 24, 16);
    // done says whether the tool should leave the output alone as finished. A null before stands
    // for a picture that the tool did not make.
    struct Case {
        const char* name;
        QString format;
        QStringList settings; // this run's, besides the format
        // What the output holds before the run, made from a good render of it.
        std::function<QByteArray(const QByteArray& render)> before;
        bool done;
    };
    const auto same = [](const QByteArray& render) { return render; };
    const std::vector<Case> cases = {
        {"a render of the same settings (jpg)", QStringLiteral("jpg"), {}, same, true},
        {"a render of the same settings (png)", QStringLiteral("png"), {}, same, true},
        {"a render of the same settings (tif)", QStringLiteral("tif"), {}, same, true},
        {"the same, its photo's metadata left out",
         QStringLiteral("jpg"),
         {QStringLiteral("--strip-metadata")},
         same,
         true},
        {"an empty file",
         QStringLiteral("jpg"),
         {},
         [](const QByteArray&) { return QByteArray(); },
         false},
        {"a render cut short",
         QStringLiteral("png"),
         {},
         [](const QByteArray& r) { return r.left(r.size() / 2); },
         false},
        {"another program's picture", QStringLiteral("png"), {}, nullptr, false},
        {"a render of another quality",
         QStringLiteral("jpg"),
         {QStringLiteral("--quality"), QStringLiteral("0.8")},
         same,
         false},
        {"a render of another record",
         QStringLiteral("png"),
         {QStringLiteral("--set"), QStringLiteral("imageFadeOut=0.25")},
         same,
         false},
        {"a render of the full size where a preview is asked",
         QStringLiteral("png"),
         {QStringLiteral("--preview")},
         same,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c is a reference into cases, so the pointer difference is its index: the first case gets
        // out-0, the second out-1. A copy of the element would break this, and a shared folder
        // would let one case find another's output.
        const QString out = file(QStringLiteral("out-%1").arg(&c - cases.data()));
        const QString output = out + QStringLiteral("/shot-grunge.") + c.format;
        const QStringList format = {QStringLiteral("--format"), c.format};
        // A good render with the default settings, and the same with this
        // case's settings, made in folders of their own.
        ASSERT_EQ(render(format + QStringList{QStringLiteral("--out-dir"), out + "-default", photo})
                      .exitCode,
                  0);
        // Gives the file that --overwrite has to produce below, compared byte for byte.
        ASSERT_EQ(render(format + c.settings +
                         QStringList{QStringLiteral("--out-dir"), out + "-fresh", photo})
                      .exitCode,
                  0);
        const QByteArray defaultRender =
            Bytes(out + QStringLiteral("-default/shot-grunge.") + c.format);
        const QByteArray fresh = Bytes(out + QStringLiteral("-fresh/shot-grunge.") + c.format);
        // Bytes gives nothing for a missing file as well, so without this check the halved render
        // could be just another empty file.
        ASSERT_FALSE(defaultRender.isEmpty());
        ASSERT_TRUE(QDir().mkpath(out));
        if (c.before) {
            // "same" cases start from the render of their own settings when
            // they are to be done, else from the default one.
            Write(output, c.before(c.done ? fresh : defaultRender));
        } else {
            // As large as the photo, so its size does not give it away as foreign.
            WritePhoto(output, 24, 16);
        }
        // Read back from disk because both branches end in a file; the later checks that it was
        // kept compare with these bytes.
        const QByteArray existing = Bytes(output);

        const QStringList args =
            format + c.settings +
            QStringList{QStringLiteral("--out-dir"), out, QStringLiteral("--skip-existing"),
                        QStringLiteral("--json"), photo};
        CliRun r = render(args);
        if (c.done) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(QLatin1String("\"status\":\"skipped\"")))
                << r.out.toStdString();
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(output) && r.err.contains(QLatin1String("--overwrite")))
                << r.err.toStdString();
        }
        EXPECT_EQ(Bytes(output), existing) << "an existing output was replaced without --overwrite";

        // With --overwrite as well, what is not done is rendered again, and
        // what is done is kept as it is.
        r = render(args + QStringList{QStringLiteral("--overwrite")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(
            r.out.contains(c.done ? QLatin1String("\"skipped\"") : QLatin1String("\"rendered\"")))
            << r.out.toStdString();
        // For example, the default-quality file of the quality case becomes the 0.8 render, and
        // the empty file becomes the default one. Equal bytes also mean that two runs with the
        // same settings write the same file, whatever the output folder.
        EXPECT_EQ(Bytes(output), c.done ? existing : fresh);
    }
}

// Six shards appending to one manifest at once: every line is whole and
// parses, every input has one line naming what was written, and each shard
// adds one summary.
TEST_F(ReportTest, ConcurrentShardsAppendWholeLinesToOneManifest) {
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("in"))));
    QStringList inputs;
    // Sizes go from 6 x 5 to 12 x 7 and repeat after 21 photos. The space and the quotes in the
    // names have to survive both the list file and the JSON, where quotes are escaped.
    for (int i = 0; i < 60; ++i)
        inputs << WritePhoto(file(QStringLiteral("in/p%1 \"q\".png").arg(i)), 6 + i % 7, 5 + i % 3);
    const QString broken = file(QStringLiteral("in/broken.png"));
    Write(broken, QByteArray("\x89PNG\r\n\x1a\n not a picture"));
    inputs << broken;
    const QString list = file(QStringLiteral("list.txt"));
    Write(list, QFile::encodeName(inputs.join(QLatin1Char('\n'))) + '\n');
    const QString manifest = file(QStringLiteral("shared/manifest.jsonl"));
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("shared"))));
    constexpr int kShards = 6;
    // The shards are started without waiting for any to finish, since they must overlap for their
    // appends to meet. unique_ptr is needed because a QProcess cannot be copied or moved. Its
    // destructor kills a process still running, so a failed ASSERT leaves no shard behind.
    std::vector<std::unique_ptr<QProcess>> shards;
    for (int k = 1; k <= kShards; ++k) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment({}));
        p->setWorkingDirectory(dir.path());
        p->start(QStringLiteral(KESTROVA_CLI),
                 {QStringLiteral("render"), QStringLiteral("--inputs-from"), list,
                  QStringLiteral("--shard"), QStringLiteral("%1/%2").arg(k).arg(kShards),
                  QStringLiteral("--out-dir"), file(QStringLiteral("out")),
                  QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("--jobs"),
                  QStringLiteral("3"), QStringLiteral("--report"), manifest});
        ASSERT_TRUE(p->waitForStarted(30000));
        shards.push_back(std::move(p));
    }
    int failedShards = 0;
    for (auto& p : shards) {
        ASSERT_TRUE(p->waitForFinished(120000)) << "a shard did not finish within 2 minutes";
        // The exit code means something only after a normal exit, so this comes first.
        ASSERT_EQ(p->exitStatus(), QProcess::NormalExit);
        failedShards += p->exitCode() == 1;
        EXPECT_TRUE(p->exitCode() == 0 || p->exitCode() == 1) << p->exitCode();
    }
    EXPECT_EQ(failedShards, 1) << "only the broken photo's shard fails";

    const QByteArray text = Bytes(manifest);
    ASSERT_TRUE(text.endsWith('\n'));
    std::map<QString, QJsonObject> byInput;
    std::set<QString> shardsSummarised, settings;
    int photos = 0;
    // As the text ends in a newline, split gives an empty last piece, which is passed over.
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = Parse(line);
        ASSERT_FALSE(o.isEmpty()) << line.toStdString();
        // Summary lines are included. A line without the key adds an empty string, so the single
        // value expected at the end covers that too.
        settings.insert(o.value(QStringLiteral("settings")).toString());
        EXPECT_FALSE(o.value(QStringLiteral("host")).toString().isEmpty());
        EXPECT_FALSE(o.value(QStringLiteral("version")).toString().isEmpty());
        const QString shard = o.value(QStringLiteral("shard")).toString();
        EXPECT_TRUE(shard.endsWith(QStringLiteral("/%1").arg(kShards))) << line.toStdString();
        if (o.value(QStringLiteral("summary")).toBool()) {
            EXPECT_TRUE(shardsSummarised.insert(shard).second)
                << "two summaries of " << shard.toStdString();
            photos += o.value(QStringLiteral("photos")).toInt();
            // A missing exit reads as -1 and matches neither value. The shard with the failed
            // photo must say 1, the others 0.
            EXPECT_EQ(o.value(QStringLiteral("exit")).toInt(-1),
                      o.value(QStringLiteral("failed")).toInt() > 0 ? 1 : 0);
            continue;
        }
        const QString input = o.value(QStringLiteral("input")).toString();
        EXPECT_TRUE(byInput.emplace(input, o).second) << "two lines for " << input.toStdString();
    }
    EXPECT_EQ(shardsSummarised.size(), size_t(kShards));
    // The sum is 61, as the broken photo counts too. Together with one line for each input, it
    // shows that the shards divided the list without gaps or overlap.
    EXPECT_EQ(photos, inputs.size());
    EXPECT_EQ(settings.size(), 1u) << "every shard made its outputs the same way";
    ASSERT_EQ(byInput.size(), size_t(inputs.size()));
    for (const QString& input : inputs) {
        // operator[] adds an empty object for an input without a line; its milliseconds then read
        // as -1 and fail below.
        const QJsonObject& o = byInput[input];
        SCOPED_TRACE(input.toStdString());
        EXPECT_GE(o.value(QStringLiteral("milliseconds")).toInt(-1), 0);
        const QString output = o.value(QStringLiteral("output")).toString();
        if (input == broken) {
            EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
            EXPECT_TRUE(o.value(QStringLiteral("message")).toString().contains(broken));
            // isNull is false for an absent key, so a failed photo must have sha256 and size
            // written out as null.
            EXPECT_TRUE(o.value(QStringLiteral("sha256")).isNull());
            EXPECT_TRUE(o.value(QStringLiteral("size")).isNull());
            continue;
        }
        EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("rendered"));
        const QByteArray bytes = Bytes(output);
        ASSERT_FALSE(bytes.isEmpty()) << output.toStdString();
        // Size and hash are taken from the file on disk, so the line has to describe the finished
        // output, embedded metadata included.
        EXPECT_EQ(o.value(QStringLiteral("size")).toInteger(), bytes.size());
        EXPECT_EQ(o.value(QStringLiteral("sha256")).toString(),
                  QString::fromLatin1(
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        // Each output carries the digest, however many photos were written at once.
        ImageStatus status;
        PhotoMetadata metadata;
        ASSERT_TRUE(DecodeImageFile(QFile::encodeName(output).toStdString(), &status, &metadata))
            << status.message;
        EXPECT_EQ(RenderSettingsOf(metadata),
                  o.value(QStringLiteral("settings")).toString().toStdString());
    }
}

TEST_F(ReportTest, AManifestThatCannotBeOpenedStopsTheRunBeforeAnythingIsRendered) {
    const QString photo = WritePhoto(file(QStringLiteral("shot.png")), 8, 6);
    // Only the manifest's folder is missing; the look and the photo are usable, so nothing else
    // should stop the run.
    const CliRun r =
        render({QStringLiteral("--report"), file(QStringLiteral("no/such/folder/m.jsonl")),
                QStringLiteral("--out-dir"), file(QStringLiteral("out")), photo});
    // 75 sets this apart from the 1 given when a photo fails.
    EXPECT_EQ(r.exitCode, 75) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("no/such/folder/m.jsonl"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("out/shot-grunge.jpg"))));
}

} // namespace
