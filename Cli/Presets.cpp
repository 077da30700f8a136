// `kestrova-cli presets`: the presets of every look (or one), from the store
// the window uses; factory presets are those the resources ship.

#include "AppCommands.h"
#include "AppController.h"
#include "CliCommands.h"
#include "EffectRegistry.h"
#include "HeadlessView.h"
#include "Platform.h"

#include <cstdio>

namespace {

struct PresetsRequest {
    int only = -1; // a look's index, or every look
    bool namesOnly = false;
};

QStringList LookNames() {
    QStringList names;
    for (const LookInfo& info : Looks())
        names << QString::fromLatin1(info.cliName);
    return names;
}

CommandTable PresetsOptions(PresetsRequest& r) {
    CommandTable t;
    t.program = QStringLiteral("kestrova-cli");
    t.name = QStringLiteral("presets");
    t.summary = QStringLiteral("List the presets of each look, factory and user.");
    t.description = QStringLiteral(
        "Lists the presets of each look, as the preset browser shows them; a preset the\n"
        "resources ship is marked factory, one saved by the user is marked user.");
    t.options = {
        {{QStringLiteral("look")},
         QStringLiteral("LOOK"),
         QStringLiteral("Only this look."),
         [&r](const QString& name, QString* error) {
             const LookInfo* info = FindLook(name.toStdString());
             if (!info) {
                 *error =
                     QStringLiteral("unknown look \"%1\" (see 'kestrova-cli looks')").arg(name);
                 return false;
             }
             r.only = info->index;
             return true;
         },
         Completion::Choice,
         LookNames()},
        {{QStringLiteral("names-only")},
         QString(),
         QStringLiteral("Only the presets' names, one a line (for scripts and shell completion)."),
         Switch(r.namesOnly)},
    };
    return t;
}

} // namespace

CommandTable PresetsTable() {
    static PresetsRequest unused;
    return PresetsOptions(unused);
}

int PresetsCommand(const QStringList& arguments) {
    PresetsRequest request;
    const CommandTable table = PresetsOptions(request);
    const ParsedLine line = ParseOptions(table, arguments);
    if (!line.ok)
        return CommandLineRefused(table, line.error);
    if (line.help) {
        std::fputs(qPrintable(HelpText(table)), stdout);
        return CliOk;
    }
    if (!line.arguments.isEmpty())
        return CommandLineRefused(
            table, QStringLiteral("unexpected argument %1").arg(line.arguments.first()));
    const int only = request.only;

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
        if (request.namesOnly) {
            for (const QString& name : names)
                std::printf("%s\n", qPrintable(name));
            continue;
        }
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
    return CliOk;
}
