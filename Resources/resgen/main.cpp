// kestrova-resgen: writes the shipped resources into a resource folder.
//
//   kestrova-resgen --out DIR [--sheet FILE.png]
//
// Stage 1 draws the overlay textures, the borders, their picker thumbnails,
// the button and bar images and the application icon. Stage 2 renders the factory presets and the
// preset-browser tiles with the textures of stage 1. Every byte depends only on this program: fixed
// seeds, no clock, and no dependence on the number of threads.
#include "Font.h"
#include "Recipes.h"
#include "Stages.h"
#include "Ui.h"

#include "ImageOps.h"
#include "Imager.h"
#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
using namespace resgen;

namespace {

// Side in pixels of the picker thumbnails. The contact sheet also uses it to halve wide preset
// pictures and to space its rows.
constexpr int kThumb = 100;
// Size of the reduced textures kept in memory for the contact sheet; they are not saved as files
// of their own.
constexpr int kPreviewW = 256, kPreviewH = 192;
bool g_times = false; // --times: report how long each texture took

// Runs one named job, reporting its duration with --times.
void Timed(const std::string& name, const std::function<void()>& job) {
    auto t0 = std::chrono::steady_clock::now();
    job();
    if (g_times) {
        auto t1 = std::chrono::steady_clock::now();
        std::fprintf(stderr, "  %-28s %6ld ms\n", name.c_str(),
                     long(std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count()));
    }
}

// Scales a reduced texture so that its brightest marks show in a small tile.
Field ThumbnailOf(const Field& full) {
    // The peak is measured after shrinking, because averaging dims thin marks: a scratch at 1.0 in
    // the full texture may be far darker here. A fully black texture skips the stretch, which
    // would otherwise have an empty input range.
    Field t = Resize(full, kThumb, kThumb);
    float top = 0.0f;
    for (float v : t.v)
        top = std::max(top, v);
    if (top > 0.0f)
        Levels(t, 0.0f, top, 0.75f);
    return t;
}

} // namespace

namespace resgen {

Writer::Writer(std::string root) : m_root(std::move(root)) {}

// Encoding runs outside the lock so that workers can save in parallel; only the bookkeeping and
// the error report are serialised.
bool Writer::save(const std::string& rel, const SxImageRgbaBytes& img, float jpegQuality) {
    std::string path = m_root + "/" + rel;
    std::error_code ec;
    // The error code is not examined here: if the folder is missing, the codec fails to write and
    // that failure is reported below.
    fs::create_directories(fs::path(path).parent_path(), ec);
    ImageStatus status;
    bool ok;
    std::string ext = fs::path(rel).extension().string();
    // Only these two spellings select JPEG. Other extensions get PNG data, and jpegQuality has no
    // effect on them.
    if (ext == ".jpg" || ext == ".JPG")
        ok = saveJPEGImage(&img, path, jpegQuality, &status);
    else
        ok = savePNGImage(&img, path, &status);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The name is recorded even when the write failed, so removeStale leaves an earlier copy of
    // that file in place. It must be spelled with forward slashes, as removeStale compares exact
    // strings.
    m_written.insert(rel);
    if (!ok) {
        std::fprintf(stderr, "kestrova-resgen: cannot write %s: %s\n", path.c_str(),
                     status.message.c_str());
        m_failed = true;
    }
    return ok;
}

bool Writer::saveText(const std::string& rel, const std::string& text) {
    std::string path = m_root + "/" + rel;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // The text goes to a neighbouring file first and is renamed over the target, so a reader sees
    // the old or the new contents and not half of them.
    std::string tmp = path + ".part";
    bool ok = false;
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands on the left so that it runs even after a short write. It also flushes the
        // buffer, so a full disk may show up only here.
        ok = (std::fclose(f) == 0) && ok;
        if (ok) {
            fs::rename(tmp, path, ec);
            ok = !ec;
        }
        if (!ok)
            fs::remove(tmp, ec);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.insert(rel);
    if (!ok) {
        std::fprintf(stderr, "kestrova-resgen: cannot write %s\n", path.c_str());
        m_failed = true;
    }
    return ok;
}

// Records a failure that belongs to no save call. The run goes on; main turns the flag into exit
// status 1 at the end.
void Writer::fail(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fprintf(stderr, "kestrova-resgen: %s\n", message.c_str());
    m_failed = true;
}

// Compares the folder with m_written without taking the lock, so it has to run after the workers
// that save files have finished. A folder that does not exist is left alone.
void Writer::removeStale(const std::string& folder) {
    std::error_code ec;
    fs::path dir = fs::path(m_root) / folder;
    if (!fs::is_directory(dir, ec))
        return;
    // Paths are collected first and removed afterwards, because deleting entries during the walk
    // could disturb the directory iterator.
    std::vector<fs::path> stale;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        if (!entry.is_regular_file())
            continue;
        // The result has the form passed to save, such as "Overlays/a-none.png", so it can be
        // looked up directly.
        std::string rel = fs::relative(entry.path(), m_root, ec).generic_string();
        if (!m_written.count(rel))
            stale.push_back(entry.path());
    }
    for (const auto& p : stale)
        fs::remove(p, ec);
}

} // namespace resgen

