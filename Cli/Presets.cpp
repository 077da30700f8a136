// `kestrova-cli presets`: the presets of every look (or one), from the store
// the window uses; factory presets are those the resources ship.

#include "AppCommands.h"
#include "AppController.h"
#include "BatchReport.h"
#include "CliCommands.h"
#include "EffectRegistry.h"
#include "HeadlessView.h"
#include "Platform.h"
#include "PresetFiles.h"

#include <cstdio>

namespace {

// What the options of one command line set. The option handlers write into it while the line is
// parsed.
struct PresetsRequest {
    int only = -1; // a look's index, or every look
    bool namesOnly = false;
    bool overwrite = false;
};

QStringList LookNames() {
    QStringList names;
    for (const LookInfo& info : Looks())
        names << QString::fromLatin1(info.cliName);
    return names;
}

// The handlers in the table keep references into r, so r must outlive the table and stay where it
// is.
CommandTable PresetsOptions(PresetsRequest& r) {
    CommandTable t;
    t.program = QStringLiteral("kestrova-cli");
    t.name = QStringLiteral("presets");
    t.summary = QStringLiteral("List the presets of each look; export and import preset files.");
    t.description = QStringLiteral(
        "Lists the presets of each look, as the preset browser shows them; a preset the\n"
        "resources ship is marked factory, one saved by the user is marked user.\n"
        "\n"
        "'presets export --look LOOK NAME FILE' writes the preset NAME of LOOK to FILE as a\n"
        "shared preset file (.kestrova-preset: its look, its name and its body), which\n"
        "'presets import FILE' (or the window's File > Import Preset) adds to the store; a\n"
        "name already taken is kept, and the new preset is called \"NAME 2\" (or 3, ...).\n"
        "'render --preset-file FILE' applies one directly, with its own look.");
    t.options = {
        {{QStringLiteral("look")},
         QStringLiteral("LOOK"),
         QStringLiteral("Only this look; with export, the look of the preset."),
         [&r](const QString& name, QString* error) {
             const LookInfo* info = FindLook(name.toStdString());
             if (!info) {
                 *error =
                     QStringLiteral("unknown look \"%1\" (see 'kestrova-cli looks')").arg(name);
                 return false;
             }
             // Stores the look's index rather than its name; the listing compares it with each
             // look's index, and export passes it on.
             r.only = info->index;
             return true;
         },
         Completion::Choice,
         LookNames()},
        {{QStringLiteral("names-only")},
         QString(),
         QStringLiteral("Only the presets' names, one a line (for scripts and shell completion)."),
         Switch(r.namesOnly)},
        {{QStringLiteral("overwrite")},
         QString(),
         QStringLiteral("With export: replace FILE when it exists."),
         Switch(r.overwrite)},
    };
    t.arguments = {{QStringLiteral("ACTION"),
                    QStringLiteral("[export NAME FILE | import FILE]"),
                    QStringLiteral("Without one, list the presets. export: write the preset NAME "
                                   "of --look to FILE; import: add the preset in FILE to its "
                                   "look's presets."),
                    Completion::File,
                    {}}};
    return t;
}

} // namespace

CommandTable PresetsTable() {
    // Static because the returned table still refers to it after this function ends. Its values
    // are not read here; it is there so the table can be built without a command line.
    static PresetsRequest unused;
    return PresetsOptions(unused);
}

