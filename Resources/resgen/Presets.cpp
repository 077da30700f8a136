// Stage 2: the factory presets of each look and the preset-browser tiles.
//
// Every preset is a list of field settings applied to a fresh look; its body
// is what the look itself writes (getEffectPresetForSave), and its thumbnail
// is the look's own render of a sample photo made the way the application
// makes its preview (the one preview rule of Effects/PreviewPhoto.h), cut
// down by the preset store's own thumbnail rule.
#include "Stages.h"

#include "Font.h"
#include "Raster.h"
#include "Ui.h"

#include "EffectRegistry.h"
#include "ImageOps.h"
#include "Imager.h"
#include "Parallel.h"
#include "PhotoshopSupport.h"
#include "Platform.h"
#include "PreviewPhoto.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace resgen {
namespace {

// RunJob asks for scales 1 and 2, so the saved tiles measure 110 x 70 and 220 x 140 pixels.
constexpr int kTileW = 110, kTileH = 70; // preset-browser tile, in points

// The name is shown to the user and is also the file name: RunJob writes
// EffectPresets/<look>/<name>.pre and .jpg. It must therefore be unique within its look and hold
// no character that a file name cannot carry.
struct PresetSpec {
    const char* name;
    // Fields not listed keep the value a fresh look has. "Dusty Darkroom" sets just the border
    // file and the paper colour, so the rest of that preset is the look's defaults.
    std::vector<const char*> settings; // "field=value", applied in order
};

// The factory presets of one look; the look's tile is its default record on
// the same sample photo, named as the look calls itself (getEffectName) and
// written to the look's presetPreviewImageName(). Every registered look gets
// a tile; a look without an entry here gets no factory presets and its tile
// is drawn on kDefaultSamplePhoto.
struct LookPresets {
    // Must match a name FindLook knows. With a wrong name the tile job and each preset job of this
    // entry end in a Fail, while the other looks are still written.
    const char* className;   // the look, as registered
    const char* samplePhoto; // file of the samples folder
    std::vector<PresetSpec> presets;
};
constexpr const char* kDefaultSamplePhoto = "coffee.png";

// Colours are "red,green,blue"; alpha stays as the defaults leave it (255).
// Longer than a function should be: it is the table itself, one look a block.
const std::vector<LookPresets>& Catalogue() {
    static const std::vector<LookPresets> looks = {
        {"PopArtGrunge",
         "chelsea.png",
         {
             {"Screenprint Riot",
              {"posterizeColors=0.3", "toneColor=200,40,60", "toneColorStrength=0.7",
               "toneLightColor=250,220,90", "grungeFileName=Overlay_31.jpg", "ageColor=20,20,20",
               "strength=0.7", "grunge2FileName=Overlay_13.jpg", "grunge2Color=250,240,220",
               "grunge2Strength=0.5", "borderFileName=Border_04.png", "paperColor=250,245,235"}},
             {"Bubblegum Punk",
              {"posterizeColors=0.4", "toneColor=230,60,150", "toneColorStrength=0.6",
               "toneLightColor=120,220,230", "grungeFileName=Overlay_53.jpg", "ageColor=30,30,30",
               "strength=0.6", "grunge2FileName=Overlay_35.jpg", "grunge2Color=250,250,250",
               "grunge2Strength=0.6"}},
             {"Comic Cover",
              {"posterizeColors=0.6", "textureStrength=0.3", "toneColor=40,70,160",
               "toneColorStrength=0.5", "toneLightColor=250,210,60",
               "grungeFileName=Overlay_31.jpg", "ageColor=10,10,10", "strength=0.5",
               "grunge2FileName=Overlay_03.jpg", "grunge2Color=255,255,255", "grunge2Strength=0.4",
               "borderFileName=Border_12.png", "paperColor=250,248,240"}},
             {"Acid Flyer",
              {"posterizeColors=0.2", "toneColor=30,150,60", "toneColorStrength=0.8",
               "toneLightColor=240,240,60", "grungeFileName=Overlay_47.jpg", "ageColor=10,10,10",
               "strength=0.7", "grunge2FileName=Overlay_19.jpg", "grunge2Color=250,250,240",
               "grunge2Strength=0.5"}},
             {"Gig Poster 1977",
              {"posterizeColors=0.25", "toneColor=180,30,30", "toneColorStrength=0.7",
               "toneLightColor=240,220,180", "grungeFileName=Overlay_33.jpg", "ageColor=20,15,10",
               "strength=0.7", "grunge2FileName=Overlay_57.jpg", "grunge2Color=30,25,20",
               "grunge2Strength=0.4", "borderFileName=Border_13.png", "paperColor=235,225,200"}},
             {"Neon Alley",
              {"posterizeColors=0.7", "imageFadeOut=0.7", "toneColor=60,20,120",
               "toneColorStrength=0.7", "toneLightColor=0,230,220", "grungeFileName=Overlay_25.jpg",
               "ageColor=255,60,200", "strength=0.6", "grunge2FileName=Overlay_51.jpg",
               "grunge2Color=200,240,255", "grunge2Strength=0.5"}},
             {"Risograph Mint",
              {"posterizeColors=0.35", "toneColor=40,120,110", "toneColorStrength=0.6",
               "toneLightColor=250,170,170", "grungeFileName=Overlay_23.jpg", "ageColor=30,60,60",
               "strength=0.5", "grunge2FileName=Overlay_17.jpg", "grunge2Color=250,250,245",
               "grunge2Strength=0.4", "borderFileName=Border_06.png", "paperColor=245,240,230"}},
             {"Sticker Bomb",
              {"posterizeColors=0.5", "toneColor=20,40,140", "toneColorStrength=0.5",
               "toneLightColor=255,200,0", "grungeFileName=Overlay_67.jpg", "ageColor=250,250,250",
               "strength=0.7", "grunge2FileName=Overlay_39.jpg", "grunge2Color=20,20,20",
               "grunge2Strength=0.4", "borderFileName=Border_08.png", "paperColor=255,255,255"}},
         }},
        {"Bleach",
         "astronaut.png",
         {
             {"Sun-Bleached Flyer",
              {"bleach=1", "textureStrength=0.4", "toneColor=110,90,70", "toneColorStrength=0.3",
               "grungeFileName=Overlay_47.jpg", "ageColor=30,30,30", "strength=0.6",
               "grunge2FileName=Overlay_19.jpg", "grunge2Color=250,245,230", "grunge2Strength=0.5",
               "borderFileName=Border_01.png", "paperColor=240,235,220"}},
             {"Xerox Riot",
              {"bleach=0.9", "imageFadeOut=0.8", "toneColor=60,60,60", "toneColorStrength=0.9",
               "grungeFileName=Overlay_47.jpg", "ageColor=20,20,20", "strength=0.85",
               "grunge2FileName=Overlay_31.jpg", "grunge2Color=15,15,15", "grunge2Strength=0.6"}},
             {"Chalkboard Ghost",
              {"bleach=0.8", "toneColor=40,60,50", "toneColorStrength=0.7",
               "grungeFileName=Overlay_65.jpg", "ageColor=230,230,220", "strength=0.6",
               "grunge2FileName=Overlay_61.jpg", "grunge2Color=200,200,190",
               "grunge2Strength=0.4"}},
             {"Faded Instant",
              {"bleach=0.7", "imageFadeOut=0.3", "toneColor=120,100,80", "toneColorStrength=0.35",
               "grungeFileName=Overlay_25.jpg", "ageColor=255,180,120", "strength=0.5",
               "grunge2FileName=Overlay_01.jpg", "grunge2Color=250,250,240", "grunge2Strength=0.5",
               "borderFileName=Border_07.png", "paperColor=245,243,235"}},
             {"Bleached Denim",
              {"bleach=0.85", "toneColor=60,80,120", "toneColorStrength=0.6",
               "grungeFileName=Overlay_45.jpg", "ageColor=220,225,235", "strength=0.5",
               "grunge2FileName=Overlay_03.jpg", "grunge2Color=240,240,240",
               "grunge2Strength=0.6"}},
             {"Ghost Town Postcard",
              {"bleach=0.75", "toneColor=110,85,55", "toneColorStrength=0.5",
               "grungeFileName=Overlay_63.jpg", "ageColor=120,90,50", "strength=0.6",
               "grunge2FileName=Overlay_59.jpg", "grunge2Color=240,240,230", "grunge2Strength=0.6",
               "borderFileName=Border_14.png", "paperColor=235,228,210"}},
             {"Overexposed Gig",
              {"bleach=1", "imageFadeOut=0.7", "toneColor=50,50,50", "toneColorStrength=0.8",
               "grungeFileName=Overlay_53.jpg", "ageColor=255,60,120", "strength=0.7",
               "grunge2FileName=Overlay_35.jpg", "grunge2Color=10,10,10", "grunge2Strength=0.8"}},
             {"Seaside Shack",
              {"bleach=0.8", "toneColor=90,110,120", "toneColorStrength=0.5",
               "grungeFileName=Overlay_55.jpg", "ageColor=230,220,200", "strength=0.5",
               "grunge2FileName=Overlay_49.jpg", "grunge2Color=240,240,240", "grunge2Strength=0.4",
               "borderFileName=Border_09.png", "paperColor=250,250,250"}},
         }},
        {"Grunge",
         "coffee.png",
         {
             // Each preset has a palette of its own (the tone colour sets the
             // hue of the whole picture), its own pair of textures and its own
             // weight, so that no two read as the same look.
             {"Coffee Stained Zine",
              {"imageFadeOut=0.3", "toneColor=150,105,55", "toneColorStrength=0.4",
               "grungeFileName=Overlay_11.jpg", "ageColor=110,60,18", "strength=0.9",
               "grunge2FileName=Overlay_57.jpg", "grunge2Color=25,20,15", "grunge2Strength=0.5",
               "borderFileName=Border_13.png", "paperColor=236,224,198"}},
             {"Attic Box Find",
              {"imageFadeOut=0.2", "toneColor=160,140,95", "toneColorStrength=0.3",
               "grungeFileName=Overlay_41.jpg", "ageColor=165,95,35", "strength=0.75",
               "grunge2FileName=Overlay_63.jpg", "grunge2Color=240,226,190", "grunge2Strength=0.6",
               "borderFileName=Border_06.png", "paperColor=240,232,210"}},
             {"Rust Belt Poster",
              {"imageFadeOut=0.65", "toneColor=160,62,18", "toneColorStrength=0.75",
               "grungeFileName=Overlay_27.jpg", "ageColor=200,85,20", "strength=0.85",
               "grunge2FileName=Overlay_29.jpg", "grunge2Color=30,25,20", "grunge2Strength=0.6",
               "borderFileName=Border_04.png", "paperColor=20,15,10"}},
             {"Scratched Reel",
              {"imageFadeOut=0.4", "toneColor=72,72,78", "toneColorStrength=0.95",
               "grungeFileName=Overlay_07.jpg", "ageColor=240,240,235", "strength=0.85",
               "grunge2FileName=Overlay_23.jpg", "grunge2Color=210,210,210", "grunge2Strength=0.45",
               "borderFileName=Border_02.png", "paperColor=8,8,8"}},
             {"Midnight Diner",
              {"imageFadeOut=0.7", "toneColor=30,55,120", "toneColorStrength=0.7",
               "grungeFileName=Overlay_25.jpg", "ageColor=255,140,40", "strength=0.65",
               "grunge2FileName=Overlay_51.jpg", "grunge2Color=200,225,255",
               "grunge2Strength=0.55"}},
             {"Burnt Letter",
              {"imageFadeOut=0.8", "toneColor=95,45,10", "toneColorStrength=0.9",
               "grungeFileName=Overlay_17.jpg", "ageColor=60,28,6", "strength=0.8",
               "grunge2FileName=Overlay_49.jpg", "grunge2Color=10,5,2", "grunge2Strength=0.8",
               "borderFileName=Border_05.png", "paperColor=25,12,5"}},
             {"Cracked Varnish",
              {"toneColor=110,98,40", "toneColorStrength=0.55", "grungeFileName=Overlay_15.jpg",
               "ageColor=40,30,10", "strength=0.85", "grunge2FileName=Overlay_45.jpg",
               "grunge2Color=205,185,120", "grunge2Strength=0.4", "borderFileName=Border_11.png",
               "paperColor=20,16,12"}},
             {"Basement Flood",
              {"toneColor=40,88,78", "toneColorStrength=0.65", "grungeFileName=Overlay_09.jpg",
               "ageColor=30,62,45", "strength=0.8", "grunge2FileName=Overlay_37.jpg",
               "grunge2Color=190,212,190", "grunge2Strength=0.55"}},
             {"Dusty Darkroom",
              {"imageFadeOut=0.3", "toneColor=140,18,42", "toneColorStrength=0.9",
               "grungeFileName=Overlay_01.jpg", "ageColor=250,245,240", "strength=0.9",
               "grunge2FileName=Overlay_43.jpg", "grunge2Color=255,200,180", "grunge2Strength=0.5",
               "borderFileName=Border_10.png", "paperColor=0,0,0"}},
         }},
    };
    return looks;
}

// The application's delegate, reduced to what a look asks while it renders:
// the preview photo (the Pop Grunge palette comes from it) and the last render.
class SampleDelegate : public GenericEffectViewProtocol {
  public:
    explicit SampleDelegate(const SxImageRgbaBytes* photo) : m_photo(photo) {}
    SxImageRgbaBytes* getPreviewImage() override { return nullptr; }
    SxImageRgbaBytes* getRenderedImage() override { return const_cast<SxImageRgbaBytes*>(m_photo); }
    void setActiveEffect(GenericEffectController*) override {}
    void cancelControls(GenericEffectController*) override {}
    void closeControls(GenericEffectController*) override {}
    void renderControls(GenericEffectController*) override {}

