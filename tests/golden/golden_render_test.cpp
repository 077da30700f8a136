// Golden renders: a photo drawn here, rendered by every look with its default
// record and with two of its factory presets, at preview and at full size,
// through the application controller as the window and the command-line tool
// drive it, with the shipped textures and borders. Each render's SHA-256 is
// kept below; a render that moves by one byte fails, naming the look and the
// record.
//
// The table changes only on purpose: `scripts/golden.sh` rebuilds this test
// and prints the table of the renders as they now come out, to paste here
// after a change that is meant to alter the renders.
#include "AppController.h"
#include "EffectRegistry.h"
#include "Parallel.h"
#include "Platform.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The expected renders. An empty preset is the look's default record.

struct Golden {
    const char* look; // cliName
    const char* preset;
    const char* size; // "preview" or "full"
    const char* sha256;
};

// clang-format off
const Golden kGolden[] = {
    // BEGIN GOLDEN TABLE
    {"pop-grunge", "", "preview",
     "3e40c035057f250cf3b3f0f55566a3cff2de14870704ac669a04231f059eed8b"},
    {"pop-grunge", "", "full",
     "1f3423c8f35b9df63533a3f7ebe8f93fbc752bcfe81aee3688c0545e481f1ab9"},
    {"pop-grunge", "Acid Flyer", "preview",
     "d008bbf6e1fc053b0bccb955ba3cf25077d6d9a8de21b1f4fdeb39e8f228a93c"},
    {"pop-grunge", "Acid Flyer", "full",
     "417d645fb491a939767b6a1ea005305db198f94b716030da2e2c56a097e39fc5"},
    {"pop-grunge", "Comic Cover", "preview",
     "6ac1d0d922314a6b8e0e07dca0c91cde37136470a10f6c92afb3e7a78215ed65"},
    {"pop-grunge", "Comic Cover", "full",
     "17d695daa8c9e76eba5c225f55ffd466d97d82e6aa637c7ceafbf4bf21f546db"},
    {"bleach", "", "preview",
     "92c199b45fa884ee806f02f4c78d88f798c29b2cd5e55bf12f237f09e30e5aea"},
    {"bleach", "", "full",
     "b68c3f619c8b3900fd23c312f82deb852a245c0506138943be74ef65df90d894"},
    {"bleach", "Bleached Denim", "preview",
     "82dd61a5dfe5f5b071dd1d060fe51767f4348cc2ae312ae5f928ae2ea31dabcc"},
    {"bleach", "Bleached Denim", "full",
     "4f969756b0e0d2eaa9051aa95165c642d8d0e322ec8a85db22af231261495b72"},
    {"bleach", "Faded Instant", "preview",
     "4d623230aa5cd139b3cd0f327cfd1ed653571acbeabdeb9562f2aa30b5632cc1"},
    {"bleach", "Faded Instant", "full",
     "935e326c34b6c2a2ab0df27e2ca86874091f42a533fe0ffd3d99e5e859c5458a"},
    {"grunge", "", "preview",
     "15d7220af183e2a9e90ce9b915ddc371003db34d866c33e249041983b01bd10a"},
    {"grunge", "", "full",
     "f3e2cddae5b5eb7df7d8797c8294266e51c456d09a3ffc5e29979e25a9511e86"},
    {"grunge", "Basement Flood", "preview",
     "79a23476dcf4ed94371213397509b314e2a4f2210540320085b03670f3dfbea4"},
    {"grunge", "Basement Flood", "full",
     "b898e78de9b283ca428547e99f2e54a35b1e324c7753d956db1788318c3ee66b"},
    {"grunge", "Burnt Letter", "preview",
     "f7d538d7de38c5c2296f7bb49e13f39f9cf705d0f80bc42fe2b497933abe6213"},
    {"grunge", "Burnt Letter", "full",
     "97ea3702763c2f148784bfca13e3aa1dc07ad8a8a91670b89981f7f0302e6fce"},
    // END GOLDEN TABLE
};
// clang-format on

// The records rendered for every look: the default and two factory presets
// (one with a border, one without).
struct LookCase {
    const char* look;
    std::vector<const char*> presets;
};
const LookCase kCases[] = {
    {"pop-grunge", {"", "Acid Flyer", "Comic Cover"}},
    {"bleach", {"", "Bleached Denim", "Faded Instant"}},
    {"grunge", {"", "Basement Flood", "Burnt Letter"}},
};

// ---------------------------------------------------------------------------
// The photo: smooth colour ramps, hard edges, fine detail from an integer
// hash, a dark corner, a bright patch and a band of falling alpha, so that
// every step of the looks (tone, palette, blur, median, overlays, border,
// merge over transparency) has something to act on.

constexpr int kPhotoWidth = 900;
constexpr int kPhotoHeight = 600;

