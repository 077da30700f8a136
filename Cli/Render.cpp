// `kestrova-cli render`: photos through a look, one or many, on the very
// controller the window uses, so that a photo comes out as the window saves it.
//
// The command runs in four steps: parse the command line into a request, plan
// every job's output, size the workers to the cores and the memory, and run
// the jobs. Between the first two the first controller is made, which finds
// the preset's look and checks the recipe before anything is written.

#include "AppCommands.h"
#include "AppController.h"
#include "BatchInputs.h"
#include "BatchReport.h"
#include "BatchRules.h"
#include "CliCommands.h"
#include "CliManual.h"
#include "EffectRegistry.h"
#include "ExportSize.h"
#include "HeadlessView.h"
#include "ImageFormats.h"
#include "ImageProbe.h"
#include "Imager.h"
#include "Manifest.h"
#include "OutputNames.h"
#include "Parallel.h"
#include "Platform.h"
#include "PresetFiles.h"
#include "Progress.h"
#include "Streaming.h"
#include "TempFiles.h"
#include "TextureMasks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QSysInfo>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace {

// A preset body is a few hundred bytes of text.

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
    std::optional<SavedLook> savedLook; // --look-from: a saved photo's look
    bool random = false;
    std::vector<FieldSetting> settings;
    bool allowOutOfRange = false; // --set may go past a slider's ends
};

struct Job {
    QString input;
    QString output;  // the name written
    QString problem; // set when the input is refused before rendering
    // The output exists and --skip-existing may count it as done: it is, when
    // it decodes and carries this run's settings digest.
    bool skip = false;
};

// The command line, checked.
struct Request {
    Recipe recipe;
    bool lookGiven = false;
    QStringList inputs;
    std::optional<Shard> shard;
    QString output; // -o as typed
    QString outDir;
    ImageFormatId type = ImageFormatId::JPEG;
    float quality = 1.0f; // for a format that takes one
    bool preview = false;
    std::optional<PhotoRegion> region; // only this rectangle of the full-size render
    ExportSize size;                   // --long-edge or --scale; the full size by default
    QString nameTemplate;              // --name, or empty for <input name>-<look>.<ext>
    QString presetLabel;               // {preset}: the preset's name, or the preset file's
    bool overwrite = false;
    bool skipExisting = false;
    bool json = false;
    bool verbose = false;
    bool stripMetadata = false; // write none of the photo's EXIF, IPTC and XMP
    bool stripLocation = false; // keep them but without any location field
    int jobs = 0;               // 0 = automatic
    QString report;             // --report: the manifest appended to
    std::string settings;       // the digest of how every output is made
};

QString Quote(const QString& s) {
    return QStringLiteral("\"%1\"").arg(s);
}

QStringList LookNames() {
    QStringList names;
    for (const LookInfo& info : Looks())
        names << QString::fromLatin1(info.cliName);
    return names;
}

int ParseFailure(const QString& message) {
    std::fprintf(stderr, "kestrova-cli render: %s\n", LogTextFor(stderr, message).c_str());
    std::fprintf(stderr, "Try 'kestrova-cli render --help'.\n");
    return CliUsage;
}

// A preset file given on the command line: a shared preset (which names its
// look and its name) or a bare preset body, read only if it is a small
// regular file of UTF-8 text (the store's own presets keep their reading
// rules). Answers the body's lines, or a message naming the file; *shared
// gets the shared preset's look and name.
std::optional<QStringList> ReadPresetFile(const QString& path, std::optional<SharedPreset>* shared,
                                          QString* error) {
    const std::optional<QString> text = ReadPresetText(path, error);
    if (!text)
        return std::nullopt;
    if (IsSharedPresetText(*text)) {
        *shared = ParseSharedPreset(path, *text, error);
        if (!*shared)
            return std::nullopt;
        return (*shared)->lines;
    }
    return GenericEffectController::splitPresetBody(*text);
}

// --- The command line ---------------------------------------------------

// The command line as typed, each value already checked on its own by its
// option's row; CheckRequest checks them together.
struct RenderLine {
    std::optional<int> lookIndex;
    std::optional<QString> preset;
    std::optional<QString> presetFile;
    std::optional<QString> lookFrom;
    bool random = false;
    bool allowOutOfRange = false;
    std::vector<FieldSetting> settings;
    std::optional<QString> output;
    std::optional<QString> outDir;
    std::optional<ImageFormatId> format;
    QString formatText;
    std::optional<float> quality;
    bool preview = false;
    std::optional<PhotoRegion> region;
    std::optional<ExportSize> size;
    QString sizeOption; // the option that gave `size`, for messages
    int sizeOptions = 0;
    std::optional<QString> nameTemplate;
    QStringList inputLists;
    bool nul = false;
    std::optional<QString> shardText;
    std::optional<QString> shardFromEnv;
    int jobs = 0;
    bool overwrite = false;
    bool skipExisting = false;
    std::optional<QString> report;
    bool json = false;
    bool stripMetadata = false;
    bool stripLocation = false;
    bool verbose = false;
};

// A row's handler that records the value as typed.
std::function<bool(const QString&, QString*)> Text(std::optional<QString>& slot) {
    return [&slot](const QString& value, QString*) {
        slot = value;
        return true;
    };
}

