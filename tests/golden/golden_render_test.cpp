// Golden renders: a photo drawn here, with transparency and without it,
// rendered by every look with its default record and with two of its factory
// presets, at preview and at full size,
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
    const char* photo; // "translucent" (kPhotos) or "opaque"
    const char* look;  // cliName
    const char* preset;
    const char* size; // "preview" or "full"
    const char* sha256;
};

// clang-format off
const Golden kGolden[] = {
    // BEGIN GOLDEN TABLE
    {"translucent", "pop-grunge", "", "preview",
     "20a780d9ab4c1a7044a0d30fdd196c7a629e35a1994f2820614ff30d08ec3339"},
    {"translucent", "pop-grunge", "", "full",
     "d49e30b2cb34167d9f3fc572e6f9c68e3d0801c61cbe192721531de873cf157e"},
    {"translucent", "pop-grunge", "Acid Flyer", "preview",
     "9ba5829d4a0a0c940eccca67259d70a7b54690df37acd8c6cbda50bc8b3ded17"},
    {"translucent", "pop-grunge", "Acid Flyer", "full",
     "2718343682761c7a9639213bed86637c217d37f04cec3a177678598c4c132feb"},
    {"translucent", "pop-grunge", "Comic Cover", "preview",
     "d0896e20ceb611ced3c3fe8ad1be90a3db305f7b09b507f44c99ddf4eeb0909b"},
    {"translucent", "pop-grunge", "Comic Cover", "full",
     "678bfa4eee98b2295aec3632f3fb7fab27c8f25a3fa111a4f844bf066bbcfcd1"},
    {"translucent", "bleach", "", "preview",
     "85b648c4aca619dfe6dbb9afe60c82c487c01adfe44cd8456169b1267fcb6ad2"},
    {"translucent", "bleach", "", "full",
     "53b5499b62e0c2d36a844b269b502ea19c61261c3e6d98640851edd90288c2d8"},
    {"translucent", "bleach", "Bleached Denim", "preview",
     "74718ec4636fdbf3cec98004b5cfe2112d4de987da2e7579229c3b2021088e17"},
    {"translucent", "bleach", "Bleached Denim", "full",
     "4c0de7e2116c0b00dd363761804803bfde230bd9fbac5a4060a03a214bb0f5ae"},
    {"translucent", "bleach", "Faded Instant", "preview",
     "47da33f7d73195a9379838a1d5078f19e00515a569326eae8506bc332404c896"},
    {"translucent", "bleach", "Faded Instant", "full",
     "1a78ecce1e5fbaf6fbdb2001f496f1cfd36e10aae11389bc27d2304d0d90e675"},
    {"translucent", "grunge", "", "preview",
     "3e26429a9ae91b1c9a41ad64c112b7161387fc4c23b2334eb60adad5ca8a0890"},
    {"translucent", "grunge", "", "full",
     "90fa482af065bc83af5ba8685988268628f282bff91f1624b5dce6a7c9660420"},
    {"translucent", "grunge", "Basement Flood", "preview",
     "f4f48d18e6d7eb0b6bc05521f533b32878b5b6bdd535390ecc8a23bf1b1ad5b4"},
    {"translucent", "grunge", "Basement Flood", "full",
     "c885e147029860a4349555bc7fcc6638a9ec4395590dbd1a8a156919495aeffd"},
    {"translucent", "grunge", "Burnt Letter", "preview",
     "782b068cd3199b119188bbcb4862b708372e308d7d27ce055da27b0d3e6cf4c5"},
    {"translucent", "grunge", "Burnt Letter", "full",
     "6b37404ab79f43d09dea62533a117a969ab227626aca5b9d5fb009afe4e950d4"},
    {"opaque", "pop-grunge", "", "preview",
     "3fe82b8ee551cfc9ce217cc38c42b3f439920eb5f4a9e231f50cbb28901a6e88"},
    {"opaque", "pop-grunge", "", "full",
     "30dc8bba6778c3f00810ed04e3e6a7a0b0fcb8e0d0d4a8becad031e9d3e2528e"},
    {"opaque", "pop-grunge", "Acid Flyer", "preview",
     "dc133ab999dc1921dec3aec2c079eab325f06172daf21cc2b5577ea231975d37"},
    {"opaque", "pop-grunge", "Acid Flyer", "full",
     "89b9d233da426607f291b25e8b28cc0afc1db19968a5b2ea277969c2c0a55fd1"},
    {"opaque", "pop-grunge", "Comic Cover", "preview",
     "ddd7c22fff39913a71e1126ea405cb715b7ec81c22cab165cf7997c5e6f44236"},
    {"opaque", "pop-grunge", "Comic Cover", "full",
     "1f53d6e0d64d4ba96c64eb14e94172a81baf851add626d4871f48565424d1151"},
    {"opaque", "bleach", "", "preview",
     "3c4cbcacbb4ffdb78c2a4bbf212c75d7ba4c141d78ceb2689cda30738fef8c84"},
    {"opaque", "bleach", "", "full",
     "abc1a60a1e8384775cd8b21396f932a32835e4aa5bc2b779eeef58c6925fca87"},
    {"opaque", "bleach", "Bleached Denim", "preview",
     "590e443ebda49728a56f80cc2d62aae30cbf9c547fdc05aa14a280484abad9fa"},
    {"opaque", "bleach", "Bleached Denim", "full",
     "89c9e313c4903eaadf987e508b8f8efaaa7f3051db9728a971616633f65147ec"},
    {"opaque", "bleach", "Faded Instant", "preview",
     "9899410d98fb6bfaac1bf66e9884400850da37bf1a685793eaea74f7aa3ef8db"},
    {"opaque", "bleach", "Faded Instant", "full",
     "baf6b11f6f81049203d1e107a6e89d40254dc643cbc14e5ac7cd8c61502ec48c"},
    {"opaque", "grunge", "", "preview",
     "3ec098fe6d65c62e329f6cb2d516b5f941d3e37ac3493b4f9d811d7c74bdbd44"},
    {"opaque", "grunge", "", "full",
     "414af084b0b21208406b0af027ced5e0f45330f98a80c25a427f263c77037739"},
    {"opaque", "grunge", "Basement Flood", "preview",
     "3620e9d29abe3ffb6df79ba179faf0fc7dbc789307d27513d4ac1db8a0b171c0"},
    {"opaque", "grunge", "Basement Flood", "full",
     "75b763ad700b75430771d4577755caee1a04558d754db3027afbe09705dae41c"},
    {"opaque", "grunge", "Burnt Letter", "preview",
     "615a4df2b45f8c50ce391a4d51680551e0c3b2dd09c1c0978d3ee9ad21735386"},
    {"opaque", "grunge", "Burnt Letter", "full",
     "20677c34c6884f48d2949ee50720aa86f3724a7246aa54654b7caa0c6162db1e"},
    // END GOLDEN TABLE
};
// clang-format on

