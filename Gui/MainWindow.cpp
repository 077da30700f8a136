/*
 * Runs the editor's main window as the view that an AppController drives: buttons, menus, keys and
 * drops become controller calls, and the controller answers through the methods that show
 * pictures, panels, titles and messages. A render arrives in showPicture, goes to the document
 * view and the histogram, and restarts a settle pass that renders the photo at full size in bands
 * once changes rest; that result then serves the fitted view, the zoomed detail and the histogram.
 * While the original is held, the render waits in m_renderedImage. From saveStarted to saveEnded,
 * m_saving turns away commands that would change the photo or look, since a worker is reading
 * them. The constructor's build order and the destructor's tear-down order both matter.
 */
#include "MainWindow.h"

#include "AppController.h"
#include "BusySpinner.h"
#include "EffectPanelController.h"
#include "EffectRegistry.h"
#include "FolderPhotos.h"
#include "Histogram.h"
#include "HistogramView.h"
#include "ImageConversion.h"
#include "LookController.h"
#include "MouseDownButton.h"
#include "Platform.h"
#include "PresetCategoryList.h"
#include "PresetFiles.h"
#include "QtScheduler.h"
#include "SavePhotoDialog.h"
#include "Settings.h"
#include "Streaming.h"

#include "ui_MainWindow.h"
#include "ui_SavePresetSheet.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The key held to compare with the unprocessed photo.
constexpr int kOriginalKey = Qt::Key_Backslash;

// "Pop Grunge, Bleach and Grunge": the looks' names, in the controller's order.
QString LookNamesInWords(AppController& controller) {
    QStringList names;
    // Names are escaped here because showAbout puts the result into rich text, where a name
    // holding < or & would otherwise be read as markup.
    for (GenericEffectController* look : controller.getEffectList())
        names << look->getEffectName().toHtmlEscaped();
    // No looks give an empty text and one look gives its name alone. Past this line the list has
    // at least two names, so takeLast has one to take and the joined rest is not empty.
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return QCoreApplication::translate("MainWindow", "%1 and %2")
        .arg(names.join(QStringLiteral(", ")), last);
}

// Makes a message box at least as wide as its title needs, with room for the
// title bar's buttons (the title is in a bold face on most desktops).
void WidenForTitle(QMessageBox& box) {
    // QMessageBox fixes its own size from its contents, so resizing the box would not hold. The
    // width is put on the inner text label instead, found by the object name Qt gives it, and the
    // box grows around it. A title 180 pixels wide in bold gives the label at least 300.
    QFont bold = box.font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
    box.setStyleSheet(
        QStringLiteral("QMessageBox QLabel#qt_msgbox_label { min-width: %1px; }").arg(title + 120));
}

// Used by eventFilter to leave the compare key to a field being typed in. A null widget casts to
// null three times and gives false, so the result of focusWidget can be passed without a test.
// Subclasses of the three editors count as well.
bool IsTextInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

} // namespace

// Needs the QApplication to exist. The style is set before the palette because changing the
// application's style can put the palette back to that style's own colours.
void ApplyKestrovaTheme() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1f, 0x1f, 0x22);
    const QColor button(0x3a, 0x3a, 0x3f);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor dim(0x80, 0x80, 0x86);
    const QColor accent(0xd9, 0x8a, 0x3d); // a warm, rusty accent
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(0x45, 0x45, 0x4a));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x47));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes the active, inactive and disabled groups together. The
    // disabled shades therefore have to be set after the general ones above, or they would be
    // overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x33, 0x33, 0x37));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x55, 0x55, 0x5a));
    QApplication::setPalette(p);
    // The names after # are object names, so renaming such a widget drops its rule without any
    // error. The accent colour stands here again as #d98a3d: a change of accent in the palette
    // above needs the same change in these rules.
    qApp->setStyleSheet(QStringLiteral(
        "QToolTip { border: 1px solid #55555a; padding: 3px; }"
        "QGroupBox { font-weight: 600; border: 1px solid #3d3d42; border-radius: 6px;"
        "            margin-top: 1.2em; padding: 6px 4px 2px 4px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
        "QToolButton:checked { background: #d98a3d; color: black; }"
        "QPushButton:checked { background: #5a4630; border: 1px solid #d98a3d; }"
        "QFrame#buttonBar, QWidget#panelFooter { background: #232326; }"
        "QLabel#panelTitle { font-size: 12pt; font-weight: 600; background: #232326; }"
        "QWidget#centralwidget { background: #161618; }"
        "QFrame#hud { background: rgba(20, 20, 22, 215); border-radius: 10px; }"
        "QFrame#hud QLabel { color: #f0f0f0; }"));
}

// ---------------------------------------------------------------------------

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::MainWindow>()),
      m_scheduler(std::make_unique<QtScheduler>()) {
    // Creates the widgets that m_ui points to. Everything below reaches through m_ui, so nothing
    // that touches a button, menu or the document view can move above this line.
    m_ui->setupUi(this);
    m_floating = new FloatingPanel(this);
    m_controller = std::make_unique<AppController>(*this, *m_scheduler);
    m_controller->setRemembersLooks(true);

    m_ui->backgroundView->setDelegate(this);
    m_ui->backgroundView->setPlaceholderText(tr("Open a photo (Ctrl+O) or drop one here"));
    m_ui->backgroundView->installEventFilter(this);
    m_floating->presetCategoryList()->setDelegate(m_controller.get());
    m_ui->hud->hide();
    // The spinner is a child of the document view, so it moves with the view and placeHud
    // positions it in the view's own coordinates. It stays hidden until showHUD.
    m_spinner = new BusySpinner(m_ui->backgroundView);
    m_spinner->setObjectName(QStringLiteral("previewSpinner"));
    m_spinner->hide();

    // Main buttons.
    connect(m_ui->getPhotoButtonRef, &QPushButton::clicked, this, &MainWindow::getPhotoButton);
    connect(m_ui->styleButtonRef, &QPushButton::clicked, this, &MainWindow::effectPresetsButton);
    connect(m_ui->adjustButtonRef, &QPushButton::clicked, this, &MainWindow::effectControlsButton);
    connect(m_ui->overlaysButtonRef, &QPushButton::clicked, this, &MainWindow::overlayPanelButton);
    connect(m_ui->bordersButtonRef, &QPushButton::clicked, this, &MainWindow::borderPanelButton);
    connect(m_ui->randomizeButtonRef, &QPushButton::clicked, this, &MainWindow::randomPreset);
    connect(m_ui->saveButtonRef, &QPushButton::clicked, this, &MainWindow::savePhotoButton);
    // The Original button acts on mouse down; its release brings the render back.
    m_ui->originalButton->setMouseDownEvent([this](MouseDownButton*) { showOriginal(); });
    connect(m_ui->originalButton, &MouseDownButton::pressReleased, this, &MainWindow::hideOriginal);
    // The panel buttons show which panel the floating panel holds.
    m_panelButtons = new QButtonGroup(this);
    // Exclusive, so a click on the lit button leaves it lit and lights no second one. Which one is
    // lit otherwise follows the panel, through lightPanelButton.
    m_panelButtons->setExclusive(true);
    for (QPushButton* b : {m_ui->styleButtonRef, m_ui->adjustButtonRef, m_ui->overlaysButtonRef,
                           m_ui->bordersButtonRef})
        m_panelButtons->addButton(b);
    connect(m_floating, &FloatingPanel::savePresetRequested, this, &MainWindow::savePresetButton);

    // Menu commands.
    m_ui->actionOpen->setShortcut(QKeySequence::Open);
    m_ui->actionSave->setShortcut(QKeySequence::Save);
    m_ui->actionQuit->setShortcut(QKeySequence::Quit);
    // On macOS the role moves the command into the application menu, where Quit is expected
    // whatever its translated text says.
    m_ui->actionQuit->setMenuRole(QAction::QuitRole);
    connect(m_ui->actionOpen, &QAction::triggered, this, &MainWindow::getPhotoButton);
    connect(m_ui->actionSave, &QAction::triggered, this, &MainWindow::savePhotoButton);
    connect(m_ui->actionSavePreset, &QAction::triggered, this, &MainWindow::savePresetButton);
    connect(m_ui->actionQuit, &QAction::triggered, this, &QMainWindow::close);
    connect(m_ui->actionRandomize, &QAction::triggered, this, &MainWindow::randomPreset);
    connect(m_ui->actionPresets, &QAction::triggered, this, &MainWindow::effectPresetsButton);
    connect(m_ui->actionAdjust, &QAction::triggered, this, &MainWindow::effectControlsButton);
    connect(m_ui->actionTextures, &QAction::triggered, this, &MainWindow::overlayPanelButton);
    connect(m_ui->actionBorders, &QAction::triggered, this, &MainWindow::borderPanelButton);
    connect(m_ui->actionProducts, &QAction::triggered, this,
            &MainWindow::quillonProductsWebsiteButton);
    connect(m_ui->actionInfo, &QAction::triggered, this, &MainWindow::farrowindInfoButton);
    connect(m_ui->actionShortcuts, &QAction::triggered, this, &MainWindow::showShortcuts);
    connect(m_ui->actionAbout, &QAction::triggered, this, &MainWindow::showAbout);
    // Web pages and the help page both open through this one function. It returns false when no
    // program took the address, and openWebSetting and showHelp turn that into a message.
    m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The build functions fill members that later lines use. The look actions, undo, redo and the
    // View menu's actions must exist before they are handed to the floating panel below, and the
    // zoom and histogram actions before the first picture is shown.
    buildLookMenu();
    buildRecentMenu();
    buildBatchCommand();
    buildPresetFileCommands();
    m_helpAction = new QAction(tr("%1 &Help").arg(Platform::ApplicationName()), this);
    m_helpAction->setObjectName(QStringLiteral("actionHelp"));
    m_helpAction->setShortcut(QKeySequence::HelpContents);
    // With the application as its context the key also works while another window of the program
    // is active, which is why Help is not in the list of actions given to the floating panel.
    m_helpAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_helpAction, &QAction::triggered, this, &MainWindow::showHelp);
    m_ui->menuHelp->insertAction(m_ui->actionShortcuts, m_helpAction);
    makeEditCommands();
    buildViewMenu();
    // Floated, the panel is a window of its own: the commands work from there too.
    m_floating->addActions({m_ui->actionOpen, m_ui->actionSave, m_ui->actionSavePreset,
                            m_ui->actionQuit, m_ui->actionRandomize, m_ui->actionPresets,
                            m_ui->actionAdjust, m_ui->actionTextures, m_ui->actionBorders,
                            m_showPanelAction, m_fullScreenAction, m_undoAction, m_redoAction,
                            m_nextPhotoAction, m_previousPhotoAction});
    // restoreState only places docks that already belong to the window, which it finds by object
    // name. It must therefore run after buildViewMenu has docked the panel; earlier, the
    // remembered place would be lost.
    restoreWindowLayout();
    m_floating->addActions(m_lookActions);

    // Holding the compare key anywhere in the application shows the original.
    qApp->installEventFilter(this);

    buildStatusBarWidgets();

    setWindowTitle(Platform::ApplicationName());
    setAcceptDrops(false); // drops go to the document view
}

