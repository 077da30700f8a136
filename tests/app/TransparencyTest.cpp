// A photo with transparency through the looks: every look colours it as it
// colours the opaque photo of the same colours, and the result keeps the
// photo's alpha (times the alpha the look gives, a border's included), in the
// preview, the original shown over the checkerboard and every saved format.
#include "AppTestSupport.h"

#include "PreviewPhoto.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using apptest::Rig;

constexpr int W = 160, H = 120;

// Colour ramps with fine detail under columns of clear, half, nearly clear,
// three-quarter and full alpha, and an alpha ramp along the bottom rows.
std::unique_ptr<SxImageRgbaBytes> Photo(bool opaque) {
    static const uint8_t kAlphas[] = {0, 128, 20, 192, 255};
    auto photo = std::make_unique<SxImageRgbaBytes>(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t a = y >= H - 20 ? uint8_t(x * 255 / (W - 1)) : kAlphas[(x / 8) % 5];
            photo->PutPixel(SxRgbaBytes::Make(opaque ? 255 : a, uint8_t(x * 3 / 2 + (y & 3) * 9),
                                              uint8_t(y * 2), uint8_t(255 - x - (x ^ y) % 13)),
                            x, y);
        }
    return photo;
}

QString WritePng(const SxImageRgbaBytes& photo, const QString& path) {
    ImageStatus status;
    EXPECT_TRUE(SaveOSImage(&photo, QFile::encodeName(path).toStdString(), &status))
        << status.message;
    return path;
}

std::unique_ptr<SxImageRgbaBytes> Decode(const QString& path) {
    ImageStatus status;
    auto image = DecodeImageFile(QFile::encodeName(path).toStdString(), &status);
    EXPECT_TRUE(image) << status.message;
    return image;
}

// The first pixel where `got` is not `opaque` (the same look over the
// opaque photo) with its alpha multiplied by `alpha`'s (rounded), described;
// empty when there is none.
std::string Mismatch(const SxImageRgbaBytes& got, const SxImageRgbaBytes& opaque,
                     const SxImageRgbaBytes& alpha) {
    if (got.width != opaque.width || got.height != opaque.height || got.width != alpha.width ||
        got.height != alpha.height)
        return "sizes differ";
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const SxRgbaBytes g = got.GetPixel(x, y), o = opaque.GetPixel(x, y);
            const int a = alpha.GetPixel(x, y).alpha;
            SxRgbaBytes want = o;
            want.alpha = uint8_t(std::lround(o.alpha * a / 255.0));
            if (g != want)
                return "at " + std::to_string(x) + "," + std::to_string(y) + " (photo alpha " +
                       std::to_string(a) + "): got " + std::to_string(g.alpha) + "/" +
                       std::to_string(g.red) + "/" + std::to_string(g.green) + "/" +
                       std::to_string(g.blue) + ", want " + std::to_string(want.alpha) + "/" +
                       std::to_string(want.red) + "/" + std::to_string(want.green) + "/" +
                       std::to_string(want.blue);
        }
    return {};
}

// Both controllers get the same look, and with `border` the test border with
// a half-transparent paper colour (its pixels are not opaque even over an
// opaque photo).
void Choose(Rig& rig, int look, bool border) {
    LookController* e = rig.app.effectAt(look);
    rig.app.setActiveEffect(e);
    e->resetData();
    if (border) {
        e->imageSelected(TextureSlot::Border, QStringLiteral("Border_01.png"));
        ASSERT_TRUE(
            e->setFieldFromText(QStringLiteral("paperColor"), QStringLiteral("200,180,150,128")));
    }
    rig.app.requestRedraw();
    rig.scheduler.runAll();
}