namespace {

// "dust and scratches" as a name to show: "Dust and Scratches".
std::string DisplayTitle(const std::string& title) {
    // Splits at single spaces and joins the words again. "and", "on" and "of" stay in lower case
    // unless they come first, so "on the road" becomes "On the Road".
    std::string out;
    size_t start = 0;
    // After the last word start becomes size + 1, which ends the loop. An empty title makes one
    // pass with an empty word and yields an empty string.
    while (start <= title.size()) {
        size_t end = title.find(' ', start);
        if (end == std::string::npos)
            end = title.size();
        std::string word = title.substr(start, end - start);
        const bool minor = word == "and" || word == "on" || word == "of";
        // toupper is undefined for negative values, which a plain char can hold, hence the cast.
        if (!word.empty() && (!minor || out.empty()))
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        out += (out.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out;
}

// Reduced results of stage 1, kept for the contact sheet. Entry i of a list belongs to recipe i of
// the matching recipe list.
struct Previews {
    std::vector<Field> overlays, borders;
    std::vector<Field> overlayThumbs, borderThumbs;
};

// Queues the drawing work as independent jobs, then lets the workers drain the queue. Results go
// to files through the writer and to the previews in memory.
void StageOne(Writer& out, Previews& pv) {
    const auto& overlays = OverlayRecipes();
    const auto& borders = BorderRecipes();
    // The vectors get their final size before a job runs. Each job then fills only its own slot,
    // which needs no lock; growing a vector during the run would move slots under other threads.
    pv.overlays.resize(overlays.size());
    pv.overlayThumbs.resize(overlays.size());
    pv.borders.resize(borders.size());
    pv.borderThumbs.resize(borders.size());

    std::vector<std::function<void()>> jobs;
    for (size_t i = 0; i < overlays.size(); ++i) {
        // i is copied because the job runs after the loop has moved on, while the recipe lists and
        // pv outlive the jobs and are held by reference.
        jobs.push_back([&, i] {
            Timed(overlays[i].file, [&, i] {
                const Recipe& r = overlays[i];
                // Seeding from the file name makes a texture independent of its place in the list
                // and of the thread that draws it. Renaming the file changes its seed.
                Rng rng(SeedOf(r.file));
                Field f = r.make(rng, kOverlayWidth, kOverlayHeight);
                out.save("Overlays/" + r.file, *ToImage(f), 0.9f);
                pv.overlayThumbs[i] = ThumbnailOf(f);
                out.save("Thumbnail_Overlays/" + r.file, *ToImage(pv.overlayThumbs[i]), 0.92f);
                pv.overlays[i] = Resize(f, kPreviewW, kPreviewH);
            });
        });
    }
    for (size_t i = 0; i < borders.size(); ++i) {
        jobs.push_back([&, i] {
            Timed(borders[i].file, [&, i] {
                const Recipe& r = borders[i];
                Rng rng(SeedOf(r.file));
                Field f = r.make(rng, kBorderWidth, kBorderHeight);
                out.save("Borders/" + r.file, *ToImage(f));
                // Unlike an overlay thumbnail, this one keeps its levels, so the white that hides
                // nothing stays white.
                pv.borderThumbs[i] = Resize(f, kThumb, kThumb);
                out.save("Thumbnail_Borders/" + r.file, *ToImage(pv.borderThumbs[i]));
                pv.borders[i] = Resize(f, kPreviewW, kPreviewH);
            });
        });
    }
    jobs.push_back([&] {
        // The none entries: an overlay that adds nothing (black) and a border
        // that hides nothing (white), should either ever be loaded.
        Field black(16, 16, 0.0f), white(16, 16, 1.0f);
        out.save("Overlays/a-none.png", *ToImage(black));
        out.save("Borders/0a-none.png", *ToImage(white));
        Canvas tile = NoneTile(kThumb);
        out.save("Thumbnail_Overlays/a-none.png", *ToImage(tile));
        out.save("Thumbnail_Borders/0a-none.png", *ToImage(tile));
    });
    jobs.push_back([&] {
        // The names the pickers show for the textures and frames, one
        // "<folder>/<file>\t<name>" line each.
        std::string names;
        // Overlays come before borders, each in recipe order. The none entries are not recipes and
        // get no line.
        for (const auto& [folder, recipes] :
             {std::pair{"Overlays", &overlays}, std::pair{"Borders", &borders}})
            for (const Recipe& r : *recipes)
                names += std::string(folder) + "/" + r.file + "\t" + DisplayTitle(r.title) + "\n";
        out.saveText("TextureNames.txt", names);
    });
    jobs.push_back([&] {
        for (const UiImage& ui : UiImages()) {
            out.save(ui.file, *ToImage(ui.make(ui.width, ui.height, 1.0f)));
            // The size and the scale double together, so a 17 x 17 button is redrawn at 34 x 34
            // with strokes twice as thick instead of being enlarged from pixels.
            out.save(HighDensityName(ui.file),
                     *ToImage(ui.make(ui.width * 2, ui.height * 2, 2.0f)));
        }
    });
    jobs.push_back([&] {
        out.save("kestrova.png", *ToImage(AppIcon(256)));
        // Each size is drawn afresh; AppIcon scales its shapes from a 256-pixel design.
        for (int size : {16, 32, 48, 64, 128, 256}) {
            std::string dir =
                "icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
            out.save(dir + "kestrova.png", *ToImage(AppIcon(size)));
        }
    });
    // The biggest jobs are the overlays; one job per task keeps the cores busy.
    // Each worker takes the next job until none is left; the jobs write
    // disjoint files, so the order in which they finish changes nothing.
    std::atomic<size_t> next{0};
    // The ranges count workers, not jobs. The atomic counter gives each job index to exactly one
    // worker, and a range that starts late finds the counter past the end and does nothing. jobs
    // and next are locals, so the call must not return before the workers are done.
    ParallelRanges(WorkerThreads(), 1, [&](int64_t b, int64_t e) {
        for (int64_t t = b; t < e; ++t)
            for (size_t i = next++; i < jobs.size(); i = next++)
                jobs[i]();
    });
}

// Paints a grey field into the sheet at (x, y).
void PutField(Canvas& c, const Field& f, int x, int y) {
    for (int j = 0; j < f.h; ++j)
        for (int i = 0; i < f.w; ++i) {
            float v = f.at(i, j);
            c.over(x + i, y + j, Rgba{v, v, v, 1}, 1.0f);
        }
}
// Canvas pixels hold colour multiplied by alpha, so the straight colour is taken and alpha is
// passed separately as coverage; otherwise it would count twice. Zoom repeats whole pixels without
// smoothing.
void PutCanvas(Canvas& c, const Canvas& src, int x, int y, int zoom = 1) {
    for (int j = 0; j < src.h * zoom; ++j)
        for (int i = 0; i < src.w * zoom; ++i) {
            Rgba p = src.straight(i / zoom, j / zoom);
            c.over(x + i, y + j, Rgba{p.r, p.g, p.b, 1}, p.a);
        }
}
void Label(Canvas& c, const std::string& text, int x, int y, float cap = 9.0f) {
    // The text is drawn into a mask with a 2-pixel margin on each side, and the mask then serves
    // as coverage. With cap 9 the mask is int(13.5) + 4 = 17 pixels high.
    Field m(int(TextWidth(text, cap)) + 4, int(cap * 1.5f) + 4);
    DrawText(m, text, 2.0f, 2.0f, cap, 1.3f);
    for (int j = 0; j < m.h; ++j)
        for (int i = 0; i < m.w; ++i)
            c.over(x + i, y + j, Rgba{0.95f, 0.9f, 0.8f, 1}, m.at(i, j));
}

// A picture read back from the output folder for the sheet, with its label.
struct SheetImage {
    // Not null in the lists made by ReadPresetPictures; WriteContactSheet dereferences it without
    // a check.
    std::unique_ptr<SxImageRgbaBytes> image;
    std::string label;
};

void PutImage(Canvas& c, const SxImageRgbaBytes& img, int x, int y) {
    for (int j = 0; j < img.height; ++j)
        for (int i = 0; i < img.width; ++i) {
            SxRgbaBytes p = img.GetPixel(i, j);
            c.over(x + i, y + j, Rgba{p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f, 1},
                   p.alpha / 255.0f);
        }
}

// The preset thumbnails (halved) and the browser tiles, as written.
std::vector<SheetImage> ReadPresetPictures(const std::string& root,
                                           const std::vector<std::string>& tiles) {
    std::vector<SheetImage> out;
    std::error_code ec;
    std::vector<fs::path> files;
    // With the error code given, a missing folder produces an empty walk instead of an exception.
    for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / "EffectPresets", ec))
        if (e.is_regular_file() && e.path().extension() == ".jpg")
            files.push_back(e.path());
    // Directory order is unspecified, so sorting keeps the sheet reproducible. The tiles are added
    // afterwards and keep the order they came in.
    std::sort(files.begin(), files.end());
    for (const std::string& tile : tiles)
        files.push_back(fs::path(root) / tile);
    for (const auto& f : files) {
        auto img = DecodeImageFile(f.string());
        // A file that cannot be decoded is left out of the sheet and does not fail the run.
        if (!img)
            continue;
        // Halved once at most: 200 pixels become 100, while a 100-pixel picture stays as it is.
        if (img->width > kThumb) {
            auto half = std::make_unique<SxImageRgbaBytes>(img->width / 2, img->height / 2);
            half->Blit(img.get(), SxRect{0, 0, float(img->width - 1), float(img->height - 1)},
                       SxRect{0, 0, float(half->width - 1), float(half->height - 1)},
                       ScResizeAverage);
            img = std::move(half);
        }
        out.push_back({std::move(img), f.stem().string()});
    }
    return out;
}

bool WriteContactSheet(const Previews& pv, const std::vector<SheetImage>& presets,
                       const std::string& path) {
    // A cell is 268 x 222 pixels: the preview plus a gap at the side and 30 pixels below for the
    // label.
    const int pad = 12, cols = 8, cellW = kPreviewW + pad, cellH = kPreviewH + 30;
    const auto& overlays = OverlayRecipes();
    const auto& borders = BorderRecipes();
    // Adding cols - 1 rounds the division up, so 17 overlays in 8 columns take (17 + 7) / 8 = 3
    // rows.
    int rowsO = int((overlays.size() + cols - 1) / cols),
        rowsB = int((borders.size() + cols - 1) / cols);
    int thumbsPerRow = (cols * cellW) / (kThumb + 8);
    // The two extra tiles are the none entries, one for each list.
    int nThumbs = int(overlays.size() + borders.size() + 2);
    int rowsT = (nThumbs + thumbsPerRow - 1) / thumbsPerRow;
    // The height has to cover the steps that y takes below. Headings and gaps before the button
    // row use 164 of the fixed 380 pixels, leaving 216 for the buttons and the 128-pixel icon. A
    // change to the spacing below must be matched here.
    int W = pad + cols * cellW, H = 40 + (rowsO + rowsB) * cellH + 80 + rowsT * (kThumb + 26) + 260;
    if (!presets.empty()) {
        int rowW = 0, rows = 1;
        // A dry run of the preset layout that only counts rows. Its wrap test and its advance must
        // match those of the drawing loop, with pad + rowW standing for px, or the sheet gets the
        // wrong height.
        for (const SheetImage& p : presets) {
            int wv = std::max(p.image->width, int(TextWidth(p.label, 7.0f))) + 14;
            if (pad + rowW + p.image->width > W - pad) {
                rows++;
                rowW = 0;
            }
            rowW += wv;
        }
        H += 40 + rows * (kThumb + 30) + 10;
    }
    Canvas c(W, H);
    // A constant negative distance counts as inside everywhere, so this fills the whole sheet.
    Paint(
        c, [](float, float) { return -10.0f; },
        [](float, float) {
            return Rgba{0.16f, 0.16f, 0.17f, 1};
        });
    int y = 14;
    Label(c, "OVERLAYS", pad, y, 14.0f);
    y += 30;
    for (size_t i = 0; i < overlays.size(); ++i) {
        int x = pad + int(i % cols) * cellW, yy = y + int(i / cols) * cellH;
        PutField(c, pv.overlays[i], x, yy);
        // Takes the two characters after the first eight of the file name. substr throws if an
        // overlay name is shorter than eight characters; the border labels below need at least
        // seven.
        Label(c, overlays[i].file.substr(8, 2) + " " + overlays[i].title, x, yy + kPreviewH + 5);
    }
    y += rowsO * cellH + 10;
    Label(c, "BORDERS", pad, y, 14.0f);
    y += 30;
    for (size_t i = 0; i < borders.size(); ++i) {
        int x = pad + int(i % cols) * cellW, yy = y + int(i / cols) * cellH;
        PutField(c, pv.borders[i], x, yy);
        Label(c, borders[i].file.substr(7, 2) + " " + borders[i].title, x, yy + kPreviewH + 5);
    }
    y += rowsB * cellH + 10;
    Label(c, "THUMBNAILS", pad, y, 14.0f);
    y += 30;
    Canvas none = NoneTile(kThumb);
    std::vector<const Field*> thumbs;
    for (auto& t : pv.overlayThumbs)
        thumbs.push_back(&t);
    for (auto& t : pv.borderThumbs)
        thumbs.push_back(&t);
    for (int i = 0; i < nThumbs; ++i) {
        int x = pad + (i % thumbsPerRow) * (kThumb + 8),
            yy = y + (i / thumbsPerRow) * (kThumb + 26);
        // The none tiles lead their lists, as in the pickers.
        size_t no = overlays.size();
        // With 10 overlays, tile 0 is none, tiles 1 to 10 show thumbs 0 to 9, tile 11 is none
        // again and tile 12 shows thumbs[10], the first border. The index therefore falls behind
        // by one, then by two.
        if (i == 0 || i == int(no) + 1)
            PutCanvas(c, none, x, yy);
        else
            PutField(c, *thumbs[size_t(i <= int(no) ? i - 1 : i - 2)], x, yy);
    }
    y += rowsT * (kThumb + 26) + 10;
    if (!presets.empty()) {
        Label(c, "FACTORY PRESETS AND BROWSER TILES", pad, y, 14.0f);
        y += 30;
        int px = pad;
        for (const SheetImage& p : presets) {
            if (px + p.image->width > W - pad) {
                px = pad;
                y += kThumb + 30;
            }
            PutImage(c, *p.image, px, y);
            Label(c, p.label, px, y + p.image->height + 4, 7.0f);
            px += std::max(p.image->width, int(TextWidth(p.label, 7.0f))) + 14;
        }
        y += kThumb + 40;
    }
    Label(c, "BUTTONS AND ICON", pad, y, 14.0f);
    y += 30;
    int x = pad;
    for (const UiImage& ui : UiImages()) {
        Canvas one = ui.make(ui.width * 2, ui.height * 2, 2.0f);
        // Drawn at double density and then shown with each pixel doubled, so a 17-point button
        // covers 68 pixels.
        PutCanvas(c, one, x, y, 2);
        x += one.w * 2 + 18;
    }
    PutCanvas(c, AppIcon(128), x + 20, y);
    PutCanvas(c, AppIcon(64), x + 170, y);
    ImageStatus status;
    // Written directly and not through Writer, so the path is not relative to the output folder
    // and the sheet is not in the list of written names.
    if (!savePNGImage(ToImage(c).get(), path, &status)) {
        std::fprintf(stderr, "kestrova-resgen: cannot write %s: %s\n", path.c_str(),
                     status.message.c_str());
        return false;
    }
    return true;
}

// Returns 2, so that a wrong command line can be told from a failed run, which exits with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: kestrova-resgen --out DIR [--sheet FILE.png] [--samples DIR] [--times]\n");
    return 2;
}

} // namespace

