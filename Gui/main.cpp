// kestrova: the desktop application.
//
//   kestrova [FILE]     opens FILE as the desktop's open-file request does
//
// Hidden: --screenshots DIR drives the window through its states and writes
// a picture of each into DIR, then quits (scripts/screenshots.sh); --man and
// --completion SHELL write the manual page and a shell's completion script,
// from the same option table as --help, without a display.
#include "AppController.h"
#include "EffectRegistry.h"
#include "ImageFormats.h"
#include "MainWindow.h"
#include "OptionTable.h"
#include "Platform.h"
#include "ScreenshotTour.h"
#include "Settings.h"
#include "TempFiles.h"
#include "Translations.h"

#include <QApplication>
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

// What the command line asked for.
struct WindowRequest {
    bool version = false;
    bool manual = false;
    QString completion;
    QString screenshots; // the folder, or empty
};

// The extensions of the photo formats the window opens.
QStringList PhotoExtensions() {
    QStringList out;
    for (const ImageFormat& f : ImageFormats()) {
        if (!f.opensAsPhoto)
            continue;
        for (const char* e : f.extensions)
            if (e)
                out << QString::fromLatin1(e);
        if (f.alias)
            out << QString::fromLatin1(f.alias);
    }
    return out;
}

CommandTable WindowOptions(WindowRequest& r) {
    CommandTable t;
    t.program = QStringLiteral("kestrova");
    t.description = QStringLiteral("Give a photo a grunge look and save it.");
    t.options = {
        {{QStringLiteral("v"), QStringLiteral("version")},
         QString(),
         QStringLiteral("Show the version."),
         Switch(r.version)},
        {{QStringLiteral("screenshots")},
         QStringLiteral("folder"),
         QStringLiteral("Write screenshots of the window's states into a folder, then quit."),
         [&r](const QString& folder, QString*) {
             r.screenshots = folder;
             return true;
         },
         Completion::Folder,
         {},
         true},
        ManualOption(r.manual),
        CompletionOption(r.completion),
    };
    t.arguments = {{QStringLiteral("file"), QStringLiteral("[file]"),
                    QStringLiteral("A photo to open (%1).")
                        .arg(QString::fromStdString(FormatNamesInWords(FormatsListed::Photos))),
                    Completion::Extension, PhotoExtensions()}};
    return t;
}

ManualPage WindowManual(const CommandTable& table) {
    ManualPage page;
    page.program = QStringLiteral("kestrova");
    page.title = QStringLiteral("give a photo a grunge look and save it");
    page.version = QStringLiteral("Kestrova ") + Platform::ApplicationVersion();
    page.description =
        QStringLiteral("Kestrova opens one photo and gives it a grunge look: ") +
        QString::fromStdString(LookNamesInWords("or")) +
        QStringLiteral(
            ". Each look is tuned with sliders, colour wells, switches and texture "
            "pickers, or set in one click from a preset or a random look, while a live preview "
            "follows every change. The result is rendered again from the full-size photo and "
            "saved as ") +
        QString::fromStdString(FormatNamesInWords(FormatsListed::Writable)) +
        QStringLiteral("; the original photo is never replaced unless you say so.");
    page.tables.push_back(table);
    page.exitStatus = {
        {QStringLiteral("0"), QStringLiteral("The window was closed.")},
        {QStringLiteral("2"),
         QStringLiteral("The command line was wrong, or there is no display to open a window "
                        "on.")},
    };
    page.environment = {
        {QStringLiteral("DISPLAY, WAYLAND_DISPLAY"),
         QStringLiteral("The display the window opens on; without either (and without "
                        "QT_QPA_PLATFORM) the program says so and stops.")},
        {QStringLiteral("KESTROVA_RESOURCES"),
         QStringLiteral("The folder of the textures, borders and factory presets, in place of "
                        "the installed share/kestrova beside the program.")},
        {QStringLiteral("QT_LOGGING_RULES"),
         QStringLiteral("kestrova.debug=true writes the debugging log to standard error.")},
    };
    page.files = {
        {QStringLiteral("~/.local/share/Kestrova/EffectPresets/"),
         QStringLiteral("The preset store: one folder per look, one .pre file per preset.")},
        {QStringLiteral("~/.config/Kestrova/Kestrova.ini"),
         QStringLiteral("The settings, among them Web/ProductsUrl and Web/InfoUrl, the "
                        "addresses behind the Help menu's web pages.")},
        {QStringLiteral("/usr/share/kestrova/"),
         QStringLiteral("The shipped textures, borders, factory presets and the help page.")},
    };
    page.examples = {
        {QStringLiteral("kestrova photo.jpg"), QStringLiteral("Opens photo.jpg in the window.")},
    };
    page.seeAlso = {QStringLiteral("kestrova-cli(1)")};
    return page;
}

