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
#include <QEvent>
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

// Answers the next window of type T that comes up inside a nested event loop
// (a dialog run by exec()). The answer is given from inside that loop, as
// soon as the window's show event has been handled, not by polling; the
// window must be closed when the answer returns. When the window stays open
// after its answer, or none came up before the deadline, the test fails
// naming `what`, and every modal window still up is rejected, so that the
// loop returns and nothing hangs.
template <class T> class ModalAnswer : public QObject {
  public:
    ModalAnswer(QString what, std::function<void(T*)> answer, int ms = kWaitMs)
        : m_what(std::move(what)), m_answer(std::move(answer)), m_ms(ms) {
        qApp->installEventFilter(this);
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, this,
                         [this] { fail(m_window ? "was up but not answered" : "never came up"); });
        m_deadline.start(ms);
    }
    ~ModalAnswer() override {
        qApp->removeEventFilter(this);
        if (!m_failed && !closedAfterAnswer())
            ADD_FAILURE() << "the test ended before " << m_what.toStdString() << " came and went";
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Whether the window came up, was answered and closed, in time.
    bool done() const { return !m_failed && closedAfterAnswer(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !m_window && !m_failed) {
            if (auto* window = qobject_cast<T*>(watched); window && window->isWindow()) {
                m_window = window;
                // After the show has been handled, from inside the window's loop.
                QTimer::singleShot(0, this, [this] { give(); });
            }
        }
        return false;
    }

  private:
    bool closedAfterAnswer() const { return m_answered && (!m_window || !m_window->isVisible()); }

    void give() {
        if (!m_window || m_answered || m_failed)
            return;
        m_answered = true;
        m_answer(m_window.data());
        if (closedAfterAnswer())
            m_deadline.stop();
        else
            fail("stayed open after its answer");
    }

    void fail(const char* state) {
        m_deadline.stop();
        m_failed = true;
        ADD_FAILURE() << m_what.toStdString() << " " << state << " (deadline " << m_ms << " ms)";
        if (m_window && m_window->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(m_window.data()))
                dialog->reject();
            else
                m_window->close();
        }
        for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    QString m_what;
    std::function<void(T*)> m_answer;
    int m_ms;
    QTimer m_deadline;
    QPointer<T> m_window;
    bool m_answered = false; // the answer was given (the window may be gone since)
    bool m_failed = false;
};