// Works in two stages. The line is parsed and its words are counted first, and only then is the
// controller made, because making it may copy presets into the store. A refused command line
// therefore ends before the store is touched. After that, export and import each return on their
// own, and what is left is the listing.
int PresetsCommand(const QStringList& arguments) {
    PresetsRequest request;
    // Built on the local request, so parsing with this table fills the fields read below.
    const CommandTable table = PresetsOptions(request);
    ParsedLine line;
    // A value here is an exit status that ends the command at once; without one, the line is ready
    // to use.
    if (const std::optional<int> stop = ParseCommandLine(table, arguments, &line))
        return *stop;
    // value(0) gives an empty string when there are no words, so a bare command matches neither
    // action and goes on to the listing.
    const QString action = line.arguments.value(0);
    if (action == QLatin1String("export")) {
        // The action word counts too: export, NAME and FILE make three. The indexing of words 1
        // and 2 further down relies on this check.
        if (line.arguments.size() != 3)
            return CommandLineRefused(table, QStringLiteral("export takes NAME and FILE"));
        // Still -1 when no --look was given. Listing takes that as every look, but an export needs
        // a single one.
        if (request.only < 0)
            return CommandLineRefused(table, QStringLiteral("export needs --look LOOK"));
    } else if (action == QLatin1String("import")) {
        if (line.arguments.size() != 2)
            return CommandLineRefused(table, QStringLiteral("import takes one FILE"));
    } else if (!line.arguments.isEmpty()) {
        // A first word that is neither action is refused here, so the listing runs only when no
        // word was given.
        return UnexpectedArgument(table, line.arguments);
    }
    const int only = request.only;

    ConfigureImageCore();
    HeadlessView view;
    ImmediateScheduler scheduler;
    // Start-up as the window's: the factory presets are copied where due.
    AppController app(view, scheduler);
    if (action == QLatin1String("export")) {
        QString error;
        if (!ExportPresetFile(app, only, line.arguments[1], line.arguments[2], request.overwrite,
                              &error)) {
            std::fprintf(stderr, "kestrova-cli presets: %s\n", LogTextFor(stderr, error).c_str());
            return CliFailed;
        }
        std::printf("exported %s\n", qPrintable(line.arguments[2]));
        return CliOk;
    }
    if (action == QLatin1String("import")) {
        QString error;
        const std::optional<ImportedPreset> imported =
            ImportPresetFile(app, line.arguments[1], &error);
        if (!imported) {
            std::fprintf(stderr, "kestrova-cli presets: %s\n", LogTextFor(stderr, error).c_str());
            return CliFailed;
        }
        // Prints the name the import answered with, which can differ from the one in the file when
        // that was already taken. The look also comes from the imported preset, not from --look,
        // and its index is used as a position in Looks().
        std::printf("imported \"%s\" into %s\n", qPrintable(imported->name),
                    Looks()[size_t(imported->lookIndex)].cliName);
        return CliOk;
    }
    // A preset counts as factory when the resources hold a file of its name in its look's folder,
    // <root><look>/<name>.pre. The test goes by name alone and does not compare the bodies.
    const QString factoryRoot = Platform::ResourcePath() + QStringLiteral("/EffectPresets/");
    for (const LookInfo& info : Looks()) {
        if (only >= 0 && info.index != only)
            continue;
        LookController* look = app.effectAt(info.index);
        const QStringList names = look->listEffectPresets();
        // Scripts read this form, so the heading and the marks are left out. Without --look the
        // names of the looks follow one another, and a name that two looks share is printed twice.
        if (request.namesOnly) {
            for (const QString& name : names)
                std::printf("%s\n", qPrintable(name));
            continue;
        }
        // The count is cast because %lld needs a long long, whatever type the list's size has. The
        // plural follows the number: 1 preset, but 0 presets and 2 presets.
        std::printf("%s (%s): %lld preset%s in %s\n", info.cliName,
                    qPrintable(look->getEffectName()), static_cast<long long>(names.size()),
                    names.size() == 1 ? "" : "s", qPrintable(look->getBaseFolder()));
        for (const QString& name : names) {
            const bool factory =
                Platform::FileExists(factoryRoot + look->getEffectName() + QLatin1Char('/') + name +
                                     QStringLiteral(".pre"));
            // Pads the name to 40 places so that the marks line up; a longer name is printed whole
            // and pushes its mark to the right.
            std::printf("  %-40s %s\n", qPrintable(name), factory ? "factory" : "user");
        }
    }
    return CliOk;
}