void MainWindow::buildPresetFileCommands() {
    // File > Import Preset…: a shared preset file into its look's presets;
    // a preset tile's context menu exports one.
    auto* importPreset = new QAction(tr("&Import Preset…"), this);
    importPreset->setObjectName(QStringLiteral("actionImportPreset"));
    {
        // The command goes right behind Save Preset. Were Save Preset the last item, value() past
        // the end would give null, and insertAction with null appends, so the place is still
        // right. Were it not in the menu, indexOf would give -1 and the command would land at
        // index 0, the front.
        const QList<QAction*> fileActions = m_ui->menuFile->actions();
        m_ui->menuFile->insertAction(
            fileActions.value(fileActions.indexOf(m_ui->actionSavePreset) + 1), importPreset);
    }
    connect(importPreset, &QAction::triggered, this, [this] {
        // open() returns at once and the choice arrives later through fileSelected, which is not
        // sent when the user cancels. WA_DeleteOnClose frees the dialog in both cases, so nothing
        // here keeps a pointer to it.
        auto* dialog = new QFileDialog(this, tr("Import Preset"));
        dialog->setObjectName(QStringLiteral("importPresetDialog"));
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(
            tr("Kestrova presets (*.%1)").arg(QLatin1String(kSharedPresetExtension)));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QFileDialog::fileSelected, this,
                [this](const QString& path) { m_controller->importPresetFile(path); });
        dialog->open();
    });
    // File > Apply Look From Saved Photo…: the look a photo saved by this
    // program records, applied to the photo being edited.
    auto* lookFromSaved = new QAction(tr("Apply &Look From Saved Photo…"), this);
    lookFromSaved->setObjectName(QStringLiteral("actionApplyLookFromSavedPhoto"));
    // The menu's actions are asked for again because the import command has been inserted since
    // the list above was taken. The same rule holds for the position: behind the import command,
    // or at the end when nothing follows it.
    m_ui->menuFile->insertAction(
        m_ui->menuFile->actions().value(m_ui->menuFile->actions().indexOf(importPreset) + 1),
        lookFromSaved);
    connect(lookFromSaved, &QAction::triggered, this, [this] {
        // Applying a look would change what the save's worker is reading. setCommandsEnabled does
        // not grey this command, so the test has to be made here.
        if (m_saving)
            return;
        auto* dialog = new QFileDialog(this, tr("Apply Look From Saved Photo"));
        dialog->setObjectName(QStringLiteral("applyLookFromSavedDialog"));
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilters(SavePhotoDialog::nameFilters() << tr("All files (*)"));
        const QString folder = Platform::SettingText(Platform::Settings::kLastDirectoryForSave);
        // With no remembered folder, or one that has since gone, the dialog keeps the folder it
        // opens in by itself.
        if (!folder.isEmpty() && Platform::IsFolder(folder))
            dialog->setDirectory(folder);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QFileDialog::fileSelected, this,
                [this](const QString& path) { m_controller->applyLookFromSavedPhoto(path); });
        dialog->open();
    });
    connect(m_floating->presetCategoryList(), &PresetCategoryList::exportRequested, this,
            [this](const QString& name, int look) {
                auto* dialog = new QFileDialog(this, tr("Export Preset"));
                dialog->setObjectName(QStringLiteral("exportPresetDialog"));
                dialog->setOption(QFileDialog::DontUseNativeDialog, true);
                dialog->setAcceptMode(QFileDialog::AcceptSave);
                dialog->setNameFilter(
                    tr("Kestrova presets (*.%1)").arg(QLatin1String(kSharedPresetExtension)));
                // Completes a typed name that has no extension, so that the exported file matches
                // the name filter used when importing.
                dialog->setDefaultSuffix(QLatin1String(kSharedPresetExtension));
                dialog->selectFile(name + QLatin1Char('.') + QLatin1String(kSharedPresetExtension));
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setWindowModality(Qt::WindowModal);
                // Name and look number are captured by value: the signal's arguments are gone by
                // the time the user has chosen a file.
                connect(dialog, &QFileDialog::fileSelected, this,
                        [this, name, look](const QString& path) {
                            m_controller->exportPreset(look, name, path);
                        });
                dialog->open();
            });
}

void MainWindow::buildViewMenu() {
    // The panel docks at the right; View > Panel shows or hides it.
    addDockWidget(Qt::RightDockWidgetArea, m_floating);
    auto* viewMenu = new QMenu(tr("&View"), this);
    viewMenu->setObjectName(QStringLiteral("menuView"));
    m_showPanelAction = viewMenu->addAction(tr("&Panel"));
    m_showPanelAction->setObjectName(QStringLiteral("actionShowPanel"));
    m_showPanelAction->setCheckable(true);
    m_showPanelAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    m_showPanelAction->setToolTip(tr("Show or hide the panel (Ctrl+0)"));
    // Page Down and Page Up step through the photos of the open photo's folder.
    viewMenu->addSeparator();
    m_nextPhotoAction = viewMenu->addAction(tr("&Next Photo"));
    m_nextPhotoAction->setObjectName(QStringLiteral("actionNextPhoto"));
    m_nextPhotoAction->setShortcut(QKeySequence(Qt::Key_PageDown));
    // There is nothing to step through before a photo is open. setCommandsEnabled turns this and
    // the previous-photo command on once it is told of a photo, and off again during a save.
    m_nextPhotoAction->setEnabled(false);
    connect(m_nextPhotoAction, &QAction::triggered, this,
            [this] { m_controller->openNeighbourPhoto(1); });
    m_previousPhotoAction = viewMenu->addAction(tr("P&revious Photo"));
    m_previousPhotoAction->setObjectName(QStringLiteral("actionPreviousPhoto"));
    m_previousPhotoAction->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_previousPhotoAction->setEnabled(false);
    connect(m_previousPhotoAction, &QAction::triggered, this,
            [this] { m_controller->openNeighbourPhoto(-1); });
    menuBar()->insertMenu(m_ui->menuHelp->menuAction(), viewMenu);
    // Each helper appends its own group to the menu, so the order of these calls is the order the
    // user sees. Full Screen is added after them and comes last.
    makeZoomCommands(viewMenu);
    makeHistogramCommands(viewMenu);
    makePresetPreviewCommand(viewMenu);
    // The dock's own action knows whether it is shown; ours follows it and
    // keeps its own name (the dock's action takes the changing panel title).
    m_showPanelAction->setChecked(m_floating->toggleViewAction()->isChecked());
    connect(m_floating->toggleViewAction(), &QAction::toggled, m_showPanelAction,
            &QAction::setChecked);
    // A panel button is lit only while its panel is on screen.
    connect(m_floating->toggleViewAction(), &QAction::toggled, this,
            [this](bool shown) { lightPanelButton(shown); });
    m_fullScreenAction = viewMenu->addAction(tr("&Full Screen"));
    m_fullScreenAction->setObjectName(QStringLiteral("actionFullScreen"));
    m_fullScreenAction->setCheckable(true);
    m_fullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    m_fullScreenAction->setShortcutContext(Qt::ApplicationShortcut);
    // Only triggered is connected, which a user's choice sends and setChecked does not.
    // changeEvent can therefore set the check mark to match the window's real state without
    // switching the state again.
    connect(m_fullScreenAction, &QAction::triggered, this, [this](bool full) {
        // Only the full-screen bit is changed and the other state bits are kept: a maximised
        // window that goes to full screen and back is maximised again.
        setWindowState(full ? windowState() | Qt::WindowFullScreen
                            : windowState() & ~Qt::WindowFullScreen);
    });
    // The action follows the dock through toggled and commands it through triggered. Since
    // setChecked sends no triggered, a dock closed by its own button unchecks the action without
    // coming back here. Showing brings up the panel the dock last held, not a fixed one.
    connect(m_showPanelAction, &QAction::triggered, this, [this](bool show) {
        if (show)
            m_floating->showHost(m_floating->shownHost());
        else
            m_floating->hide();
    });
}

void MainWindow::buildStatusBarWidgets() {
    // The status bar holds a save's progress and its Cancel button.
    m_saveProgress = new QProgressBar(this);
    m_saveProgress->setObjectName(QStringLiteral("saveProgressBar"));
    // A thousand steps let the bar move more smoothly than whole percents would. A fraction of
    // 0.42 is set as 420, and %p shows it as 42 %.
    m_saveProgress->setRange(0, 1000);
    m_saveProgress->setFormat(tr("Saving… %p%"));
    m_saveProgress->setMinimumWidth(220);
    m_saveCancel = new QPushButton(tr("Cancel"), this);
    m_saveCancel->setObjectName(QStringLiteral("saveCancelButton"));
    m_saveCancel->setToolTip(tr("Stop saving (Esc); an existing file stays as it was"));
    // A hidden or disabled button takes no shortcut, so Esc is claimed only while a save runs and
    // stays free for other uses the rest of the time.
    m_saveCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    statusBar()->addPermanentWidget(m_saveProgress);
    statusBar()->addPermanentWidget(m_saveCancel);
    m_saveProgress->hide();
    m_saveCancel->hide();
    // The offer to restore the look a photo opened again was last saved with:
    // a button in the status bar that waits, blocking nothing.
    m_restoreLook = new QPushButton(this);
    m_restoreLook->setObjectName(QStringLiteral("restoreLookButton"));
    m_restoreLook->setToolTip(tr("This photo was saved before with another look; click to "
                                 "use that look again (Undo takes it back)"));
    statusBar()->addPermanentWidget(m_restoreLook);
    m_restoreLook->hide();
    connect(m_restoreLook, &QPushButton::clicked, this,
            [this] { m_controller->restoreRememberedLook(); });
    // The button is greyed at once so that one save is cancelled once. It is not hidden here,
    // because the save has not ended yet: saveEnded hides it, and saveStarted enables it again for
    // the next save.
    connect(m_saveCancel, &QPushButton::clicked, this, [this] {
        m_saveCancel->setEnabled(false);
        statusBar()->showMessage(tr("Cancelling…"));
        m_controller->cancelSave();
    });
}

