// kestrova-fuzz-seeds OUT: writes the text seeds of the fuzz targets,
// OUT/preset-body/ and OUT/set-value/, from the looks' own tables: each look's
// default body, random bodies drawn from a seeded source, the same bodies
// with CR LF endings and cut short, and one FIELD=VALUE argument per field in
// each form the field accepts; and the image seeds of OUT/load-image/ with
// colour profiles and metadata (image_seeds.cpp). scripts/fuzz-seeds.sh adds
// the plain image seeds.
#include "FuzzSupport.h"

#include "EffectFields.h"
#include "EffectRegistry.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
    if (!out)
        fuzz::Fail("cannot write " + file.string());
}

void PresetSeeds(const fs::path& dir) {
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const LookInfo& info : Looks()) {
        auto look = info.create();
        look->setRandomSource(
            {[&] { return unit(rng) * 65535.0f / 65536.0f; }, [&] { return uint32_t(rng()); }});
        const std::string base = dir / info.cliName;
        const QString defaults = look->getEffectPresetForSave();
        Write(base + "-default.pre", defaults);
        Write(base + "-crlf.pre", QString(defaults).replace(QLatin1Char('\n'), "\r\n"));
        Write(base + "-short.pre", defaults.left(defaults.size() / 2));
        for (int i = 0; i < 2; ++i) {
            look->randomizeEffect();
            Write(base + "-random" + std::to_string(i) + ".pre", look->getEffectPresetForSave());
        }
    }
}

void SetSeeds(const fs::path& dir) {
    int n = 0;
    auto seed = [&](const QString& arg) {
        Write(dir / ("set" + std::to_string(n++) + ".txt"), arg);
    };
    // Every field name once (the tables overlap, so a set of names).
    QStringList done;
    for (const LookInfo& info : Looks()) {
        auto look = info.create();
        for (const FieldDescriptor& f : look->fields()) {
            const QString name = QString::fromLatin1(f.name);
            if (done.contains(name))
                continue;
            done.append(name);
            seed(name + "=" + look->fieldText(f));
            switch (f.kind) {
            case FieldKind::Real:
                seed(name + "=-1.5e-3");
                break;
            case FieldKind::Integer:
                seed(name + "=+2");
                break;
            case FieldKind::Colour:
                seed(name + "=#a0b0c0");
                seed(name + "=#a0b0c0d0");
                seed(name + "= 10, 20 ,30");
                break;
            case FieldKind::Name:
                seed(name + "=" +
                     (f.texture == TextureSlot::Border ? "Border_01.png" : "Overlay_41.jpg"));
                seed(name + "=../Borders/Border_01.png");
                seed(name + "=");
                break;
            }
        }
    }
}

} // namespace

void WriteImageSeeds(const std::filesystem::path& dir);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrova-fuzz-seeds OUT\n");
        return 2;
    }
    fuzz::UseTinyResourceFolder();
    const fs::path out = argv[1];
    for (const char* sub : {"preset-body", "set-value", "load-image"})
        fs::create_directories(out / sub);
    PresetSeeds(out / "preset-body");
    SetSeeds(out / "set-value");
    WriteImageSeeds(out / "load-image");
    return 0;
}