TEST(Transparency, EveryLookColoursThePhotoAsIfOpaqueAndKeepsItsAlpha) {
    Rig rig, twin;
    const QString clear = WritePng(*Photo(false), rig.file(QStringLiteral("clear.png")));
    const QString opaque = WritePng(*Photo(true), twin.file(QStringLiteral("opaque.png")));
    rig.open(clear);
    twin.open(opaque);
    const auto photo = Decode(clear);
    ASSERT_TRUE(photo);
    // The preview's alpha as the preview rule makes it from the photo itself.
    const auto previewPhoto = MakePreviewPhoto(*photo);
    ASSERT_TRUE(previewPhoto);

    rig.app.showOriginal();
    ASSERT_TRUE(rig.view.shown);
    EXPECT_EQ(std::memcmp(rig.view.shown->pixels, previewPhoto->pixels,
                          size_t(previewPhoto->pixelCount()) * 4),
              0)
        << "the original shown is the preview photo with its alpha";
    rig.app.hideOriginal();

    for (int look = 0; look < rig.app.effectCount(); ++look)
        for (bool border : {false, true}) {
            SCOPED_TRACE(rig.app.effectAt(look)->getEffectName().toStdString() +
                         (border ? " with a border" : ""));
            Choose(rig, look, border);
            Choose(twin, look, border);
            ASSERT_TRUE(rig.view.shown && twin.view.shown);
            EXPECT_EQ(Mismatch(*rig.view.shown, *twin.view.shown, *previewPhoto), "");
            const auto full = rig.app.RenderHiResEffect();
            const auto fullOpaque = twin.app.RenderHiResEffect();
            ASSERT_TRUE(full && fullOpaque);
            EXPECT_EQ(Mismatch(*full, *fullOpaque, *photo), "");
        }
}

class TransparencySaves : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.open(WritePng(*Photo(false), rig.file(QStringLiteral("clear.png"))));
        Choose(rig, 2, true); // Grunge with the border: every step of a look
        render = rig.app.RenderHiResEffect();
        ASSERT_TRUE(render);
    }
    std::unique_ptr<SxImageRgbaBytes> save(const QString& name, ImageFormatId type) {
        rig.view.saveAnswer = SaveFileChoice{rig.file(name), type};
        EXPECT_TRUE(rig.app.savePhoto());
        rig.scheduler.runAll();
        EXPECT_TRUE(rig.view.errors.empty());
        return Decode(rig.file(name));
    }
    Rig rig;
    std::unique_ptr<SxImageRgbaBytes> render;
};

TEST_F(TransparencySaves, PngAndTiffKeepTheAlphaAndJpegIsFlattenedOverWhite) {
    // PNG keeps every byte of the render.
    const auto png = save(QStringLiteral("out.png"), ImageFormatId::PNG);
    ASSERT_TRUE(png);
    EXPECT_EQ(std::memcmp(png->pixels, render->pixels, size_t(render->pixelCount()) * 4), 0);
    EXPECT_TRUE(rig.view.saveRequests.back().hasTransparency);

    // So does TIFF (straight alpha, as the file stores it).
    const auto tiff = save(QStringLiteral("out.tif"), ImageFormatId::TIFF);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(std::memcmp(tiff->pixels, render->pixels, size_t(render->pixelCount()) * 4), 0);

    // JPEG: the render over white, within the codec's rounding.
    SxImageRgbaBytes flat(render.get());
    FlattenOverWhite(flat);
    const auto jpeg = save(QStringLiteral("out.jpg"), ImageFormatId::JPEG);
    ASSERT_TRUE(jpeg);
    int jpegOff = 0;
    for (int64_t i = 0; i < flat.pixelCount(); ++i) {
        const SxRgbaBytes f = flat.pixels[i], j = jpeg->pixels[i];
        ASSERT_EQ(j.alpha, 255);
        jpegOff = std::max({jpegOff, std::abs(f.red - j.red), std::abs(f.green - j.green),
                            std::abs(f.blue - j.blue)});
    }
    EXPECT_LE(jpegOff, 6);
    // Over white, a clear pixel of the photo is white.
    const SxRgbaBytes clearPixel = jpeg->GetPixel(3, H / 2);
    EXPECT_GE(std::min({clearPixel.red, clearPixel.green, clearPixel.blue}), 250);
}

} // namespace
