// File, folder and preference services behave as the preset store and the
// controller rely on: copies never overwrite, text writes are atomic, and
// preferences survive a fresh settings object.
#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <string>
#include <utility>
#include <vector>

namespace {

// Exercises the Platform functions through their results on real files, settings, environment
// variables and log output. The file tests work in a temporary folder made by their fixture,
// prepare input with WriteFile and read it back through Platform, so a wrong return value and a
// wrong content both show. The log tests catch output in two ways: one redirects the process's
// standard error, the other installs a message handler that fills a shared list. Filter rules, the
// handler, the resource path and the environment belong to the whole process, so the tests that
// change them put them back before ending.
QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Not an ASSERT, since that returns void from the enclosing function and this one returns a
    // path. The file is closed by its destructor on return, so callers can read the bytes at once.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// GoogleTest builds a new fixture object for each test, so names such as "a" or "sub" never meet
// files of another test, and the folder goes when the object does.
class PlatformFiles : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString P(const QString& name) const { return dir.path() + "/" + name; }
};

TEST_F(PlatformFiles, CopyNeverOverwritesAnExistingDestination) {
    WriteFile(P("a"), "factory");
    WriteFile(P("b"), "user");
    EXPECT_FALSE(Platform::CopyFile(P("a"), P("b")));
    EXPECT_EQ(*Platform::ReadBytes(P("b")), QByteArray("user"));
    EXPECT_TRUE(Platform::CopyFile(P("a"), P("c")));
    EXPECT_EQ(*Platform::ReadBytes(P("c")), QByteArray("factory"));
}

