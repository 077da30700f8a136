// Shared by every test of the gui area: the one QApplication of the program
// is made by a global test environment (gui_environment.cpp) before the first
// test runs, with QT_QPA_PLATFORM=offscreen unless the caller chose another
// platform, with HOME pointing at a temporary folder and QStandardPaths in
// test mode, so that no test touches the user's own settings or
// application-support folder.
//
// Waiting: every wait here has a deadline, and a wait that runs out fails the
// test with what it waited for (and closes what it left open), so that no test
// can hang and none passes merely because a fault was too slow to show.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The application object (never null inside a test).
QApplication* GuiTestApplication();

// How long a test waits for the window before it gives up: far longer than
// any step takes on a loaded machine, far shorter than ctest's timeout.
inline constexpr int kWaitMs = 15000;

// Runs the event loop until `done` holds, at most `ms`. On expiry: a failure
// that names `what`.
inline ::testing::AssertionResult WaitFor(const QString& what, const std::function<bool()>& done,
                                          int ms = kWaitMs) {
    if (QTest::qWaitFor(done, ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited " << ms << " ms for " << what.toStdString() << ", in vain";
}

// The visible top-level window of type T with this object name (a dialog shown
// without blocking), waiting for it at most `ms`; null, with a failure naming
// `what`, when none came up.
template <class T>
T* WaitForWindow(const QString& what, const QString& objectName, int ms = kWaitMs) {
    T* found = nullptr;
    auto find = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* t = qobject_cast<T*>(w);
            if (t && t->isVisible() && t->objectName() == objectName) {
                found = t;
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor(find, ms)) {
        ADD_FAILURE() << "waited " << ms << " ms for " << what.toStdString() << ", in vain";
        return nullptr;
    }
    return found;
}

// Answers the next modal window of type T that a nested event loop (exec())
// shows, from inside that loop. `answer` is called on every turn while the
// window is up until it returns true (it has answered); the window must then
// close. When the deadline passes first (no such window came up, the answer
// never came, or the window stayed open after it), the test fails naming
// `what`, and every modal window still up is rejected, so the loop returns.
template <class T> class ModalAnswer {
  public:
    ModalAnswer(QString what, std::function<bool(T*)> answer, int ms = kWaitMs)
        : m_what(std::move(what)), m_answer(std::move(answer)), m_ms(ms) {
        m_clock.start();
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { poll(); });
        m_timer->start();
    }
    ~ModalAnswer() {
        m_timer->stop();
        if (!m_failed && !closedAfterAnswer())
            ADD_FAILURE() << "the test ended before " << m_what.toStdString() << " came and went";
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Whether the window came up, was answered and closed, in time.
    bool done() const { return !m_failed && closedAfterAnswer(); }

  private:
    bool closedAfterAnswer() const { return m_answered && (!m_window || !m_window->isVisible()); }

    void poll() {
        if (m_over)
            return;
        if (closedAfterAnswer()) {
            finish(false);
            return;
        }
        if (!m_window)
            m_window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (m_window && !m_answered && m_answer(m_window.data()))
            m_answered = true;
        if (!closedAfterAnswer() && m_clock.elapsed() > m_ms) {
            const char* state = !m_window     ? "never came up"
                                : !m_answered ? "was up but the answer never came"
                                              : "stayed open after its answer";
            ADD_FAILURE() << m_what.toStdString() << " " << state << " within " << m_ms << " ms";
            finish(true);
            // Nothing may stay in a nested loop that the test cannot end.
            for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i) {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        }
    }
    void finish(bool failed) {
        m_over = true;
        m_failed = failed;
        m_timer->stop();
    }

    QString m_what;
    std::function<bool(T*)> m_answer;
    int m_ms;
    QElapsedTimer m_clock;
    std::unique_ptr<QTimer> m_timer;
    QPointer<T> m_window;
    bool m_answered = false; // the answer was given (the window may be gone since)
    bool m_over = false;
    bool m_failed = false;
};
