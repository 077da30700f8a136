// The subcommands of kestrova-cli that drive the application controller.
// Each takes its arguments with "kestrova-cli NAME" first (as
// QCommandLineParser expects) and answers the process exit status.
#pragma once

#include "OptionTable.h"

#include <QStringList>

int RenderCommand(const QStringList& arguments);
int PresetsCommand(const QStringList& arguments);
int LooksCommand(const QStringList& arguments);
int TexturesCommand(const QStringList& arguments);
CommandTable RenderTable();
CommandTable PresetsTable();
CommandTable LooksTable();
CommandTable TexturesTable();