MainWindow::~MainWindow() {
    // The filter sees the whole application's events. It goes first because eventFilter reads m_ui
    // and m_floating, which must not happen while they are being taken down.
    qApp->removeEventFilter(this);
    // An open question answers the controller, which goes before the window's
    // children do: the question goes first, unanswered.
    if (m_openDialog) {
        m_openDialog->disconnect(this);
        delete m_openDialog;
    }
    // A save still running is stopped; the worker reads the controller.
    m_controller->cancelSave();
    // Cancelling comes before waiting; the other way round, closing would sit through the rest of
    // the full-size render. After this line no worker is left that could read the controller or
    // the looks.
    m_scheduler->waitForBackground();
    // The panels go before the controller that owns their looks.
    m_panels.clear();
}

DocumentView* MainWindow::backgroundView() const {
    return m_ui->backgroundView;
}
MouseDownButton* MainWindow::originalButton() const {
    return m_ui->originalButton;
}
// What callers get as the HUD is the spinner over the preview. The frame called hud in the form is
// a separate widget, which placeHud centres and killHUD hides along with the spinner.
QWidget* MainWindow::hud() const {
    return m_spinner;
}

void MainWindow::makeEditCommands() {
    auto* edit = new QMenu(tr("&Edit"), this);
    edit->setObjectName(QStringLiteral("menuEdit"));
    m_undoAction = edit->addAction(tr("&Undo"));
    m_undoAction->setObjectName(QStringLiteral("actionUndo"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoAction = edit->addAction(tr("&Redo"));
    m_redoAction->setObjectName(QStringLiteral("actionRedo"));
    m_redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Both start greyed because there is no history yet. undoStateChanged records what is possible
    // and enables them.
    m_undoAction->setEnabled(false);
    m_redoAction->setEnabled(false);
    connect(m_undoAction, &QAction::triggered, this, &MainWindow::undo);
    connect(m_redoAction, &QAction::triggered, this, &MainWindow::redo);
    menuBar()->insertMenu(m_ui->menuLook->menuAction(), edit);

    m_restoreFactoryAction = new QAction(tr("Restore &Factory Presets"), this);
    m_restoreFactoryAction->setObjectName(QStringLiteral("actionRestoreFactoryPresets"));
    m_restoreFactoryAction->setToolTip(
        tr("Put back the presets that came with Kestrova; your own stay as they are"));
    connect(m_restoreFactoryAction, &QAction::triggered, this, &MainWindow::restoreFactoryPresets);
    m_ui->menuLook->addSeparator();
    m_ui->menuLook->addAction(m_restoreFactoryAction);
}

// Gives null for an index outside the list and also for a slot still empty. installEffectPanels
// grows the list to the look it installs, so if look 3 comes first, slots 0 to 2 exist but hold
// nothing. Callers have to test the result.
EffectPanelController* MainWindow::panelsOf(int lookIndex) const {
    if (lookIndex < 0 || lookIndex >= int(m_panels.size()))
        return nullptr;
    return m_panels[size_t(lookIndex)].get();
}

void MainWindow::applicationDidFinishLaunching() {
    m_controller->applicationDidFinishLaunching();
}

void MainWindow::openFileFromDesktop(const QString& path) {
    // A file handed over by the desktop during a save is dropped, not kept for later.
    if (m_saving)
        return;
    m_controller->openFile(path);
}

// ---------------------------------------------------------------------------
// AppView

void MainWindow::makeHistogramCommands(QMenu* viewMenu) {
    // A child of the document view, so it lies over the photo and placeHud can place it in the
    // view's coordinates.
    m_histogram = new HistogramView(m_ui->backgroundView);
    m_histogram->setObjectName(QStringLiteral("histogramView"));
    m_histogram->hide();
    viewMenu->addSeparator();
    m_histogramAction = viewMenu->addAction(tr("&Histogram"));
    m_histogramAction->setObjectName(QStringLiteral("actionHistogram"));
    m_histogramAction->setCheckable(true);
    m_histogramAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_histogramAction->setToolTip(
        tr("The render's red, green, blue and luminance, with the share of clipped pixels"));
    // The histogram is placed before it is shown, so it appears in its corner straight away, and
    // raised so that it lies above the view's other children. Its figures are set with every
    // picture even while it is hidden, so it has the current ones as soon as it opens.
    connect(m_histogramAction, &QAction::toggled, this, [this](bool on) {
        placeHud();
        m_histogram->setVisible(on);
        if (on)
            m_histogram->raise();
    });
    m_clippingAction = viewMenu->addAction(tr("Mark &Clipped Pixels"));
    m_clippingAction->setObjectName(QStringLiteral("actionMarkClipping"));
    m_clippingAction->setCheckable(true);
    m_clippingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    m_clippingAction->setToolTip(
        tr("Show pixels clipped in the highlights in red and in the shadows in blue"));
    // The marks are painted into a picture while it is being shown, so the one on screen cannot
    // simply be switched over and a new render is asked for. During a save none is requested; the
    // setting then applies to the next picture that arrives.
    connect(m_clippingAction, &QAction::toggled, this, [this] {
        if (m_controller->hasPhoto() && !m_saving)
            m_controller->requestRedraw(); // the next render is shown marked, or not
    });
}

void MainWindow::makePresetPreviewCommand(QMenu* viewMenu) {
    viewMenu->addSeparator();
    m_presetPreviewsAction = viewMenu->addAction(tr("Pres&et Previews on This Photo"));
    m_presetPreviewsAction->setObjectName(QStringLiteral("actionPresetPreviews"));
    m_presetPreviewsAction->setCheckable(true);
    m_presetPreviewsAction->setToolTip(
        tr("Show each preset in the preset browser on the open photo instead of its sample"));
    const bool on = Platform::SettingFlag(Platform::Settings::kPresetPreviews);
    // The stored choice is set before toggled is connected, so starting the program neither writes
    // the setting back nor refreshes the preset grid. The controller is told directly on the next
    // line instead.
    m_presetPreviewsAction->setChecked(on);
    m_controller->setPresetPreviewsEnabled(on);
    connect(m_presetPreviewsAction, &QAction::toggled, this, [this](bool enabled) {
        Platform::SetSettingText(Platform::Settings::kPresetPreviews,
                                 enabled ? QStringLiteral("true") : QStringLiteral("false"));
        // The controller has to know the new state before the grid is refreshed, because the
        // grid's request for pictures is answered according to it.
        m_controller->setPresetPreviewsEnabled(enabled);
        // Turned on, the grid on screen asks for its pictures (the others'
        // follow); turned off, it shows the stored thumbnails again.
        m_floating->presetCategoryList()->updatePresetPictures();
    });
}

void MainWindow::makeZoomCommands(QMenu* viewMenu) {
    DocumentView* view = m_ui->backgroundView;
    viewMenu->addSeparator();
    // Makes one zoom command and collects it in m_zoomActions. The view is the receiver of the
    // connection, so the lambdas that hold its pointer are disconnected when the view goes.
    auto add = [&](const QString& text, const char* name, auto slot) {
        QAction* a = viewMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, view, slot);
        m_zoomActions << a;
        return a;
    };
    QAction* in = add(tr("Zoom &In"), "actionZoomIn", [view] { view->zoomIn(); });
    // Ctrl+= is added because on many keyboards the plus sign is the shifted = key, and the
    // standard shortcut alone would need Shift held as well.
    in->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* out = add(tr("Zoom &Out"), "actionZoomOut", [view] { view->zoomOut(); });
    out->setShortcuts(QKeySequence::ZoomOut);
    // Ctrl+0 and Ctrl+1 belong to the panel; over the photo (the view
    // focused) they fit and show 100 %.
    add(tr("&Fit in Window (Ctrl+0 over the photo)"), "actionZoomFit",
        [view] { view->zoomToFit(); });
    add(tr("&Actual Pixels, 100 % (Ctrl+1 over the photo)"), "actionZoom100",
        [view] { view->setZoom(1.0); });
    QMenu* levels = viewMenu->addMenu(tr("&Zoom"));
    levels->setObjectName(QStringLiteral("menuZoomLevels"));
    // Each step becomes a percentage for both the text and the object name. Rounding matters: a
    // step of 0.29 times 100 is slightly below 29 in floating point, and cutting off the fraction
    // would show 28 %.
    for (double step : DocumentView::kZoomSteps) {
        QAction* a = levels->addAction(tr("%1 %").arg(int(std::lround(step * 100))));
        a->setObjectName(QStringLiteral("actionZoom%1").arg(int(std::lround(step * 100))));
        connect(a, &QAction::triggered, view, [view, step] { view->setZoom(step); });
        m_zoomActions << a;
    }
    viewMenu->addSeparator();
    m_splitAction = viewMenu->addAction(tr("&Split Before and After"));
    m_splitAction->setObjectName(QStringLiteral("actionSplit"));
    m_splitAction->setCheckable(true);
    m_splitAction->setToolTip(
        tr("The original left of a divider you can drag, the look right of it"));
    // Turning the split on needs two pictures of the original: the preview-sized one from
    // updateSplitOriginal and, when zoomed in, a full-size piece for the part in sight, which
    // renderWantedDetail supplies. At fit the first is enough. Turning it off hands the view an
    // empty original.
    connect(m_splitAction, &QAction::toggled, this, [this, view](bool on) {
        view->setSplit(on);
        updateSplitOriginal();
        if (on && !view->isFit())
            renderWantedDetail();
    });
    // Each restartSettle starts this delay anew, so while a slider is being dragged the costly
    // full-size render does not begin. It starts once nothing has changed for kSettleDelayMs.
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(kSettleDelayMs);
    connect(m_settleTimer, &QTimer::timeout, this, [this] {
        // During a save the pass is simply not begun, since it would render the look on this
        // thread while the worker renders it too. saveEnded starts the delay again when no settled
        // render is there.
        if (m_saving || !m_controller->hasPhoto() || !m_controller->origPhoto())
            return;
        const SxImageRgbaBytes* photo = m_controller->origPhoto();
        m_settled = std::make_unique<SxImageRgbaBytes>(photo->width, photo->height);
        // A full-size picture can be too large for the memory at hand. Without pixels the pass is
        // given up and the window goes on with the preview.
        if (!m_settled->pixels) {
            m_settled.reset();
            return;
        }
        m_settleRow = 0;
        // The serial ties the queued bands to the look they were started for. restartSettle and
        // clearPicture raise m_settleSerial, so a band still in the queue finds a different number
        // and does nothing.
        const quint64 serial = m_settleSerial;
        // A timer of 0 ms returns to the event loop before the band is rendered. Input and
        // repaints are handled between bands, so the window stays usable during a full-size render
        // on this thread.
        QTimer::singleShot(0, this, [this, serial] { settleBand(serial); });
    });
    // A view resized at fit averages the settled render again once the
    // resizing rests.
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(100);
    connect(m_fitTimer, &QTimer::timeout, this, &MainWindow::showSettled);
    // Acts only when a settled render exists and the fitted view has no averaged pixels at its
    // present size. Each further signal restarts the 100 ms, so dragging the window's edge leads
    // to one averaging, at the end.
    connect(view, &DocumentView::zoomChanged, this, [this, view] {
        if (settledRender() && view->isFit() && !view->showsFitPixels())
            m_fitTimer->start();
    });
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    statusBar()->addPermanentWidget(m_zoomLabel);
    connect(view, &DocumentView::zoomChanged, this, [this, view] {
        m_zoomLabel->setText(view->image().isNull() ? QString() : view->zoomText());
    });
    m_detailTimer = new QTimer(this);
    m_detailTimer->setSingleShot(true);
    m_detailTimer->setInterval(40);
    connect(m_detailTimer, &QTimer::timeout, this, &MainWindow::renderWantedDetail);
    // Each request restarts the 40 ms, so a pan or a run of zoom steps is rendered when it pauses,
    // not at every step. renderWantedDetail works out the part in sight anew when the timer fires.
    connect(view, &DocumentView::detailWanted, this, [this](QRect wanted) {
        m_wantedDetail = wanted;
        m_detailTimer->start();
    });
}

void MainWindow::renderWantedDetail() {
    DocumentView* view = m_ui->backgroundView;
    // In photo pixels, not screen pixels. At fit the whole photo is in sight and the preview or
    // the averaged settled render serves, so there is no detail to fetch.
    const QRect seen = view->visiblePhotoRect();
    if (view->isFit() || seen.isEmpty() || !m_controller->hasPhoto())
        return;
    // A save reads the look on its worker: the enlarged preview stands in
    // until it ends.
    if (m_saving)
        return;
    // A margin of half a view around the part in sight, so that a short pan
    // needs nothing new.
    const QSize photo = view->photoSize();
    // With 400 x 300 pixels in sight at (100, 50), the margins are 200 and 150 on each side: the
    // rectangle starts at (-100, -100) and measures 800 x 600. Cutting it to the photo leaves 700
    // x 500 from (0, 0). The cut is needed because the region is used directly as a crop and
    // render area.
    const QRect wanted =
        seen.adjusted(-seen.width() / 2, -seen.height() / 2, seen.width() / 2, seen.height() / 2)
            .intersected(QRect(QPoint(0, 0), photo));
    const PhotoRegion region{wanted.x(), wanted.y(), wanted.width(), wanted.height()};
    std::unique_ptr<SxImageRgbaBytes> pixels;
    // The cheapest source that is right for what is on screen: a piece of the original while that
    // is held, a piece of the settled render if one is ready, and only otherwise a new render of
    // the region. The first two are plain crops.
    if (m_showingOriginal) {
        if (const SxImageRgbaBytes* original = m_controller->origPhoto())
            pixels = CropPicture(*original, region);
    } else if (const SxImageRgbaBytes* settled = settledRender()) {
        pixels = CropPicture(*settled, region);
    } else {
        pixels = m_controller->renderHiResRegion(region);
    }
    // The marks cover the full-size detail as they cover the fitted render.
    if (pixels && !m_showingOriginal && m_clippingAction->isChecked())
        if (std::unique_ptr<SxImageRgbaBytes> marked = MarkClipping(*pixels))
            pixels = std::move(marked);
    // If no pixels could be had, the view keeps what it shows. The rectangle passed along is the
    // widened one, because that is the area the pixels cover.
    if (pixels)
        view->setDetail(GetNSImage(pixels.get()), wanted);
    // Both sides of the divider need the same region, or the original would look soft beside a
    // sharp render. While the original is held the detail set above already is the original, so
    // this is skipped.
    if (view->isSplit() && !m_showingOriginal) {
        if (const SxImageRgbaBytes* original = m_controller->origPhoto())
            if (std::unique_ptr<SxImageRgbaBytes> part = CropPicture(*original, region))
                view->setOriginalDetail(GetNSImage(part.get()), wanted);
    }
}

// Called when a new picture is shown, since the look behind it may have changed. The raised serial
// disowns bands already queued, the old full-size picture goes because it shows the earlier look,
// and row -1 means that no pass is under way.
void MainWindow::restartSettle() {
    ++m_settleSerial;
    m_settled.reset();
    m_settleRow = -1;
    // The timer is made in makeZoomCommands; the test covers a call that comes before that.
    if (m_settleTimer)
        m_settleTimer->start();
}

void MainWindow::settleBand(quint64 serial) {
    // The serial catches bands queued for an earlier look. The other two tests catch a pass that
    // was given up without a new serial, as happens when a band fails or a save gets in between.
    if (serial != m_settleSerial || !m_settled || m_settleRow < 0)
        return; // a change came meanwhile
    // m_settled was sized for the photo as it was when the pass began. If the photo has gone or
    // has other dimensions, further rows would not fit it, so the pass ends and the buffer is
    // freed.
    if (m_saving || !m_controller->origPhoto() ||
        m_controller->origPhoto()->width != m_settled->width ||
        m_controller->origPhoto()->height != m_settled->height) {
        m_settled.reset();
        m_settleRow = -1;
        return;
    }
    // The last band is cut to the rows that remain. If a band were 256 rows, a photo 1000 rows
    // high would take bands of 256, 256, 256 and 232.
    const int rows = std::min(kSettleBandRows, m_settled->height - m_settleRow);
    std::unique_ptr<SxImageRgbaBytes> band =
        m_controller->renderHiResRegion(PhotoRegion{0, m_settleRow, m_settled->width, rows});
    // One failed band ends the whole pass, because a picture with a gap must not be used as the
    // settled render. The next restartSettle tries again.
    if (!band) {
        m_settled.reset();
        m_settleRow = -1;
        return;
    }
    // The band is as wide as the whole picture, so its rows follow one another without a gap and
    // can be copied in one run, starting at the row where the last band ended.
    std::copy_n(band->pixels, band->pixelCount(), m_settled->GetRowPtr(m_settleRow));
    m_settleRow += rows;
    if (m_settleRow < m_settled->height)
        QTimer::singleShot(0, this, [this, serial] { settleBand(serial); });
    else
        showSettled();
}

void MainWindow::showSettled() {
    // Comes here after the last band and again from m_fitTimer after a resize. While the original
    // is held, nothing may be drawn over it, so the call does nothing then.
    const SxImageRgbaBytes* settled = settledRender();
    DocumentView* view = m_ui->backgroundView;
    if (!settled || m_showingOriginal)
        return;
    // The full-size render is what a save writes: its histogram is the exact one.
    m_histogram->setHistogram(ComputeHistogram(*settled));
    if (view->isFit()) {
        // The size is in device pixels, so the average matches the screen one to one on a
        // high-density display too. A 6000 x 4000 photo fitted into 1500 x 1000 averages 4 x 4
        // pixels for each one shown; an 800 x 600 photo in a view of 1200 x 900 leaves at the test
        // below.
        const QSize device = view->fitDevicePixels();
        // Only a reduction is an area average; a photo smaller than the view
        // is enlarged smoothly from the preview as before (averaging up would
        // draw it in blocks).
        if (device.isEmpty() || device.width() > settled->width ||
            device.height() > settled->height)
            return;
        SxImageRgbaBytes averaged(device.width(), device.height());
        if (!averaged.pixels)
            return;
        BlitAverageRows(&averaged, settled, 0, averaged.height);
        // The marks are made on the averaged picture, so they show what is clipped at the size on
        // screen. The settled render itself stays unmarked, as the histogram and later crops read
        // it.
        std::unique_ptr<SxImageRgbaBytes> marked;
        if (m_clippingAction->isChecked())
            marked = MarkClipping(averaged);
        view->setFitPixels(GetNSImage(marked ? marked.get() : &averaged));
    } else {
        // Zoomed in, the part in sight is fetched again, now cropped from the settled render
        // instead of being rendered for itself.
        renderWantedDetail();
    }
}

void MainWindow::updateSplitOriginal() {
    DocumentView* view = m_ui->backgroundView;
    // The preview-sized original, which is enough at fit; renderWantedDetail adds the sharp piece
    // when zoomed in. Without a split, or without a preview photo, the view gets an empty image
    // and so holds no original.
    const SxImageRgbaBytes* original = m_controller->scaledCropPhoto();
    view->setOriginal(view->isSplit() && original ? GetNSImage(original) : QImage());
}

void MainWindow::showPicture(const SxImageRgbaBytes& picture) {
    // The picture can be smaller than the photo it shows. The view needs the photo's real size to
    // work out zoom levels and the part in sight in photo pixels, so it is set before the picture.
    if (m_controller->origWidth() > 0 && m_controller->origHeight() > 0)
        m_ui->backgroundView->setPhotoSize(
            QSize(m_controller->origWidth(), m_controller->origHeight()));
    // Taken from the render before any marks are painted, because the red and blue of the marks
    // would otherwise be counted as part of the photo.
    m_histogram->setHistogram(ComputeHistogram(picture));
    std::unique_ptr<SxImageRgbaBytes> marked;
    if (m_clippingAction->isChecked())
        marked = MarkClipping(picture);
    QImage image = GetNSImage(marked ? *marked : picture);
    // While the original is held, a render that finishes meanwhile is what
    // the release brings back.
    if (m_showingOriginal)
        m_renderedImage = std::move(image);
    else
        m_ui->backgroundView->setImage(image);
    if (m_ui->backgroundView->isSplit())
        updateSplitOriginal();
    // Any picture that arrives may come from a changed look, so the full-size render made before
    // it is dropped and its delay begins again, even while the original is held.
    restartSettle();
}

void MainWindow::showUnprocessedPreview(const SxImageRgbaBytes& photo) {
    // The render on screen is put aside only on the first call. If the original is sent a second
    // time while it is held, the view already shows the original, and storing that would lose the
    // render the release has to bring back.
    if (!m_showingOriginal) {
        m_renderedImage = m_ui->backgroundView->image();
        m_renderedDetail = m_ui->backgroundView->detail();
        m_renderedDetailRect = m_ui->backgroundView->detailRect();
        m_showingOriginal = true;
    }
    m_ui->backgroundView->setImage(GetNSImage(photo));
}

void MainWindow::restoreRenderedPicture() {
    if (!m_showingOriginal)
        return;
    m_showingOriginal = false;
    // The picture and its full-size piece go back together, so a zoomed view is sharp at once on
    // release and needs no new render. The kept images are then emptied, which lets go of their
    // memory.
    m_ui->backgroundView->setImageKeepingDetail(m_renderedImage, m_renderedDetail,
                                                m_renderedDetailRect);
    m_renderedImage = QImage();
    m_renderedDetail = QImage();
}

void MainWindow::clearPicture() {
    // With the flag cleared, letting go of the Original button after the photo has gone does not
    // bring its picture back: hideOriginal and restoreRenderedPicture both return at once.
    m_showingOriginal = false;
    m_renderedImage = QImage();
    m_renderedDetail = QImage();
    // As in restartSettle, but without starting the delay, since there is no photo left to render.
    // A delay already running ends at the timer's own test for a photo.
    ++m_settleSerial;
    m_settled.reset();
    m_settleRow = -1;
    m_ui->backgroundView->clearImage();
    m_histogram->setHistogram(RenderHistogram{});
}

void MainWindow::showHUD() {
    // A preview render: a spinner in a corner, the photo stays in sight (a
    // save shows its progress in the status bar instead).
    placeHud();
    m_spinner->raise();
    m_spinner->show();
}

void MainWindow::killHUD() {
    m_spinner->hide();
    m_ui->hud->hide();
}

void MainWindow::placeHud() {
    // The view can be resized before the histogram has been made, so the pointer is tested. The
    // histogram sits 12 pixels from the top and right edges: in a view 1000 wide, one 260 wide
    // starts at x = 728.
    if (m_histogram) {
        const QSize size = m_histogram->sizeHint();
        m_histogram->setGeometry(m_ui->backgroundView->width() - size.width() - 12, 12,
                                 size.width(), size.height());
    }
    m_spinner->placeAtCorner(m_ui->backgroundView->imageRect());
    QWidget* hud = m_ui->hud;
    // The frame gets the size it asks for, but at least 220 x 64, and is centred on the view. The
    // spinner is placed by the photo's rectangle instead, which can be smaller than the view.
    const QSize size = hud->sizeHint().expandedTo(QSize(220, 64));
    const QRect area = m_ui->backgroundView->rect();
    hud->setGeometry(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                     size.width(), size.height());
}

// Without a photo, opening, the presets and the look panels still work. Saving, comparing and
// stepping to another photo are what the argument decides.
void MainWindow::enableMainButtons(bool havePhoto) {
    setCommandsEnabled(true, havePhoto);
}

void MainWindow::disableMainButtons() {
    setCommandsEnabled(false, false);
    // Turned off separately, because setCommandsEnabled leaves this button alone when it disables
    // the rest.
    m_ui->originalButton->setEnabled(false);
}

void MainWindow::setCommandsEnabled(bool enabled, bool havePhoto) {
    for (QWidget* b :
         {static_cast<QWidget*>(m_ui->getPhotoButtonRef),
          static_cast<QWidget*>(m_ui->styleButtonRef), static_cast<QWidget*>(m_ui->adjustButtonRef),
          static_cast<QWidget*>(m_ui->bordersButtonRef),
          static_cast<QWidget*>(m_ui->overlaysButtonRef),
          static_cast<QWidget*>(m_ui->randomizeButtonRef)})
        b->setEnabled(enabled);
    m_ui->saveButtonRef->setEnabled(enabled && havePhoto);
    // Set only when commands are being enabled. saveStarted disables them through this same
    // method, and the Original button must keep its state then, so that the user can still compare
    // during a save.
    if (enabled)
        m_ui->originalButton->setEnabled(havePhoto);
    for (QAction* a :
         {m_ui->actionOpen, m_ui->actionSavePreset, m_ui->actionRandomize, m_ui->actionPresets,
          m_ui->actionAdjust, m_ui->actionTextures, m_ui->actionBorders})
        a->setEnabled(enabled);
    m_ui->actionSave->setEnabled(enabled && havePhoto);
    m_nextPhotoAction->setEnabled(enabled && havePhoto);
    m_previousPhotoAction->setEnabled(enabled && havePhoto);
    // m_canUndo and m_canRedo hold what undoStateChanged reported last, so enabling the commands
    // after a save brings back the right state without asking the controller.
    m_undoAction->setEnabled(enabled && m_canUndo);
    m_redoAction->setEnabled(enabled && m_canRedo);
    m_restoreFactoryAction->setEnabled(enabled);
    for (QAction* a : m_lookActions)
        a->setEnabled(enabled);
    if (m_recentMenu)
        m_recentMenu->setEnabled(enabled);
    // Quitting stays possible except while a save runs (closeEvent).
    m_ui->actionQuit->setEnabled(!m_saving);
}

void MainWindow::setPanelsEnabled(bool enabled) {
    m_floating->setEnabled(enabled);
}

void MainWindow::installEffectPanels(int lookIndex, GenericEffectController* look) {
    // The panels are made for a LookController. Any other kind of effect, a null pointer or a
    // negative index leaves the panels as they are.
    auto* lookController = dynamic_cast<LookController*>(look);
    if (!lookController || lookIndex < 0)
        return;
    // Grows the list only when needed, leaving empty slots for looks not installed yet. The
    // reference below has to be taken after this, since growing the list may move its elements.
    if (int(m_panels.size()) <= lookIndex)
        m_panels.resize(size_t(lookIndex) + 1);
    auto& panels = m_panels[size_t(lookIndex)];
    // Each look's panels are made the first time it is installed and kept in its slot, so going
    // back to a look reuses them.
    if (!panels)
        panels = std::make_unique<EffectPanelController>(*lookController);

    QWidget* main = panels->loadEffectView();
    QWidget* overlays = panels->loadEffectView2();
    QWidget* borders = panels->loadEffectView3();
    // Place the new panels first: the hosts hand their old pages back, and
    // only then does the previous look take them home.
    m_floating->placeInHost(FloatingPanel::Host::EffectControls, main);
    m_floating->placeInHost(FloatingPanel::Host::Overlays, overlays);
    m_floating->placeInHost(FloatingPanel::Host::Borders, borders);
    // Installing the current look again must not park anything: its panels are the ones just
    // placed. For another look, the previous owner takes its pages back, and nothing is parked
    // when panelsOf finds none.
    if (m_installedLook != lookIndex) {
        if (EffectPanelController* previous = panelsOf(m_installedLook))
            previous->parkPanels();
        m_installedLook = lookIndex;
    }
    m_floating->setLookName(look->getEffectName());
    // Keeps the Look menu in step when the look was changed elsewhere, for example by undo.
    // setChecked sends no triggered, so chooseLook is not run again.
    if (lookIndex < int(m_lookActions.size()))
        m_lookActions[lookIndex]->setChecked(true);
}

void MainWindow::askOpenFileName(const OpenFileRequest& request, OpenFileAnswer answer) {
    // One open dialog at a time. A second request brings the first dialog to the front, and its
    // own answer is not called.
    if (m_openDialog) {
        m_openDialog->raise();
        m_openDialog->activateWindow();
        return;
    }
    // Each extension is listed in lower and upper case, such as *.jpg and *.JPG, because the match
    // can be case-sensitive. A mixed spelling is still reachable through All files.
    QStringList patterns;
    for (const QString& ext : OpenablePhotoExtensions())
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    auto* dialog = new QFileDialog(this, tr("Open Photo"), request.startFolder,
                                   tr("Photos (%1);;All files (*)").arg(patterns.join(' ')));
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    // Shown without a nested event loop: the answer comes from the dialog's
    // own signal when it closes.
    connect(dialog, &QDialog::finished, this, [dialog, answer = std::move(answer)](int result) {
        // finished is sent on accept, cancel and close alike, so the answer is called in each
        // case. The result decides, not the list, because a cancelled dialog may still have a file
        // selected. An empty optional tells the controller that nothing was chosen.
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            answer(chosen.first());
        else
            answer(std::nullopt);
    });
    m_openDialog = dialog;
    dialog->open();
}

void MainWindow::offerRememberedLook(const QString& description) {
    m_restoreLook->setText(tr("Restore Last Saved Look (%1)").arg(description));
    m_restoreLook->show();
}

void MainWindow::withdrawRememberedLook() {
    m_restoreLook->hide();
}

std::optional<SaveFileChoice> MainWindow::askSaveFileName(const SaveFileRequest& request) {
    // Unlike the open dialog, this one runs in a nested event loop and the caller gets its choice
    // as the return value. The window can therefore still receive events while this call is on the
    // stack.
    SavePhotoDialog dialog(this, request);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

bool MainWindow::confirmReplaceOriginal(const QString& path) {
    QMessageBox ask(QMessageBox::Warning, tr("Replace the Original?"),
                    tr("“%1” is the photo you are editing; replacing it loses the "
                       "original.\nDo you want to replace it with the rendered photo?")
                        .arg(QFileInfo(path).fileName()),
                    QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("replaceOriginalQuestion"));
    ask.setTextFormat(Qt::PlainText); // a file name is never markup
    QPushButton* replace = ask.addButton(tr("Replace Original"), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("replaceOriginalButton"));
    // Enter and Esc both mean Cancel, so the original is replaced only after a deliberate click on
    // the Replace button. Closing the box counts as no too.
    ask.setDefaultButton(QMessageBox::Cancel);
    ask.setEscapeButton(QMessageBox::Cancel);
    ask.setWindowModality(Qt::WindowModal);
    ask.exec();
    return ask.clickedButton() == replace;
}

void MainWindow::saveStarted() {
    // The window keeps repainting and Original keeps working, but nothing may
    // change the photo or the look while the worker renders and writes it.
    m_saving = true;
    // A preview step already on its timer would render the look (or make the
    // preview photo) on this thread while the worker renders it at full size.
    m_scheduler->setHeld(true);
    setCommandsEnabled(false, false);
    setPanelsEnabled(false);
    m_saveProgress->setValue(0);
    m_saveProgress->show();
    // The Cancel button greys itself when pressed, so it has to be enabled again for each save.
    m_saveCancel->setEnabled(true);
    m_saveCancel->show();
    // Kept so that saveEnded can compare it with the path the controller reports afterwards: a
    // changed path is announced as saved, otherwise the message is cleared.
    m_savedBefore = m_controller->lastSavedPath();
    statusBar()->showMessage(tr("Saving the photo at full size…"));
}

void MainWindow::showSaveProgress(double fraction) {
    // The bar ignores a value outside its range, so the fraction is clamped first: 1.02 shows as
    // full, and 0.4567 is set as 457.
    m_saveProgress->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000.0)));
}

