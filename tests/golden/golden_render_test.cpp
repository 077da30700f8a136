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
     "f917686976c66a2f6d5a4b725f019450365497ff271c48dd932f83328480c111"},
    {"pop-grunge", "", "full",
     "80df9f7f15e4c688ecf4988b669fc12b49cc538a988ad3703698596bae3e9f26"},
    {"pop-grunge", "Acid Flyer", "preview",
     "10ec8ad3e30667ee33e6c4bd5f6934b0a45edfe6ccc35560a33e0731e9719984"},
    {"pop-grunge", "Acid Flyer", "full",
     "83123c352ad4ec745977fd6953386313e2389db51b8a80b3449d053177af14d2"},
    {"pop-grunge", "Comic Cover", "preview",
     "79b2584a55dfb7bab251cd582f8ec2e493e3f00e253c2a8a349c3f74983d5155"},
    {"pop-grunge", "Comic Cover", "full",
     "c3ed41364ca51573b0ce2dd627955ece62c8b651e10b78754a19db04afab0ad5"},
    {"bleach", "", "preview",
     "1aec8c6845de20dfaca83df3c6cebae0f068bdc024517fcdb14537b459d0f8cc"},
    {"bleach", "", "full",
     "e18f3a92de1585ea033405e8779ac0f71347c17602bb543bafdfeb833d3f16eb"},
    {"bleach", "Bleached Denim", "preview",
     "3e65ebc16b13606b3934dfe4b9973da18effbd524d8e3df330b963d4241dc01c"},
    {"bleach", "Bleached Denim", "full",
     "318fd598c21dc7014e6c3954b93d06fdd6bb23468a921131ea42ff04047e1ea4"},
    {"bleach", "Faded Instant", "preview",
     "96a3cb083ea4ca1764d9bb011731cc4bc898c285bf761324f168e18e36383b1e"},
    {"bleach", "Faded Instant", "full",
     "90aeb5e4f439fddb2382b3bbf83b8b65e995e11ef023bad253868dd072bf16ee"},
    {"grunge", "", "preview",
     "1abcc5bac576b5db0e1175dd5aaa98739241660b80b32dca1adb60aa6ce5fa78"},
    {"grunge", "", "full",
     "e1ea0f28eba87dedbf3fc8c9f0dbf9f289e66ce2bdb6547a740198e6b89904a2"},
    {"grunge", "Basement Flood", "preview",
     "409de3c275163c194b8c2bf113b4740664a4c323bc33026ff73fb2792e13e782"},
    {"grunge", "Basement Flood", "full",
     "6d558b41c26755615cd1fcb16154e367ae3ddd4f206bd599a22749d56c9abb70"},
    {"grunge", "Burnt Letter", "preview",
     "4ac4242affcbac04da86f85742e914ebcae31b895d6b7f6e471bf6aad7d2f1d2"},
    {"grunge", "Burnt Letter", "full",
     "13490620071e19088810d255602737617ea851d52a832cdda9a092cbb53a5299"},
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
