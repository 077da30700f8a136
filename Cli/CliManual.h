// kestrova-cli's manual page: the prose around the option tables (what the
// program does, its exit statuses, environment, files and examples), and the
// whole page with every command's table.
#pragma once

#include "OptionTable.h"

// The exit statuses every command keeps to, for the page and for render's
// --help alike: a job engine decides by them whether running again can help.
std::vector<ManualEntry> ExitStatuses();
// The same as a paragraph of --help text, wrapped to fit 80 columns.
QString ExitStatusHelp();

// The page without its tables and version.
ManualPage CliManualText();
// The whole page: the program's table, then each command's (main.cpp).
ManualPage CliManualPage();