// render's options, one row each. (Longer than a function should be: it is
// the table itself, and a row split off would only be harder to find.)
CommandTable RenderOptions(RenderLine& l) {
    const QStringList lookNames = LookNames();
    QStringList formats;
    for (const ImageFormat& f : ImageFormats())
        if (f.encode)
            formats << QString::fromLatin1(f.extensions[0]);
    CommandTable t;
    t.program = QStringLiteral("kestrova-cli");
    t.name = QStringLiteral("render");
    t.summary = QStringLiteral(
        "Render photos with a look, a preset or a random look (one or many, in parallel).");
    t.description =
        QStringLiteral(
            "Renders photos with a look and writes them beside the inputs (or in --out-dir)\n"
            "as <input name>-<look>.<format>. Many inputs render in parallel; a batch can be\n"
            "read from a list, split into shards for several processes or machines, and run\n"
            "again after an interruption with --skip-existing.\n"
            "\n") +
        ExitStatusHelp();
    t.options = {
        {{QStringLiteral("look")},
         QStringLiteral("LOOK"),
         QStringLiteral("The look: %1 (default %2).")
             .arg(lookNames.join(QStringLiteral(", ")), lookNames.value(0)),
         [&l, lookNames](const QString& name, QString* error) {
             const LookInfo* info = FindLook(name.toStdString());
             if (!info) {
                 *error = QStringLiteral("unknown look %1 (choose %2)")
                              .arg(Quote(name), lookNames.join(QStringLiteral(", ")));
                 return false;
             }
             l.lookIndex = info->index;
             return true;
         },
         Completion::Choice,
         lookNames},
        {{QStringLiteral("preset")},
         QStringLiteral("NAME"),
         QStringLiteral("Apply the stored preset NAME (see 'kestrova-cli presets'). "
                        "Without --look, the first look that has it."),
         [&l](const QString& name, QString* error) {
             if (name.isEmpty()) {
                 *error = QStringLiteral("--preset needs a name");
                 return false;
             }
             l.preset = name;
             return true;
         },
         Completion::Preset},
        {{QStringLiteral("preset-file")},
         QStringLiteral("FILE"),
         QStringLiteral("Apply the preset body in FILE (UTF-8 text, at most 64 KiB)."),
         Text(l.presetFile),
         Completion::File},
        {{QStringLiteral("look-from")},
         QStringLiteral("SAVED"),
         QStringLiteral("Apply the look recorded in SAVED, a photo Kestrova saved (its look, "
                        "preset and record travel in the file's metadata). Rendered from the "
                        "same original with the same format and size, the output has the "
                        "bytes of SAVED."),
         Text(l.lookFrom),
         Completion::File},
        {{QStringLiteral("random")},
         QString(),
         QStringLiteral("A random look of the chosen look for every photo."),
         Switch(l.random)},
        {{QStringLiteral("set")},
         QStringLiteral("FIELD=VALUE"),
         QStringLiteral("Set one field of the look's record after the preset, named by "
                        "the window's label (fade-out) or the field name (imageFadeOut); "
                        "see 'kestrova-cli looks'. Repeatable."),
         [&l](const QString& s, QString* error) {
             const qsizetype eq = s.indexOf(QLatin1Char('='));
             if (eq <= 0) {
                 *error = QStringLiteral("--set %1: expected FIELD=VALUE").arg(s);
                 return false;
             }
             l.settings.push_back({s.left(eq), s.mid(eq + 1)});
             return true;
         }},
        {{QStringLiteral("allow-out-of-range")},
         QString(),
         QStringLiteral("Let --set give a field a value past the ends of its slider."),
         Switch(l.allowOutOfRange)},
        {{QStringLiteral("o"), QStringLiteral("output")},
         QStringLiteral("OUTPUT"),
         QStringLiteral("Output file (one input only). An extension that names the format "
                        "(%1) is kept as typed; otherwise the format's extension is added.")
             .arg(QString::fromStdString(WritableExtensions(true))),
         Text(l.output),
         Completion::Extension,
         FileExtensions(true)},
        {{QStringLiteral("out-dir")},
         QStringLiteral("DIR"),
         QStringLiteral("Folder for the outputs (made if missing)."),
         Text(l.outDir),
         Completion::Folder},
        {{QStringLiteral("format")},
         QStringLiteral("FORMAT"),
         QStringLiteral("Output format: %1 (default jpg, or the extension of -o).")
             .arg(QString::fromStdString(WritableFormatNames())),
         [&l](const QString& name, QString* error) {
             l.format = TypeOfExtension(name);
             l.formatText = name;
             if (!l.format)
                 *error = QStringLiteral("unknown format %1 (choose %2)")
                              .arg(Quote(name), QString::fromStdString(WritableFormatNames()));
             return l.format.has_value();
         },
         Completion::Choice,
         formats},
        {{QStringLiteral("quality")},
         QStringLiteral("Q"),
         QStringLiteral("Quality from 0 to 1 of %1 output (default 1, the highest: a JPEG "
                        "keeps full colour detail, a WebP is lossless).")
             .arg(QString::fromStdString(WritableFormatNames(FormatsListed::WithQuality))),
         [&l](const QString& text, QString* error) {
             bool ok = false;
             const float q = text.toFloat(&ok);
             if (!ok || !(q > 0.0f && q <= 1.0f)) {
                 *error = QStringLiteral(
                              "--quality %1: give a number above 0 and at most 1, such as 0.9")
                              .arg(Quote(text));
                 return false;
             }
             l.quality = q;
             return true;
         }},
        {{QStringLiteral("preview")},
         QString(),
         QStringLiteral("Write the preview render (fitted into %1 x %2) instead of the full size.")
             .arg(kPreviewBoxWidth)
             .arg(kPreviewBoxHeight),
         Switch(l.preview)},
        {{QStringLiteral("region")},
         QStringLiteral("X,Y,W,H"),
         QStringLiteral("Write only the rectangle of W x H pixels at column X, row Y of the "
                        "full-size render (of the photo turned upright), the same pixels as "
                        "the whole render holds there; made from the rows it covers. A "
                        "rectangle not inside the photo is refused with the photo's size."),
         [&l](const QString& text, QString* error) {
             const QStringList parts = text.split(QLatin1Char(','));
             std::array<int, 4> v{};
             bool ok = parts.size() == 4;
             for (int i = 0; ok && i < 4; ++i)
                 v[size_t(i)] = parts[i].trimmed().toInt(&ok);
             if (!ok || v[0] < 0 || v[1] < 0 || v[2] < 1 || v[3] < 1) {
                 *error = QStringLiteral("--region %1: give X,Y,W,H in whole pixels (X and Y 0 "
                                         "or more, W and H 1 or more), such as 100,50,640,480")
                              .arg(Quote(text));
                 return false;
             }
             l.region = PhotoRegion{v[0], v[1], v[2], v[3]};
             return true;
         }},
        {{QStringLiteral("long-edge")},
         QStringLiteral("N"),
         QStringLiteral("Save the render with its long edge N pixels (the other in proportion), "
                        "made from the full-size render by area average; a photo already that "
                        "small is saved at its full size, never enlarged."),
         [&l](const QString& text, QString* error) {
             l.size = ParseLongEdge(text, error);
             if (!l.size)
                 *error = QStringLiteral("--long-edge") + error->mid(9);
             l.sizeOption = QStringLiteral("--long-edge");
             ++l.sizeOptions;
             return l.size.has_value();
         }},
        {{QStringLiteral("scale")},
         QStringLiteral("P"),
         QStringLiteral("Save the render at P percent of its full size (above 0 and at most "
                        "100), made by area average."),
         [&l](const QString& text, QString* error) {
             l.size = ParseScale(text, error);
             if (!l.size)
                 *error = QStringLiteral("--") + *error;
             l.sizeOption = QStringLiteral("--scale");
             ++l.sizeOptions;
             return l.size.has_value();
         }},
        {{QStringLiteral("name")},
         QStringLiteral("TEMPLATE"),
         QStringLiteral("Name the outputs by TEMPLATE, in the input's folder or --out-dir: "
                        "{stem} the input's name without its extension, {look}, {preset} (the "
                        "preset's name, 'random' with --random, else empty), {n} the input's "
                        "number in the list from 1 ({n:04} with zeros to 4 digits), {ext} the "
                        "format's extension, which is added when the name does not end in it. "
                        "A template that gives two inputs one name is refused before anything "
                        "is written."),
         Text(l.nameTemplate)},
        {{QStringLiteral("inputs-from")},
         QStringLiteral("FILE"),
         QStringLiteral("Read input paths from FILE, one a line ('-' for standard input); "
                        "repeatable, and added to the INPUT arguments."),
         [&l](const QString& list, QString*) {
             l.inputLists << list;
             return true;
         },
         Completion::File},
        {{QStringLiteral("0"), QStringLiteral("null")},
         QString(),
         QStringLiteral("The lists of --inputs-from are NUL-separated (find -print0)."),
         Switch(l.nul)},
        {{QStringLiteral("shard")},
         QStringLiteral("K/N"),
         QStringLiteral("Render only part K of N of the inputs (1 <= K <= N). The parts "
                        "depend only on the list, so N processes given the same list render "
                        "every input exactly once."),
         Text(l.shardText)},
        {{QStringLiteral("shard-from-env")},
         QStringLiteral("VAR/N"),
         QStringLiteral("As --shard, with the part's 0-based index (0 to N-1) read from the "
                        "environment variable VAR, e.g. JOB_COMPLETION_INDEX/8 or "
                        "SLURM_ARRAY_TASK_ID/8."),
         Text(l.shardFromEnv)},
        {{QStringLiteral("jobs")},
         QStringLiteral("N"),
         QStringLiteral("Photos rendered at once (default: as many as the cores "
                        "and the memory allow)."),
         [&l](const QString& text, QString* error) {
             bool ok = false;
             l.jobs = text.toInt(&ok);
             if (ok && l.jobs >= 1)
                 return true;
             *error = QStringLiteral("--jobs needs a whole number of 1 or more");
             return false;
         }},
        {{QStringLiteral("overwrite")},
         QString(),
         QStringLiteral("Replace existing output files (with --skip-existing: those not "
                        "counted as done)."),
         Switch(l.overwrite)},
        {{QStringLiteral("skip-existing")},
         QString(),
         QStringLiteral("Count an existing output as done when it decodes and was rendered "
                        "with the same settings (its metadata records them), so that an "
                        "interrupted batch run again with the same command renders only the "
                        "rest. Any other existing output is reported, or with --overwrite "
                        "rendered again."),
         Switch(l.skipExisting)},
        {{QStringLiteral("report")},
         QStringLiteral("FILE"),
         QStringLiteral("Append one JSON line per input (shard, host, version, settings "
                        "digest, input, output, size, SHA-256, status, message, milliseconds) "
                        "and a summary line to FILE. Each line is written whole, so the shards "
                        "of a batch may share one file."),
         Text(l.report),
         Completion::File},
        {{QStringLiteral("json")},
         QString(),
         QStringLiteral("Write one JSON object per photo (input, output, status, message, "
                        "milliseconds) and a summary object on standard output."),
         Switch(l.json)},
        {{QStringLiteral("strip-metadata")},
         QString(),
         QStringLiteral("Write none of the photo's metadata (EXIF, IPTC, XMP) into the output."),
         Switch(l.stripMetadata)},
        {{QStringLiteral("strip-location")},
         QString(),
         QStringLiteral("Keep the photo's metadata but leave out where it was taken (GPS, city, "
                        "region, country)."),
         Switch(l.stripLocation)},
        {{QStringLiteral("verbose")},
         QString(),
         QStringLiteral("Print the time each photo took to open, render and write."),
         Switch(l.verbose)},
    };
    t.arguments = {{QStringLiteral("INPUT"), QStringLiteral("[INPUT...]"),
                    QStringLiteral("Photos to render."), Completion::Extension,
                    FileExtensions(false)}};
    return t;
}

