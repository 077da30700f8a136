// kestrova-cli: headless work on photos. One subcommand per entry of the
// table below; each parses its own options.
#include "AppCommands.h"
#include "CliCommands.h"

#include "Platform.h"
#include "TempFiles.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// To add a subcommand: write `int NameCommand(const QStringList&)` in its own
// file, declare it in CliCommands.h and add one line here.
constexpr CliCommand kCommands[] = {
    {"convert",
     "Decode an image file and write it as JPEG, PNG or TIFF (by the output's extension).",
     ConvertCommand},
    {"render", "Render photos with a look, a preset or a random look (one or many, in parallel).",
     RenderCommand},
    {"presets", "List the presets of each look, factory and user.", PresetsCommand},
    {"looks", "List the looks and the fields of their records with their defaults.", LooksCommand},
};

void PrintOverview(FILE* out) {
    std::fprintf(out, "Usage: kestrova-cli COMMAND [options] [arguments]\n"
                      "       kestrova-cli COMMAND --help\n\n"
                      "Commands:\n");
    for (const CliCommand& c : kCommands)
        std::fprintf(out, "  %-10s %s\n", c.name, c.help);
    std::fprintf(out, "\nOptions:\n"
                      "  -h, --help     Show this help.\n"
                      "  -v, --version  Show the version.\n");
}

} // namespace

int main(int argc, char** argv) {
    // An interrupted write removes its temporary file before the process ends.
    InstallInterruptCleanup();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-cli"));
    QCoreApplication::setApplicationVersion(Platform::ApplicationVersion());
    // The arguments as given: a file name that is not UTF-8 keeps its bytes
    // (QCoreApplication::arguments would replace them).
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << Platform::PathFromBytes(QByteArray(argv[i]));
    if (args.size() < 2) {
        PrintOverview(stderr);
        return CliUsage;
    }
    const QString first = args.at(1);
    if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help")) {
        PrintOverview(stdout);
        return CliOk;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        std::printf("kestrova-cli %s\n", qPrintable(Platform::ApplicationVersion()));
        return CliOk;
    }
    for (const CliCommand& c : kCommands) {
        if (first == QLatin1String(c.name)) {
            QStringList rest = args.mid(2);
            rest.prepend(QStringLiteral("kestrova-cli ") + QLatin1String(c.name));
            return c.run(rest);
        }
    }
    std::fprintf(stderr, "kestrova-cli: unknown command '%s'\n", qPrintable(first));
    std::fprintf(stderr, "Try 'kestrova-cli --help'.\n");
    return CliUsage;
}
