// The requests of the preset browser to the application controller.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class GenericEffectController;
class SxImageRgbaBytes;

class PresetListProtocol {
  public:
    virtual ~PresetListProtocol() = default;

    // Whether choosing a look's tile also applies a preset of it.
    virtual bool shouldCategorySelectRender() { return false; }
    // The looks in their fixed order (index = the look number the browser passes
    // back). The pointers stay valid for the controller's whole life.
    virtual std::vector<GenericEffectController*> getEffectList() = 0;
    // A cancelling button of the browser.
    virtual void cancelPreset() {}
    // The close button of preset `name` of look `whichEffect` in delete mode.
    virtual void presetDeleteButtonClicked(const QString& name, int32_t whichEffect) = 0;
    // A click on preset `name` of look `whichEffect`.
    virtual void presetSelected(const QString& name, int32_t whichEffect) = 0;

    // The picture of preset `name` of look `whichEffect` on the open photo
    // (the thumbnail's size), or null: the browser then shows the preset's
    // stored thumbnail. Asking for one not made yet has it made; the view
    // hears of it through AppView::presetPreviewReady.
    virtual std::shared_ptr<const SxImageRgbaBytes> presetPreview(const QString& name,
                                                                  int32_t whichEffect) {
        (void)name;
        (void)whichEffect;
        return nullptr;
    }
    // The browser lists the presets of look `whichEffect` now: their
    // pictures are made before any other's.
    virtual void presetsShown(int32_t whichEffect) { (void)whichEffect; }
};
