// The subcommands of kestrova-cli. Each one is a function that takes its own
// arguments (the first being "kestrova-cli NAME", as QCommandLineParser wants
// it), prints its own messages and returns the process exit code, and a table
// of its options (the one it parses with), which the overview, the manual
// page and the shell completions are written from.
#pragma once

#include "OptionTable.h"

#include <QStringList>

#include <optional>

struct CliCommand {
    const char* name; // as typed after kestrova-cli
    int (*run)(const QStringList& arguments);
    CommandTable (*table)(); // its options; the handlers record into a request no run uses
};

// Exit codes shared by the subcommands.
enum CliExit : int {
    CliOk = 0,
    CliFailed = 1, // the work itself failed (a file could not be read or written)
    CliUsage = 2,  // the command line was wrong
    // The run stopped on a fault of its surroundings, not of an input: a full
    // disk, a quota, a folder that cannot be written or made. Running it again
    // may help once that is mended (sysexits' EX_TEMPFAIL).
    CliStopped = 75,
};

int ConvertCommand(const QStringList& arguments);
CommandTable ConvertTable();

// A command line refused: "kestrova-cli NAME: what is wrong", the pointer to
// --help, and the status for a wrong command line.
int CommandLineRefused(const CommandTable& table, const QString& error);
// Parses a command's line against its table and hands the values to its
// handlers. Answers the status to stop with when the line is refused or
// --help was given (and printed), or nullopt to go on with *line.
std::optional<int> ParseCommandLine(const CommandTable& table, const QStringList& arguments,
                                    ParsedLine* line);
// Refuses the first of `arguments`, for a command that takes none.
int UnexpectedArgument(const CommandTable& table, const QStringList& arguments);
