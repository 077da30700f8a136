/*
 * Gives the test program one QApplication for the whole run. Registering the environment during
 * static initialisation is enough for googletest to call SetUp before the first test and TearDown
 * after the last, and GuiTestApplication hands the running instance to the tests.
 */
#include "GuiTestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (QApplication::instance())
            return;
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A home of our own: test-mode paths live under it, so presets and
        // settings written by the tests vanish with it.
        m_home = std::make_unique<QTemporaryDir>();
        if (m_home->isValid())
            qputenv("HOME", m_home->path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        // Static, because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "tests_gui";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // The application goes first, while its home directory still exists.
        m_app.reset();
        m_home.reset();
    }

  private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QApplication> m_app;
};

// googletest takes ownership of the environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

QApplication* GuiTestApplication() {
    return qobject_cast<QApplication*>(QApplication::instance());
}
