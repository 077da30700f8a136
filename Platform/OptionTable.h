// A program's command line as tables of options: each row names an option,
// its argument, its help text and the handler that takes its value. The same
// tables parse the command line, write --help, the manual page and the shell
// completions, so none of them can list an option the others lack.
//
// A command runs in three steps: ParseOptions checks the line against the
// table and hands every value to its row's handler, which only records it
// (and refuses a value that is wrong on its own); the command then checks the
// recorded request as a whole; only then does it act (read lists, make
// folders, write files).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// What a shell offers for an option's value or an argument.
enum class Completion {
    Nothing,   // free text (a number, K/N, FIELD=VALUE)
    Choice,    // one of `values`
    File,      // any file
    Extension, // a file ending in one of `values` (extensions without the dot), or a folder
    Folder,
    Preset, // a preset name from the store, asked of the program itself when completing
};

struct OptionRow {
    using Handler = std::function<bool(const QString& value, QString* error)>;
    OptionRow(QStringList names, QString argument, QString help, Handler handle,
              Completion completion = Completion::Nothing, QStringList values = {},
              bool hidden = false)
        : names(std::move(names)), argument(std::move(argument)), help(std::move(help)),
          handle(std::move(handle)), completion(completion), values(std::move(values)),
          hidden(hidden) {}

    QStringList names; // one-letter names before long ones: {"o", "output"}
    QString argument;  // the value's name in help ("OUTPUT"); empty for a switch
    QString help;      // one paragraph, as --help prints it
    // Takes the option's value (a switch: once, with an empty value) after the
    // whole line has parsed, in the table's order, once for each time it was
    // given. Answers false with *error saying what is wrong to refuse it.
    Handler handle;
    Completion completion = Completion::Nothing;
    QStringList values;  // the choices, or the extensions
    bool hidden = false; // left out of --help, the manual and the completions
};

// A handler that records a switch.
OptionRow::Handler Switch(bool& flag);
// The hidden rows both programs have: --man writes the manual page, and
// --completion SHELL the completion script for bash, zsh or fish (any other
// shell is refused).
OptionRow ManualOption(bool& flag);
OptionRow CompletionOption(QString& shell);

// A positional argument: documentation and completion only (the command reads
// ParsedLine::arguments itself).
struct ArgumentRow {
    QString name;   // "INPUT"
    QString syntax; // as the usage line shows it: "[INPUT...]"
    QString help;
    Completion completion = Completion::Nothing;
    QStringList values;
};

// One command's line: a program's own, or one subcommand's.
struct CommandTable {
    QString program;                // "kestrova-cli"
    QString name;                   // "render"; empty for the program's own options
    QString summary;                // one line: the overview's and the manual's list of commands
    QString description;            // --help's paragraph, broken into lines as printed
    std::vector<OptionRow> options; // -h/--help comes first without being listed
    std::vector<ArgumentRow> arguments;
    QString usage() const; // "kestrova-cli render" or "kestrova-cli"
};

struct ParsedLine {
    bool ok = false;
    bool help = false;     // -h/--help was given: print HelpText and stop
    QString error;         // when !ok: "unknown option --bogus", "--look needs a value"
    QStringList arguments; // the positional arguments
};

// Parses `arguments` (the first is the program, as argv[0]) against the table
// and calls the handlers; stops at the first refusal. With --help no handler
// is called.
ParsedLine ParseOptions(const CommandTable& table, const QStringList& arguments);

// --help's text.
QString HelpText(const CommandTable& table);

struct ManualEntry {
    QString term;
    QString text;
};

// A program's manual page, section 1.
struct ManualPage {
    QString program;  // "kestrova-cli"
    QString title;    // the NAME line's description
    QString version;  // "Kestrova 1.0.0"
    QString synopsis; // roff-free lines, one a form; empty: from the tables
    QString description;
    std::vector<CommandTable> tables; // the program's own first, then each subcommand
    std::vector<ManualEntry> exitStatus, environment, files, examples;
    QStringList seeAlso; // "kestrova(1)"
};

// The page in man(7) roff.
QString ManualText(const ManualPage& page);

// The completion script for bash, zsh or fish, from the page's tables; empty
// for another shell. A preset name is completed by running the program as
// typed with `presets --names-only [--look LOOK]`.
QString CompletionScript(const ManualPage& page, const QString& shell);
