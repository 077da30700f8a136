// MainWindow: the application's window — the document view, the row of main
// buttons, the busy indicator, the menus — and the panel docked beside them.
//
// It is the application controller's view (AppView) and the document view's
// drop delegate, and it turns buttons, menu commands and keys into the
// controller's commands. The controller does the work; the window shows it.
#pragma once

#include "AppView.h"
#include "DocumentView.h"
#include "FloatingPanel.h"
#include "LookBatchDialog.h"
#include "RecentFiles.h"
#include "Settings.h"

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class AppController;
class BusySpinner;
class EffectPanelController;
class MouseDownButton;
class QAction;
class QActionGroup;
class HistogramView;
class QButtonGroup;
class QMessageBox;
class QDialog;
class QMenu;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QtScheduler;

namespace Ui {
class MainWindow;
class SavePresetSheet;
} // namespace Ui

// Fusion with a dark palette: photos read best on a dark, neutral surround.
void ApplyKestrovaTheme();

class MainWindow : public QMainWindow, public AppView, public DocumentViewDelegate {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    AppController& controller() const { return *m_controller; }
    FloatingPanel* floatingWindow() const { return m_floating; }
    DocumentView* backgroundView() const;
    MouseDownButton* originalButton() const;
    // The busy indicator of preview renders: a small spinner at a corner of
    // the photo.
    QWidget* hud() const;
    // The Edit menu's commands and the preset restore command.
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }
    QAction* restoreFactoryPresetsAction() const { return m_restoreFactoryAction; }
    // View > Preset Previews on This Photo.
    QAction* presetPreviewsAction() const { return m_presetPreviewsAction; }
    // The panels of the look at `lookIndex`, once they were installed.
    EffectPanelController* panelsOf(int lookIndex) const;
    // The save-preset sheet, once it was opened.
    QDialog* savePresetSheet() const { return m_sheet; }
    bool isSaving() const { return m_saving; }
    // The zoom in the status bar.
    QLabel* zoomLabel() const { return m_zoomLabel; }
    // The full-size render the view settled on, or null while there is none.
    const SxImageRgbaBytes* settledRender() const {
        return m_settled && m_settleRow >= m_settled->height ? m_settled.get() : nullptr;
    }
    static constexpr int kSettleDelayMs = 300;
    static constexpr int kSettleBandRows = 192;
    // Renders the full-size pixels the zoomed view asked for now (the timer
    // does it once the asking settles).
    void renderWantedDetail();
    // The save's progress and its Cancel button, in the status bar.
    QProgressBar* saveProgressBar() const { return m_saveProgress; }
    QPushButton* saveCancelButton() const { return m_saveCancel; }
    // The open question while it is on screen, else null.
    QFileDialog* openPanel() const { return m_openDialog; }
    // File > Apply Look to Photos, and its dialog once it was opened.
    QAction* applyLookToPhotosAction() const { return m_batchAction; }
    LookBatchDialog* lookBatchDialog() const { return m_batchDialog; }
    // Opens (or brings forward) the Apply Look to Photos dialog.
    void showLookBatchDialog();
    // The scheduler of the controller's delayed steps.
    QtScheduler& scheduler() const { return *m_scheduler; }

    // The Look menu's radio items, one per look in registry order.
    const QList<QAction*>& lookActions() const { return m_lookActions; }
    // File > Open Recent; its items are rebuilt whenever the list changes.
    QMenu* recentMenu() const { return m_recentMenu; }
    RecentFiles& recentFiles() { return m_recent; }
    // Help > Kestrova Help (F1).
    QAction* helpAction() const { return m_helpAction; }
    // The local help page shipped with the resources.
    static QUrl helpPageUrl();
    // How addresses are opened (QDesktopServices::openUrl unless replaced).
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    // Start-up, after the window is shown: the first look becomes active and
    // the preset browser comes forward 0.125 s later.
    void applicationDidFinishLaunching();
    // The desktop (or the command line) asks to open a file.
    void openFileFromDesktop(const QString& path);

    // --- AppView ---------------------------------------------------------
    void showPicture(const SxImageRgbaBytes& picture) override;
    void showUnprocessedPreview(const SxImageRgbaBytes& photo) override;
    void restoreRenderedPicture() override;
    void clearPicture() override;
    void showHUD() override;
    void killHUD() override;
    void enableMainButtons(bool havePhoto) override;
    void disableMainButtons() override;
    void installEffectPanels(int lookIndex, GenericEffectController* look) override;
    void askOpenFileName(const OpenFileRequest& request, OpenFileAnswer answer) override;
    std::optional<SaveFileChoice> askSaveFileName(const SaveFileRequest& request) override;
    void offerRememberedLook(const QString& description) override;
    void withdrawRememberedLook() override;
    bool confirmReplaceOriginal(const QString& path) override;
    void saveStarted() override;
    void showSaveProgress(double fraction) override;
    void saveEnded() override;
    void showStatus(const QString& message) override;
    void showError(const QString& title, const QString& message) override;
    void setWindowTitleForFile(const QString& path) override;
    void showAppliedPreset(int lookIndex, const QString& name) override;
    void showPresetBrowser() override;
    void reloadPresetBrowser() override;
    void presetPreviewReady(int lookIndex, const QString& name) override;
    void presetPreviewsDropped() override;
    bool confirmPresetDeletion(const QString& lookName, const QString& presetName) override;
    void recordChanged() override;
    void undoStateChanged(bool canUndo, bool canRedo) override;

    // --- DocumentViewDelegate --------------------------------------------
    void handleDragDropFiles(const QStringList& paths) override;

  public slots:
    // Main buttons and menu commands.
    void getPhotoButton();
    void effectPresetsButton();
    void effectControlsButton();
    void overlayPanelButton();
    void borderPanelButton();
    void randomPreset();
    void savePhotoButton();
    void showOriginal();
    void hideOriginal();
    // The save-preset sheet.
    void savePresetButton();
    void savePresetSheetSave();
    void savePresetSheetClose();
    // The two web pages.
    void quillonProductsWebsiteButton();
    void farrowindInfoButton();
    // The Edit menu, and putting the shipped presets back.
    void undo();
    void redo();
    void restoreFactoryPresets();

  signals:
    // The looks' records changed (an edit, a preset, a random look, Undo,
    // Redo, Cancel): views that mark the record's choices follow it.
    void recordsChanged();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  public:
    // Moves a floated panel that is off the screen or covers the window's
    // buttons back in sight (done whenever the window is shown).
    void keepPanelInSight();

  protected:
  private:
    void switchPanel(FloatingPanel::Host host, bool bringForward = true);
    // Lights the button of the panel shown, or none while the panel is hidden.
    void lightPanelButton(bool panelShown);
    // The save-preset sheet, its field holding `typed`.
    void openSavePresetSheet(const QString& typed);
    QMessageBox* showErrorBox(const QString& title, const QString& message);
    // The window's geometry and dock state, kept in the preferences.
    void saveWindowLayout();
    void restoreWindowLayout();
    void setPanelsEnabled(bool enabled);
    void setCommandsEnabled(bool enabled, bool havePhoto);
    void placeHud();
    void makeEditCommands();
    // View > Histogram and View > Mark Clipped Pixels.
    void makeHistogramCommands(QMenu* viewMenu);
    // View > Preset Previews on This Photo, as the settings remember it.
    void makePresetPreviewCommand(QMenu* viewMenu);
    // View's zoom commands, the zoom in the status bar and the full-size
    // pixels of the part in sight while zoomed.
    void makeZoomCommands(QMenu* viewMenu);
    // The split's original: the preview photo (and its full-size pixels).
    void updateSplitOriginal();
    // The settled view: once the look has rested for kSettleDelay, the
    // full-size render is made band by band between events (a change drops
    // it and starts again), then shown at fit area-averaged to the view's
    // device pixels and zoomed in as its own pixels.
    void restartSettle();
    void settleBand(quint64 serial);
    void showSettled();
    void showShortcuts();
    void showAbout();
    void openWebSetting(const Platform::SettingKey& key);
    void buildLookMenu();
    void chooseLook(int lookIndex);
    // The preset browser lists the presets of the look at `lookIndex` (the
    // active look, chosen or put back by Undo or Redo).
    void showLookInBrowser(int lookIndex);
    void buildRecentMenu();
    void rebuildRecentMenu();
    void openRecent(const QString& path);
    void showHelp();

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<QtScheduler> m_scheduler;
    FloatingPanel* m_floating = nullptr;
    // Declared after the scheduler and before the panels: the panels bind to
    // the controller's looks and go first.
    std::unique_ptr<AppController> m_controller;
    std::vector<std::unique_ptr<EffectPanelController>> m_panels; // by look index
    int m_installedLook = -1;

    QActionGroup* m_lookGroup = nullptr;
    QList<QAction*> m_lookActions;
    QList<QAction*> m_zoomActions;
    QAction* m_splitAction = nullptr;
    QTimer* m_settleTimer = nullptr;
    QTimer* m_fitTimer = nullptr;
    std::unique_ptr<SxImageRgbaBytes> m_settled; // complete once m_settleRow reaches its height
    int m_settleRow = -1;
    quint64 m_settleSerial = 0;
    QMenu* m_recentMenu = nullptr;
    RecentFiles m_recent;
    QAction* m_helpAction = nullptr;
    std::function<bool(const QUrl&)> m_openUrl;

    QPointer<QFileDialog> m_openDialog;
    void buildBatchCommand();
    void buildPresetFileCommands();
    void buildViewMenu();
    void buildStatusBarWidgets();
    QAction* m_batchAction = nullptr;
    QPointer<LookBatchDialog> m_batchDialog;
    QDialog* m_sheet = nullptr;
    std::unique_ptr<Ui::SavePresetSheet> m_sheetUi;

    // The render held aside while the unprocessed photo shows.
    QImage m_renderedImage;
    // The render's full-size pixels kept aside with it while the original is held.
    QImage m_renderedDetail;
    QRect m_renderedDetailRect;
    // The part of the photo the zoomed view asked for last, rendered once
    // the asking settles.
    QRect m_wantedDetail;
    QTimer* m_detailTimer = nullptr;
    QLabel* m_zoomLabel = nullptr;
    bool m_showingOriginal = false;
    bool m_originalKeyHeld = false;

    QProgressBar* m_saveProgress = nullptr;
    QPushButton* m_saveCancel = nullptr;
    QPushButton* m_restoreLook = nullptr; // the offer of a remembered look
    QString m_savedBefore;                // the last saved path when the save started

    BusySpinner* m_spinner = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_restoreFactoryAction = nullptr;
    bool m_canUndo = false, m_canRedo = false;
    bool m_saving = false;
    bool m_geometryRestored = false;
    bool m_sizedOnce = false;
    QAction* m_showPanelAction = nullptr;
    QAction* m_fullScreenAction = nullptr;
    QAction* m_histogramAction = nullptr;
    QAction* m_clippingAction = nullptr;
    QAction* m_presetPreviewsAction = nullptr;
    HistogramView* m_histogram = nullptr;
    QButtonGroup* m_panelButtons = nullptr;
    QAction* m_nextPhotoAction = nullptr;
    QAction* m_previousPhotoAction = nullptr;
};
