// `kestrova-cli render`: photos through a look, one or many, on the very
// controller the window uses, so that a photo comes out as the window saves it.

#include "AppCommands.h"
#include "AppController.h"
#include "EffectRegistry.h"
#include "HeadlessView.h"
#include "ImageProbe.h"
#include "Parallel.h"
#include "Platform.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {

struct FieldSetting {
    QString field;
    QString value;
};

// How every photo's look is made.
struct Recipe {
    int lookIndex = 0;
    QString presetName;
    QString presetFile;
    std::optional<QStringList> presetLines;
    bool random = false;
    std::vector<FieldSetting> settings;
};

struct Job {
    QString input;
    QString output;  // planned name (already carrying the format's extension)
    QString problem; // set when the input is refused before rendering
};

struct Options {
    Recipe recipe;
    SaveImageType type = SaveImageType::JPEG;
    float jpegQuality = 1.0f;
    bool preview = false;
    bool overwrite = false;
    bool verbose = false;
    int jobs = 0; // 0 = automatic
};

QString Quote(const QString& s) {
    return QStringLiteral("\"%1\"").arg(s);
}

std::optional<SaveImageType> TypeFromName(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("jpg") || n == QLatin1String("jpeg"))
        return SaveImageType::JPEG;
    if (n == QLatin1String("tif") || n == QLatin1String("tiff"))
        return SaveImageType::TIFF;
    if (n == QLatin1String("png"))
        return SaveImageType::PNG;
    return std::nullopt;
}

// Cores this process may run on (taskset narrows it).
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? int(hw) : 1;
}

// Memory the system can still give, in bytes; 0 when unknown.
int64_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        if (key == "MemAvailable:")
            return value * 1024;
    }
    return 0;
}

// What one render needs at most: the photo, its copy, the look's scratch and
// the encoder, about four times the RGBA size, plus the look's textures.
int64_t EstimatedJobMemory(const QString& input) {
    constexpr int64_t kTextures = 128ll << 20;
    constexpr int64_t kUnknown = 24'000'000ll * 4 * 4; // as for a 24-megapixel photo
    const std::optional<ProbedSize> size = ProbeImageSize(input);
    if (!size)
        return kUnknown + kTextures;
    return size->width * size->height * 4 * 4 + kTextures;
}

// Inactive looks keep their textures decoded; the renderer needs only the
// active one's, so the others are let go (their records are not used here).
void DropOtherLooksTextures(AppController& app, int keep) {
    for (int i = 0; i < app.effectCount(); ++i) {
        if (i == keep)
            continue;
        LookController* look = app.effectAt(i);
        for (const FieldDescriptor& f : look->fields())
            if (f.kind == FieldKind::Name)
                look->setNameValue(f, QString());
    }
}

// Makes the recipe's look active with the recipe's record. The random draw is
// not part of it (every photo gets its own).
bool ApplyRecipe(AppController& app, const Recipe& recipe, QString* error) {
    LookController* look = app.effectAt(recipe.lookIndex);
    app.setActiveEffect(look);
    if (!recipe.presetName.isEmpty()) {
        look->loadEffectPreset(recipe.presetName);
    } else if (recipe.presetLines) {
        look->loadEffectPresetData(recipe.presetLines);
    }
    for (const FieldSetting& s : recipe.settings) {
        QString why;
        if (!look->setFieldFromText(s.field, s.value, &why)) {
            *error = QStringLiteral("--set %1=%2: %3").arg(s.field, s.value, why);
            return false;
        }
    }
    return true;
}

// Progress and result lines; safe to call from the job threads.
class Reporter {
  public:
    Reporter(int total, bool bar) : total_(total), bar_(bar) {}

