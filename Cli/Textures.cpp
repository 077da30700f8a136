// `kestrova-cli textures`: the textures and borders the looks can use, the
// shipped ones and the user's own, with the own files that cannot be used
// and why.

#include "AppCommands.h"
#include "AppController.h"
#include "CliCommands.h"
#include "LookController.h"

#include <cstdio>

namespace {

// Holds what the option callbacks write during parsing. TexturesCommand builds the table around
// its own instance, parses, then reads the flag to choose between a report with counts and a bare
// list of names; TexturesTable builds the same table only to describe the command.
struct TexturesRequest {
    bool namesOnly = false;
};

// The option's callback keeps a reference to r, so r must outlive the returned table.
CommandTable TexturesOptions(TexturesRequest& r) {
    CommandTable t;
    t.program = QStringLiteral("kestrova-cli");
    t.name = QStringLiteral("textures");
    t.summary = QStringLiteral("List the textures and borders, shipped and your own.");
    t.description = QStringLiteral(
        "Lists the textures (Overlays) and borders the looks can use: the shipped ones,\n"
        "then your own JPEG or PNG files in ~/.local/share/Kestrova/Overlays and PNG files\n"
        "in ~/.local/share/Kestrova/Borders, by the names --set and presets take. An own\n"
        "file that cannot be used is listed as refused, with the reason.");
    t.options = {
        {{QStringLiteral("names-only")},
         QString(),
         QStringLiteral("Only the usable names, one a line (for scripts and shell completion)."),
         [&r](const QString&, QString*) {
             r.namesOnly = true;
             return true;
         }},
    };
    return t;
}

} // namespace

CommandTable TexturesTable() {
    // Static because the returned table still refers to it after this function ends.
    static TexturesRequest unused;
    return TexturesOptions(unused);
}

int TexturesCommand(const QStringList& arguments) {
    TexturesRequest request;
    const CommandTable table = TexturesOptions(request);
    ParsedLine line;
    // This tests whether a value is present, not what it is, so the CliOk returned after --help
    // also ends the command.
    if (const std::optional<int> stop = ParseCommandLine(table, arguments, &line))
        return *stop;
    if (!line.arguments.isEmpty())
        return UnexpectedArgument(table, line.arguments);
    ConfigureImageCore();
    for (const char* folder : {LookController::kOverlayFolder, LookController::kBorderFolder}) {
        const QString name = QLatin1String(folder);
        const QStringList shipped = LookController::listShippedImages(name);
        const QStringList own = LookController::listOwnImages(name);
        // The own count includes files that are refused below.
        if (!request.namesOnly)
            std::printf("%s: %lld shipped, %lld own in %s\n", folder,
                        static_cast<long long>(shipped.size()), static_cast<long long>(own.size()),
                        qPrintable(LookController::ownTextureFolder(name)));
        for (const QString& t : shipped)
            if (request.namesOnly)
                std::printf("%s\n", qPrintable(t));
            else
                std::printf("  %-40s shipped\n", qPrintable(t));
        for (const QString& t : own) {
            // An empty problem means the file is usable. With names-only a refused file is dropped
            // silently, so scripts read usable names only.
            const QString problem = LookController::textureProblem(name, t);
            if (request.namesOnly) {
                if (problem.isEmpty())
                    std::printf("%s\n", qPrintable(t));
            } else if (problem.isEmpty()) {
                // The width pads to 40 bytes but never cuts: a 45-byte name pushes "own" five
                // columns right.
                std::printf("  %-40s own\n", qPrintable(t));
            } else {
                std::printf("  %-40s refused: %s\n", qPrintable(t), qPrintable(problem));
            }
        }
    }
    // Refused files are only reported; they leave the exit status at CliOk.
    return CliOk;
}