  private:
    const SxImageRgbaBytes* m_photo;
};

// A render of the look over a copy of the preview photo, as the window's
// preview shows it.
std::unique_ptr<SxImageRgbaBytes> Render(LookController& look, const SxImageRgbaBytes& preview) {
    auto picture = std::unique_ptr<SxImageRgbaBytes>(preview.Clone());
    RenderWholePicture(look, picture.get(), preview, false);
    return picture;
}

// The tile of the preset browser: the look on its sample photo, cut to the
// tile's shape, with the look's name on a dark band along the bottom.
std::unique_ptr<SxImageRgbaBytes> Tile(const SxImageRgbaBytes& render, const std::string& name,
                                       int scale) {
    int w = kTileW * scale, h = kTileH * scale;
    // Cover: the largest centred part of the render with the tile's shape.
    float sw = float(render.width), sh = float(render.height);
    float cw = sw, ch = sw * float(kTileH) / float(kTileW);
    if (ch > sh) {
        ch = sh;
        cw = sh * float(kTileW) / float(kTileH);
    }
    float left = (sw - cw) * 0.5f, top = (sh - ch) * 0.5f;
    auto tile = std::make_unique<SxImageRgbaBytes>(w, h);
    tile->Fill(SxRgbaBytes{255, 0, 0, 0});
    tile->Blit(&render, SxRect{left, top, left + cw - 1.0f, top + ch - 1.0f},
               SxRect{0, 0, float(w - 1), float(h - 1)}, ScResizeAverage);
    float cap = 8.0f * float(scale), bandH = 17.0f * float(scale);
    Field text(w, h);
    float tw = TextWidth(name, cap);
    DrawText(text, name, (float(w) - tw) * 0.5f, float(h) - bandH + (bandH - cap) * 0.5f, cap,
             1.25f * float(scale));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            SxRgbaBytes& p = tile->pixels[size_t(y) * size_t(w) + size_t(x)];
            float band = Clamp01((float(y) - (float(h) - bandH - 6.0f * float(scale))) /
                                 (6.0f * float(scale)));
            float shade = 1.0f - 0.62f * band;
            float t = text.at(x, y);
            auto mix = [&](uint8_t c, float ink) {
                return ToByte((float(c) / 255.0f * shade) * (1.0f - t) + ink * t);
            };
            p = SxRgbaBytes{255, mix(p.red, 1.0f), mix(p.green, 0.96f), mix(p.blue, 0.9f)};
        }
    }
    return tile;
}

