// `kestrova-cli looks`: the looks and the fields of their records, with the
// defaults a fresh look starts from. Each field is listed by the window's
// label for it and by its field name: `render --set` takes either.

#include "AppCommands.h"
#include "AppController.h"
#include "CliCommands.h"
#include "EffectRegistry.h"

#include <cstdio>

namespace {
// The switch has no default case, so a compiler that checks enum switches can point out a kind
// added later; the "?" is for a value outside the enum.
const char* KindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::Real:
        return "real";
    case FieldKind::Colour:
        return "colour";
    case FieldKind::Integer:
        return "integer";
    case FieldKind::Name:
        return "texture";
    }
    return "?";
}

struct LooksRequest {
    bool names = false;
};

// The switch writes into r, so r has to stay alive while the table is in use.
CommandTable LooksOptions(LooksRequest& r) {
    CommandTable t;
    t.program = QStringLiteral("kestrova-cli");
    t.name = QStringLiteral("looks");
    t.summary =
        QStringLiteral("List the looks and the fields of their records with their defaults.");
    t.description = QStringLiteral(
        "Lists the looks and the fields of their records with their defaults. Each field\n"
        "is named by the window's label (fade-out) and by its field name (imageFadeOut);\n"
        "'render --set' takes either. Colours are red,green,blue,alpha; textures are file\n"
        "names in the resource folders.");
    t.options = {
        {{QStringLiteral("names")},
         QString(),
         QStringLiteral("Only the looks' names, one a line (for scripts)."),
         Switch(r.names)},
    };
    return t;
}

} // namespace

CommandTable LooksTable() {
    // Static so that the table handed out does not refer to a request that is gone.
    static LooksRequest unused;
    return LooksOptions(unused);
}

int LooksCommand(const QStringList& arguments) {
    LooksRequest request;
    const CommandTable table = LooksOptions(request);
    ParsedLine line;
    if (const std::optional<int> stop = ParseCommandLine(table, arguments, &line))
        return *stop;
    if (!line.arguments.isEmpty())
        return UnexpectedArgument(table, line.arguments);
    // Answered from the registry alone, before any look is created, so that scripts get bare names
    // without headings.
    if (request.names) {
        for (const LookInfo& info : Looks())
            std::printf("%s\n", info.cliName);
        return CliOk;
    }
    ConfigureImageCore();
    for (const LookInfo& info : Looks()) {
        // A newly created controller supplies the defaults printed below, and is freed at the end
        // of its turn. A look that cannot be created is left out without a message, and the exit
        // status stays 0.
        std::unique_ptr<LookController> look = info.create();
        if (!look)
            continue;
        std::printf("%s (%s)\n", info.cliName, qPrintable(look->getEffectName()));
        // The widths 24, 18 and 8 have to match those of the rows below, or the headings no longer
        // stand over their columns.
        std::printf("  %-24s %-18s %-8s %s\n", "label", "field", "kind", "default");
        for (const FieldDescriptor& f : look->fields()) {
            QString value = look->fieldText(f);
            // An empty texture name would print as a blank default.
            if (f.kind == FieldKind::Name && value.isEmpty())
                value = QStringLiteral("(none)");
            QString range;
            // A range is given only for a real number on a slider whose limits differ; with equal
            // limits, such as 0 and 0, none is shown.
            if (f.kind == FieldKind::Real && f.control == ControlKind::Slider &&
                f.sliderMax > f.sliderMin)
                range = QStringLiteral("  [%1 to %2]")
                            .arg(double(f.sliderMin))
                            .arg(double(f.sliderMax));
            const QString label = FieldLabelName(look->fields(), f);
            // The range brings its own two leading spaces, so limits 0 and 1 add "  [0 to 1]"
            // after the value, and a field without a range ends at its value.
            std::printf("  %-24s %-18s %-8s %s%s\n", qPrintable(label), f.name, KindName(f.kind),
                        qPrintable(value), qPrintable(range));
        }
    }
    return CliOk;
}
