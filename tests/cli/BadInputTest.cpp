// kestrova-cli given hostile or mistaken input: preset files that are not
// preset bodies, output names that are folders, links or already taken, a
// header claiming an absurd size, and an interrupted write.
#include "CliTestSupport.h"

#include "EffectRegistry.h"
#include "ImageProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using clitest::CliRun;
using clitest::CliTest;
using clitest::IsolatedHome;
using clitest::WritePhoto;

// An unreadable or missing file gives the same empty array as an empty file, so the checks below
// compare against known bytes: a lost output then fails them.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Existing content is truncated, and the QFile destructor closes the file, so the bytes are
// written out before the caller starts a command. The ASSERT leaves only this helper; the calling
// test goes on after a failure here.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Everything in dir whose name starts with a dot: temporaries of a write.
QStringList HiddenFiles(const QString& dir) {
    // Without QDir::Hidden the dot files would be left out of the listing. The entries "." and
    // ".." are folders, so QDir::Files keeps them from being taken for temporaries.
    return QDir(dir)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

TEST_F(CliTest, APresetFileMustBeASmallRegularTextFile) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 20, 20);
    const QString pipe = file(QStringLiteral("body.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // One byte over the limit, 65537 in all, and plain digits throughout, so size is the only
    // reason to refuse it.
    WriteAll(file(QStringLiteral("big.pre")), QByteArray(64 * 1024 + 1, '1'));
    // The byte 0x01 is valid UTF-8, so this body gets past an encoding check and has to be caught
    // as a control character.
    WriteAll(file(QStringLiteral("controls.pre")), QByteArray("0.5\n0.5\x01\n0.5\n"));
    // In UTF-8 0xE9 opens a three-byte sequence and must be followed by continuation bytes; the
    // letter t is not one, so decoding fails at the first 0xE9.
    WriteAll(file(QStringLiteral("latin1.pre")), QByteArray("0.5\n\xE9t\xE9\n"));
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("folder.pre"))));
    struct Case {
        QString path;
        const char* says;
    };
    // The two devices never reach an end of file, so a command that read first and judged
    // afterwards would not return. The kind of file has to be settled before its content.
    const Case cases[] = {
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {QStringLiteral("/dev/urandom"), "not a regular file"},
        {pipe, "not a regular file"}, // opening it must not wait for a writer
        {file(QStringLiteral("big.pre")), "larger than 64 KiB"},
        {file(QStringLiteral("controls.pre")), "not a text file"},
        {file(QStringLiteral("latin1.pre")), "not UTF-8"},
        {file(QStringLiteral("folder.pre")), "folder"},
        {file(QStringLiteral("missing.pre")), "cannot be read"},
    };
    for (const Case& c : cases) {
        const CliRun r = run({QStringLiteral("render"), QStringLiteral("--preset-file"), c.path,
                              QStringLiteral("--format"), QStringLiteral("png"), photo});
        // Code 2 goes with an option value that is refused; a photo that fails in a batch, as
        // huge.tif does further down, gives 1.
        EXPECT_EQ(r.exitCode, 2) << c.path.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.path)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // This is the name a run without --look or -o would give the PNG, so its absence shows that
    // none of the eight refused runs rendered anyway.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("p-pop-grunge.png"))));

    // Exactly 64 KiB of text is still read (lines past the record are ignored).
    QByteArray body = CreateLook(0)->getEffectPresetForSave().toUtf8() + "\n";
    // Pads with newlines to exactly 65536 bytes: a body of 136 bytes would get 65400 of them.
    // Together with big.pre, one byte longer, this pins the limit from both sides.
    body += QByteArray(64 * 1024 - body.size(), '\n');
    WriteAll(file(QStringLiteral("full.pre")), body);
    const CliRun r = run({QStringLiteral("render"), QStringLiteral("--preset-file"),
                          file(QStringLiteral("full.pre")), QStringLiteral("--format"),
                          QStringLiteral("png"), photo});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(CliTest, APresetFileNamesOnlyShippedTexturesAsSetDoes) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 20, 20);
    std::unique_ptr<LookController> grunge = CreateLook(2);
    const FieldDescriptor* field = FindField(grunge->fields(), "grungeFileName");
    ASSERT_NE(field, nullptr);
    // A path that climbs out with "..", an absolute path, and a bare file name that only looks
    // like a shipped one.
    for (const char* name : {"../Overlays/Overlay_13.jpg", "/etc/passwd", "Overlay_99.jpg"}) {
        SCOPED_TRACE(name);
        // Starts each pass from the look's own saved preset, so the texture name is the only line
        // that can cause the refusal.
        QStringList lines = grunge->getEffectPresetForSave().split(QLatin1Char('\n'));
        // presetLine counts from 1, while the list index starts at 0.
        lines[field->presetLine - 1] = QLatin1String(name);
        const QString body = file(QStringLiteral("textured.pre"));
        WriteAll(body, lines.join(QLatin1Char('\n')).toUtf8());
        const CliRun fromFile =
            run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("grunge"),
                 QStringLiteral("--preset-file"), body, photo});
        const CliRun fromSet =
            run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("grunge"),
                 QStringLiteral("--set"),
                 QStringLiteral("grungeFileName=%1").arg(QLatin1String(name)), photo});
        EXPECT_EQ(fromFile.exitCode, 2) << fromFile.err.toStdString();
        EXPECT_EQ(fromSet.exitCode, 2) << fromSet.err.toStdString();
        // The same reason, after each option's own prefix.
        const QString setPrefix =
            QStringLiteral("--set grungeFileName=%1: ").arg(QLatin1String(name));
        // indexOf gives -1 when the prefix is absent; the assertion below stops the test before
        // that value is used as an offset.
        const qsizetype at = fromSet.err.indexOf(setPrefix);
        ASSERT_GE(at, 0) << fromSet.err.toStdString();
        // Keeps the text between the prefix and the end of its line: from "--set
        // grungeFileName=Overlay_99.jpg: X" followed by a newline, `why` is "X".
        const QString why = fromSet.err.mid(at + setPrefix.size()).section(QLatin1Char('\n'), 0, 0);
        // An empty reason would reduce the next check to the file name and a colon, which nearly
        // any message about the file would satisfy.
        ASSERT_FALSE(why.isEmpty()) << fromSet.err.toStdString();
        EXPECT_TRUE(fromFile.err.contains(body + QStringLiteral(": ") + why))
            << fromFile.err.toStdString() << "\nwanted: " << why.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("p-grunge.jpg"))));

    // A shipped name and the none entry are fine.
    QStringList lines = grunge->getEffectPresetForSave().split(QLatin1Char('\n'));
    // The same line that was refused above now holds a shipped name, so a successful render shows
    // that the name itself, not the edited preset, caused the refusals.
    lines[field->presetLine - 1] = QStringLiteral("Overlay_20.jpg");
    lines[FindField(grunge->fields(), "borderFileName")->presetLine - 1] =
        QLatin1String(LookController::kBorderNone);
    WriteAll(file(QStringLiteral("good.pre")), lines.join(QLatin1Char('\n')).toUtf8());
    const CliRun r =
        run({QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("grunge"),
             QStringLiteral("--preset-file"), file(QStringLiteral("good.pre")), photo});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST_F(CliTest, OutputNamesAreWrittenAsTypedAndCheckedAsWritten) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 24, 16);
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("adir"))));
    // A folder is never an output name.
    for (const QString& out : {file(QStringLiteral("adir")) + QLatin1Char('/'),
                               file(QStringLiteral("adir")), file(QStringLiteral("newdir/"))}) {
        // The folder adir exists, with and without the slash, but newdir does not: there the
        // trailing slash alone has to mark the name as a folder.
        const CliRun r = run({QStringLiteral("render"), QStringLiteral("-o"), out, photo});
        EXPECT_EQ(r.exitCode, 2) << out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("is a folder"))) << r.err.toStdString();
    }
    // Hidden entries count too, so neither an image nor a leftover temporary may have been put
    // inside the folder.
    EXPECT_TRUE(QDir(file(QStringLiteral("adir")))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // An extension that names the type is kept as typed; another one gets the
    // type's extension added.
    struct Case {
        QStringList args;
        const char* written;
        // The first bytes of the file show which encoder really ran, whatever the extension says.
        // TIFF's fourth signature byte is zero and would end the C string, so three bytes are
        // compared.
        const char* magic;
    };
    // b.tiff comes without --format and must still hold TIFF, so the extension picks the type. In
    // e.v2 the extension names no image type, so --format decides and ".png" is appended.
    const Case cases[] = {
        {{QStringLiteral("-o"), QStringLiteral("a.jpeg")}, "a.jpeg", "\xFF\xD8\xFF"},
        {{QStringLiteral("-o"), QStringLiteral("b.tiff")}, "b.tiff", "II*"},
        {{QStringLiteral("-o"), QStringLiteral("c.Jpg")}, "c.Jpg", "\xFF\xD8\xFF"},
        {{QStringLiteral("-o"), QStringLiteral("d.TIF"), QStringLiteral("--format"),
          QStringLiteral("tiff")},
         "d.TIF",
         "II*"},
        {{QStringLiteral("-o"), QStringLiteral("e.v2"), QStringLiteral("--format"),
          QStringLiteral("png")},
         "e.v2.png",
         "\x89PNG"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(QStringList{QStringLiteral("render")} + c.args + QStringList{photo});
        ASSERT_EQ(r.exitCode, 0) << c.written << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral(" -> %1").arg(QLatin1String(c.written))))
            << r.out.toStdString();
        EXPECT_TRUE(ReadAll(file(QLatin1String(c.written))).startsWith(c.magic)) << c.written;
        // The name written is the one checked: a second run keeps it.
        const QByteArray before = ReadAll(file(QLatin1String(c.written)));
        // If the existence check used the typed name, e.v2 would not be found on the second run
        // and e.v2.png would be replaced silently.
        const CliRun again =
            run(QStringList{QStringLiteral("render")} + c.args + QStringList{photo});
        EXPECT_EQ(again.exitCode, 1) << c.written;
        EXPECT_TRUE(again.err.contains(QStringLiteral("exists, use --overwrite")))
            << again.err.toStdString();
        EXPECT_EQ(ReadAll(file(QLatin1String(c.written))), before);
    }
    // convert takes the same names.
    CliRun r = run({QStringLiteral("convert"), photo, QStringLiteral("f.jpeg")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(ReadAll(file(QStringLiteral("f.jpeg"))).startsWith("\xFF\xD8\xFF"));
    r = run({QStringLiteral("convert"), photo, file(QStringLiteral("adir"))});
    // The message matches the one from render, but convert reports the folder with code 1 where
    // render gives 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is a folder"))) << r.err.toStdString();
    // Looks for dot files after the successful and the refused runs together, so a temporary left
    // by either kind shows up here.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter(QRegularExpression(QStringLiteral("^\\."))), QStringList())
        << left.join(' ').toStdString();
}

TEST_F(CliTest, LinksAsOutputsAreWrittenThroughOrRefusedAlike) {
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 24, 16);
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("target"))));
    // A live link and a dangling one are both written through; the link stays.
    WriteAll(file(QStringLiteral("target/live.png")), "old");
    // A relative link target is resolved from the folder holding the link, so this points into
    // target/ whatever the working directory is.
    ASSERT_TRUE(QFile::link(QStringLiteral("target/live.png"), file(QStringLiteral("live.png"))));
    // The folder target exists but new.png does not, so the link dangles and yet a write through
    // it can succeed.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("target/new.png"), file(QStringLiteral("dangling.png"))));
    CliRun r =
        run({QStringLiteral("render"), QStringLiteral("-o"), QStringLiteral("live.png"), photo});
    EXPECT_EQ(r.exitCode, 1) << "a live link's target exists";
    EXPECT_EQ(ReadAll(file(QStringLiteral("target/live.png"))), QByteArray("old"));
    for (const char* link : {"live.png", "dangling.png"}) {
        r = run({QStringLiteral("render"), QStringLiteral("--overwrite"), QStringLiteral("-o"),
                 QLatin1String(link), photo});
        EXPECT_EQ(r.exitCode, 0) << link << ": " << r.err.toStdString();
        // isSymLink looks at the name itself, not at what it leads to. Renaming a finished
        // temporary onto the link's own name would turn it into a regular file and fail here.
        EXPECT_TRUE(QFileInfo(file(QLatin1String(link))).isSymLink()) << link;
    }
    EXPECT_TRUE(ReadAll(file(QStringLiteral("target/live.png"))).startsWith("\x89PNG"));
    EXPECT_TRUE(ReadAll(file(QStringLiteral("target/new.png"))).startsWith("\x89PNG"));
    // A loop is refused, with or without --overwrite, and stays as it was.
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-b.png"), file(QStringLiteral("loop-a.png"))));
    // Closes the loop: each link now leads to the other, so following either one never reaches a
    // file.
    ASSERT_TRUE(QFile::link(QStringLiteral("loop-a.png"), file(QStringLiteral("loop-b.png"))));
    for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("--overwrite")}}) {
        r = run(QStringList{QStringLiteral("render"), QStringLiteral("-o"),
                            QStringLiteral("loop-a.png")} +
                extra + QStringList{photo});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("loop-a.png: is a symbolic link that never resolves")))
            << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(file(QStringLiteral("loop-a.png"))).isSymLink());
    }
}

