// A home of the platform tests' own, made before any test runs: the settings
// they write and read (in the test-mode folders under $HOME) then start empty
// and vanish with it, whatever the user's home holds and whichever other run
// of the suite shares it.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class PlatformHome : public ::testing::Environment {
  public:
    void SetUp() override {
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid()) << m_home->errorString().toStdString();
        const QByteArray root = QFile::encodeName(m_home->path());
        setenv("HOME", root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    }
    void TearDown() override { m_home.reset(); }

  private:
    std::unique_ptr<QTemporaryDir> m_home;
};

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new PlatformHome);

} // namespace
