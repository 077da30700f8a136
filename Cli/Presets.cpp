// `kestrova-cli presets`: the presets of every look (or one), from the store
// the window uses; factory presets are those the resources ship.

#include "AppCommands.h"
#include "AppController.h"
#include "EffectRegistry.h"
#include "HeadlessView.h"
#include "Platform.h"

#include <QCommandLineParser>

#include <cstdio>

int PresetsCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the presets of each look, as the preset browser shows them; a preset the\n"
        "resources ship is marked factory, one saved by the user is marked user."));
    AddHelpOption(parser);
    parser.addOption(
        {QStringLiteral("look"), QStringLiteral("Only this look."), QStringLiteral("LOOK")});
    QString error;
    if (!ParseCommandLine(parser, arguments, &error)) {
        std::fprintf(stderr, "kestrova-cli presets: %s\n", qPrintable(error));
        std::fprintf(stderr, "Try 'kestrova-cli presets --help'.\n");
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(SubcommandHelp(parser, arguments.value(0))), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kestrova-cli presets: unexpected argument %s\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    int only = -1;
    if (parser.isSet(QStringLiteral("look"))) {
        const LookInfo* info = FindLook(parser.value(QStringLiteral("look")).toStdString());
        if (!info) {
            std::fprintf(stderr,
                         "kestrova-cli presets: unknown look \"%s\" (see 'kestrova-cli looks')\n",
                         qPrintable(parser.value(QStringLiteral("look"))));
            return 2;
        }
        only = info->index;
    }

    ConfigureImageCore();
    HeadlessView view;
    ImmediateScheduler scheduler;
    // Start-up as the window's: the factory presets are copied where due.
    AppController app(view, scheduler);
    const QString factoryRoot = Platform::ResourcePath() + QStringLiteral("/EffectPresets/");
    for (const LookInfo& info : Looks()) {
        if (only >= 0 && info.index != only)
            continue;
        LookController* look = app.effectAt(info.index);
        const QStringList names = look->listEffectPresets();
        std::printf("%s (%s): %lld preset%s in %s\n", info.cliName,
                    qPrintable(look->getEffectName()), static_cast<long long>(names.size()),
                    names.size() == 1 ? "" : "s", qPrintable(look->getBaseFolder()));
        for (const QString& name : names) {
            const bool factory =
                Platform::FileExists(factoryRoot + look->getEffectName() + QLatin1Char('/') + name +
                                     QStringLiteral(".pre"));
            std::printf("  %-40s %s\n", qPrintable(name), factory ? "factory" : "user");
        }
    }
    return 0;
}
