// Shared fixtures of the look tests: an isolated home (set before anything
// touches the user's folders), a resource folder filled with small textures
// made here, a delegate that records the requests it receives, and a scripted
// random source.
#pragma once

#include "GenericEffectController.h"
#include "Imager.h"
#include "LookController.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace effects_test {

// Fills a buffer with one colour (alpha first: a, r, g, b).
std::unique_ptr<SxImageRgbaBytes> Solid(int w, int h, SxRgbaBytes c);
inline SxRgbaBytes Rgb(int r, int g, int b, int a = 255) {
    return SxRgbaBytes::Make(uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b));
}
// Writes image as PNG (exact bytes on reading back) under any file name.
void WritePng(const QString& path, const SxImageRgbaBytes& image);
void WriteText(const QString& path, const QByteArray& bytes);

// A resource folder: Overlays (a-none.png, Overlay_13.jpg, Overlay_63.jpg and
// more), Borders (0a-none.png and frames) and factory presets per look.
class Resources {
  public:
    Resources();
    ~Resources();
    QString path() const { return dir.path(); }
    QString overlay(const QString& name) const { return path() + "/Overlays/" + name; }
    QString border(const QString& name) const { return path() + "/Borders/" + name; }
    QTemporaryDir dir;
};

// Points the application-support folder (XDG_DATA_HOME) at a fresh folder
// for the life of the object.
class SupportFolder {
  public:
    SupportFolder();
    ~SupportFolder();
    QString path() const { return dir.path(); }
    QString presets(const QString& effectName) const {
        return path() + "/Kestrova/EffectPresets/" + effectName;
    }
    QTemporaryDir dir;
};

struct RecordingDelegate : GenericEffectViewProtocol {
    SxImageRgbaBytes* preview = nullptr;
    SxImageRgbaBytes* photo = nullptr;
    std::vector<std::string> requests; // "active", "close", "render", "cancel"
    GenericEffectController* lastEffect = nullptr;

    SxImageRgbaBytes* getPreviewImage() override { return preview; }
    SxImageRgbaBytes* getRenderedImage() override { return photo; }
    void setActiveEffect(GenericEffectController* e) override { note("active", e); }
    void cancelControls(GenericEffectController* e) override { note("cancel", e); }
    void closeControls(GenericEffectController* e) override { note("close", e); }
    void renderControls(GenericEffectController* e) override { note("render", e); }
    void note(const char* what, GenericEffectController* e) {
        requests.push_back(what);
        lastEffect = e;
    }
};

// A random source that answers the queued values in order and fails the test
// when asked for more (or for a float when an index is next).
struct ScriptedRandom {
    struct Draw {
        bool isFloat;
        float f;
        uint32_t i;
    };
    std::deque<Draw> script;
    ScriptedRandom& f(float f) {
        script.push_back({true, f, 0});
        return *this;
    }
    ScriptedRandom& i(uint32_t i) {
        script.push_back({false, 0, i});
        return *this;
    }
    LookRandomSource source();
};

} // namespace effects_test