struct Job {
    const LookInfo* info;
    const char* samplePhoto;
    const PresetSpec* preset; // null: the look's tile
    std::string tileFile;     // the tile's file, once written
};

void RunJob(Writer& out, Job& job, const std::string& samplesDir) {
    const LookInfo* info = job.info;
    std::string photoPath = samplesDir + "/" + job.samplePhoto;
    ImageStatus status;
    auto photo = DecodeImageFile(photoPath, &status);
    if (!photo) {
        out.fail("cannot read the sample photo: " + status.message);
        return;
    }
    auto preview = MakePreviewPhoto(*photo);
    if (!preview) {
        out.fail("not enough memory for the preview of " + photoPath);
        return;
    }
    SampleDelegate delegate(preview.get());
    std::unique_ptr<LookController> look = info->create();
    look->setDelegate(&delegate);
    if (!job.preset) {
        const std::string file = look->presetPreviewImageName().toStdString();
        auto render = Render(*look, *preview);
        out.save(file, *Tile(*render, info->effectName, 1));
        out.save(HighDensityName(file), *Tile(*render, info->effectName, 2));
        job.tileFile = file;
        return;
    }
    const std::string what =
        std::string("preset \"") + job.preset->name + "\" of " + info->effectName;
    for (const char* setting : job.preset->settings) {
        QString s = QString::fromUtf8(setting);
        qsizetype eq = s.indexOf(QLatin1Char('='));
        QString error;
        if (!look->setFieldFromText(s.left(eq), s.mid(eq + 1), &error)) {
            out.fail(what + ": " + error.toStdString());
            return;
        }
    }
    std::string base = std::string("EffectPresets/") + info->effectName + "/" + job.preset->name;
    out.saveText(base + ".pre", look->getEffectPresetForSave().toStdString());
    auto render = Render(*look, *preview);
    auto thumb = GenericEffectController::makePresetThumbnail(render.get());
    if (!thumb) {
        out.fail("cannot make the thumbnail of " + what);
        return;
    }
    out.save(base + ".jpg", *thumb, 0.75f);
}

} // namespace

