// What every subcommand's command line shares: the help option, help text
// whose usage line names the subcommand, and parse errors in our own words.
#pragma once

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringList>

// -h/--help, and nothing about the toolkit's own options.
inline void AddHelpOption(QCommandLineParser& parser) {
    parser.addOption(
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
}

// The parser's help with the usage line naming the subcommand ("kestrova-cli
// render") rather than the executable's full path.
inline QString SubcommandHelp(const QCommandLineParser& parser, const QString& command) {
    QString text = parser.helpText();
    const qsizetype start = text.indexOf(QLatin1String("Usage: "));
    const qsizetype end = text.indexOf(QLatin1String(" [options]"));
    if (start == 0 && end > start)
        text.replace(7, end - 7, command);
    return text;
}

// Parses; on failure *error says what is wrong ("unknown option --bogus",
// "--look needs a value").
inline bool ParseCommandLine(QCommandLineParser& parser, const QStringList& arguments,
                             QString* error) {
    if (parser.parse(arguments))
        return true;
    QStringList unknown;
    for (const QString& name : parser.unknownOptionNames())
        unknown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    if (!unknown.isEmpty()) {
        *error = QStringLiteral("unknown option%1 %2")
                     .arg(unknown.size() > 1 ? QStringLiteral("s") : QString(),
                          unknown.join(QStringLiteral(", ")));
        return false;
    }
    const QString text = parser.errorText();
    static const QRegularExpression missing(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    if (const auto m = missing.match(text); m.hasMatch())
        *error = QStringLiteral("%1 needs a value").arg(m.captured(1));
    else if (const auto u = unexpected.match(text); u.hasMatch())
        *error = QStringLiteral("%1 takes no value").arg(u.captured(1));
    else
        *error = text;
    return false;
}