void MainWindow::saveEnded() {
    // Cleared first, because the settle pass and the commands test it; while it is set they would
    // still turn away.
    m_saving = false;
    if (!settledRender() && m_controller->hasPhoto())
        restartSettle(); // a band that met the save stopped
    m_saveProgress->hide();
    m_saveCancel->hide();
    const QString saved = m_controller->lastSavedPath();
    if (saved != m_savedBefore)
        statusBar()->showMessage(tr("Saved “%1”").arg(QFileInfo(saved).fileName()), 8000);
    else
        statusBar()->clearMessage();
    setPanelsEnabled(true);
    // Undoes the hold from saveStarted. Preview steps that waited may now read and render the look
    // on this thread again.
    m_scheduler->setHeld(false);
    m_scheduler->waitForBackground(); // it has handed over and is returning
}

void MainWindow::showStatus(const QString& message) {
    statusBar()->showMessage(message, 8000);
}

void MainWindow::showError(const QString& title, const QString& message) {
    showErrorBox(title, message);
}

QMessageBox* MainWindow::showErrorBox(const QString& title, const QString& message) {
    // What failed heads the text; the title bar only names the application
    // (a long title is cut short by the window manager).
    auto* box =
        new QMessageBox(QMessageBox::Warning, Platform::ApplicationName(),
                        QStringLiteral("%1\n\n%2").arg(title, message), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorBox"));
    // Messages quote file and preset names, which are never markup.
    box->setTextFormat(Qt::PlainText);
    // The box frees itself when closed, and open() returns at once. The pointer handed back is
    // therefore good only while the box is open; savePresetSheetSave uses it immediately to
    // connect to finished.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    // At start-up the window may not be active yet; the box takes the focus.
    box->raise();
    box->activateWindow();
    return box;
}

void MainWindow::setWindowTitleForFile(const QString& path) {
    // An empty path means that no photo is open, and the recent list is left as it is. A real path
    // is added to the list and the menu is made anew.
    if (!path.isEmpty()) {
        m_recent.add(path);
        rebuildRecentMenu();
    }
    setWindowFilePath(path);
    // "photo.jpg (3 of 41) — Kestrova" with the photo's place in its folder,
    // or the application's name alone without a photo.
    QString name = QFileInfo(path).fileName();
    if (!name.isEmpty()) {
        // The index counts from 0 and the title from 1, so index 2 in a folder of 41 reads "(3 of
        // 41)". A negative index means that the photo's place could not be told, and the title
        // then has the file name alone.
        const FolderPlace place = PlaceInFolder(path);
        if (place.index >= 0)
            name = tr("%1 (%2 of %3)").arg(name).arg(place.index + 1).arg(place.count);
    }
    setWindowTitle(name.isEmpty()
                       ? Platform::ApplicationName()
                       : QStringLiteral("%1 — %2").arg(name, Platform::ApplicationName()));
}

void MainWindow::showAppliedPreset(int lookIndex, const QString& name) {
    m_floating->presetCategoryList()->setMarkedPreset(lookIndex, name);
}

void MainWindow::showPresetBrowser() {
    // At start-up: the preset browser is the panel shown, but a panel the user
    // hid last time stays hidden until asked for.
    switchPanel(FloatingPanel::Host::Presets, false);
}

void MainWindow::reloadPresetBrowser() {
    m_floating->presetCategoryList()->buildViews();
}

void MainWindow::presetPreviewReady(int lookIndex, const QString& name) {
    m_floating->presetCategoryList()->updatePresetPicture(lookIndex, name);
}

void MainWindow::presetPreviewsDropped() {
    m_floating->presetCategoryList()->updatePresetPictures();
}

bool MainWindow::confirmPresetDeletion(const QString& lookName, const QString& presetName) {
    QMessageBox box(QMessageBox::Question, tr("Delete Preset"),
                    tr("Delete the %1 preset “%2”?").arg(lookName, presetName),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText); // preset names are never markup
    box.setInformativeText(
        tr("Its file and picture are removed. A preset that came with Kestrova can be put back "
           "with Look ▸ Restore Factory Presets; one of your own cannot."));
    QPushButton* remove = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(tr("Keep"), QMessageBox::RejectRole);
    // Enter, Esc and closing the box all keep the preset. Only a click on Delete makes the method
    // return true.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == remove;
}

void MainWindow::recordChanged() {
    emit recordsChanged();
}

void MainWindow::undoStateChanged(bool canUndo, bool canRedo) {
    m_canUndo = canUndo;
    m_canRedo = canRedo;
    // During a save the new state is only recorded. setCommandsEnabled reads it from the two
    // members when the commands come back.
    const bool idle = !m_saving;
    m_undoAction->setEnabled(idle && canUndo);
    m_redoAction->setEnabled(idle && canRedo);
}

void MainWindow::undo() {
    if (m_saving)
        return;
    // A step back can cross a change of look. Comparing the look before and after tells whether
    // the preset browser has to change its list; a step within one look leaves the browser as it
    // is. redo works the same way.
    const int before = m_controller->currentEffect();
    // The panels and the Look menu follow the look put back as it is
    // installed; the preset browser lists its presets again.
    if (m_controller->undo() && m_controller->currentEffect() != before)
        showLookInBrowser(m_controller->currentEffect());
}

void MainWindow::redo() {
    if (m_saving)
        return;
    const int before = m_controller->currentEffect();
    if (m_controller->redo() && m_controller->currentEffect() != before)
        showLookInBrowser(m_controller->currentEffect());
}

void MainWindow::showLookInBrowser(int lookIndex) {
    PresetCategoryList* browser = m_floating->presetCategoryList();
    if (browser->selectedEffect() != lookIndex)
        browser->showCategory(lookIndex);
}

void MainWindow::restoreFactoryPresets() {
    if (m_saving)
        return;
    QStringList restored;
    // The count picks one of three messages, so each can be translated as a whole sentence. The
    // names go into the box's details, which are added only when there are some.
    const int count = m_controller->restoreFactoryPresets(&restored);
    QMessageBox box(QMessageBox::Information, tr("Restore Factory Presets"),
                    count == 0   ? tr("Every preset that came with Kestrova is in place.")
                    : count == 1 ? tr("1 preset put back.")
                                 : tr("%1 presets put back.").arg(count),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    if (count > 0)
        box.setDetailedText(restored.join(QLatin1Char('\n')));
    // A short message would make a box too narrow for its title bar.
    WidenForTitle(box);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void MainWindow::handleDragDropFiles(const QStringList& paths) {
    if (m_saving)
        return; // the photo must not change under a full-size render
    m_controller->handleDragDropFiles(paths);
}

// ---------------------------------------------------------------------------
// Commands

void MainWindow::getPhotoButton() {
    if (m_saving)
        return;
    m_controller->getPhoto();
}

void MainWindow::switchPanel(FloatingPanel::Host host, bool bringForward) {
    // Coming to the look's panels from the preset browser (or with the panel
    // closed) is showing them: Cancel goes back to the record as it is now.
    // Moving among the three look panels keeps what Cancel goes back to.
    const bool lookHost = host != FloatingPanel::Host::Presets;
    // This test has to come before showHost, which makes the panel visible and changes its host.
    // Going from Presets to Adjust calls effectPanelsShown; going on from Adjust to Borders does
    // not.
    if (lookHost &&
        (!m_floating->isVisible() || m_floating->shownHost() == FloatingPanel::Host::Presets))
        m_controller->effectPanelsShown();
    m_floating->showHost(host, bringForward);
    // isHidden asks whether the panel itself was hidden. isVisible would also be false while the
    // main window is not on screen yet, and the button would stay dark at start-up.
    lightPanelButton(!m_floating->isHidden());
}

void MainWindow::lightPanelButton(bool panelShown) {
    QPushButton* button = nullptr;
    switch (m_floating->shownHost()) {
    case FloatingPanel::Host::EffectControls:
        button = m_ui->adjustButtonRef;
        break;
    case FloatingPanel::Host::Overlays:
        button = m_ui->overlaysButtonRef;
        break;
    case FloatingPanel::Host::Borders:
        button = m_ui->bordersButtonRef;
        break;
    case FloatingPanel::Host::Presets:
        button = m_ui->styleButtonRef;
        break;
    }
    // An exclusive group cannot be left with none checked: it lets go meanwhile.
    m_panelButtons->setExclusive(false);
    // setChecked sends no clicked signal, and the buttons are connected to clicked, so lighting
    // one does not switch the panel again. With the panel hidden, all four go dark.
    for (QAbstractButton* b : m_panelButtons->buttons())
        b->setChecked(panelShown && b == button);
    m_panelButtons->setExclusive(true);
}

void MainWindow::effectPresetsButton() {
    switchPanel(FloatingPanel::Host::Presets);
}
void MainWindow::effectControlsButton() {
    switchPanel(FloatingPanel::Host::EffectControls);
}
void MainWindow::overlayPanelButton() {
    switchPanel(FloatingPanel::Host::Overlays);
}
void MainWindow::borderPanelButton() {
    switchPanel(FloatingPanel::Host::Borders);
}

void MainWindow::randomPreset() {
    if (m_saving)
        return;
    m_controller->randomPreset();
}

void MainWindow::savePhotoButton() {
    if (m_saving || !m_controller->hasPhoto())
        return;
    m_controller->savePhoto();
}

void MainWindow::showOriginal() {
    // Both the mouse button and the compare key come through here, so both follow the button's
    // enabled state.
    if (!m_ui->originalButton->isEnabled())
        return;
    m_controller->showOriginal();
}

void MainWindow::hideOriginal() {
    // A release can come when no original is shown, for instance if clearPicture ran while the
    // button was held. There is nothing to bring back then.
    if (!m_showingOriginal)
        return;
    m_controller->hideOriginal();
}

void MainWindow::savePresetButton() {
    openSavePresetSheet(QString());
}

void MainWindow::openSavePresetSheet(const QString& typed) {
    if (m_saving)
        return;
    // The sheet is made once and used again. Its buttons are connected only here; connecting them
    // at every opening would save a preset several times for one click.
    if (!m_sheet) {
        m_sheet = new QDialog(this);
        m_sheetUi = std::make_unique<Ui::SavePresetSheet>();
        m_sheetUi->setupUi(m_sheet);
        m_sheet->setWindowModality(Qt::WindowModal);
        connect(m_sheetUi->savePresetSaveButton, &QPushButton::clicked, this,
                &MainWindow::savePresetSheetSave);
        connect(m_sheetUi->savePresetCancelButton, &QPushButton::clicked, this,
                &MainWindow::savePresetSheetClose);
    }
    // Empty for a new name; a refused one comes back as typed, to be corrected.
    m_sheetUi->savePresetTextField->setText(typed);
    m_sheetUi->savePresetTextField->selectAll();
    // The prompt names the current look and is set at each opening, since the look may have
    // changed since the sheet was last used.
    if (LookController* look = m_controller->activeEffect())
        m_sheetUi->savePresetPrompt->setText(
            tr("Save the current %1 look as a preset named:").arg(look->getEffectName()));
    m_sheet->open();
    m_sheetUi->savePresetTextField->setFocus();
}

void MainWindow::savePresetSheetSave() {
    if (!m_sheet)
        return;
    const QString name = m_sheetUi->savePresetTextField->text();
    // The name is read and the sheet closed before saving, so that an error box does not open over
    // a sheet that is still waiting. An empty name just closes the sheet.
    m_sheet->accept();
    if (name.isEmpty())
        return;
    QString error;
    if (!m_controller->savePreset(name, &error)) {
        if (error.isEmpty())
            error = tr("The preset “%1” could not be saved.").arg(name);
        QMessageBox* box = showErrorBox(tr("Cannot save preset"), error);
        // The sheet comes back with the refused name only after the error box has been closed. The
        // name is captured by value because this method has returned long before that.
        connect(box, &QDialog::finished, this, [this, name] { openSavePresetSheet(name); });
    }
}

void MainWindow::savePresetSheetClose() {
    if (m_sheet)
        m_sheet->reject();
}

void MainWindow::openWebSetting(const Platform::SettingKey& key) {
    const QUrl url(Platform::SettingText(key));
    // An empty text is not a valid URL either, so a setting without an address ends here with a
    // line in the log and no message to the user.
    if (!url.isValid()) {
        Platform::Log(QStringLiteral("Could not open %1").arg(url.toString()));
        return;
    }
    // Without a web browser the toolkit finds no launcher: the user is told here.
    if (!m_openUrl || !m_openUrl(url))
        showError(tr("Cannot open the web page"),
                  tr("No program could open %1. Install a web browser, or open the address "
                     "in one yourself.")
                      .arg(url.toString()));
}

void MainWindow::quillonProductsWebsiteButton() {
    openWebSetting(Platform::Settings::kProductsUrl);
}
void MainWindow::farrowindInfoButton() {
    openWebSetting(Platform::Settings::kInfoUrl);
}

// ---------------------------------------------------------------------------
// Look menu, recent photos, help

void MainWindow::buildLookMenu() {
    m_lookGroup = new QActionGroup(this);
    m_lookGroup->setExclusive(true);
    QAction* first = m_ui->menuLook->actions().value(0);
    // m_lookActions is filled in the order of Looks(), and installEffectPanels picks from it by
    // look number, so position and number have to agree. Look 0 gets Ctrl+Alt+1 and look 8 gets
    // Ctrl+Alt+9; from look 9 on there is no digit left and no shortcut.
    for (const LookInfo& info : Looks()) {
        auto* action = new QAction(QString::fromUtf8(info.effectName), m_lookGroup);
        action->setObjectName(QStringLiteral("actionLook%1").arg(QLatin1String(info.className)));
        action->setCheckable(true);
        // Ctrl+1 ... Ctrl+4 choose the panels; the looks take Ctrl+Alt with a digit.
        if (info.index < 9)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + info.index)));
        const int index = info.index;
        connect(action, &QAction::triggered, this, [this, index] { chooseLook(index); });
        m_lookActions.append(action);
    }
    // The looks go above what the menu already held, with a separator between. If the menu was
    // empty, first is null and both calls append.
    m_ui->menuLook->insertActions(first, m_lookActions);
    m_ui->menuLook->insertSeparator(first);
    // The current look's number is held within the list: with three looks, -1 marks the first and
    // 7 the last. An empty list is left out, since its upper limit would be -1.
    if (!m_lookActions.isEmpty())
        m_lookActions[qBound(0, int(m_controller->currentEffect()), int(m_lookActions.size()) - 1)]
            ->setChecked(true);
}