// The two photos: MakePhoto as drawn, and the same colours with every pixel
// opaque (whose renders must not move when only the handling of transparency
// changes).
const char* const kPhotos[] = {"translucent", "opaque"};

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

std::unique_ptr<SxImageRgbaBytes> MakeOpaquePhoto() {
    auto photo = MakePhoto();
    for (int64_t i = 0; i < photo->pixelCount(); ++i)
        photo->pixels[i].alpha = 255;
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
                                qsizetype(image.pixelCount() * 4)));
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
    static Home& get() {
        static Home home;
        return home;
    }
    QString photoPath(const std::string& kind) const {
        return m_dir.filePath(QStringLiteral("golden-%1.png").arg(QString::fromStdString(kind)));
    }

  private:
    Home() {
        const QByteArray root = QFile::encodeName(m_dir.path());
        setenv("HOME", root.constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        QDir().mkpath(m_dir.path() + QStringLiteral("/data"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/config"));
        Platform::SetResourcePath(QStringLiteral(KESTROVA_BUILD_RESOURCES));
        ConfigureImageCore();
        for (const char* kind : kPhotos) {
            auto photo = std::string(kind) == "opaque" ? MakeOpaquePhoto() : MakePhoto();
            ImageStatus status;
            if (!SaveOSImage(photo.get(), QFile::encodeName(photoPath(kind)).toStdString(),
                             &status))
                ADD_FAILURE() << "photo not written: " << status.message;
        }
    }
    QTemporaryDir m_dir;
};

// Renders the records of kCases (every one, or only the one at `onlyIndex` of
// each look) over both photos; keyed "photo/look/preset/size".
constexpr size_t kAllRecords = size_t(-1);
void RenderPhoto(const std::string& kind, std::map<std::string, std::string>* digests,
                 std::vector<std::string>* problems, size_t onlyIndex) {
    Home& home = Home::get();
    NullView view;
    ImmediateQueue queue;
    AppController app(view, queue);
    app.applicationDidFinishLaunching();
    if (!app.loadImage(home.photoPath(kind))) {
        problems->push_back(kind + " photo not opened");
        return;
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
            const std::string key = kind + "/" + c.look + "/" + preset;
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
            (*digests)[key + "/preview"] = Digest(*preview);
            (*digests)[key + "/full"] = Digest(*full);
        }
    }
    for (const QString& e : view.errors)
        problems->push_back(e.toStdString());
}

std::map<std::string, std::string> RenderAll(std::vector<std::string>* problems,
                                             size_t onlyIndex = kAllRecords) {
    std::map<std::string, std::string> digests;
    for (const char* kind : kPhotos)
        RenderPhoto(kind, &digests, problems, onlyIndex);
    return digests;
}

void PrintTable(const std::map<std::string, std::string>& digests) {
    std::printf("    // BEGIN GOLDEN TABLE\n");
    for (const char* kind : kPhotos)
        for (const LookCase& c : kCases)
            for (const char* preset : c.presets)
                for (const char* size : {"preview", "full"}) {
                    const std::string key =
                        std::string(kind) + "/" + c.look + "/" + preset + "/" + size;
                    const auto it = digests.find(key);
                    std::printf("    {\"%s\", \"%s\", \"%s\", \"%s\",\n     \"%s\"},\n", kind,
                                c.look, preset, size,
                                it == digests.end() ? "" : it->second.c_str());
                }
    std::printf("    // END GOLDEN TABLE\n");
}

std::string Describe(const std::string& key) {
    // "photo/look/preset/size" -> photo, look "x", preset "y" (or the default
    // record), size
    const size_t p = key.find('/'), a = key.find('/', p + 1), b = key.rfind('/');
    const std::string preset = key.substr(a + 1, b - a - 1);
    return key.substr(0, p) + " photo, look " + key.substr(p + 1, a - p - 1) + ", " +
           (preset.empty() ? std::string("default record") : "preset \"" + preset + "\"") + ", " +
           key.substr(b + 1) + " render";
}

// Compares the renders with the table; with `complete`, every row of the
// table must have been rendered.
void ExpectGolden(const std::map<std::string, std::string>& digests, bool complete = true) {
    size_t compared = 0;
    for (const Golden& g : kGolden) {
        const std::string key = std::string(g.photo) + "/" + g.look + "/" + g.preset + "/" + g.size;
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
        EXPECT_EQ(digests.size(), 4 * std::size(kCases));
        ExpectGolden(digests, false);
    }
    SetWorkerThreads(0);
}

} // namespace
