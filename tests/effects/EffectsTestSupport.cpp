/*
 * Builds the surroundings the look tests run in: a throwaway home, a folder of tiny generated
 * textures, a redirected data folder and a random source fed from a queue. The home comes from a
 * namespace-scope object, so it is ready before any test starts. The fixtures then change the
 * process-wide resource path and environment in their constructors and set them again in their
 * destructors. Because the whole process shares that state, two fixtures of one kind must not
 * overlap: the first one destroyed would reset the setting under the other.
 */
#include "EffectsTestSupport.h"

#include "ImageOps.h"
#include "Platform.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace effects_test {

namespace {

// The user's folders are moved into a temporary home before main() runs, so
// that no test ever reads or writes the real preferences or presets.
struct IsolatedHome {
    QString root;
    IsolatedHome() {
        // mkdtemp writes the generated name over the X's in place, so it needs a writable buffer,
        // and tmpl must live as long as made, which points into it.
        QByteArray tmpl = QDir::tempPath().toUtf8() + "/kestrova-effects-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        root = QString::fromUtf8(made ? made : "/tmp");
        QDir().mkpath(root + "/config");
        QDir().mkpath(root + "/data");
        setenv("HOME", root.toUtf8().constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").toUtf8().constData(), 1);
    }
    ~IsolatedHome() {
        // The prefix check guards the recursive delete: when mkdtemp fails, root is plain /tmp and
        // must stay.
        if (root.startsWith(QDir::tempPath() + "/kestrova-effects-"))
            QDir(root).removeRecursively();
    }
};
IsolatedHome g_home;

} // namespace

std::unique_ptr<SxImageRgbaBytes> Solid(int w, int h, SxRgbaBytes c) {
    auto img = std::make_unique<SxImageRgbaBytes>(w, h);
    img->Fill(c);
    return img;
}

void WritePng(const QString& path, const SxImageRgbaBytes& image) {
    ImageStatus status;
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_TRUE(savePNGImage(&image, path.toStdString(), &status)) << status.message;
}

void WriteText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

Resources::Resources() {
    const QString root = dir.path();
    QDir().mkpath(root + "/Overlays");
    QDir().mkpath(root + "/Borders");
    // Overlays: the none entry first, white and black textures, the two defaults.
    WritePng(overlay("a-none.png"), *Solid(4, 4, Rgb(0, 0, 0)));
    WritePng(overlay("Overlay_13.jpg"), *Solid(8, 6, Rgb(255, 255, 255)));
    WritePng(overlay("Overlay_63.jpg"), *Solid(8, 6, Rgb(0, 0, 0)));
    WritePng(overlay("white.png"), *Solid(8, 8, Rgb(255, 255, 255)));
    // Borders: the none entry and a frame that is black at its edge.
    WritePng(border("0a-none.png"), *Solid(4, 4, Rgb(255, 255, 255)));
    auto frame = Solid(10, 10, Rgb(255, 255, 255));
    // Blackens the top row and the left column; the right and bottom edges stay white.
    for (int i = 0; i < 10; ++i) {
        frame->PutPixel(Rgb(0, 0, 0), i, 0);
        frame->PutPixel(Rgb(0, 0, 0), 0, i);
    }
    WritePng(border("frame.png"), *frame);
    Platform::SetResourcePath(root);
}

Resources::~Resources() {
    Platform::SetResourcePath(QString());
}

SupportFolder::SupportFolder() {
    setenv("XDG_DATA_HOME", dir.path().toUtf8().constData(), 1);
}

SupportFolder::~SupportFolder() {
    // Goes back to the isolated home's folder, not to whatever was set before construction.
    setenv("XDG_DATA_HOME", (g_home.root + "/data").toUtf8().constData(), 1);
}

LookRandomSource ScriptedRandom::source() {
    // Both lambdas capture this, so the ScriptedRandom has to outlive every copy of the source and
    // stay at its address.
    return LookRandomSource{[this] {
                                EXPECT_FALSE(script.empty()) << "more float draws than scripted";
                                if (script.empty())
                                    return 0.0f;
                                // A draw of the wrong kind is still consumed and yields the unused
                                // member, which is 0.
                                EXPECT_TRUE(script.front().isFloat)
                                    << "a float was drawn where an index was due";
                                float f = script.front().f;
                                script.pop_front();
                                return f;
                            },
                            [this] {
                                EXPECT_FALSE(script.empty()) << "more index draws than scripted";
                                if (script.empty())
                                    return 0u;
                                EXPECT_FALSE(script.front().isFloat)
                                    << "an index was drawn where a float was due";
                                uint32_t i = script.front().i;
                                script.pop_front();
                                return i;
                            }};
}

} // namespace effects_test