TEST_F(PlatformFiles, AtomicTextWriteReplacesOrLeavesTheOldFileWhole) {
    EXPECT_TRUE(Platform::WriteTextFileAtomic(P("x.pre"), "one\ntwo"));
    EXPECT_EQ(*Platform::ReadTextFile(P("x.pre")), QString("one\ntwo"));
    // The second text is shorter, 5 bytes in UTF-8 against 7, so a write over the old file without
    // replacing it would leave a visible tail.
    EXPECT_TRUE(Platform::WriteTextFileAtomic(P("x.pre"), QString::fromUtf8("ünï")));
    EXPECT_EQ(*Platform::ReadTextFile(P("x.pre")), QString::fromUtf8("ünï"));

    // A file standing where the folder should be makes the write fail; nothing
    // is left behind and the error says why.
    WriteFile(P("notafolder"), "keep");
    QString error;
    EXPECT_FALSE(Platform::WriteTextFileAtomic(P("notafolder/y.pre"), "z", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(*Platform::ReadBytes(P("notafolder")), QByteArray("keep"));
    // The two files are x.pre and notafolder. Hidden entries are counted too, so a leftover
    // temporary file with a leading dot would make it three.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(PlatformFiles, FoldersListOneLevelAndMissingOnesListNothing) {
    EXPECT_TRUE(Platform::MakeFolder(P("sub")));
    EXPECT_TRUE(Platform::MakeFolder(P("sub"))); // existing folder counts as success
    // Just the last folder of a path is created; a missing parent makes the call fail.
    EXPECT_FALSE(Platform::MakeFolder(P("missing/deeper")));
    WriteFile(P("sub/b.pre"), "");
    WriteFile(P("sub/a.pre"), "");
    Platform::MakeFolder(P("sub/inner"));
    WriteFile(P("sub/inner/c.pre"), "");
    // The names come back sorted, although b.pre was written before a.pre. The subfolder appears
    // as an entry, but its c.pre does not.
    EXPECT_EQ(Platform::ListFolder(P("sub")), (QStringList{"a.pre", "b.pre", "inner"}));
    EXPECT_TRUE(Platform::ListFolder(P("nothing-here")).isEmpty());
    EXPECT_TRUE(Platform::IsFolder(P("sub")));
    EXPECT_TRUE(Platform::FileExists(P("sub/a.pre")));
    EXPECT_FALSE(Platform::FileExists(P("sub/zz")));
}

TEST_F(PlatformFiles, ReadingAFolderOrAMissingFileGivesNothing) {
    // A folder must give no value at all, which callers can tell apart from the empty bytes of an
    // empty file.
    EXPECT_FALSE(Platform::ReadBytes(dir.path()).has_value());
    EXPECT_FALSE(Platform::ReadBytes(P("missing")).has_value());
    EXPECT_FALSE(Platform::ReadTextFile(P("missing")).has_value());
    EXPECT_FALSE(Platform::RemoveFile(P("missing")));
}

namespace {
// What the calls write to standard error (fd 2), read back from a file.
std::string StandardErrorOf(const std::function<void()>& calls) {
    // Empties text buffered earlier into the real standard error; otherwise it would land in the
    // capture. The flush after the calls does the reverse, keeping their output from escaping once
    // fd 2 is restored.
    std::fflush(stderr);
    char name[] = "/tmp/kestrova-stderr-XXXXXX";
    const int file = mkstemp(name);
    const int saved = dup(2);
    dup2(file, 2);
    calls();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buffer[4096];
    // After dup2 both descriptors share one file offset, which the writes have moved to the end,
    // so reading without this would return nothing.
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(file);
    unlink(name);
    return text;
}
} // namespace

TEST(PlatformLog, TheToolkitsMessagesReachStandardErrorOnlyWithTheDebuggingLog) {
    Platform::QuietToolkitMessages();
    Platform::QuietToolkitMessages(); // twice changes nothing
    // Static storage lets the lambda below use the category without capturing it.
    static const QLoggingCategory services("qt.qpa.services");
    auto toolkitSpeaks = [] {
        qWarning("a warning of the default category");
        qCWarning(services) << "no launcher found";
        Platform::Log(QStringLiteral("a line of the program's own log"));
    };
    QLoggingCategory::setFilterRules(QStringLiteral("kestrova.debug=false"));
    EXPECT_EQ(StandardErrorOf(toolkitSpeaks), "");

    QLoggingCategory::setFilterRules(QStringLiteral("kestrova.debug=true"));
    const std::string logged = StandardErrorOf(toolkitSpeaks);
    // Drops the rules so that a later test of the log's default state does not inherit the enabled
    // category.
    QLoggingCategory::setFilterRules(QString());
    for (const char* line : {"a warning of the default category", "no launcher found",
                             "a line of the program's own log"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << " missing from: " << logged;
}

TEST(PlatformPreferences, ValuesRoundTripAndAbsentKeysReadEmpty) {
    // Must come before the first preference is touched: it points Qt's standard locations at
    // separate test folders, away from the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    const QString key = "Test/LastDirectory";
    Platform::SetPreferenceString(key, "/home/someone/Pictures");
    EXPECT_EQ(Platform::PreferenceString(key), QString("/home/someone/Pictures"));
    Platform::SetPreferenceReal("Test/PresetVersion", 1.5);
    EXPECT_DOUBLE_EQ(Platform::PreferenceReal("Test/PresetVersion"), 1.5);
    EXPECT_TRUE(Platform::PreferenceString("Test/NeverWritten").isEmpty());
    EXPECT_EQ(Platform::PreferenceReal("Test/NeverWritten"), 0.0);
    // An absent key yields the caller's fallback here, while the typed readers above yield an
    // empty string and 0.0.
    EXPECT_EQ(Platform::Setting("Test/Absent", 42).toInt(), 42);
}

TEST(PlatformBundle, ResourceFolderFollowsOverrideThenEnvironment) {
    Platform::SetResourcePath("/tmp/somewhere");
    EXPECT_EQ(Platform::ResourcePath(), QString("/tmp/somewhere"));
    // An empty path cancels the override; while one is set it would hide the environment variable
    // tested next.
    Platform::SetResourcePath({});
    // The trailing slash is there on purpose: the path must come back without it.
    qputenv("KESTROVA_RESOURCES", "/opt/k/share/kestrova/");
    EXPECT_EQ(Platform::ResourcePath(), QString("/opt/k/share/kestrova"));
    qunsetenv("KESTROVA_RESOURCES");
    EXPECT_FALSE(Platform::ResourcePath().isEmpty());
    EXPECT_EQ(Platform::ApplicationName(), QString("Kestrova"));
    EXPECT_FALSE(Platform::ApplicationVersion().isEmpty());
}

// A Qt message handler is a plain function pointer, so its lambda can capture nothing and has to
// reach the list through this function. The list outlives a test, hence the clear before use.
std::vector<std::pair<QtMsgType, std::string>>& Messages() {
    static std::vector<std::pair<QtMsgType, std::string>> messages;
    return messages;
}

TEST(PlatformLog, IsADebugLogThatIsOffUnlessAskedFor) {
    Messages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // The category pointer may be null, and building a std::string from null is undefined.
            Messages().push_back({type, std::string(context.category ? context.category : "") +
                                            ": " + text.toStdString()});
        });
    Platform::Log(QStringLiteral("/photos/hidden.jpg"));
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // element to show.
    EXPECT_TRUE(Messages().empty()) << "logged by default: " << Messages()[0].second;

    QLoggingCategory::setFilterRules(QStringLiteral("kestrova.debug=true"));
    Platform::Log(QStringLiteral("shown"));
    QLoggingCategory::setFilterRules(QString());
    // Restored before the ASSERT below, whose early return would otherwise leave this handler
    // installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].first, QtDebugMsg);
    EXPECT_EQ(Messages()[0].second, "kestrova: shown");
}

// File names keep their bytes through a QString: valid UTF-8 is decoded as
// such, every other byte is held on its own and comes back unchanged.
TEST(PathBytes, EveryByteSequenceComesBackAndOnlyStrayBytesAreEscaped) {
    struct Case {
        QByteArray bytes;
        int escaped; // bytes held as U+DC80 + (byte - 0x80)
    };
    // For the Latin-1 name, byte 0xE9 is held as U+DC80 + 0x69 = U+DCE9, one escape. In an invalid
    // sequence each byte counts by itself, so the encoded surrogate gives three. The last case
    // passes its length because a plain C string would end at the NUL.
    const Case cases[] = {
        {"plain/ascii.jpg", 0},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7.jpg", 0}, // two-, three- and four-byte UTF-8
        {"lat\xe9n.jpg", 1},                                  // Latin-1
        {"\xc0\xaf", 2},                                      // an overlong '/'
        {"\xed\xa0\x80", 3},                                  // an encoded surrogate
        {"\xf4\x90\x80\x80", 4},                              // past U+10FFFF
        {"end\xe2\x82", 2},                                   // cut short
        {"\xc3\xa9\xff\xc3\xa9", 1},                          // a stray byte between two good ones
        {QByteArray("nul\0in", 6), 0},
    };
    for (const Case& c : cases) {
        const QString held = Platform::PathFromBytes(c.bytes);
        int escaped = 0;
        for (qsizetype i = 0; i < held.size(); ++i)
            escaped += Platform::IsEscapedByteAt(held, i) ? 1 : 0;
        // Shown as hex because the names hold stray bytes and a NUL that would not print readably.
        EXPECT_EQ(escaped, c.escaped) << c.bytes.toHex().toStdString();
        EXPECT_EQ(Platform::PathBytes(held), c.bytes) << c.bytes.toHex().toStdString();
    }
    // The loop would also pass if valid UTF-8 were held in some other reversible form; this pins
    // it to the ordinary decoded character.
    EXPECT_EQ(Platform::PathFromBytes("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
}

} // namespace
