// ScreenshotTour: drives the window through the states worth looking at and
// writes a picture of the screen in each (the hidden --screenshots option):
// start-up, each look's render, each of the four panels, the save dialog and
// the save-preset sheet.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class MainWindow;

class ScreenshotTour : public QObject {
    Q_OBJECT
  public:
    ScreenshotTour(MainWindow& window, const QString& folder);
    void start();

  signals:
    void finished(bool ok);

  private:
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

    MainWindow& m_window;
    QString m_folder;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_waitedMs = 0;
    int m_settleMs = 0;
    bool m_ok = true;
    QTimer m_timer;
};