// Parses the options, runs stage 1, then stage 2, which reads the textures of stage 1 from the
// output folder, and draws the sheet last from the results of both. A failed write does not stop
// the run but decides the exit status.
int main(int argc, char** argv) {
    std::string outDir, sheet, samples;
    for (int i = 1; i < argc; ++i) {
        // Takes the following argument as the option's value and advances i so that the loop does
        // not read it as an option. Answers false at the end of the line.
        auto next = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (!std::strcmp(argv[i], "--out")) {
            if (!next(outDir))
                return Usage();
        } else if (!std::strcmp(argv[i], "--sheet")) {
            if (!next(sheet))
                return Usage();
        } else if (!std::strcmp(argv[i], "--times")) {
            g_times = true;
        } else if (!std::strcmp(argv[i], "--samples")) {
            if (!next(samples))
                return Usage();
        } else {
            return Usage();
        }
    }
    if (outDir.empty())
        return Usage();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    // Tests the outcome instead of the error code, so a folder that already exists is accepted.
    if (!fs::is_directory(outDir)) {
        std::fprintf(stderr, "kestrova-resgen: cannot create the folder %s\n", outDir.c_str());
        return 1;
    }
    outDir = fs::absolute(outDir).lexically_normal().string();
    // Writer joins names with its own slash, so trailing ones are dropped. The size test keeps the
    // root folder "/" from becoming an empty string.
    while (outDir.size() > 1 && outDir.back() == '/')
        outDir.pop_back();

    auto start = std::chrono::steady_clock::now();
    Writer out(outDir);
    out.reportTimes = g_times;
    Previews pv;
    StageOne(out, pv);
    for (const char* folder : {"Overlays", "Borders", "Thumbnail_Overlays", "Thumbnail_Borders"})
        out.removeStale(folder);
    auto stage1 = std::chrono::steady_clock::now();

    std::vector<std::string> tiles;
    bool presets = RunPresetStage(out, samples, &tiles);
    // Only after a stage that ran: without samples no preset names were recorded, and the cleanup
    // would delete the presets of an earlier run.
    if (presets)
        out.removeStale("EffectPresets");
    auto stage2 = std::chrono::steady_clock::now();

    bool ok = !out.failed();
    // The call stands before && ok so that the sheet is written even after an earlier failure; the
    // other order would skip it.
    if (!sheet.empty())
        ok = WriteContactSheet(pv, ReadPresetPictures(outDir, tiles), sheet) && ok;
    auto ms = [](auto a, auto b) {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
    };
    std::fprintf(stderr, "kestrova-resgen: textures %ld ms, presets %ld ms, %d threads -> %s\n",
                 ms(start, stage1), ms(stage1, stage2), WorkerThreads(), outDir.c_str());
    return ok ? 0 : 1;
}