uint32_t Hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

std::unique_ptr<SxImageRgbaBytes> MakePhoto() {
    auto photo = std::make_unique<SxImageRgbaBytes>(kPhotoWidth, kPhotoHeight);
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            int r = x * 255 / (kPhotoWidth - 1);
            int g = y * 255 / (kPhotoHeight - 1);
            int b = ((x + y) / 3) % 256;
            // A disc and a bar with hard edges.
            const int dx = x - 600, dy = y - 250;
            if (dx * dx + dy * dy < 120 * 120) {
                r = 230, g = 40, b = 60;
            } else if (x > 120 && x < 300 && y > 380 && y < 440) {
                r = 20, g = 30, b = 200;
            }
            // Fine detail over the whole photo.
            const int n = int(Hash(uint32_t(x), uint32_t(y)) % 41) - 20;
            r = std::clamp(r + n, 0, 255);
            g = std::clamp(g + n, 0, 255);
            b = std::clamp(b - n, 0, 255);
            if (x < 150 && y < 100)
                r = g = b = 8 + (x + y) % 5; // nearly black
            if (x > 780 && y > 480)
                r = g = b = 250;                                         // nearly white
            const int a = y < 540 ? 255 : 255 - (y - 540) * 4 * (x % 7); // falling alpha
            photo->PutPixel(
                SxRgbaBytes{uint8_t(std::clamp(a, 0, 255)), uint8_t(r), uint8_t(g), uint8_t(b)}, x,
                y);
        }
    }
    return photo;
}

// SHA-256 of the render's size and its bytes in memory order (alpha, red,
// green, blue per pixel).
std::string Digest(const SxImageRgbaBytes& image) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray size =
        QByteArray::number(image.width) + ' ' + QByteArray::number(image.height) + '\n';
    hash.addData(size);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.pixels),
                                qsizetype(image.PixelCount() * 4)));
    return hash.result().toHex().toStdString();
}

// ---------------------------------------------------------------------------
// A controller with the user's folders in a temporary home and the shipped
// resources, so that the factory presets are copied into the store as at
// first start.

class NullView : public AppView {
  public:
    void showPicture(const SxImageRgbaBytes&) override {}
    void showUnprocessedPreview(const SxImageRgbaBytes&) override {}
    void restoreRenderedPicture() override {}
    void clearPicture() override {}
    void showHUD() override {}
    void killHUD() override {}
    void enableMainButtons(bool) override {}
    void disableMainButtons() override {}
    void installEffectPanels(int, GenericEffectController*) override {}
    std::optional<SaveFileChoice> askSaveFileName(const SaveFileRequest&) override {
        return std::nullopt;
    }
    void showError(const QString& title, const QString& message) override {
        errors.push_back(title + QStringLiteral(": ") + message);
    }
    void setWindowTitleForFile(const QString&) override {}
    void showPresetBrowser() override {}
    void reloadPresetBrowser() override {}
    std::vector<QString> errors;
};

// Runs every step at once, in the order scheduled.
class ImmediateQueue : public Scheduler {
  public:
    void schedule(double, std::function<void()> callback) override {
        steps.push_back(std::move(callback));
    }
    void postToMainThread(std::function<void()> callback) override {
        steps.push_back(std::move(callback));
    }
    void runAll() {
        for (size_t i = 0; i < steps.size(); ++i) {
            auto step = std::move(steps[i]);
            step();
        }
        steps.clear();
    }
    std::vector<std::function<void()>> steps;
};

class Home {
  public:
    static Home& Get() {
        static Home home;
        return home;
    }
    QString photoPath() const { return dir_.filePath(QStringLiteral("golden.png")); }