// The options checked together, before any file is read: answers an empty
// string, or what is wrong.
QString CheckRequest(const RenderLine& l) {
    if (l.nul && l.inputLists.isEmpty())
        return QStringLiteral("-0 applies to --inputs-from lists; none is given");
    if (l.shardText && l.shardFromEnv)
        return QStringLiteral("--shard and --shard-from-env exclude one another");
    if (int(l.preset.has_value()) + int(l.presetFile.has_value()) + int(l.lookFrom.has_value()) +
            int(l.random) >
        1)
        return QStringLiteral(
            "--preset, --preset-file, --look-from and --random exclude one another");
    if (l.output && l.outDir)
        return QStringLiteral("-o and --out-dir exclude one another");
    if (l.sizeOptions > 1)
        return QStringLiteral(
            "--long-edge and --scale exclude one another, and each is given once");
    if (l.size && l.region)
        return QStringLiteral("%1 and --region exclude one another").arg(l.sizeOption);
    if (l.size && l.preview)
        return QStringLiteral("%1 and --preview exclude one another").arg(l.sizeOption);
    if (l.nameTemplate) {
        if (l.output)
            return QStringLiteral("-o and --name exclude one another");
        if (QString why = CheckNameTemplate(*l.nameTemplate); !why.isEmpty())
            return QStringLiteral("--name %1: %2").arg(Quote(*l.nameTemplate), why);
    }
    if (l.output) {
        if (l.output->isEmpty() || NamesAFolder(*l.output))
            return QStringLiteral(
                       "%1: is a folder; -o names the output file (use --out-dir for a folder)")
                .arg(*l.output);
        const std::optional<ImageFormatId> fromName = TypeOfExtension(FileExtension(*l.output));
        if (l.format && fromName && *fromName != *l.format)
            return QStringLiteral("%1 does not end in the extension of --format %2")
                .arg(*l.output, l.formatText);
        if (!l.format && !fromName)
            return QStringLiteral("%1: name an output ending in %2, or give --format")
                .arg(*l.output, QString::fromStdString(WritableExtensions(true)));
    }
    const ImageFormatId type = l.format   ? *l.format
                               : l.output ? *TypeOfExtension(FileExtension(*l.output))
                                          : ImageFormatId::JPEG;
    if (l.quality && !FormatInfo(type).takesQuality)
        return QStringLiteral("--quality applies to %1 output only")
            .arg(QString::fromStdString(WritableFormatNames(FormatsListed::WithQuality)));
    if (l.region && l.preview)
        return QStringLiteral("--region and --preview exclude one another");
    if (l.report && l.report->isEmpty())
        return QStringLiteral("--report needs a file name");
    return {};
}

