// kestrova-cli's manual page: the prose around the option tables (what the
// program does, its exit statuses, environment, files and examples), and the
// whole page with every command's table.
#pragma once

#include "OptionTable.h"

// The page without its tables and version.
ManualPage CliManualText();
// The whole page: the program's table, then each command's (main.cpp).
ManualPage CliManualPage();