  private:
    Home() {
        const QByteArray root = QFile::encodeName(dir_.path());
        setenv("HOME", root.constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        QDir().mkpath(dir_.path() + QStringLiteral("/data"));
        QDir().mkpath(dir_.path() + QStringLiteral("/config"));
        Platform::SetResourcePath(QStringLiteral(KESTROVA_BUILD_RESOURCES));
        ConfigureImageCore();
        auto photo = MakePhoto();
        ImageStatus status;
        if (!SaveOSImage(photo.get(), QFile::encodeName(photoPath()).toStdString(), &status))
            ADD_FAILURE() << "photo not written: " << status.message;
    }
    QTemporaryDir dir_;
};

// Renders the records of kCases (every one, or only the one at `onlyIndex` of
// each look); keyed "look/preset/size".
constexpr size_t kAllRecords = size_t(-1);
std::map<std::string, std::string> RenderAll(std::vector<std::string>* problems,
                                             size_t onlyIndex = kAllRecords) {
    Home& home = Home::Get();
    std::map<std::string, std::string> digests;
    NullView view;
    ImmediateQueue queue;
    AppController app(view, queue);
    app.applicationDidFinishLaunching();
    if (!app.loadImage(home.photoPath())) {
        problems->push_back("photo not opened");
        return digests;
    }
    queue.runAll();
    for (const LookCase& c : kCases) {
        const LookInfo* info = FindLook(c.look);
        if (!info) {
            problems->push_back(std::string("no look ") + c.look);
            continue;
        }
        LookController* look = app.effectAt(info->index);
        for (size_t i = 0; i < c.presets.size(); ++i) {
            if (onlyIndex != kAllRecords && i != onlyIndex)
                continue;
            const char* preset = c.presets[i];
            const std::string key = std::string(c.look) + "/" + preset;
            // A fresh record for every case: the default, then the preset over it.
            look->resetData();
            app.setActiveEffect(look);
            if (*preset) {
                if (!look->listEffectPresets().contains(QString::fromUtf8(preset))) {
                    problems->push_back(key + ": no such factory preset");
                    continue;
                }
                app.presetSelected(QString::fromUtf8(preset), info->index);
            }
            app.requestRedraw();
            queue.runAll();
            const SxImageRgbaBytes* preview = app.getPreviewImage();
            std::unique_ptr<SxImageRgbaBytes> full = app.RenderHiResEffect();
            if (!preview || !full) {
                problems->push_back(key + ": nothing rendered");
                continue;
            }
            digests[key + "/preview"] = Digest(*preview);
            digests[key + "/full"] = Digest(*full);
        }
    }
    for (const QString& e : view.errors)
        problems->push_back(e.toStdString());
    return digests;
}

void PrintTable(const std::map<std::string, std::string>& digests) {
    std::printf("    // BEGIN GOLDEN TABLE\n");
    for (const LookCase& c : kCases)
        for (const char* preset : c.presets)
            for (const char* size : {"preview", "full"}) {
                const std::string key = std::string(c.look) + "/" + preset + "/" + size;
                const auto it = digests.find(key);
                std::printf("    {\"%s\", \"%s\", \"%s\",\n     \"%s\"},\n", c.look, preset, size,
                            it == digests.end() ? "" : it->second.c_str());
            }
    std::printf("    // END GOLDEN TABLE\n");
}

std::string Describe(const std::string& key) {
    // "look/preset/size" -> look "x", preset "y" (or the default record), size
    const size_t a = key.find('/'), b = key.rfind('/');
    const std::string preset = key.substr(a + 1, b - a - 1);
    return "look " + key.substr(0, a) + ", " +
           (preset.empty() ? std::string("default record") : "preset \"" + preset + "\"") + ", " +
           key.substr(b + 1) + " render";
}

// Compares the renders with the table; with `complete`, every row of the
// table must have been rendered.
void ExpectGolden(const std::map<std::string, std::string>& digests, bool complete = true) {
    size_t compared = 0;
    for (const Golden& g : kGolden) {
        const std::string key = std::string(g.look) + "/" + g.preset + "/" + g.size;
        const auto it = digests.find(key);
        if (it == digests.end()) {
            if (!complete)
                continue;
            ADD_FAILURE() << Describe(key) << ": not rendered";
            continue;
        }
        ++compared;
        EXPECT_EQ(it->second, g.sha256) << Describe(key) << " changed";
    }
    EXPECT_EQ(compared, digests.size())
        << "renders without a golden digest: run scripts/golden.sh and paste its table";
}

// A look without golden renders would change unguarded.
TEST(GoldenRenders, EveryRegisteredLookHasItsCases) {
    for (const LookInfo& info : Looks()) {
        bool found = false;
        for (const LookCase& c : kCases)
            found = found || std::string_view(c.look) == info.cliName;
        EXPECT_TRUE(found) << info.cliName << " has no golden renders: add it to kCases";
    }
}

// The whole table, rendered with every core.
TEST(GoldenRenders, EveryLookAndRecordAtBothSizes) {
    SetWorkerThreads(0);
    std::vector<std::string> problems;
    const std::map<std::string, std::string> digests = RenderAll(&problems);
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    if (std::getenv("KESTROVA_PRINT_GOLDEN"))
        PrintTable(digests);
    ExpectGolden(digests);
}

// The same bytes from one thread and from three (the preset with a border of
// each look, which runs every step of its render).
TEST(GoldenRenders, SameBytesOnOneThreadAndOnThree) {
    for (int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        SetWorkerThreads(threads);
        std::vector<std::string> problems;
        const std::map<std::string, std::string> digests = RenderAll(&problems, 2);
        for (const std::string& p : problems)
            ADD_FAILURE() << p;
        EXPECT_EQ(digests.size(), 6u);
        ExpectGolden(digests, false);
    }
    SetWorkerThreads(0);
}

} // namespace