// Whether the command line asks only for text (help, version, the manual, a
// completion script), which needs no display.
bool AsksForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QLatin1String a(argv[i]);
        if (a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("-v") ||
            a == QLatin1String("--version") || a == QLatin1String("--man") ||
            a.startsWith(QLatin1String("--completion")))
            return true;
    }
    return false;
}

// Parses the line against the table; answers -1 to go on, else the exit
// status (an error, or text written).
int ParseWindowLine(const QStringList& arguments, WindowRequest& request, QStringList* files) {
    const CommandTable table = WindowOptions(request);
    const ParsedLine line = ParseOptions(table, arguments);
    if (!line.ok) {
        std::fprintf(stderr, "kestrova: %s\nTry 'kestrova --help'.\n", qPrintable(line.error));
        return 2;
    }
    if (line.help) {
        std::fputs(qPrintable(HelpText(table)), stdout);
        return 0;
    }
    if (request.manual) {
        std::fputs(qPrintable(ManualText(WindowManual(table))), stdout);
        return 0;
    }
    if (!request.completion.isEmpty()) {
        std::fputs(qPrintable(CompletionScript(WindowManual(table), request.completion)), stdout);
        return 0;
    }
    if (request.version) {
        std::printf("kestrova %s\n", qPrintable(Platform::ApplicationVersion()));
        return 0;
    }
    *files = line.arguments;
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    WindowRequest request;
    QStringList files;
    if (AsksForText(argc, argv)) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const int status = ParseWindowLine(arguments, request, &files); status >= 0)
            return status;
    }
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
    // The toolkit's own warnings stay off the terminal unless the debugging
    // log is on; the window reports what matters itself.
    Platform::QuietToolkitMessages();
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(Platform::ApplicationName());
    QApplication::setApplicationDisplayName(Platform::ApplicationName());
    QApplication::setApplicationVersion(Platform::ApplicationVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrova"));
    QApplication::setWindowIcon(ApplicationIcon());
    ApplyKestrovaTheme();

    // The toolkit has taken its own options (-platform, -style ...) from the line.
    if (const int status = ParseWindowLine(QApplication::arguments(), request, &files); status >= 0)
        return status;

    ConfigureImageCore();

    // The window speaks the language of the setting, else the system's; the
    // command line's texts above stay English.
    const WindowTranslations translations(
        WindowLocale(Platform::SettingText(Platform::Settings::kLanguage), QLocale::system()));
    MainWindow window;
    window.show();
    window.applicationDidFinishLaunching();

    const QString path = files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
    if (!path.isEmpty() && request.screenshots.isEmpty()) {
        // Like the desktop's request: once the window is up, log and open.
        QTimer::singleShot(0, &window, [&window, path] { window.openFileFromDesktop(path); });
    }

    std::unique_ptr<ScreenshotTour> tour;
    if (!request.screenshots.isEmpty()) {
        // The tour opens the photo itself, after the empty window's picture.
        tour = std::make_unique<ScreenshotTour>(window, request.screenshots, path);
        QObject::connect(tour.get(), &ScreenshotTour::finished, &app,
                         [](bool ok) { QApplication::exit(ok ? 0 : 1); });
        tour->start();
    }
    return app.exec();
}