void MainWindow::chooseLook(int lookIndex) {
    if (m_saving)
        return;
    LookController* look = m_controller->effectAt(lookIndex);
    if (!look)
        return;
    // Choosing the look already in use renders nothing, but still goes on to bring its presets up
    // in the browser.
    if (lookIndex != m_controller->currentEffect()) {
        m_controller->setActiveEffect(look);
        if (m_controller->hasPhoto())
            m_controller->requestRedraw();
    }
    // The preset browser lists the chosen look's presets.
    showLookInBrowser(lookIndex);
}

void MainWindow::buildBatchCommand() {
    m_batchAction = new QAction(tr("Apply Look to &Photos…"), this);
    m_batchAction->setObjectName(QStringLiteral("actionApplyLookToPhotos"));
    // Placed right behind Save, by the same rule as the other File commands: found by position,
    // and appended if Save is the last item.
    m_ui->menuFile->insertAction(
        m_ui->menuFile->actions().value(m_ui->menuFile->actions().indexOf(m_ui->actionSave) + 1),
        m_batchAction);
    connect(m_batchAction, &QAction::triggered, this, &MainWindow::showLookBatchDialog);
}

void MainWindow::showLookBatchDialog() {
    // The dialog is made once and kept, so closing and reopening it comes back to the same object.
    // It is shown without blocking the window.
    if (!m_batchDialog) {
        // The look as it stands whenever the dialog asks (at Start): the
        // window stays free to use while the dialog is open.
        m_batchDialog = new LookBatchDialog(this, [this] {
            LookBatchDialog::Look look;
            // This runs each time the dialog asks, not when the dialog is made, so number, state
            // and record are read together and belong to the same moment.
            look.index = m_controller->currentEffect();
            if (LookController* active = m_controller->activeEffect())
                look.state = active->state();
            look.record = m_controller->lookRecord();
            const std::span<const LookInfo> looks = Looks();
            look.title = look.index >= 0 && size_t(look.index) < looks.size()
                             ? QString::fromUtf8(looks[size_t(look.index)].effectName)
                             : QString();
            // The preset is named only if it belongs to the current look; after a change of look
            // the last applied preset may be another look's. Grunge with its preset Rust gives
            // "Grunge, preset Rust".
            if (m_controller->appliedPresetLook() == look.index &&
                !m_controller->appliedPresetName().isEmpty())
                look.title = tr("%1, preset %2").arg(look.title, m_controller->appliedPresetName());
            return look;
        });
    }
    m_batchDialog->show();
    m_batchDialog->raise();
    m_batchDialog->activateWindow();
}

