// ScreenshotTour: drives the window through the states worth looking at and
// writes a picture of the screen in each (the hidden --screenshots option):
// the empty window, start-up, each look's render, the preset browser with
// each preset pictured on the photo and with its stored thumbnails, each of
// the four panels with a preset applied, the save dialog, the save-preset sheet, the panel
// floated, and a photo with transparency (rendered, held as the original, and
// the save dialog's JPEG note), the Apply Look to Photos dialog after a
// batch, then the help page.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <vector>

class MainWindow;

class ScreenshotTour : public QObject {
    Q_OBJECT
  public:
    // `photo` is opened by the tour itself, after the empty window's picture.
    ScreenshotTour(MainWindow& window, const QString& folder, const QString& photo);
    void start();

  signals:
    void finished(bool ok);

  private:
    void addStartSteps();
    void addViewSteps();
    void addPanelSteps();
    void addDialogSteps();
    void addTransparencySteps();
    void addBatchAndHelpSteps();
    struct Step {
        QString what;
        std::function<bool()> ready; // polled until true
        std::function<void()> action;
    };
    void add(const QString& what, std::function<bool()> ready, std::function<void()> action);
    void addShot(const QString& name);
    void poll();
    bool idle() const;
    bool grab(const QString& name);

    // A copy of the photo with clear corners and a translucent band.
    QString makeTransparentCopy();

    MainWindow& m_window;
    QString m_folder;
    QString m_photo;
    QTemporaryDir m_scratch;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_waitedMs = 0;
    int m_settleMs = 0;
    bool m_ok = true;
    QTimer m_timer;
    QPointer<QDialog> m_help; // the help page's window while it is shown
};