    void succeeded(const QString& input, const QString& output) {
        std::lock_guard lock(mutex_);
        ++rendered_;
        if (bar_) {
            drawBar();
        } else {
            std::fprintf(stdout, "%s -> %s\n", qPrintable(input), qPrintable(output));
            std::fflush(stdout);
        }
    }
    void failed(const QString& line) {
        std::lock_guard lock(mutex_);
        ++failed_;
        if (bar_)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "kestrova-cli: %s\n", qPrintable(line));
        if (bar_)
            drawBar();
        std::fflush(stderr);
    }
    void start() {
        std::lock_guard lock(mutex_);
        if (bar_)
            drawBar();
    }
    void finish() {
        std::lock_guard lock(mutex_);
        if (bar_)
            std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        std::fprintf(stdout, "%d rendered, %d failed\n", rendered_, failed_);
        std::fflush(stdout);
    }
    int failedCount() const { return failed_; }

  private:
    void drawBar() {
        constexpr int kWidth = 30;
        const int done = rendered_ + failed_;
        const int filled = total_ > 0 ? done * kWidth / total_ : kWidth;
        std::string bar(size_t(filled), '#');
        bar.append(size_t(kWidth - filled), '.');
        std::fprintf(stderr, "\r\033[K[%s] %d/%d", bar.c_str(), done, total_);
        if (failed_)
            std::fprintf(stderr, " (%d failed)", failed_);
        std::fflush(stderr);
    }

    std::mutex mutex_;
    const int total_;
    const bool bar_;
    int rendered_ = 0;
    int failed_ = 0;
};

// Renders one photo with the controller's active look and writes it.
bool RenderOne(AppController& app, HeadlessView& view, const Options& options, const Job& job,
               QString* problem, std::unique_ptr<SxImageRgbaBytes> decoded = nullptr,
               const ImageStatus* decodeStatus = nullptr) {
    QElapsedTimer clock;
    clock.start();
    qint64 opened = 0, rendered = 0;
    LookController* look = app.activeEffect();
    if (options.recipe.random) {
        look->randomizeEffect();
        for (const FieldSetting& s : options.recipe.settings)
            look->setFieldFromText(s.field, s.value);
    }
    view.lastError.clear();
    app.setPreviewRendersEnabled(options.preview);
    // The scheduler runs the steps at once: the preview photo is made (and,
    // with --preview, rendered) before loadImage returns.
    const bool loaded = decodeStatus
                            ? app.loadDecodedImage(job.input, std::move(decoded), *decodeStatus)
                            : app.loadImage(job.input);
    if (!loaded) {
        *problem = view.lastError.isEmpty() ? QStringLiteral("%1: cannot be opened").arg(job.input)
                                            : view.lastError;
        return false;
    }
    opened = clock.elapsed();
    std::unique_ptr<SxImageRgbaBytes> picture;
    ImageStatus status;
    if (options.preview) {
        if (app.getPreviewImage())
            picture.reset(app.getPreviewImage()->Clone());
        if (!picture || !picture->pixels) {
            app.releasePhoto();
            *problem = view.lastError.isEmpty()
                           ? QStringLiteral("%1: the preview could not be rendered").arg(job.input)
                           : view.lastError;
            return false;
        }
    } else {
        picture = app.RenderHiResEffect(&status);
        if (!picture) {
            app.releasePhoto();
            *problem = QString::fromStdString(status.message);
            return false;
        }
    }
    // Only the render is needed from here on.
    app.releasePhoto();
    rendered = clock.elapsed();
    QString written;
    ImageWriteOptions writeOptions;
    writeOptions.jpegQuality = options.jpegQuality;
    if (!SavePicture(*picture, job.output, options.type, writeOptions, &written, &status)) {
        *problem = status.message.empty() ? QStringLiteral("%1: cannot be written").arg(written)
                                          : QString::fromStdString(status.message);
        return false;
    }
    if (options.verbose)
        std::fprintf(stderr, "%s: opened %lld ms, rendered %lld ms, written %lld ms\n",
                     qPrintable(job.input), static_cast<long long>(opened),
                     static_cast<long long>(rendered - opened),
                     static_cast<long long>(clock.elapsed() - rendered));
    return true;
}

int ParseFailure(const QString& message) {
    std::fprintf(stderr, "kestrova-cli render: %s\n", qPrintable(message));
    std::fprintf(stderr, "Try 'kestrova-cli render --help'.\n");
    return 2;
}

} // namespace

int RenderCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders photos with a look and writes them beside the inputs (or in --out-dir)\n"
        "as <input name>-<look>.<format>. Many inputs render in parallel."));
    QStringList lookNames;
    for (const LookInfo& info : Looks())
        lookNames << QString::fromLatin1(info.cliName);
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("look"),
         QStringLiteral("The look: %1 (default %2).")
             .arg(lookNames.join(QStringLiteral(", ")), lookNames.value(0)),
         QStringLiteral("LOOK")},
        {QStringLiteral("preset"),
         QStringLiteral("Apply the stored preset NAME (see 'kestrova-cli presets'). "
                        "Without --look, the first look that has it."),
         QStringLiteral("NAME")},
        {QStringLiteral("preset-file"), QStringLiteral("Apply the preset body in FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("random"),
         QStringLiteral("A random look of the chosen look for every photo.")},
        {QStringLiteral("set"),
         QStringLiteral("Set one field of the look's record after the preset "
                        "(see 'kestrova-cli looks'); repeatable."),
         QStringLiteral("FIELD=VALUE")},
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("Output file (one input only)."),
         QStringLiteral("OUTPUT")},
        {QStringLiteral("out-dir"), QStringLiteral("Folder for the outputs."),
         QStringLiteral("DIR")},
        {QStringLiteral("format"),
         QStringLiteral("Output format: jpg, tif or png (default jpg, or the "
                        "extension of -o)."),
         QStringLiteral("FORMAT")},
        {QStringLiteral("quality"),
         QStringLiteral("JPEG quality from 0 to 1 (default 1, the highest, which also keeps "
                        "full colour detail)."),
         QStringLiteral("Q")},
        {QStringLiteral("preview"),
         QStringLiteral("Write the preview render (fitted into 1024 x 768) "
                        "instead of the full size.")},
        {QStringLiteral("jobs"),
         QStringLiteral("Photos rendered at once (default: as many as the cores "
                        "and the memory allow)."),
         QStringLiteral("N")},
        {QStringLiteral("overwrite"), QStringLiteral("Replace existing output files.")},
        {QStringLiteral("verbose"),
         QStringLiteral("Print the time each photo took to open, render and write.")},
    });
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Photos to render."),
                                 QStringLiteral("INPUT..."));
    if (!parser.parse(arguments))
        return ParseFailure(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(SubcommandHelp(parser, arguments.value(0))), stdout);
        return 0;
    }

    Options options;
    const QStringList inputs = parser.positionalArguments();
    if (inputs.isEmpty())
        return ParseFailure(QStringLiteral("no input photo given"));

    // --- The look and its record ---------------------------------------------
    const bool lookGiven = parser.isSet(QStringLiteral("look"));
    if (lookGiven) {
        const LookInfo* info = FindLook(parser.value(QStringLiteral("look")).toStdString());
        if (!info)
            return ParseFailure(QStringLiteral("unknown look %1 (choose %2)")
                                    .arg(Quote(parser.value(QStringLiteral("look"))),
                                         lookNames.join(QStringLiteral(", "))));
        options.recipe.lookIndex = info->index;
    }
    const int sources = int(parser.isSet(QStringLiteral("preset"))) +
                        int(parser.isSet(QStringLiteral("preset-file"))) +
                        int(parser.isSet(QStringLiteral("random")));
    if (sources > 1)
        return ParseFailure(
            QStringLiteral("--preset, --preset-file and --random exclude one another"));
    options.recipe.random = parser.isSet(QStringLiteral("random"));
    options.recipe.presetName = parser.value(QStringLiteral("preset"));
    if (parser.isSet(QStringLiteral("preset")) && options.recipe.presetName.isEmpty())
        return ParseFailure(QStringLiteral("--preset needs a name"));
    if (parser.isSet(QStringLiteral("preset-file"))) {
        options.recipe.presetFile = parser.value(QStringLiteral("preset-file"));
        const std::optional<QByteArray> bytes = Platform::ReadBytes(options.recipe.presetFile);
        if (!bytes)
            return ParseFailure(
                QStringLiteral("%1: cannot read the preset file").arg(options.recipe.presetFile));
        // Preset bodies are short lines of text; a NUL byte means some other kind of file.
        if (bytes->contains('\0'))
            return ParseFailure(QStringLiteral("%1: not a preset body (it is not a text file)")
                                    .arg(options.recipe.presetFile));
        const QString text = QString::fromUtf8(*bytes);
        options.recipe.presetLines = GenericEffectController::SplitPresetBody(text);
    }
    for (const QString& s : parser.values(QStringLiteral("set"))) {
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return ParseFailure(QStringLiteral("--set %1: expected FIELD=VALUE").arg(s));
        options.recipe.settings.push_back({s.left(eq), s.mid(eq + 1)});
    }

    // --- Output names ----------------------------------------------------------
    const QString output = parser.value(QStringLiteral("output"));
    const QString outDir = parser.value(QStringLiteral("out-dir"));
    if (parser.isSet(QStringLiteral("output")) && inputs.size() != 1)
        return ParseFailure(
            QStringLiteral("-o names one output; use --out-dir for several inputs"));
    if (parser.isSet(QStringLiteral("output")) && parser.isSet(QStringLiteral("out-dir")))
        return ParseFailure(QStringLiteral("-o and --out-dir exclude one another"));
    if (parser.isSet(QStringLiteral("format"))) {
        const std::optional<SaveImageType> t = TypeFromName(parser.value(QStringLiteral("format")));
        if (!t)
            return ParseFailure(QStringLiteral("unknown format %1 (choose jpg, tif or png)")
                                    .arg(Quote(parser.value(QStringLiteral("format")))));
        options.type = *t;
    }
    if (parser.isSet(QStringLiteral("output"))) {
        const std::optional<SaveImageType> fromName = TypeFromName(QFileInfo(output).suffix());
        if (parser.isSet(QStringLiteral("format"))) {
            if (fromName && *fromName != options.type)
                return ParseFailure(
                    QStringLiteral("%1 does not end in the extension of --format %2")
                        .arg(output, parser.value(QStringLiteral("format"))));
        } else if (fromName) {
            options.type = *fromName;
        } else {
            return ParseFailure(
                QStringLiteral("%1: name an output ending in .jpg, .tif or .png, or give --format")
                    .arg(output));
        }
    }
    if (parser.isSet(QStringLiteral("quality"))) {
        bool ok = false;
        const QString text = parser.value(QStringLiteral("quality"));
        const float q = text.toFloat(&ok);
        if (!ok || !(q > 0.0f && q <= 1.0f))
            return ParseFailure(
                QStringLiteral("--quality %1: give a number above 0 and at most 1, such as 0.9")
                    .arg(Quote(text)));
        if (options.type != SaveImageType::JPEG)
            return ParseFailure(QStringLiteral("--quality applies to JPEG output only"));
        options.jpegQuality = q;
    }
    if (!outDir.isEmpty() && !QFileInfo(outDir).isDir())
        return ParseFailure(QStringLiteral("%1: no such folder").arg(outDir));
    options.preview = parser.isSet(QStringLiteral("preview"));
    options.overwrite = parser.isSet(QStringLiteral("overwrite"));
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        options.jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || options.jobs < 1)
            return ParseFailure(QStringLiteral("--jobs needs a whole number of 1 or more"));
    }

    // Without the resource folder every look silently loses its textures (and
    // the factory presets are missing): such renders are not reported as done.
    const QString resources = Platform::ResourcePath();
    if (!Platform::IsFolder(resources)) {
        std::fprintf(stderr,
                     "kestrova-cli render: %s: the resource folder does not exist, so the looks' "
                     "textures cannot be read (check KESTROVA_RESOURCES or the installation)\n",
                     qPrintable(resources));
        return 1;
    }

    // --- The first controller: presets, validation ----------------------------------
    ConfigureImageCore();
    HeadlessView firstView;
    ImmediateScheduler firstScheduler;
    QElapsedTimer startClock;
    startClock.start();
    // A single photo is decoded while the looks load their textures.
    struct Prefetch {
        std::unique_ptr<SxImageRgbaBytes> photo;
        ImageStatus status;
    };
    auto prefetch = std::make_shared<Prefetch>();
    std::thread decoder;
    if (inputs.size() == 1) {
        decoder = std::thread([prefetch, path = QFile::encodeName(inputs.first()).toStdString()] {
            try {
                prefetch->photo = DecodeImageFile(path, &prefetch->status);
            } catch (const std::bad_alloc&) {
                prefetch->photo.reset();
                prefetch->status = {ImageError::OutOfMemory, {}};
            }
        });
    }
    struct JoinOnExit {
        std::thread& t;
        ~JoinOnExit() {
            if (t.joinable())
                t.join();
        }
    } joinDecoder{decoder};
    auto first = std::make_unique<AppController>(firstView, firstScheduler);
    if (options.verbose)
        std::fprintf(stderr, "looks ready in %lld ms\n",
                     static_cast<long long>(startClock.elapsed()));
    if (!options.recipe.presetName.isEmpty()) {
        const QString& name = options.recipe.presetName;
        int found = -1;
        for (int i = 0; i < first->effectCount() && found < 0; ++i) {
            if (lookGiven && i != options.recipe.lookIndex)
                continue;
            if (first->effectAt(i)->listEffectPresets().contains(name))
                found = i;
        }
        if (found < 0) {
            const QString where =
                lookGiven ? QStringLiteral("look %1").arg(lookNames.value(options.recipe.lookIndex))
                          : QStringLiteral("any look");
            return ParseFailure(QStringLiteral("no preset %1 for %2 (see 'kestrova-cli presets')")
                                    .arg(Quote(name), where));
        }
        options.recipe.lookIndex = found;
    }
    QString recipeError;
    if (!ApplyRecipe(*first, options.recipe, &recipeError))
        return ParseFailure(recipeError);
    const QString lookName = lookNames.value(options.recipe.lookIndex);

    // --- Plan every job -------------------------------------------------------------
    std::vector<Job> jobs;
    QSet<QString> inputFiles;
    for (const QString& in : inputs) {
        const QFileInfo info(in);
        inputFiles.insert(info.exists() ? info.canonicalFilePath() : info.absoluteFilePath());
    }
    QSet<QString> plannedOutputs;
    for (const QString& in : inputs) {
        Job job;
        job.input = in;
        const QFileInfo info(in);
        QString out;
        if (!output.isEmpty()) {
            out = output;
        } else {
            const QString name =
                QStringLiteral("%1-%2.%3")
                    .arg(info.completeBaseName(), lookName, ExtensionFor(options.type));
            const QString folder = outDir.isEmpty() ? info.path() : outDir;
            out = folder == QLatin1String(".") ? name : QDir(folder).filePath(name);
        }
        job.output = ForceExtension(out, options.type);
        const QFileInfo outInfo(job.output);
        const QString outKey =
            outInfo.exists() ? outInfo.canonicalFilePath() : outInfo.absoluteFilePath();
        if (inputFiles.contains(outKey)) {
            job.problem =
                QStringLiteral("%1: is an input and is never overwritten").arg(job.output);
        } else if (plannedOutputs.contains(outKey)) {
            job.problem =
                QStringLiteral("%1: the output of an earlier input has that name").arg(job.output);
        } else if (outInfo.exists() && !options.overwrite) {
            job.problem = QStringLiteral("%1: exists, use --overwrite").arg(job.output);
        }
        plannedOutputs.insert(outKey);
        jobs.push_back(job);
    }

    // --- How many at once, and threads for each ---------------------------------------
    const int cores = std::max(1, qEnvironmentVariableIsSet("KESTROVA_THREADS") ? WorkerThreads()
                                                                                : UsableCores());
    int workers = options.jobs;
    if (workers == 0) {
        int64_t perJob = 0;
        for (const Job& job : jobs)
            if (job.problem.isEmpty())
                perJob = std::max(perJob, EstimatedJobMemory(job.input));
        const int64_t available = AvailableMemory();
        int byMemory = cores;
        if (available > 0 && perJob > 0)
            byMemory = int(std::max<int64_t>(1, available * 8 / 10 / perJob));
        workers = std::min(cores, byMemory);
    }
    workers = std::max(1, std::min<int>(workers, int(jobs.size())));
    SetWorkerThreads(std::max(1, cores / workers));

    // --- Run ----------------------------------------------------------------------------
    Reporter reporter(int(jobs.size()), isatty(STDERR_FILENO) == 1);
    reporter.start();
    std::atomic<size_t> next{0};
    auto work = [&](AppController* app, HeadlessView* view) {
        DropOtherLooksTextures(*app, options.recipe.lookIndex);
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const Job& job = jobs[i];
            if (!job.problem.isEmpty()) {
                reporter.failed(job.problem);
                continue;
            }
            QString problem;
            bool ok = false;
            if (i == 0 && decoder.joinable()) {
                // Only the main thread reaches this: with one input there are no other workers.
                decoder.join();
                ok = RenderOne(*app, *view, options, job, &problem, std::move(prefetch->photo),
                               &prefetch->status);
            } else {
                ok = RenderOne(*app, *view, options, job, &problem);
            }
            if (ok)
                reporter.succeeded(job.input, job.output);
            else
                reporter.failed(problem);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) {
        threads.emplace_back([&] {
            // Each job has its own controller: its looks, its photo, its buffers.
            HeadlessView view;
            ImmediateScheduler scheduler;
            AppController app(view, scheduler);
            QString ignored;
            ApplyRecipe(app, options.recipe, &ignored);
            work(&app, &view);
        });
    }
    work(first.get(), &firstView);
    for (std::thread& t : threads)
        t.join();
    reporter.finish();
    return reporter.failedCount() > 0 ? 1 : 0;
}
