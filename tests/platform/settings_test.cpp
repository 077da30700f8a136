// The table of settings keys: reads fall back to the key's default, numbers
// that do not read are reported, and the README lists exactly the table.
#include "Platform.h"
#include "Settings.h"

#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using Platform::SettingKey;

// The cases separate a key that was never written, which yields its default, from a stored value
// that does not read, which yields 0 with ok false even though the key has a default.
TEST(SettingsTable, ReadsFallBackToTheDefaultAndReportBadNumbers) {
    // Test mode redirects the QStandardPaths locations, so it has to be on before the first
    // setting is touched.
    QStandardPaths::setTestModeEnabled(true);
    constexpr SettingKey number{"Test/Settings/Number", "integer", "17", ""};
    constexpr SettingKey noDefault{"Test/Settings/Folder", "folder", "", ""};
    constexpr SettingKey real{"Test/Settings/Real", "real", "", ""};

    // Bad text goes in through the plain string setter, so this literal must stay equal to
    // number.name or the reads below look at another key.
    Platform::SetPreferenceString(QStringLiteral("Test/Settings/Number"), QString());
    bool ok = false;
    EXPECT_EQ(Platform::SettingInteger(number, &ok), 0);
    EXPECT_FALSE(ok) << "an empty stored value is not a number";
    // Leading digits are not enough: "12x" gives 0, not 12.
    Platform::SetPreferenceString(QStringLiteral("Test/Settings/Number"), QStringLiteral("12x"));
    EXPECT_EQ(Platform::SettingInteger(number, &ok), 0);
    EXPECT_FALSE(ok);
    // 5000000000 is above the 32-bit maximum of 4294967295, so this fails if the value is narrowed
    // on the way.
    Platform::SetPreferenceString(QStringLiteral("Test/Settings/Number"),
                                  QStringLiteral("5000000000"));
    EXPECT_EQ(Platform::SettingInteger(number, &ok), 5000000000);
    EXPECT_TRUE(ok);

    // No test may store this key, since a value left behind would hide the default 17.
    constexpr SettingKey absent{"Test/Settings/NeverWritten", "integer", "17", ""};
    EXPECT_EQ(Platform::SettingInteger(absent, &ok), 17);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Platform::SettingText(absent), QStringLiteral("17"));

    const QString folder = QStringLiteral("/home/someone/Pictures");
    Platform::SetSettingText(noDefault, folder);
    EXPECT_EQ(Platform::SettingText(noDefault), folder);
    EXPECT_EQ(Platform::SettingReal(SettingKey{"Test/Settings/NoReal", "real", "", ""}), 0.0);
    // 1.25 is exact in binary, so the round trip can be compared without a tolerance.
    Platform::SetSettingReal(real, 1.25);
    EXPECT_EQ(Platform::SettingReal(real), 1.25);
}

TEST(SettingsTable, KeysAreUniqueAndDescribed) {
    QSet<QString> names;
    for (const SettingKey& key : Platform::AllSettings()) {
        // The lookup must come before the insert, or each name would count as its own duplicate.
        EXPECT_FALSE(names.contains(QString::fromLatin1(key.name))) << key.name;
        names.insert(QString::fromLatin1(key.name));
        EXPECT_STRNE(key.meaning, "") << key.name;
        EXPECT_STRNE(key.type, "") << key.name;
    }
}

// The README's list of settings, between its two markers, is the table row
// for row; on a difference the rows to paste are printed.
TEST(SettingsTable, ReadmeListsExactlyTheTable) {
    QFile readme(QStringLiteral(KESTROVA_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << "README.md not readable";
    const QString text = QString::fromUtf8(readme.readAll());
    // The marker includes its line feed, so the listed text starts at the header row; a README
    // with CRLF line ends would not match.
    const QString begin =
        QStringLiteral("<!-- settings table: tests/platform/settings_test.cpp -->\n");
    const QString end = QStringLiteral("<!-- end of settings table -->");
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = text.indexOf(end);
    ASSERT_GE(from, 0) << "README.md has no settings table marker";
    // A missing end marker gives -1 and fails here, as does one placed before the start.
    ASSERT_GT(to, from) << "README.md's settings table has no end marker";
    // With from at 100, a 58-character marker and to at 500, this takes 342 characters from
    // position 158.
    const QString listed = text.mid(from + begin.size(), to - from - begin.size());

    QString expected = QStringLiteral("| key | type | default | meaning |\n|---|---|---|---|\n");
    // Rows follow the order of AllSettings(), so reordering the table also requires a new README.
    // A default of "17" is shown in backticks and an empty one as none; the test reads the first
    // character, so defaultValue must not be null.
    for (const SettingKey& key : Platform::AllSettings())
        expected += QStringLiteral("| `%1` | %2 | %3 | %4 |\n")
                        .arg(QString::fromLatin1(key.name), QString::fromLatin1(key.type),
                             *key.defaultValue ? QStringLiteral("`%1`").arg(key.defaultValue)
                                               : QStringLiteral("none"),
                             QString::fromUtf8(key.meaning));
    EXPECT_EQ(listed.toStdString(), expected.toStdString())
        << "paste this table into README.md between the markers:\n"
        << expected.toStdString();
}

} // namespace