// Fills *request from the checked line: reads the input lists and the preset
// file, and checks what depends on them. Answers an empty string, or what is
// wrong. Nothing is written.
QString BuildRequest(const RenderLine& l, const QStringList& arguments, Request* request) {
    Request& r = *request;
    r.inputs = arguments;
    for (const QString& list : l.inputLists) {
        QString error;
        if (!ReadInputList(list, l.nul, &r.inputs, &error))
            return error;
    }
    if (r.inputs.isEmpty() && l.inputLists.isEmpty())
        return QStringLiteral("no input photo given");
    QString shardError;
    if (l.shardText)
        r.shard = ParseShard(*l.shardText, &shardError);
    else if (l.shardFromEnv)
        r.shard = ShardFromEnvironment(*l.shardFromEnv, &shardError);
    if ((l.shardText || l.shardFromEnv) && !r.shard)
        return shardError;
    if (l.output && (r.inputs.size() != 1 || r.shard))
        return QStringLiteral("-o names one output; use --out-dir for several inputs");

    r.lookGiven = l.lookIndex.has_value();
    r.recipe.lookIndex = l.lookIndex.value_or(0);
    r.recipe.random = l.random;
    r.recipe.presetName = l.preset.value_or(QString());
    r.presetLabel = l.preset       ? *l.preset
                    : l.presetFile ? QFileInfo(*l.presetFile).completeBaseName()
                                   : QString();
    if (l.presetFile) {
        r.recipe.presetFile = *l.presetFile;
        QString error;
        std::optional<SharedPreset> shared;
        r.recipe.presetLines = ReadPresetFile(r.recipe.presetFile, &shared, &error);
        if (!r.recipe.presetLines)
            return error;
        if (shared) {
            // A shared preset is for its own look.
            if (l.lookIndex && *l.lookIndex != shared->lookIndex)
                return QStringLiteral("--preset-file %1 is a preset of %2, not of --look %3")
                    .arg(r.recipe.presetFile, LookNames().value(shared->lookIndex),
                         LookNames().value(*l.lookIndex));
            r.recipe.lookIndex = shared->lookIndex;
            r.lookGiven = true;
            r.presetLabel = shared->name;
        }
    }
    if (l.lookFrom) {
        QString error;
        r.recipe.savedLook = ReadSavedLook(*l.lookFrom, &error);
        if (!r.recipe.savedLook)
            return error;
        // The saved photo's look is its own.
        if (l.lookIndex && *l.lookIndex != r.recipe.savedLook->lookIndex)
            return QStringLiteral("--look-from %1 has a look of %2, not of --look %3")
                .arg(*l.lookFrom, LookNames().value(r.recipe.savedLook->lookIndex),
                     LookNames().value(*l.lookIndex));
        r.recipe.lookIndex = r.recipe.savedLook->lookIndex;
        r.lookGiven = true;
        r.presetLabel = r.recipe.savedLook->presetName;
        if (r.recipe.savedLook->version != Platform::ApplicationVersion())
            std::fprintf(stderr,
                         "kestrova-cli render: note: %s was saved by Kestrova %s and this is %s; "
                         "its look is applied, but the pixels may differ\n",
                         LogTextFor(stderr, *l.lookFrom).c_str(),
                         LogTextFor(stderr, r.recipe.savedLook->version).c_str(),
                         LogTextFor(stderr, Platform::ApplicationVersion()).c_str());
    }
    r.recipe.settings = l.settings;
    r.recipe.allowOutOfRange = l.allowOutOfRange;

    r.output = l.output.value_or(QString());
    r.outDir = l.outDir.value_or(QString());
    r.type = l.format   ? *l.format
             : l.output ? *TypeOfExtension(FileExtension(r.output))
                        : ImageFormatId::JPEG;
    r.quality = l.quality.value_or(1.0f);
    r.preview = l.preview;
    r.region = l.region;
    r.size = l.size.value_or(ExportSize::full());
    r.nameTemplate = l.nameTemplate.value_or(QString());
    r.overwrite = l.overwrite;
    r.skipExisting = l.skipExisting;
    r.json = l.json;
    r.verbose = l.verbose;
    r.report = l.report.value_or(QString());
    r.stripMetadata = l.stripMetadata;
    r.stripLocation = l.stripLocation;
    r.jobs = l.jobs;
    return {};
}

// Parses, checks and reads the command line into *request; answers -1 to go
// on, else the exit status (help or an error). Nothing is written: the output
// folder is made once the recipe has been checked too (RenderCommand).
int ParseRequest(const QStringList& arguments, Request* request) {
    RenderLine line;
    const CommandTable table = RenderOptions(line);
    const ParsedLine parsed = ParseOptions(table, arguments);
    if (!parsed.ok)
        return ParseFailure(parsed.error);
    if (parsed.help) {
        std::fputs(qPrintable(HelpText(table)), stdout);
        return CliOk;
    }
    if (QString error = CheckRequest(line); !error.isEmpty())
        return ParseFailure(error);
    if (QString error = BuildRequest(line, parsed.arguments, request); !error.isEmpty())
        return ParseFailure(error);
    return -1;
}

} // namespace

CommandTable RenderTable() {
    static RenderLine unused;
    return RenderOptions(unused);
}