bool RunPresetStage(Writer& out, const std::string& samplesDir, std::vector<std::string>* tiles) {
    if (samplesDir.empty()) {
        out.fail("no sample folder given (--samples); factory presets need a photo to render");
        return false;
    }
    // The looks find their textures in the resource folder being written.
    Platform::SetResourcePath(QString::fromStdString(out.root()));
    EnsureMagickWandStarted();

    for (const LookPresets& look : Catalogue())
        if (!FindLook(look.className)) {
            out.fail(std::string("factory presets for a look that is not registered: ") +
                     look.className);
            return false;
        }
    std::vector<Job> jobs;
    for (const LookInfo& info : Looks()) {
        const LookPresets* presets = nullptr;
        for (const LookPresets& look : Catalogue())
            if (std::string_view(look.className) == info.className)
                presets = &look;
        const char* photo = presets ? presets->samplePhoto : kDefaultSamplePhoto;
        jobs.push_back({&info, photo, nullptr, {}});
        if (presets)
            for (const PresetSpec& p : presets->presets)
                jobs.push_back({&info, photo, &p, {}});
    }

    // The jobs run on plain threads, each render single-threaded inside: the
    // quantiser must not be entered from inside a parallel region of its own
    // threading library (its per-thread caches are sized for its own threads), and whole renders
    // side by side keep the cores busier than rows of one small render.
    const int workers = std::max(1, std::min(WorkerThreads(), int(jobs.size())));
    SetWorkerThreads(1);
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < workers; ++t) {
        pool.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++) {
                auto t0 = std::chrono::steady_clock::now();
                RunJob(out, jobs[i], samplesDir);
                if (out.reportTimes) {
                    long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - t0)
                                       .count());
                    std::fprintf(stderr, "  %s / %s %ld ms\n", jobs[i].info->className,
                                 jobs[i].preset ? jobs[i].preset->name : "tile", ms);
                }
            }
        });
    }
    for (auto& t : pool)
        t.join();
    for (const Job& job : jobs)
        if (!job.preset && !job.tileFile.empty() && tiles)
            tiles->push_back(job.tileFile);
    SetWorkerThreads(0);
    Platform::SetResourcePath(QString());
    return true;
}

} // namespace resgen