TEST_F(CliTest, AHeaderClaimingAnAbsurdSizeDoesNotOverflowTheBatchSizing) {
    // The product of the sides, about 1.8e19, is past the largest int64_t, about 9.2e18. The
    // estimate must stop at that maximum, since a wrapped value could look small or negative and
    // let the batch start too much at once.
    EXPECT_EQ(EstimatedRenderBytes(ProbedSize{4294967295, 4294967295}), INT64_MAX);
    EXPECT_EQ(EstimatedRenderBytes(ProbedSize{INT64_MAX, 2}), INT64_MAX);
    // An ordinary size is computed exactly: 1000 x 1000 pixels at 16 each is 16000000, plus
    // 134217728 (128 MiB), 150217728 in all.
    EXPECT_EQ(EstimatedRenderBytes(ProbedSize{1000, 1000}), 16'000'000 + (128ll << 20));
    // A TIFF whose header says 4294967295 x 4294967295, in a batch sized by
    // the memory it would need: refused, and the other photo still rendered.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // Low byte first, as the "II" mark at the start of the file demands: 256 is stored as 00 01.
    auto u16 = [&](uint16_t v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char((v >> (8 * i)) & 0xFF));
    };
    // The directory begins at offset 8, right after the header, and announces two entries. Each
    // takes 12 bytes: tag, type 4 (a 32-bit value), count and the value itself.
    u16(2);
    u16(256), u16(4), u32(1), u32(0xFFFFFFFFu); // ImageWidth
    u16(257), u16(4), u32(1), u32(0xFFFFFFFFu); // ImageLength
    // A zero offset to the next directory ends the list. The file is 38 bytes long and holds no
    // pixel data at all.
    u32(0);
    const QString huge = file(QStringLiteral("huge.tif"));
    WriteAll(huge, tiff);
    const std::optional<ProbedSize> probed = ProbeImageSize(huge);
    ASSERT_TRUE(probed);
    // Read as a signed 32-bit number the width would come out as -1, so the probe has to keep it
    // unsigned or wider.
    EXPECT_EQ(probed->width, 4294967295);
    const QString photo = WritePhoto(file(QStringLiteral("p.png")), 24, 16);
    // Both photos go into one command: the bad one makes the exit code 1, but must not keep the
    // good one from being written.
    const CliRun r = run({QStringLiteral("render"), huge, photo});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(huge)) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("p-pop-grunge.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("huge-pop-grunge.jpg"))));
}

