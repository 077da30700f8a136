// kestrova-cli: headless work on photos. One subcommand per entry of the
// table below; each parses its own options from its own option table.
#include "AppCommands.h"
#include "BatchReport.h"
#include "CliCommands.h"
#include "CliManual.h"

#include "Platform.h"
#include "TempFiles.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include <unistd.h>

namespace {

// To add a subcommand: write `int NameCommand(const QStringList&)` and its
// `CommandTable NameTable()` in their own file, declare them in
// CliCommands.h and add one line here.
constexpr CliCommand kCommands[] = {
    {"convert", ConvertCommand, ConvertTable},    {"render", RenderCommand, RenderTable},
    {"presets", PresetsCommand, PresetsTable},    {"looks", LooksCommand, LooksTable},
    {"textures", TexturesCommand, TexturesTable},
};

// What the program's own options asked for.
struct ProgramRequest {
    bool version = false;
    bool manual = false;
    QString completion;
};

QStringList CommandNames() {
    QStringList names;
    for (const CliCommand& c : kCommands)
        names << QLatin1String(c.name);
    return names;
}

CommandTable ProgramOptions(ProgramRequest& r) {
    CommandTable t;
    t.program = QStringLiteral("kestrova-cli");
    t.summary = QStringLiteral("Give photos a grunge look from the command line.");
    t.options = {
        {{QStringLiteral("v"), QStringLiteral("version")},
         QString(),
         QStringLiteral("Show the version."),
         Switch(r.version)},
        ManualOption(r.manual),
        CompletionOption(r.completion),
    };
    t.arguments = {{QStringLiteral("COMMAND"), QStringLiteral("COMMAND [arguments]"),
                    QStringLiteral("The command to run; 'kestrova-cli COMMAND --help' lists its "
                                   "options."),
                    Completion::Choice, CommandNames()}};
    return t;
}

CommandTable ProgramTable() {
    static ProgramRequest unused;
    return ProgramOptions(unused);
}

void PrintOverview(FILE* out) {
    QString text = HelpText(ProgramTable());
    text += QStringLiteral("\nCommands:\n");
    for (const CliCommand& c : kCommands)
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(c.name), -10).arg(c.table().summary);
    std::fputs(qPrintable(text), out);
}

// Memory that runs out where no code of ours can catch it ends the run as
// stopped for want of memory, saying so, instead of aborting: on the main
// thread, before any command runs (the Qt start-up itself allocates), or in
// a library's own worker thread (the HEVC decoder, which had one, now
// decodes on the caller's thread: Image/codecs/CodecHeif.cpp). A temporary
// file in flight stays behind; the next run writing into its folder removes it.
[[noreturn]] void OnTerminate() {
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            std::fputs(::gettid() == ::getpid()
                           ? "kestrova-cli: not enough memory\n"
                           : "kestrova-cli: not enough memory (in a library's own thread)\n",
                       stderr);
            std::_Exit(CliStopped);
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

int CommandLineRefused(const CommandTable& table, const QString& error) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(table.usage()), LogTextFor(stderr, error).c_str());
    std::fprintf(stderr, "Try '%s --help'.\n", qPrintable(table.usage()));
    return CliUsage;
}

std::optional<int> ParseCommandLine(const CommandTable& table, const QStringList& arguments,
                                    ParsedLine* line) {
    *line = ParseOptions(table, arguments);
    if (!line->ok)
        return CommandLineRefused(table, line->error);
    if (line->help) {
        std::fputs(qPrintable(HelpText(table)), stdout);
        return CliOk;
    }
    return std::nullopt;
}

int UnexpectedArgument(const CommandTable& table, const QStringList& arguments) {
    return CommandLineRefused(table,
                              QStringLiteral("unexpected argument %1").arg(arguments.first()));
}

ManualPage CliManualPage() {
    ManualPage page = CliManualText();
    page.version = QStringLiteral("Kestrova ") + Platform::ApplicationVersion();
    page.tables.push_back(ProgramTable());
    for (const CliCommand& c : kCommands)
        page.tables.push_back(c.table());
    return page;
}

int main(int argc, char** argv) {
    // An interrupted write removes its temporary file before the process ends.
    InstallInterruptCleanup();
    std::set_terminate(OnTerminate);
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
    for (const CliCommand& c : kCommands) {
        if (first == QLatin1String(c.name)) {
            QStringList rest = args.mid(2);
            rest.prepend(QStringLiteral("kestrova-cli ") + QLatin1String(c.name));
            try {
                return c.run(rest);
            } catch (const std::bad_alloc&) {
                // Qt and the C++ libraries report a failed allocation this
                // way; the message needs no more memory than it has.
                std::fputs("kestrova-cli: not enough memory\n", stderr);
                return CliStopped;
            }
        }
    }
    if (first == QLatin1String("help")) {
        PrintOverview(stdout);
        return CliOk;
    }
    ProgramRequest request;
    const CommandTable table = ProgramOptions(request);
    const ParsedLine line = ParseOptions(table, args);
    if (!line.ok)
        return CommandLineRefused(table, line.error);
    if (line.help) {
        PrintOverview(stdout);
        return CliOk;
    }
    if (!line.arguments.isEmpty()) {
        std::fprintf(stderr, "kestrova-cli: unknown command '%s'\n",
                     qPrintable(line.arguments.first()));
        std::fprintf(stderr, "Try 'kestrova-cli --help'.\n");
        return CliUsage;
    }
    if (request.manual) {
        std::fputs(qPrintable(ManualText(CliManualPage())), stdout);
        return CliOk;
    }
    if (!request.completion.isEmpty()) {
        std::fputs(qPrintable(CompletionScript(CliManualPage(), request.completion)), stdout);
        return CliOk;
    }
    if (request.version) {
        std::printf("kestrova-cli %s\n", qPrintable(Platform::ApplicationVersion()));
        return CliOk;
    }
    PrintOverview(stderr);
    return CliUsage;
}
