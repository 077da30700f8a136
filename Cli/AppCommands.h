// The subcommands of kestrova-cli that drive the application controller.
// Each takes its arguments with "kestrova-cli NAME" first (as
// QCommandLineParser expects) and answers the process exit status.
#pragma once

#include <QCommandLineParser>
#include <QStringList>

int RenderCommand(const QStringList& arguments);
int PresetsCommand(const QStringList& arguments);
int LooksCommand(const QStringList& arguments);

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
