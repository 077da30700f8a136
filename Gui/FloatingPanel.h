// FloatingPanel: the dock at the right of the main window that holds the four
// panel hosts — the active look's controls, its overlay panel, its border
// panel and the preset browser — of which exactly one is shown at a time.
//
// A dock like any other: it can be moved to the left, or floated as a window
// of its own. Closing it only hides it; the panel buttons and the View menu
// bring it back.
#pragma once

#include <QDockWidget>

class PresetCategoryList;
class QPushButton;

class FloatingPanel : public QDockWidget {
    Q_OBJECT
  public:
    // The four hosts, in the order their visibility is set.
    enum class Host { EffectControls = 0, Overlays = 1, Borders = 2, Presets = 3 };

    explicit FloatingPanel(QWidget* mainWindow);

    // Hosts (the outlets effectControls, overlayView, borderView, presetCategoryList).
    QWidget* effectControls() const { return m_effectControls; }
    QWidget* overlayView() const { return m_overlayView; }
    QWidget* borderView() const { return m_borderView; }
    PresetCategoryList* presetCategoryList() const { return m_presets; }
    QWidget* host(Host which) const;

    // Replaces what a host holds by `page` (taking it out of its previous
    // parent). The page keeps its owner: the caller takes the old one back.
    void placeInHost(Host which, QWidget* page);
    // What a host holds (null when empty).
    QWidget* pageIn(Host which) const;

    // Makes `which` the one visible host; then, with `bringForward`, shows the
    // panel when it is hidden and, floating, raises it and makes it the active
    // window. A panel already on screen stays where it is.
    void showHost(Host which, bool bringForward = true);
    Host shownHost() const { return m_shown; }

    // The title over the hosts names the look and the panel shown.
    void setLookName(const QString& name);

    QPushButton* savePresetButton() const { return m_savePreset; }

    // Where a floated panel goes (frame rectangles, global coordinates): where
    // it is when it lies wholly on the screen and clear of the main window's
    // buttons; else beside the main window, right or left, where it fits; else
    // within the screen and, with room, above the buttons. Never larger than
    // the screen.
    static QRect placeInSight(const QRect& panel, const QRect& mainFrame, const QRect& buttons,
                              const QRect& screen);

  signals:
    void savePresetRequested();

  private:
    void updateTitle();

    QWidget* m_effectControls = nullptr;
    QWidget* m_overlayView = nullptr;
    QWidget* m_borderView = nullptr;
    PresetCategoryList* m_presets = nullptr;
    QPushButton* m_savePreset = nullptr;
    Host m_shown = Host::Presets;
    QString m_lookName;
};
