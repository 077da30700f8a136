// The base class's side of the contract: what it sends its delegate, what it
// answers without one, and the hooks that do nothing.
#include "EffectsTestSupport.h"
#include "GenericEffectController.h"

#include <gtest/gtest.h>

using namespace effects_test;

namespace {

// The smallest look: the base class's behaviour and a name.
class BareEffect : public GenericEffectController {
  public:
    QString getEffectName() const override { return "Bare"; }
};

TEST(EffectContract, RequestsReachTheDelegateWithTheEffect) {
    RecordingDelegate d;
    BareEffect e;
    e.setDelegate(&d);
    e.handleCancel();
    EXPECT_EQ(d.requests, std::vector<std::string>{"cancel"});
    d.requests.clear();
    e.loadEffectPresetData(QStringList{"1", "2"});
    e.loadEffectPresetData(std::nullopt);
    EXPECT_EQ(d.requests, (std::vector<std::string>{"active", "close", "active", "close"}));
    d.requests.clear();
    e.randomizeEffect();
    e.render();
    e.handleOK();
    EXPECT_EQ(d.requests, (std::vector<std::string>{"render", "render", "close"}));
    EXPECT_EQ(d.lastEffect, &e);
    EXPECT_EQ(e.getEffectPresetForSave(), "Base Data");
}

TEST(EffectContract, SmallImageIsTheDelegatesPhotoOrNone) {
    BareEffect e;
    EXPECT_EQ(e.getSmallImage(), nullptr);
    e.setActiveEffect();
    e.render();
    e.handleOK();
    e.handleCancel(); // nothing to send to, nothing breaks
    RecordingDelegate d;
    auto photo = Solid(3, 2, Rgb(1, 2, 3));
    d.photo = photo.get();
    e.setDelegate(&d);
    EXPECT_EQ(e.getSmallImage(), photo.get());
}

TEST(EffectContract, BaseRenderAndHooksLeaveThePictureAlone) {
    BareEffect e;
    auto picture = Solid(4, 4, Rgb(9, 8, 7));
    auto photo = Solid(4, 4, Rgb(9, 8, 7));
    e.PhotoChanged(SxPoint{4, 4}, SxPoint{4, 4});
    e.PrepareForHiRes(SxSize{4, 4});
    e.RenderEffect(picture.get(), photo.get(), 4.0f / 2024.0f, SxEllipse{}, 1, 1, true,
                   SxSize{4, 4});
    e.EndPrepareFoHiRes(SxSize{4, 4});
    e.DeleteCachedData();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(picture->pixels[i], Rgb(9, 8, 7));
}

} // namespace