// Sends `sig` to the command as soon as its temporary output appears, and
// checks that the temporary went with the process and the old output stayed.
TEST_F(CliTest, AnInterruptedWriteLeavesNoTemporaryBehind) {
    // Large enough that encoding takes a good while: the signal lands mid-write.
    const QString photo = WritePhoto(file(QStringLiteral("big.png")), 3000, 2400);
    struct Case {
        int sig;
        QStringList args;
        const char* output;
    };
    // The two cases cover both commands, two output formats and both common ending signals.
    const Case cases[] = {
        {SIGTERM,
         {QStringLiteral("render"), QStringLiteral("--look"), QStringLiteral("bleach"),
          QStringLiteral("--overwrite"), QStringLiteral("-o"), QStringLiteral("out.tif"), photo},
         "out.tif"},
        {SIGINT, {QStringLiteral("convert"), photo, QStringLiteral("out.png")}, "out.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Old content at the output name shows whether the command touches that file before its
        // new one is complete.
        WriteAll(file(QLatin1String(c.output)), "kept");
        // The process is started directly because the test needs its id while it is still running,
        // whereas run() hands back the result of a finished command.
        QProcess p;
        p.setProcessEnvironment(environment({}));
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(KESTROVA_CLI), c.args);
        ASSERT_TRUE(p.waitForStarted(30000));
        QElapsedTimer clock;
        clock.start();
        bool seen = false;
        // Ends on the first hidden file, when the process finishes, or after two minutes, so a
        // command that never makes a temporary cannot hang the test.
        while (!seen && p.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
            seen = !HiddenFiles(dir.path()).isEmpty();
            if (!seen)
                p.waitForFinished(2); // a short poll, ended early by the process ending
        }
        // Must hold before the signal is sent: processId() is 0 once the process is known to have
        // ended, and kill() with 0 signals the test's own process group.
        ASSERT_TRUE(seen) << "no temporary file appeared while the command ran; it "
                          << (p.state() == QProcess::NotRunning ? "ended first" : "timed out");
        ASSERT_EQ(::kill(pid_t(p.processId()), c.sig), 0);
        ASSERT_TRUE(p.waitForFinished(60000)) << "the command did not end on the signal";
        // Qt reports death by a signal as CrashExit. A command that cleaned up and then called
        // exit() would give NormalExit, hiding from a calling shell that it was interrupted.
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended by the signal, not by itself";
        // The next case relies on this too: both share the folder, and a leftover would be taken
        // for the new command's temporary at once.
        EXPECT_EQ(HiddenFiles(dir.path()), QStringList());
        EXPECT_EQ(ReadAll(file(QLatin1String(c.output))), QByteArray("kept"));
    }
}

} // namespace
