/*
 * Gives the whole test run one QApplication, which widgets cannot exist without. The static
 * registration makes googletest call SetUp before the first test and TearDown after the last; an
 * application that already exists is left alone, and GuiTestApplication returns whichever one is
 * current.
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
        home_ = std::make_unique<QTemporaryDir>();
        if (home_->isValid())
            qputenv("HOME", home_->path().toLocal8Bit());
        QStandardPaths::setTestModeEnabled(true);
        // QApplication keeps a reference to argc and argv, so both must outlive this call.
        static int argc = 1;
        static char name[] = "tests_gui";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // The application goes first, while its home folder still exists.
        app_.reset();
        home_.reset();
    }

  private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

QApplication* GuiTestApplication() {
    return qobject_cast<QApplication*>(QApplication::instance());
}