void MainWindow::buildRecentMenu() {
    m_recentMenu = new QMenu(tr("Open &Recent"), this);
    m_recentMenu->setObjectName(QStringLiteral("menuRecent"));
    m_ui->menuFile->insertMenu(m_ui->actionSave, m_recentMenu);
    // Files may have gone since the menu was last built.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    rebuildRecentMenu();
}

void MainWindow::rebuildRecentMenu() {
    // An item may be rebuilding the menu from inside its own triggered signal
    // (Clear, or a photo that opens): the old items go once that has returned.
    for (QAction* old : m_recentMenu->actions()) {
        // Taken out of the menu at once, so the rebuilt list holds no old entries even though the
        // action objects live a little longer. Only actions the menu itself owns are deleted.
        m_recentMenu->removeAction(old);
        if (old->parent() == m_recentMenu)
            old->deleteLater();
    }
    const QStringList files = m_recent.entries();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // The number is the item's mnemonic; the whole path shows as its tip.
        QString name = QFileInfo(path).fileName();
        // A single & in a menu text marks the mnemonic and is not shown. Doubled, a file called
        // R&B.jpg reads as it is named.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Entries 1 to 9 have their digit as the key and the tenth shows as 10 with 0 as its key;
        // that fixed label suits a list of at most ten. The name is put in last, so a %1 inside a
        // file name is not taken for a place to fill.
        QAction* action =
            m_recentMenu->addAction(i < 9 ? QStringLiteral("&%1  %2").arg(i + 1).arg(name)
                                          : QStringLiteral("1&0  %1").arg(name));
        action->setData(path);
        action->setToolTip(path);
        action->setStatusTip(path);
        // The path is copied into the lambda, because the list it comes from is gone when the item
        // is chosen.
        connect(action, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
    m_recentMenu->setToolTipsVisible(true);
    if (!files.isEmpty())
        m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(tr("&Clear Recent Photos"));
    clear->setObjectName(QStringLiteral("actionClearRecent"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        m_recent.clear();
        rebuildRecentMenu();
    });
}

void MainWindow::openRecent(const QString& path) {
    if (m_saving)
        return;
    // Anything but a file at that path counts as gone. The entry is removed and the menu rebuilt
    // before the message, so the list is already right when the user reads it.
    if (Platform::KindOfPath(path) != Platform::PathKind::File) {
        m_recent.remove(path);
        rebuildRecentMenu();
        showError(tr("Cannot open photo"),
                  tr("%1 is no longer there; it was removed from the recent photos.").arg(path));
        return;
    }
    m_controller->loadImage(path);
}

QUrl MainWindow::helpPageUrl() {
    return QUrl::fromLocalFile(Platform::ResourcePath() + QStringLiteral("/help/index.html"));
}

void MainWindow::showHelp() {
    const QUrl url = helpPageUrl();
    // Tested before opening, because a launcher can report success for an address whose file does
    // not exist, and the user would only see the browser's own error.
    if (!Platform::FileExists(url.toLocalFile())) {
        showError(tr("Cannot show help"),
                  tr("The help page %1 is missing from the installation.").arg(url.toLocalFile()));
        return;
    }
    if (!m_openUrl || !m_openUrl(url))
        showError(tr("Cannot show help"),
                  tr("No program could open the help page %1.").arg(url.toLocalFile()));
}

void MainWindow::showShortcuts() {
    // Keys are shown as the keyboard's labels read in the window's language
    // (Strg on a German keyboard); a range names its first and last key.
    struct Row {
        const char* first; // a key in portable form, or a description in words
        const char* last;  // the range's last key, or null
        bool words;        // `first` is words to translate, not a key
        const char* what;  // null: the looks' own names
    };
    // These keys are written out by hand and do not follow the actions. A shortcut changed where
    // its action is made has to be changed here too, or the list will be wrong. The texts are only
    // marked for translation here; tr looks them up when the table is made.
    static const Row kRows[] = {
        {"Ctrl+O", nullptr, false, QT_TR_NOOP("Open a photo")},
        {"Ctrl+S", nullptr, false, QT_TR_NOOP("Save the photo with its look")},
        {"Ctrl+Shift+S", nullptr, false, QT_TR_NOOP("Save the look as a preset")},
        {"Ctrl+Z", nullptr, false, QT_TR_NOOP("Undo the last change of the look")},
        {"Ctrl+Shift+Z", nullptr, false, QT_TR_NOOP("Redo")},
        {"Ctrl+R", nullptr, false, QT_TR_NOOP("A random look")},
        {"Ctrl+1", "Ctrl+4", false, QT_TR_NOOP("Presets, Adjust, Textures, Borders")},
        {"Ctrl+0", nullptr, false, QT_TR_NOOP("Show or hide the panel")},
        {"PgDown", nullptr, false, QT_TR_NOOP("The next photo of the folder")},
        {"PgUp", nullptr, false, QT_TR_NOOP("The previous photo of the folder")},
        {"Ctrl+Alt+1", nullptr, false, nullptr}, // to the last look's number
        {QT_TR_NOOP("arrows, Home, End, Enter"), nullptr, true,
         QT_TR_NOOP("Move in a grid of thumbnails and apply the current one")},
        {"Del", nullptr, false, QT_TR_NOOP("Delete the current preset (asked first)")},
        {"Ctrl+H", nullptr, false, QT_TR_NOOP("Show or hide the histogram")},
        {"Ctrl+Shift+H", nullptr, false, QT_TR_NOOP("Mark the clipped pixels")},
        {"F11", nullptr, false, QT_TR_NOOP("Full screen, or back")},
        {"F1", nullptr, false, QT_TR_NOOP("Help")},
        {QT_TR_NOOP("hold \\"), nullptr, true, QT_TR_NOOP("Compare with the original photo")},
        {"Ctrl+Q", nullptr, false, QT_TR_NOOP("Quit")},
    };
    // Reads a key in Qt's portable spelling and writes it as this system and language name it, so
    // kRows needs only one spelling for each key.
    auto key = [](const char* portable) {
        return QKeySequence(QString::fromLatin1(portable), QKeySequence::PortableText)
            .toString(QKeySequence::NativeText);
    };
    QStringList looks;
    for (GenericEffectController* look : m_controller->getEffectList())
        looks << look->getEffectName();
    QString table = QStringLiteral("<table cellspacing='6'>");
    for (const Row& row : kRows) {
        // A row with a last key becomes a range, such as Ctrl+1 … Ctrl+4. The row without a
        // description is the looks' row: with three looks it reads Ctrl+Alt+1 … Ctrl+Alt+3 and
        // lists their names, and with a single look it stays one key.
        QString keys = row.words ? tr(row.first) : key(row.first);
        if (row.last)
            keys += QStringLiteral(" … ") + key(row.last);
        else if (!row.what && looks.size() > 1)
            keys += QStringLiteral(" … ") +
                    key(QStringLiteral("Ctrl+Alt+%1").arg(looks.size()).toLatin1().constData());
        const QString what = row.what ? tr(row.what) : looks.join(QStringLiteral(", "));
        // Keys and texts are escaped because the table is rich text and look names may hold markup
        // characters. Both are filled in by one call, so a % in the first is not taken as a place
        // for the second.
        table += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                     .arg(keys.toHtmlEscaped(), what.toHtmlEscaped());
    }
    table += QStringLiteral("</table>");
    auto* box = new QMessageBox(QMessageBox::NoIcon, tr("Keyboard Shortcuts"), table,
                                QMessageBox::Close, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::showAbout() {
    auto* box = new QMessageBox(
        QMessageBox::Information, tr("About Kestrova"),
        tr("<h3>Kestrova %1</h3><p>Grunge looks for your photos: %2.</p><p>Open a "
           "photo, pick a look or a preset, tune it, and save the full-size result.</p>")
            .arg(Platform::ApplicationVersion(), LookNamesInWords(*m_controller)),
        QMessageBox::Ok, this);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---------------------------------------------------------------------------
// Events

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_saving) {
        // The worker is still rendering or writing; Cancel stops it.
        statusBar()->showMessage(tr("Saving… cancel the save to close the window"), 4000);
        event->ignore();
        return;
    }
    // Written while the window still stands as the user left it, before the base class accepts the
    // close. A close refused during a save stores nothing.
    saveWindowLayout();
    QMainWindow::closeEvent(event);
}

namespace {
// Bumped when the docks change so much that an old saved state would misplace them.
constexpr int kWindowStateVersion = 1;
} // namespace

void MainWindow::saveWindowLayout() {
    // Qt gives geometry and state as raw bytes, and the settings hold text, so both are stored as
    // base64; restoreWindowLayout reverses that.
    Platform::SetSettingText(Platform::Settings::kWindowGeometry,
                             QString::fromLatin1(saveGeometry().toBase64()));
    Platform::SetSettingText(Platform::Settings::kWindowState,
                             QString::fromLatin1(saveState(kWindowStateVersion).toBase64()));
}

void MainWindow::restoreWindowLayout() {
    const QByteArray geometry = QByteArray::fromBase64(
        Platform::SettingText(Platform::Settings::kWindowGeometry).toLatin1());
    // True only when a stored geometry was there and could be used. showEvent reads it: if false,
    // the window gets its first-start size.
    m_geometryRestored = !geometry.isEmpty() && restoreGeometry(geometry);
    const QByteArray state =
        QByteArray::fromBase64(Platform::SettingText(Platform::Settings::kWindowState).toLatin1());
    // A state stored under another version number is refused by restoreState, and the docks stay
    // where buildViewMenu put them.
    if (!state.isEmpty())
        restoreState(state, kWindowStateVersion);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The window manager may leave full screen too (its own key, a menu).
    if (event->type() == QEvent::WindowStateChange && m_fullScreenAction)
        m_fullScreenAction->setChecked(isFullScreen());
}

void MainWindow::keepPanelInSight() {
    // A docked panel is placed by the window and a hidden one is left until it is shown, so only a
    // floating panel in view is moved.
    if (!m_floating->isFloating() || m_floating->isHidden())
        return;
    QScreen* s = screen();
    if (!s)
        return;
    // The button bar's corner is turned into screen coordinates, because the panel's frame, the
    // window's frame and the screen area it is compared with are all in those.
    const QRect buttons(m_ui->buttonBar->mapToGlobal(QPoint(0, 0)), m_ui->buttonBar->size());
    const QRect frame = m_floating->frameGeometry();
    const QRect placed =
        FloatingPanel::placeInSight(frame, frameGeometry(), buttons, s->availableGeometry());
    if (placed == frame)
        return;
    // The frame's margins are kept: the contents take the rest.
    m_floating->resize(m_floating->size() - (frame.size() - placed.size()));
    m_floating->move(placed.topLeft());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A floated panel remembered on a screen that is gone, or over the buttons,
    // comes back in sight once the window has its place.
    QMetaObject::invokeMethod(this, &MainWindow::keepPanelInSight, Qt::QueuedConnection);
    // showEvent comes again whenever the window is shown anew. m_sizedOnce keeps a later one from
    // undoing the size the user has chosen since.
    if (m_geometryRestored || m_sizedOnce)
        return;
    m_sizedOnce = true;
    // The first start: most of the screen, centred, panel included.
    if (QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        // On a screen with 1920 x 1032 free this gives 1600 x 984, placed 160 from the left and 16
        // from the top, as a third of the spare height goes above. With only 768 free in width the
        // lower limit gives 800, and the qMin below brings it back to 768.
        const int w = qBound(800, avail.width() - 48, 1600);
        const int h = qBound(560, avail.height() - 48, 1000);
        resize(qMin(w, avail.width()), qMin(h, avail.height()));
        move(avail.left() + qMax(0, (avail.width() - width()) / 2),
             avail.top() + qMax(0, (avail.height() - height()) / 3));
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->backgroundView && event->type() == QEvent::Resize) {
        // The overlays lie over the view at fixed places and do not move with its size by
        // themselves. Returning false lets the view handle its own resize as usual.
        placeHud();
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key held down keeps sending presses, and on some systems releases as well. Those
        // repeats are ignored, so one hold is one press and one release.
        if (key->key() != kOriginalKey || key->isAutoRepeat())
            break;
        QWidget* active = QApplication::activeWindow();
        // When Qt knows of no active window, the window of the widget that got the key stands in.
        // A watched object that is no widget leaves it null, and the key is passed on.
        if (!active)
            if (auto* w = qobject_cast<QWidget*>(watched))
                active = w->window();
        // Only the main window and the floated panel react. In a dialog of the program the
        // backslash goes on to that dialog.
        if (active != this && active != m_floating)
            break;
        if (IsTextInput(QApplication::focusWidget()))
            break;
        // m_originalKeyHeld ties the release to a press that was taken here. If the Original
        // button was disabled at the press, the flag stays unset and both events go on to the
        // widget. Taken events return true, so no widget sees them.
        if (event->type() == QEvent::KeyPress && !m_originalKeyHeld &&
            m_ui->originalButton->isEnabled()) {
            m_originalKeyHeld = true;
            showOriginal();
            return true;
        }
        if (event->type() == QEvent::KeyRelease && m_originalKeyHeld) {
            m_originalKeyHeld = false;
            hideOriginal();
            return true;
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        // A key let go in another window never reaches us.
        if (m_originalKeyHeld) {
            m_originalKeyHeld = false;
            hideOriginal();
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