namespace {

// --- The look ---------------------------------------------------------------------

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

// The texture names of a preset file must name shipped textures, as --set's
// do; a path or an unknown name is refused with the message --set gives.
bool CheckPresetFileTextures(LookController& look, const Recipe& recipe, QString* error) {
    QString why;
    if (CheckPresetTextures(look, *recipe.presetLines, &why))
        return true;
    *error = QStringLiteral("--preset-file %1: %2").arg(recipe.presetFile, why);
    return false;
}

// Makes the recipe's look active with the recipe's record. The random draw is
// not part of it (every photo gets its own). `check` also checks what the
// record names (the first controller does, the others repeat the same steps).
bool ApplyRecipe(AppController& app, const Recipe& recipe, bool check, QString* error) {
    LookController* look = app.effectAt(recipe.lookIndex);
    app.setActiveEffect(look);
    if (recipe.savedLook) {
        app.applySavedLook(*recipe.savedLook);
    } else if (!recipe.presetName.isEmpty()) {
        // In force: the saved files' look record names it.
        app.presetSelected(recipe.presetName, recipe.lookIndex);
    } else if (recipe.presetLines) {
        look->loadEffectPresetData(recipe.presetLines);
        if (check && !CheckPresetFileTextures(*look, recipe, error))
            return false;
    }
    for (const FieldSetting& s : recipe.settings) {
        QString why;
        if (!look->setFieldFromText(s.field, s.value, &why)) {
            *error = QStringLiteral("--set %1=%2: %3").arg(s.field, s.value, why);
            return false;
        }
        // The window's sliders run over a range; a value past it is refused
        // unless asked for (the looks compute with any number).
        const FieldDescriptor* f = LookUpField(look->fields(), s.field).field;
        if (check && !recipe.allowOutOfRange && f && f->kind == FieldKind::Real &&
            f->control == ControlKind::Slider && f->sliderMax > f->sliderMin) {
            const float v = look->realValue(*f);
            if (v < f->sliderMin || v > f->sliderMax) {
                *error = QStringLiteral("--set %1=%2: %1 runs from %3 to %4 (--allow-out-of-range "
                                        "takes the value as given)")
                             .arg(s.field, s.value)
                             .arg(double(f->sliderMin))
                             .arg(double(f->sliderMax));
                return false;
            }
        }
    }
    return true;
}

// Finds the look of --preset NAME when no --look is given (the first look that
// has it); answers -1 to go on, else the exit status.
int ResolvePreset(AppController& app, Request& r) {
    if (r.recipe.presetName.isEmpty())
        return -1;
    const QString& name = r.recipe.presetName;
    int found = -1;
    for (int i = 0; i < app.effectCount() && found < 0; ++i) {
        if (r.lookGiven && i != r.recipe.lookIndex)
            continue;
        if (app.effectAt(i)->listEffectPresets().contains(name))
            found = i;
    }
    if (found < 0) {
        const QString where =
            r.lookGiven ? QStringLiteral("look %1").arg(LookNames().value(r.recipe.lookIndex))
                        : QStringLiteral("any look");
        return ParseFailure(QStringLiteral("no preset %1 for %2 (see 'kestrova-cli presets')")
                                .arg(Quote(name), where));
    }
    r.recipe.lookIndex = found;
    return -1;
}

// --- The outputs ------------------------------------------------------------

// The digest of everything that decides an output's bytes besides its input:
// the program's version (its looks, textures and writers), the look and its
// record (or, with --random, what the draws start from), the format, its
// quality, the size and what is kept of the photo's metadata. It goes into
// every output's metadata, so --skip-existing can tell a finished render of
// the same batch from any other file of that name.
std::string SettingsDigest(const Request& r, const QString& lookName, LookController& look) {
    RenderSettings settings;
    settings.lookName = lookName;
    settings.random = r.recipe.random;
    if (r.recipe.random) {
        for (const FieldSetting& set : r.recipe.settings)
            settings.randomSets << QStringLiteral("%1=%2").arg(set.field, set.value);
    } else {
        settings.record = look.getEffectPresetForSave();
    }
    settings.type = r.type;
    settings.quality = r.quality;
    settings.preview = r.preview;
    settings.size = r.size;
    settings.region = r.region;
    settings.keepMetadata = !r.stripMetadata;
    settings.keepLocation = !r.stripLocation;
    return RenderSettingsDigest(settings);
}

QString ExistsMessage(const QString& output) {
    return QStringLiteral("%1: exists, use --overwrite (or --skip-existing)").arg(output);
}

// The output of input i (a position in r.inputs) without -o: by --name's
// template, else <input name>-<look>.<ext>, in --out-dir or the input's folder.
QString PlannedName(const Request& r, const QString& lookName, int i) {
    const QFileInfo info(r.inputs[i]);
    QString name;
    if (r.nameTemplate.isEmpty()) {
        name = BatchOutputName(r.inputs[i], lookName, r.type);
    } else {
        NameFields fields;
        fields.stem = info.completeBaseName();
        fields.look = lookName;
        fields.preset = r.recipe.random ? QStringLiteral("random") : r.presetLabel;
        fields.number = i + 1;
        fields.extension = ExtensionFor(r.type);
        name = OutputNameFor(FillNameTemplate(r.nameTemplate, fields), r.type);
    }
    const QString folder = r.outDir.isEmpty() ? info.path() : r.outDir;
    return folder == QLatin1String(".") ? name : QDir(folder).filePath(name);
}

// With --name, two inputs given one output name refuse the whole run before
// anything is written: answers what is wrong, or an empty string.
QString CheckTemplateNames(const Request& r, const QString& lookName) {
    if (r.nameTemplate.isEmpty())
        return {};
    QHash<QString, int> seen;
    for (int i = 0; i < int(r.inputs.size()); ++i) {
        const QString out = PlannedName(r, lookName, i);
        const QString key = FileKey(out);
        const auto it = seen.constFind(key);
        if (it != seen.constEnd())
            return QStringLiteral("--name %1 gives %2 and %3 the same output %4; add {n} or "
                                  "{stem} to the template")
                .arg(Quote(r.nameTemplate), r.inputs[*it], r.inputs[i], out);
        seen.insert(key, i);
    }
    return {};
}

// The jobs of this process (`mine`, positions in r.inputs, in the order they
// run). Every input's output name is planned over the whole list first, in
// `order`, so that an output naming an input or the output of an earlier
// input is refused alike in every shard.
std::vector<Job> PlanOutputs(const Request& r, const QString& lookName,
                             const std::vector<int>& order, const std::vector<int>& mine) {
    const qsizetype count = r.inputs.size();
    QSet<QString> inputFiles;
    for (const QString& in : r.inputs)
        inputFiles.insert(FileKey(in));
    std::vector<QString> outputs(static_cast<size_t>(count));
    std::vector<QString> problems(static_cast<size_t>(count));
    QSet<QString> planned;
    for (const int i : order) {
        QString out;
        if (!r.output.isEmpty()) {
            out = OutputNameFor(r.output, r.type);
        } else {
            out = PlannedName(r, lookName, i);
        }
        const QString key = FileKey(out);
        if (inputFiles.contains(key))
            problems[size_t(i)] =
                QStringLiteral("%1: is an input and is never overwritten").arg(out);
        else if (planned.contains(key))
            problems[size_t(i)] =
                QStringLiteral("%1: the output of an earlier input has that name").arg(out);
        planned.insert(key);
        outputs[size_t(i)] = out;
    }
    std::vector<Job> jobs;
    jobs.reserve(mine.size());
    for (const int i : mine) {
        Job job{r.inputs[i], outputs[size_t(i)], problems[size_t(i)]};
        if (job.problem.isEmpty()) {
            QString why;
            switch (CheckOutput(job.output, &why)) {
            case OutputState::Free:
                break;
            case OutputState::Exists:
                if (r.skipExisting)
                    job.skip = true;
                else if (!r.overwrite)
                    job.problem = ExistsMessage(job.output);
                break;
            case OutputState::Refused:
                job.problem = QStringLiteral("%1: %2").arg(job.output, why);
                break;
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// --- The workers ------------------------------------------------------------

// Photos rendered at once: as many as the cores allow, fewer when the
// largest photo's render would not fit in the memory left. Each worker's
// kernels then share the cores among themselves.
int SizeWorkers(const Request& r, const std::vector<Job>& jobs, bool* roomAhead) {
    const int cores = std::max(1, qEnvironmentVariableIsSet("KESTROVA_THREADS") ? WorkerThreads()
                                                                                : UsableCores());
    int renderable = 0;
    int64_t perJob = 0;
    for (const Job& job : jobs) {
        // An output that may be skipped is decoded to check it, and with
        // --overwrite may be rendered again.
        if (!job.problem.isEmpty())
            continue;
        ++renderable;
        if (r.jobs == 0)
            perJob = std::max(perJob, EstimatedRenderBytes(ProbeImageSize(job.input)));
    }
    int workers = r.jobs;
    int64_t byMemory = INT32_MAX;
    if (workers == 0) {
        const int64_t available = Platform::AvailableMemory();
        if (available > 0 && perJob > 0)
            byMemory = std::max<int64_t>(available / 10 * 8 / perJob, 1);
        workers = int(std::min<int64_t>(cores, byMemory));
    }
    workers = std::max(1, std::min(workers, renderable));
    // A worker holds a second photo while it decodes one ahead.
    *roomAhead = byMemory >= 2 * int64_t(workers);
    SetWorkerThreads(std::max(1, cores / workers));
    return workers;
}

// --- The run ------------------------------------------------------------------

// A photo decoded on a thread of its own, its rows announced as they come:
// while the looks are made, and while the render follows the decoder down
// the photo.
struct Prefetch {
    RowFeed feed;
    std::unique_ptr<SxImageRgbaBytes> photo;
    ImageStatus status;
    PhotoMetadata metadata;
    std::thread thread;

    // `decoded`, when given, is called on the decoding thread once the decode
    // has ended, whatever its outcome.
    void start(const QString& input, std::function<void()> decoded = {}) {
        thread = std::thread(
            [this, path = Platform::PathBytes(input).toStdString(), decoded = std::move(decoded)] {
                try {
                    photo = DecodeImageFile(path, &status, feed, &metadata);
                } catch (const std::bad_alloc&) {
                    photo.reset();
                    status = {ImageError::OutOfMemory, {}};
                }
                if (decoded)
                    decoded();
            });
    }
    // Waits for the decoder and hands over its answer.
    std::unique_ptr<SxImageRgbaBytes> take(ImageStatus* answer) {
        if (thread.joinable())
            thread.join();
        *answer = status;
        return std::move(photo);
    }
    ~Prefetch() {
        if (thread.joinable())
            thread.join();
    }
};

// How every render of the run is saved beyond its pixels; `metadata` is the
// photo's, kept while the options are in use.
PhotoSaveOptions SaveOptionsFor(const Request& r, const PhotoMetadata& metadata) {
    PhotoSaveOptions options;
    options.metadata = r.stripMetadata ? nullptr : &metadata;
    options.stripLocation = r.stripLocation;
    options.quality = r.quality;
    // Checked when the jobs were planned, and again by the rename itself: a
    // file made meanwhile (by another run) is not replaced either.
    options.replaceExisting = r.overwrite;
    options.renderSettings = r.settings;
    return options;
}

// What a save left out of its file (metadata no segment of a JPEG holds).
void PrintSaveWarnings(const ImageStatus& status) {
    for (const std::string& warning : status.warnings)
        std::fprintf(stderr, "kestrova-cli: %s\n",
                     LogTextFor(stderr, Platform::MessageFromBytes(warning)).c_str());
}

// The one full-size save; a look that ends row by row is rendered and
// written band by band behind the decoder.
bool RenderFullSize(AppController& app, HeadlessView& view, const Request& r, const Job& job,
                    QString* problem, int* writeError, Prefetch* prefetched, WorkProgress* progress,
                    const std::function<void()>& decoded, const QElapsedTimer& clock) {
    Prefetch own;
    if (!prefetched) {
        own.start(job.input, decoded);
        prefetched = &own;
    }
    // The photo's metadata is read before the decoder announces its first
    // rows, so it is there when the writer starts.
    FullSizeOutput out;
    out.path = job.output;
    out.type = r.type;
    out.flatten = !FormatInfo(r.type).keepsAlpha;
    out.size = r.size;
    out.region = r.region;
    out.options = SaveOptionsFor(r, prefetched->metadata);
    out.options.progress = progress;
    ImageStatus status;
    const bool ok = app.saveFullSizeFollowingDecode(
        job.input, prefetched->feed, [prefetched](ImageStatus* s) { return prefetched->take(s); },
        out, &status, problem);
    if (!ok) {
        *writeError = status.systemError;
        if (*writeError == EEXIST)
            *problem = ExistsMessage(job.output);
        else if (problem->isEmpty())
            *problem = view.lastError.isEmpty()
                           ? QStringLiteral("%1: cannot be written").arg(job.output)
                           : view.lastError;
        return false;
    }
    PrintSaveWarnings(status);
    if (r.verbose)
        std::fprintf(stderr, "%s: decoded, rendered and written, %lld ms\n",
                     LogTextFor(stderr, job.input).c_str(),
                     static_cast<long long>(clock.elapsed()));
    return true;
}

// The preview render: the preview photo is averaged from the rows as they
// are decoded, and the scheduler runs the preview step at once.
bool RenderPreview(AppController& app, HeadlessView& view, const Request& r, const Job& job,
                   QString* problem, int* writeError, Prefetch* prefetched, WorkProgress* progress,
                   const std::function<void()>& decoded, const QElapsedTimer& clock) {
    LookController* look = app.activeEffect();
    Prefetch own;
    if (!prefetched) {
        own.start(job.input, decoded);
        prefetched = &own;
    }
    // The textures decode beside the photo (for a single photo they
    // already do).
    look->decodeTexturesAhead();
    const bool loaded = app.loadFollowingDecode(
        job.input, prefetched->feed,
        [prefetched](ImageStatus* status) { return prefetched->take(status); },
        &prefetched->metadata);
    if (!loaded) {
        *problem = view.lastError.isEmpty() ? QStringLiteral("%1: cannot be opened").arg(job.input)
                                            : view.lastError;
        return false;
    }
    const qint64 opened = clock.elapsed();
    std::unique_ptr<SxImageRgbaBytes> picture;
    if (app.getPreviewImage())
        picture.reset(app.getPreviewImage()->Clone());
    if (!picture || !picture->pixels) {
        app.releasePhoto();
        *problem = view.lastError.isEmpty()
                       ? QStringLiteral("%1: the preview could not be rendered").arg(job.input)
                       : view.lastError;
        return false;
    }
    // Only the render is needed from here on.
    app.releasePhoto();
    const qint64 rendered = clock.elapsed();
    PhotoSaveOptions saveOptions = SaveOptionsFor(r, app.photoMetadata());
    saveOptions.lookRecord = app.lookRecord();
    if (progress) {
        progress->beginStage(0.0, 1.0);
        saveOptions.progress = progress;
    }
    if (!FormatInfo(r.type).keepsAlpha)
        FlattenOverWhite(*picture);
    ImageStatus status;
    if (!WriteImageAs(*picture, job.output, r.type, &status, saveOptions)) {
        *writeError = status.systemError;
        *problem = status.systemError == EEXIST ? ExistsMessage(job.output)
                                                : WriteProblem(job.output, status);
        return false;
    }
    PrintSaveWarnings(status);
    if (r.verbose)
        std::fprintf(stderr, "%s: opened %lld ms, rendered %lld ms, written %lld ms\n",
                     LogTextFor(stderr, job.input).c_str(), static_cast<long long>(opened),
                     static_cast<long long>(rendered - opened),
                     static_cast<long long>(clock.elapsed() - rendered));
    return true;
}

// Renders one photo with the controller's active look and writes it (the
// full-size save, or --preview's render),
// telling `progress` (when given) how far it is.
// `decoded` (optional) is called once the photo's decode has ended, on
// whichever thread decoded it.
// On a failed write, *writeError receives the system's error number behind
// it (0 when there is none).
bool RenderOne(AppController& app, HeadlessView& view, const Request& r, const Job& job,
               QString* problem, int* writeError, Prefetch* prefetched, WorkProgress* progress,
               const std::function<void()>& decoded = {}) {
    *writeError = 0;
    QElapsedTimer clock;
    clock.start();
    LookController* look = app.activeEffect();
    if (r.recipe.random) {
        look->randomizeEffect();
        for (const FieldSetting& s : r.recipe.settings)
            look->setFieldFromText(s.field, s.value);
    }
    view.lastError.clear();
    app.setPreviewRendersEnabled(r.preview);
    // Each photo is rendered once: only the palette it needs is quantised.
    app.setPreparePreviewData(false);
    if (!r.preview)
        return RenderFullSize(app, view, r, job, problem, writeError, prefetched, progress, decoded,
                              clock);
    return RenderPreview(app, view, r, job, problem, writeError, prefetched, progress, decoded,
                         clock);
}

// The manifest's line of a job; `withOutput` adds the output file's size
// and digest.
void RecordJob(Manifest* manifest, const Job& job, const char* status, const QString& message,
               int64_t milliseconds, bool withOutput) {
    if (!manifest)
        return;
    ManifestEntry entry;
    entry.input = job.input;
    entry.output = job.output;
    entry.status = status;
    entry.message = message;
    entry.milliseconds = milliseconds;
    if (withOutput) {
        if (const auto digest = FileDigest(job.output)) {
            entry.size = digest->first;
            entry.sha256 = digest->second;
        }
    }
    manifest->add(entry);
}

// One job of a batch, the index-th: refused, skipped or rendered, then
// reported and recorded. `early` is its decode when it was claimed ahead; the
// prefetched photo is met only when it is the only job. True when it failed
// as every later photo would (*problem says why): the run stops.
bool RunJob(const Request& r, const Job& job, int index, bool onlyJob, AppController& app,
            HeadlessView& view, Prefetch* early, Prefetch* prefetch,
            const std::function<void()>& claimAhead, BatchReport& report, Manifest* manifest,
            QString* problem) {
    if (!job.problem.isEmpty()) {
        report.failed(job.input, job.output, job.problem, 0);
        RecordJob(manifest, job, "failed", job.problem, 0, false);
        return false;
    }
    QElapsedTimer jobClock;
    jobClock.start();
    if (job.skip) {
        QString why;
        const Finished finished = IsFinishedRender(job.output, r.settings, &why);
        if (finished == Finished::Yes) {
            report.skipped(job.input, job.output);
            RecordJob(manifest, job, "skipped", QStringLiteral("the output exists"),
                      jobClock.elapsed(), true);
            return false;
        }
        if (finished == Finished::Unknown || !r.overwrite) {
            const QString message =
                QStringLiteral("%1: exists but %2; it is replaced only with --overwrite")
                    .arg(job.output, why);
            report.failed(job.input, job.output, message, jobClock.elapsed());
            RecordJob(manifest, job, "failed", message, jobClock.elapsed(), false);
            return false;
        }
        // Rendered again, replacing it as --overwrite does.
    }
    int writeError = 0;
    // Only the main thread meets the prefetched photo: with one job
    // there are no other workers.
    const bool prefetched = prefetch && prefetch->thread.joinable() && onlyJob;
    // The bar follows each photo's rows, not only the photos done.
    std::optional<WorkProgress> progress;
    if (report.showsProgress())
        progress.emplace([&report, index](double fraction) { report.progress(index, fraction); });
    Prefetch* decoding = early ? early : prefetched ? prefetch : nullptr;
    if (RenderOne(app, view, r, job, problem, &writeError, decoding,
                  progress ? &*progress : nullptr, claimAhead)) {
        report.rendered(job.input, job.output, jobClock.elapsed(), index);
        RecordJob(manifest, job, "rendered", QString(), jobClock.elapsed(), true);
    } else if (writeError == EEXIST && r.skipExisting) {
        // Another run wrote it meanwhile: done, as if it had been
        // there, when it is a render of these settings.
        QString why;
        if (IsFinishedRender(job.output, r.settings, &why) == Finished::Yes) {
            report.skipped(job.input, job.output, index);
            RecordJob(manifest, job, "skipped", QStringLiteral("the output exists"),
                      jobClock.elapsed(), true);
        } else {
            const QString message =
                QStringLiteral("%1: exists but %2; it is replaced only with --overwrite")
                    .arg(job.output, why);
            report.failed(job.input, job.output, message, jobClock.elapsed(), index);
            RecordJob(manifest, job, "failed", message, jobClock.elapsed(), false);
        }
    } else {
        report.failed(job.input, job.output, *problem, jobClock.elapsed(), index);
        RecordJob(manifest, job, "failed", *problem, jobClock.elapsed(), false);
        return StopsTheRun(writeError);
    }
    return false;
}

// The run's end: the report's summary, the stop and the manifest's last
// line; the exit status.
int FinishRun(BatchReport& report, int jobCount, bool stopped, const QString& stopReason,
              Manifest* manifest, const QElapsedTimer& clock) {
    const int notAttempted = jobCount - report.doneCount();
    report.finish(clock.elapsed(), notAttempted);
    int status = report.failedCount() > 0 ? CliFailed : CliOk;
    if (stopped) {
        std::fprintf(stderr, "kestrova-cli render: stopped: %s; %d of %d photos not attempted\n",
                     report.forLog(stopReason).c_str(), notAttempted, jobCount);
        status = CliStopped;
    }
    if (manifest) {
        // A report that misses lines cannot tell the batch what was done.
        if (!manifest->intact())
            status = CliStopped;
        manifest->finish(jobCount, notAttempted, status, clock.elapsed());
        if (!manifest->intact())
            status = CliStopped;
    }
    return status;
}

// `work` on the calling thread with `first` and on workers - 1 threads more,
// each with a controller of its own (its looks, its photo, its buffers) made
// from the recipe; returns once every one has ended.
template <class Work>
void RunOnWorkers(int workers, const Recipe& recipe, Work& work, AppController* first,
                  HeadlessView* firstView) {
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) {
        threads.emplace_back([&] {
            HeadlessView view;
            ImmediateScheduler scheduler;
            AppController app(view, scheduler);
            QString ignored;
            ApplyRecipe(app, recipe, false, &ignored);
            work(&app, &view);
        });
    }
    work(first, firstView);
    for (std::thread& t : threads)
        t.join();
}

// Runs the jobs on `workers` threads, the first on the first controller (the
// one the recipe was checked on); answers the exit status. Every outcome is
// also appended to `manifest` when there is one.
int RunJobs(const Request& r, const std::vector<Job>& jobs, int workers, bool roomAhead,
            std::unique_ptr<AppController> first, HeadlessView& firstView, Prefetch* prefetch,
            const QElapsedTimer& clock, Manifest* manifest) {
    BatchReport report(int(jobs.size()), r.json, isatty(STDERR_FILENO) == 1);
    report.start();
    std::atomic<size_t> next{0};
    // A worker left without photos to start lends its thread to the photos
    // still in flight, so the last ones of a batch do not finish on one core
    // each while the others idle.
    std::optional<ParallelHelpScope> lending;
    if (workers > 1)
        lending.emplace();
    // Each photo's buffers go to the next photo: a photo (and, for the looks
    // that need the whole picture, its render) per worker.
    std::optional<PixelMemoryReuse> reuse;
    // The photos of a batch are mostly of one size: the textures' masks made
    // for the first are read by the others.
    std::optional<TextureMasks::BatchScope> masks;
    if (jobs.size() > 1) {
        reuse.emplace(2 * workers);
        masks.emplace();
    }
    std::atomic<int> running{workers};
    // A write that fails for want of room or of permission fails every photo
    // after it alike: the run stops at the first, the photos in flight end,
    // and no other photo is started.
    std::atomic<bool> stopping{false};
    std::mutex stopLock;
    QString stopReason;
    auto work = [&](AppController* app, HeadlessView* view) {
        DropOtherLooksTextures(*app, r.recipe.lookIndex);
        // Near the end of a batch, once a photo's decode has ended, its
        // worker claims the next photo and has it decoded while it renders
        // this one. The last photos' decodes (a thread each) then run while
        // the other photos are still being rendered, not after them with
        // most cores waiting. Before that, every worker has a photo of its own
        // to go to, and one ahead would only hold more memory.
        constexpr size_t kNone = SIZE_MAX;
        std::mutex aheadLock;
        size_t aheadIndex = kNone;            // the photo claimed ahead
        std::unique_ptr<Prefetch> aheadPhoto; // its decode, when it has one
        std::function<void()> claimAhead = [&] {
            std::lock_guard<std::mutex> hold(aheadLock);
            if (!roomAhead || aheadIndex != kNone || stopping)
                return;
            const size_t claimed = next.load();
            if (claimed >= jobs.size() || jobs.size() - claimed >= size_t(workers))
                return;
            const size_t j = next++;
            if (j >= jobs.size())
                return;
            aheadIndex = j;
            if (!jobs[j].problem.isEmpty() || jobs[j].skip)
                return;
            auto photo = std::make_unique<Prefetch>();
            try {
                photo->start(jobs[j].input, claimAhead);
            } catch (const std::system_error&) {
                return; // decoded in its turn instead
            }
            aheadPhoto = std::move(photo);
        };
        for (;;) {
            size_t i = kNone;
            std::unique_ptr<Prefetch> early;
            {
                std::lock_guard<std::mutex> hold(aheadLock);
                std::swap(i, aheadIndex);
                early = std::move(aheadPhoto);
            }
            // A photo claimed ahead is left undone too.
            if (stopping)
                break;
            if (i == kNone)
                i = next++;
            if (i >= jobs.size())
                break;
            QString problem;
            if (RunJob(r, jobs[i], int(i), jobs.size() == 1, *app, *view, early.get(), prefetch,
                       claimAhead, report, manifest, &problem)) {
                std::lock_guard<std::mutex> hold(stopLock);
                if (!stopping.exchange(true))
                    stopReason = problem;
            }
            // Its decode has ended here: nothing claims a photo for this
            // worker once the loop has found none left.
            early.reset();
        }
        if (lending) {
            if (--running == 0)
                WakeParallelHelpers();
            HelpParallelCalls([&] { return running.load() == 0; });
        }
    };
    RunOnWorkers(workers, r.recipe, work, first.get(), &firstView);
    return FinishRun(report, int(jobs.size()), stopping, stopReason, manifest, clock);
}

} // namespace

int RenderCommand(const QStringList& arguments) {
    QElapsedTimer clock;
    clock.start();
    Request request;
    if (const int status = ParseRequest(arguments, &request); status >= 0)
        return status;

    // Without the resource folder every look silently loses its textures (and
    // the factory presets are missing): such renders are not reported as done.
    const QString resources = Platform::ResourcePath();
    if (!Platform::IsFolder(resources)) {
        std::fprintf(stderr,
                     "kestrova-cli render: %s: the resource folder does not exist, so the looks' "
                     "textures cannot be read (check KESTROVA_RESOURCES or the installation)\n",
                     LogTextFor(stderr, resources).c_str());
        return CliFailed;
    }

    std::vector<int> order;
    std::vector<int> mine;
    if (request.shard) {
        mine = ShardMembers(request.inputs, *request.shard, &order);
    } else {
        order.resize(size_t(request.inputs.size()));
        std::iota(order.begin(), order.end(), 0);
        mine = order;
    }

    ConfigureImageCore();
    Prefetch prefetch;
    if (mine.size() == 1)
        prefetch.start(request.inputs[mine.front()]);
    HeadlessView firstView;
    ImmediateScheduler firstScheduler;
    auto first = std::make_unique<AppController>(firstView, firstScheduler);
    if (request.verbose)
        std::fprintf(stderr, "looks ready in %lld ms\n", static_cast<long long>(clock.elapsed()));
    if (const int status = ResolvePreset(*first, request); status >= 0)
        return status;
    QString recipeError;
    if (!ApplyRecipe(*first, request.recipe, true, &recipeError))
        return ParseFailure(recipeError);

    if (QString error = CheckTemplateNames(request, LookNames().value(request.recipe.lookIndex));
        !error.isEmpty())
        return ParseFailure(error);
    // The output folder is made once the whole command line is known to be
    // right, and by whichever of many processes comes first.
    if (!request.outDir.isEmpty()) {
        QString why;
        if (!Platform::MakeFolderPath(request.outDir, &why)) {
            std::fprintf(stderr, "kestrova-cli render: cannot make the output folder %s\n",
                         LogTextFor(stderr, why).c_str());
            return CliStopped;
        }
    }
    request.settings = SettingsDigest(request, LookNames().value(request.recipe.lookIndex),
                                      *first->activeEffect());
    std::optional<Manifest> manifest;
    if (!request.report.isEmpty()) {
        manifest.emplace(ManifestContext{
            request.shard
                ? QStringLiteral("%1/%2").arg(request.shard->index).arg(request.shard->count)
                : QString(),
            QSysInfo::machineHostName(), Platform::ApplicationVersion(), request.settings});
        QString error;
        if (!manifest->open(request.report, &error)) {
            std::fprintf(stderr, "kestrova-cli render: %s\n", LogTextFor(stderr, error).c_str());
            return CliStopped;
        }
    }

    const std::vector<Job> jobs =
        PlanOutputs(request, LookNames().value(request.recipe.lookIndex), order, mine);
    // What runs killed outright left in the folders this one writes to.
    std::set<std::string> folders;
    for (const Job& job : jobs)
        if (job.problem.isEmpty() && (!job.skip || request.overwrite))
            folders.insert(Platform::PathBytes(QFileInfo(job.output).path()).toStdString());
    for (const std::string& folder : folders)
        RemoveAbandonedTempFiles(folder);
    bool roomAhead = false;
    const int workers = SizeWorkers(request, jobs, &roomAhead);
    // A single photo's textures decode beside its decode from here on, rather
    // than once its render starts (a random record draws them per photo).
    if (mine.size() == 1 && !request.recipe.random)
        first->activeEffect()->decodeTexturesAhead();
    return RunJobs(request, jobs, workers, roomAhead, std::move(first), firstView, &prefetch, clock,
                   manifest ? &*manifest : nullptr);
}
