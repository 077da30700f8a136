// kestrova: the desktop application.
//
//   kestrova [FILE]     opens FILE as the desktop's open-file request does
//
// Hidden: --screenshots DIR drives the window through its states and writes
// a picture of each into DIR, then quits (scripts/screenshots.sh).
#include "AppController.h"
#include "MainWindow.h"
#include "Platform.h"
#include "ScreenshotTour.h"
#include "TempFiles.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Whether Qt can reach a display: a platform forced by QT_QPA_PLATFORM
// (offscreen, wayland, xcb ...) is trusted; otherwise X11 or Wayland must be
// named in the environment.
bool HaveDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QIcon ApplicationIcon() {
    QIcon icon = QIcon::fromTheme(QStringLiteral("kestrova"));
    if (!icon.isNull())
        return icon;
    const QString res = Platform::ResourcePath();
    for (int size : {64, 128}) {
        const QString p =
            QStringLiteral("%1/icons/hicolor/%2x%2/apps/kestrova.png").arg(res).arg(size);
        if (QFileInfo::exists(p))
            icon.addFile(p, QSize(size, size));
    }
    if (QFileInfo::exists(res + QStringLiteral("/kestrova.png")))
        icon.addFile(res + QStringLiteral("/kestrova.png"));
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    if (!HaveDisplay()) {
        std::fprintf(
            stderr,
            "kestrova: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY "
            "is set).\nRun it in a desktop session, or render headless with kestrova-cli.\n");
        return 2;
    }
    // Fractional scale factors are used as they are, so photos and text stay
    // sharp on high-density screens.
    // A save interrupted by a signal removes its temporary file before the
    // process ends, as the command-line tool's do.
    InstallInterruptCleanup();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(Platform::ApplicationName());
    QApplication::setApplicationDisplayName(Platform::ApplicationName());
    QApplication::setApplicationVersion(Platform::ApplicationVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrova"));
    QApplication::setWindowIcon(ApplicationIcon());
    ApplyKestrovaTheme();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Give a photo a grunge look and save it."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A photo to open (JPEG, PNG, TIFF, Photoshop, HEIC or AVIF)."),
        QStringLiteral("[file]"));
    QCommandLineOption shots(
        QStringLiteral("screenshots"),
        QStringLiteral("Write screenshots of the window's states into a folder, then quit."),
        QStringLiteral("folder"));
    shots.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(shots);
    parser.process(app);

    ConfigureImageCore();

    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();

    const QStringList files = parser.positionalArguments();
    const QString path = files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
    if (!path.isEmpty() && !parser.isSet(shots)) {
        // Like the desktop's request: once the window is up, log and open.
        QTimer::singleShot(0, &window, [&window, path] { window.openFileFromDesktop(path); });
    }

    std::unique_ptr<ScreenshotTour> tour;
    if (parser.isSet(shots)) {
        // The tour opens the photo itself, after the empty window's picture.
        tour = std::make_unique<ScreenshotTour>(window, parser.value(shots), path);
        QObject::connect(tour.get(), &ScreenshotTour::finished, &app,
                         [](bool ok) { QApplication::exit(ok ? 0 : 1); });
        tour->start();
    }
    return app.exec();
}
