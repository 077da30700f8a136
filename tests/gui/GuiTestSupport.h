// Shared by every test of the gui area: the one QApplication of the program
// is made by a global test environment (gui_environment.cpp) before the first
// test runs, with QT_QPA_PLATFORM=offscreen unless the caller chose another
// platform, with HOME pointing at a temporary folder and QStandardPaths in
// test mode, so that no test touches the user's own settings or
// application-support folder.
#pragma once

#include <QApplication>

// The application object (never null inside a test).
QApplication* GuiTestApplication();
