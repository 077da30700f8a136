#include "AppController.h"

#include "BatchRules.h"
#include "EffectRegistry.h"
#include "FolderPhotos.h"
#include "Parallel.h"
#include "PhotoshopSupport.h"
#include "Platform.h"
#include "PresetFiles.h"
#include "Progress.h"
#include "RememberedLooks.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

// ---------------------------------------------------------------------------
// Rules

namespace {

// The save dialog's metadata choices, as last confirmed ("false" or "true").

// The last extension of the file name (not of a folder); a leading dot does
// not start an extension.
QString LastExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

// The extension a saved file of that type gets: "jpg", "tif", "png".
QString SavedExtension(ImageFormatId type) {
    return QString::fromLatin1(FormatInfo(type).extensions[0]).toLower();
}

// The writable format the extension names, or null.
const ImageFormat* WritableFormatOf(const QString& extension) {
    const ImageFormat* format = FormatForExtension(extension.toStdString());
    return format && format->encode ? format : nullptr;
}

std::string FileSystemPath(const QString& path) {
    return Platform::PathBytes(path).toStdString();
}

// How a streamed render's failed write names what it could not write: the
// writer alone knows the file, the controller knows the photo.
QString RenderName(const QString& photoPath) {
    return QCoreApplication::translate("AppController", "the render of %1").arg(photoPath);
}

// What the status bar says of a save cancelled before it wrote anything:
// whether a file of the name chosen was there, and stays as it was.
QString SaveCancelledNote(bool fileKept) {
    return fileKept ? QCoreApplication::translate("AppController",
                                                  "Save cancelled; the existing file was kept")
                    : QCoreApplication::translate("AppController",
                                                  "Save cancelled; nothing was written");
}

// The share of a save's progress bar that the render takes; encoding and
// writing the file take the rest.
constexpr double kRenderShare = 0.5;
// Of the render's share, what a streamed save of a look that needs the whole
// picture gives the decode (the render's whole-picture steps take the rest).
constexpr double kDecodeShare = 0.25;
// The progress shown moves in steps of this many thousandths at least, so a
// save posts at most a few hundred updates to the main thread.
constexpr int kProgressStep = 5;

// Every full-size render is bracketed by the look's hooks: PrepareForHiRes
// with the photo's size before it, EndPrepareFoHiRes with the preview photo's
// size after it (the size the look renders at again from then on), however
// the render ends.
class HiResBracket {
  public:
    HiResBracket(LookController* look, int32_t w, int32_t h)
        : m_look(look), m_preview(PreviewSizeFor(w, h)) {
        m_look->PrepareForHiRes(SxSize{double(w), double(h)});
    }
    ~HiResBracket() {
        m_look->EndPrepareFoHiRes(SxSize{double(m_preview.width), double(m_preview.height)});
    }
    HiResBracket(const HiResBracket&) = delete;
    HiResBracket& operator=(const HiResBracket&) = delete;

  private:
    LookController* m_look;
    PixelSize m_preview;
};

} // namespace

const std::vector<ImageFormatId>& SaveFormats() {
    static const std::vector<ImageFormatId> formats = [] {
        std::vector<ImageFormatId> list;
        for (const ImageFormat& f : ImageFormats())
            if (f.encode)
                list.push_back(f.id);
        return list;
    }();
    return formats;
}

ImageFormatId PreselectedSaveType(const QString& path) {
    if (const ImageFormat* format = WritableFormatOf(LastExtension(path)))
        return format->id;
    return ImageFormatId::PNG;
}

QString ForceExtension(const QString& path, ImageFormatId type) {
    const QString wanted = SavedExtension(type);
    const QString ext = LastExtension(path);
    if (ext.compare(wanted, Qt::CaseInsensitive) == 0)
        return path;
    QString stem = path;
    if (!ext.isEmpty())
        stem.chop(ext.size() + 1);
    return stem + QLatin1Char('.') + wanted;
}

bool NeedsFlattening(const QString& path) {
    const ImageFormat* format = WritableFormatOf(LastExtension(path));
    return format && !format->keepsAlpha;
}

QStringList OpenablePhotoExtensions() {
    QStringList extensions;
    for (const ImageFormat& f : ImageFormats()) {
        if (!f.opensAsPhoto)
            continue;
        for (const char* e : f.extensions)
            if (e)
                extensions << QString::fromLatin1(e);
        if (f.alias)
            extensions << QString::fromLatin1(f.alias);
    }
    return extensions;
}

QString ExtensionFor(ImageFormatId type) {
    return SavedExtension(type);
}

QString OpenStartFolder() {
    const QString last = Platform::SettingText(Platform::Settings::kLastDirectory);
    if (!last.isEmpty() && Platform::IsFolder(last))
        return last;
    return QDir::homePath();
}

bool HasTransparency(const SxImageRgbaBytes& image) {
    return image.pixels && !AllOpaque(image.pixels, image.pixelCount());
}

std::unique_ptr<SxImageAlphaByte> SetAlphaAside(SxImageRgbaBytes& photo, bool* outOfMemory) {
    *outOfMemory = false;
    if (!HasTransparency(photo))
        return nullptr;
    std::unique_ptr<SxImageAlphaByte> alpha;
    try {
        alpha = std::make_unique<SxImageAlphaByte>(photo.width, photo.height);
    } catch (const std::bad_alloc&) {
        alpha.reset();
    }
    if (!alpha || !alpha->pixels) {
        *outOfMemory = true;
        return nullptr;
    }
    TakeAlpha(&photo, alpha.get());
    return alpha;
}

void FlattenOverWhite(SxImageRgbaBytes& image) {
    if (!image.pixels)
        return;
    const int32_t w = image.width;
    // Each pixel becomes white with the pixel merged over it: exactly what
    // filling a copy with white and merging the image over it gives, without
    // a second full-size buffer.
    ParallelRanges(image.height, 16, [&image, w](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            SxRgbaBytes* row = image.GetRowPtr(int(y));
            // An opaque pixel merged over anything is itself: most photos
            // need no arithmetic at all here.
            if (AllOpaque(row, w))
                continue;
            for (int32_t x = 0; x < w; ++x) {
                if (row[x].alpha == 255)
                    continue;
                SxRgbaBytes white{255, 255, 255, 255};
                white.Merge(row[x]);
                row[x] = white;
            }
        }
    });
}

QString ProposedSaveName(const QString& photoPath, int lookIndex, ImageFormatId type) {
    const std::span<const LookInfo> looks = Looks();
    const QString look = lookIndex >= 0 && size_t(lookIndex) < looks.size()
                             ? QString::fromLatin1(looks[size_t(lookIndex)].cliName)
                             : QStringLiteral("look");
    QString base = QFileInfo(photoPath).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("photo");
    return QStringLiteral("%1-%2.%3").arg(base, look, ExtensionFor(type));
}

QString NextFreeName(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return name;
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString ext = info.suffix();
    for (int n = 2; n < 100000; ++n) {
        const QString candidate = ext.isEmpty()
                                      ? QStringLiteral("%1-%2").arg(stem).arg(n)
                                      : QStringLiteral("%1-%2.%3").arg(stem).arg(n).arg(ext);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
    return name; // the dialog asks before replacing
}

float RememberedJpegQuality() {
    const double q = Platform::SettingReal(Platform::Settings::kJpegQuality);
    return q > 0.0 && q <= 1.0 ? float(q) : 1.0f;
}

QString WriteProblem(const QString& name, const ImageStatus& status) {
    if (!status.message.empty())
        return Platform::MessageFromBytes(status.message);
    const char* why = "its writer gave no reason";
    switch (status.code) {
    case ImageError::OutOfMemory:
        why = "not enough memory";
        break;
    case ImageError::Cancelled:
        why = "cancelled; nothing was written";
        break;
    default:
        break;
    }
    return QCoreApplication::translate("AppController", "%1: cannot write (%2)")
        .arg(name, QLatin1String(why));
}

void ConfigureImageCore() {
    ImageLoadOptions& options = GetImageLoadOptions();
    bool ok = false;
    const int64_t maxPixels = Platform::SettingInteger(Platform::Settings::kMaxPixels, &ok);
    if (ok && maxPixels > 0)
        options.maxPixels = maxPixels;
    const int64_t shift = Platform::SettingInteger(Platform::Settings::kResourceByteShift, &ok);
    // A number beyond an int's range is not a shift; the default stays.
    if (ok && shift >= INT32_MIN && shift <= INT32_MAX)
        options.scrambleShift = int(shift) & 0xFF;
    options.applyOrientation = Platform::SettingFlag(Platform::Settings::kApplyOrientation);
    options.resourceFolder = FileSystemPath(Platform::ResourcePath());
}

// ---------------------------------------------------------------------------
// Start-up

AppController::AppController(AppView& view, Scheduler& scheduler)
    : m_view(view), m_scheduler(scheduler) {
    init();
}

AppController::~AppController() {
    // The preset pictures' thread ends before anything it was told of goes.
    m_presetPreviews.reset();
    // The looks outlive no controller: drop their delegate before they go.
    for (auto& e : m_effects)
        e->setDelegate(nullptr);
}

void AppController::init() {
    m_currentEffect = 0;
    // The looks decode their textures when a render first needs them, so
    // making all of them costs little.
    const std::span<const LookInfo> looks = Looks();
    std::vector<std::unique_ptr<LookController>> made;
    for (const LookInfo& info : looks)
        made.push_back(info.create());
    for (std::unique_ptr<LookController>& look : made) {
        if (!look)
            continue;
        look->setDelegate(this);
        m_effects.push_back(std::move(look));
    }
    for (auto& e : m_effects)
        e->duplicatePresets();
    m_cancelPoints.clear();
    for (auto& e : m_effects)
        m_cancelPoints.push_back(e->state());
    m_history.reset(snapshot());
}

void AppController::applicationDidFinishLaunching() {
    if (LookController* e = effectAt(m_currentEffect))
        setActiveEffect(e);
    m_scheduler.schedule(kPresetBrowserDelay, [this] { m_view.showPresetBrowser(); });
}

LookController* AppController::activeEffect() const {
    return effectAt(m_currentEffect);
}

LookController* AppController::effectAt(int index) const {
    if (index < 0 || index >= int(m_effects.size()))
        return nullptr;
    return m_effects[size_t(index)].get();
}

void AppController::reportError(const QString& title, const QString& message) {
    m_view.showError(title, message);
}

// ---------------------------------------------------------------------------
// Opening a photo

void AppController::getPhoto() {
    OpenFileRequest request;
    request.startFolder = OpenStartFolder();
    m_view.askOpenFileName(request, [this](const std::optional<QString>& path) {
        if (!path || path->isEmpty())
            return;
        Platform::SetSettingText(Platform::Settings::kLastDirectory,
                                 QFileInfo(*path).absolutePath());
        loadImage(*path);
    });
}

bool AppController::openFile(const QString& path) {
    Platform::Log(path);
    loadImage(path);
    // The answer does not tell whether the photo loaded: loadDecodedImage has already reported a
    // failure through the view.
    return true;
}

bool AppController::importPresetFile(const QString& path) {
    QString error;
    const std::optional<ImportedPreset> imported = ImportPresetFile(*this, path, &error);
    if (!imported) {
        reportError(QCoreApplication::translate("AppController", "Cannot import preset"), error);
        return false;
    }
    m_view.reloadPresetBrowser();
    m_view.showStatus(
        QCoreApplication::translate("AppController", "Imported the preset “%1” into %2")
            .arg(imported->name, effectAt(imported->lookIndex)->getEffectName()));
    return true;
}

bool AppController::exportPreset(int lookIndex, const QString& name, const QString& path) {
    QString error;
    if (!ExportPresetFile(*this, lookIndex, name, path, true, &error)) {
        reportError(QCoreApplication::translate("AppController", "Cannot export preset"), error);
        return false;
    }
    m_view.showStatus(QCoreApplication::translate("AppController", "Exported the preset “%1” to %2")
                          .arg(name, path));
    return true;
}

void AppController::handleDragDropFiles(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    // Shared presets dropped are imported, each; a photo among them is not opened.
    bool presets = false;
    for (const QString& path : paths)
        if (path.endsWith(QLatin1Char('.') + QLatin1String(kSharedPresetExtension),
                          Qt::CaseInsensitive)) {
            presets = true;
            importPresetFile(path);
        }
    if (presets)
        return;
    Platform::Log(paths.first());
    loadImage(paths.first());
}

bool AppController::loadImage(const QString& path) {
    if (m_saveJob)
        return loadDecodedImage(path, nullptr, {});
    // The new photo decodes on a thread of its own while the open one stays,
    // and its preview photo is averaged from the rows as they come: only a
    // photo that did decode replaces the open one, so a file that cannot be
    // read costs no work.
    struct Decode {
        RowFeed feed;
        ImageStatus status;
        PhotoMetadata metadata;
        std::unique_ptr<SxImageRgbaBytes> photo;
        std::thread thread;
        ~Decode() {
            if (thread.joinable())
                thread.join();
        }
    } decode;
    auto run = [&decode, file = FileSystemPath(path)] {
        try {
            decode.photo = DecodeImageFile(file, &decode.status, decode.feed, &decode.metadata);
        } catch (const std::bad_alloc&) {
            decode.photo.reset();
            decode.status = {ImageError::OutOfMemory, {}};
        }
    };
    try {
        decode.thread = std::thread(run);
    } catch (const std::system_error&) {
        run(); // no thread to be had: decoded here, the preview averaged after
    }
    return loadFollowingDecode(
        path, decode.feed,
        [&decode](ImageStatus* status) {
            if (decode.thread.joinable())
                decode.thread.join();
            *status = decode.status;
            return std::move(decode.photo);
        },
        &decode.metadata);
}

bool AppController::openNeighbourPhoto(int step) {
    if (!m_origPhoto || m_imagePath.isEmpty() || step == 0)
        return false;
    const QFileInfo current(m_imagePath);
    const QStringList photos = PhotosInFolder(current.absolutePath());
    const QString here = current.absoluteFilePath();
    // The open photo may have gone or have a name no photo has: it stands
    // where its name would be.
    qsizetype at = photos.indexOf(here);
    if (at < 0) {
        at = std::lower_bound(photos.begin(), photos.end(), here, PhotoNameLess) - photos.begin();
        if (step > 0)
            --at;
    }
    QStringList passed;
    for (qsizetype i = at + (step > 0 ? 1 : -1); i >= 0 && i < photos.size();
         i += (step > 0 ? 1 : -1)) {
        const QString& path = photos[i];
        if (m_saveJob)
            return loadDecodedImage(path, nullptr, {});
        ImageStatus status;
        PhotoMetadata metadata;
        std::unique_ptr<SxImageRgbaBytes> photo;
        try {
            photo = DecodeImageFile(FileSystemPath(path), &status, &metadata);
        } catch (const std::bad_alloc&) {
            photo.reset();
            status = {ImageError::OutOfMemory, {}};
        }
        const QString problem = openProblem(path, photo.get(), status);
        if (!problem.isEmpty()) {
            Platform::Log(problem);
            passed << problem;
            continue;
        }
        const bool opened = loadDecodedImage(path, std::move(photo), status, std::move(metadata));
        if (opened && !passed.isEmpty())
            m_view.showStatus(QCoreApplication::translate("AppController", "Passed over: %1")
                                  .arg(passed.join(QStringLiteral("; "))));
        return opened;
    }
    const QString name = current.fileName();
    const QString others = passed.join(QStringLiteral("; "));
    QString message;
    if (passed.isEmpty())
        message =
            step > 0
                ? QCoreApplication::translate("AppController", "No photo after %1 in its folder")
                      .arg(name)
                : QCoreApplication::translate("AppController", "No photo before %1 in its folder")
                      .arg(name);
    else
        message = step > 0
                      ? QCoreApplication::translate(
                            "AppController", "No photo after %1 in its folder could be opened: %2")
                            .arg(name, others)
                      : QCoreApplication::translate(
                            "AppController", "No photo before %1 in its folder could be opened: %2")
                            .arg(name, others);
    m_view.showStatus(message);
    return false;
}

QString AppController::openProblem(const QString& path, const SxImageRgbaBytes* photo,
                                   const ImageStatus& status) {
    QString problem;
    if (!photo || !photo->pixels || photo->width <= 0 || photo->height <= 0) {
        if (status.message.empty()) {
            problem = status.code == ImageError::OutOfMemory
                          ? QCoreApplication::translate("AppController",
                                                        "%1: not enough memory for the photo")
                                .arg(path)
                          : QCoreApplication::translate("AppController",
                                                        "%1: the file could not be decoded")
                                .arg(path);
        } else {
            problem = Platform::MessageFromBytes(status.message);
        }
    } else {
        const PixelSize preview = PreviewSizeFor(photo->width, photo->height);
        if (preview.width <= 0 || preview.height <= 0)
            problem = QCoreApplication::translate(
                          "AppController", "%1: a photo of %2 x %3 pixels is too narrow to show "
                                           "(its preview would be %4 x %5 pixels)")
                          .arg(path)
                          .arg(photo->width)
                          .arg(photo->height)
                          .arg(preview.width)
                          .arg(preview.height);
    }
    return problem;
}

bool AppController::loadDecodedImage(const QString& path, std::unique_ptr<SxImageRgbaBytes> photo,
                                     const ImageStatus& status, PhotoMetadata metadata) {
    return openDecodedPhoto(path, std::move(photo), status, std::move(metadata), nullptr);
}

bool AppController::openDecodedPhoto(const QString& path, std::unique_ptr<SxImageRgbaBytes> photo,
                                     const ImageStatus& status, PhotoMetadata metadata,
                                     std::unique_ptr<SxImageRgbaBytes> averaged) {
    if (m_saveJob) {
        // The worker renders the photo that is open; it stays until the save ends.
        reportError(
            QCoreApplication::translate("AppController", "Cannot open photo"),
            QCoreApplication::translate(
                "AppController", "%1: a save is in progress; open the photo once it has ended")
                .arg(path));
        return false;
    }
    // What the decode left out (a colour profile it could not read) goes to
    // the log; the photo itself opened.
    for (const std::string& warning : status.warnings)
        Platform::Log(Platform::MessageFromBytes(warning));

    QString problem = openProblem(path, photo.get(), status);
    std::unique_ptr<SxImageAlphaByte> alpha;
    if (problem.isEmpty()) {
        bool outOfMemory = false;
        // A photo whose preview was averaged while it decoded is opaque (its
        // decoder said so): its pixels need no second look.
        if (!averaged)
            alpha = SetAlphaAside(*photo, &outOfMemory);
        if (outOfMemory)
            problem =
                QCoreApplication::translate("AppController", "%1: not enough memory for the photo")
                    .arg(path);
    }
    if (!problem.isEmpty()) {
        photo.reset();
        // The photo open so far stays with its preview, render, history and
        // title, and a preview step it still waits for runs. Without one the
        // window shows no photo.
        if (!m_origPhoto) {
            m_imagePath.clear();
            m_previewImage.reset();
            m_view.clearPicture();
            m_view.setWindowTitleForFile(QString());
            m_view.enableMainButtons(false);
        }
        reportError(QCoreApplication::translate("AppController", "Cannot open photo"), problem);
        return false;
    }

    ++m_photoGeneration;
    dropPresetPreviews();
    m_imagePath = path;
    m_photoMetadata = std::move(metadata);
    m_scaledCropPhoto.reset();
    m_averagedPreview = std::move(averaged);
    m_previewAlpha.reset();
    m_origPhoto = std::move(photo);
    m_photoAlpha = std::move(alpha);
    // A new photo starts a new history; the looks keep their records.
    m_history.reset(snapshot());
    for (size_t i = 0; i < m_effects.size(); ++i)
        m_cancelPoints[i] = m_effects[i]->state();
    announceUndoState();
    m_view.setWindowTitleForFile(path);
    m_view.enableMainButtons(true);
    offerRememberedLook();
    const uint64_t generation = m_photoGeneration;
    m_scheduler.schedule(kPreviewDelay, [this, generation] {
        // A later loadImage schedules its own step; this one is stale then.
        if (generation == m_photoGeneration)
            finishPickingImage();
    });
    return true;
}

namespace {

// Averages the preview photo of `photo` (ScResizeAverage into `preview`) from
// the rows `feed` announces: each preview row as soon as the last photo row
// it reads is there, at least 16 rows a blit, and every row whose photo rows
// are there already, so a photo announced all at once (converted or turned
// after its decode) is averaged in one blit on all cores. The bytes are the
// whole blit's. False when the decode failed first.
bool AverageBehindDecoder(SxImageRgbaBytes* preview, const SxImageRgbaBytes* photo, RowFeed& feed,
                          WorkProgress* progress) {
    constexpr int32_t kPreviewRows = 16;
    const int32_t h = photo->height;
    if (progress)
        progress->expect(preview->height);
    for (int32_t r0 = 0; r0 < preview->height;) {
        int32_t r1 = std::min(preview->height, r0 + kPreviewRows);
        const int32_t needed = LastSourceRowOfAverage(r1 - 1, h, preview->height) + 1;
        const int32_t have = feed.waitForRows(needed);
        if (have < needed)
            return false;
        while (r1 < preview->height && LastSourceRowOfAverage(r1, h, preview->height) < have)
            ++r1;
        BlitAverageRows(preview, photo, r0, r1 - r0);
        if (progress)
            progress->advance(r1 - r0);
        r0 = r1;
    }
    return true;
}

} // namespace

bool AppController::loadFollowingDecode(const QString& path, RowFeed& feed,
                                        const TakePhoto& takePhoto, PhotoMetadata* metadata) {
    std::unique_ptr<SxImageRgbaBytes> preview;
    const SxImageRgbaBytes* photo = m_saveJob ? nullptr : feed.waitForImage();
    if (photo && !feed.translucent()) {
        preview = NewPreviewPhoto(photo->width, photo->height);
        if (preview && !AverageBehindDecoder(preview.get(), photo, feed, nullptr))
            preview.reset(); // the decode failed; takePhoto says why
    }
    ImageStatus status;
    std::unique_ptr<SxImageRgbaBytes> decoded = takePhoto(&status);
    if (!decoded)
        preview.reset();
    return openDecodedPhoto(path, std::move(decoded), status, std::move(*metadata),
                            std::move(preview));
}

bool AppController::makePreviewPhoto(QString* problem) {
    std::unique_ptr<SxImageRgbaBytes> preview;
    if (m_averagedPreview) {
        preview = std::move(m_averagedPreview);
        if (!SharpenPreviewPhoto(preview.get()))
            preview.reset();
    } else {
        preview = MakePreviewPhoto(*m_origPhoto);
    }
    if (!preview) {
        *problem =
            QCoreApplication::translate("AppController", "%1: not enough memory for the preview")
                .arg(m_imagePath);
        return false;
    }
    return installPreviewPhoto(std::move(preview), problem);
}

bool AppController::installPreviewPhoto(std::unique_ptr<SxImageRgbaBytes> preview,
                                        QString* problem) {
    const int32_t w = m_origPhoto->width;
    const int32_t h = m_origPhoto->height;
    if (!preview) {
        *problem =
            QCoreApplication::translate("AppController", "%1: not enough memory for the preview")
                .arg(m_imagePath);
        return false;
    }
    const PixelSize size{preview->width, preview->height};
    m_previewAlpha.reset();
    if (m_photoAlpha) {
        m_previewAlpha = MakePreviewAlpha(*m_photoAlpha);
        if (!m_previewAlpha) {
            *problem = QCoreApplication::translate("AppController",
                                                   "%1: not enough memory for the preview")
                           .arg(m_imagePath);
            return false;
        }
    }
    m_scaledCropPhoto = std::move(preview);
    for (auto& e : m_effects)
        e->PhotoChanged(SxPoint{float(w), float(h)},
                        SxPoint{float(size.width), float(size.height)});
    m_origWidth = w;
    m_origHeight = h;
    if (LookController* e = activeEffect(); e && m_preparePreviewData)
        e->preparePreviewData();
    return true;
}

void AppController::finishPickingImage() {
    if (!m_origPhoto)
        return;
    QString problem;
    if (!makePreviewPhoto(&problem)) {
        reportError(QCoreApplication::translate("AppController", "Cannot open photo"), problem);
        return;
    }
    requestRedraw();
}

void AppController::releasePhoto() {
    if (m_saveJob)
        return;
    ++m_photoGeneration;
    dropPresetPreviews();
    m_origPhoto.reset();
    m_scaledCropPhoto.reset();
    m_averagedPreview.reset();
    m_photoAlpha.reset();
    m_previewAlpha.reset();
    m_previewImage.reset();
    m_view.clearPicture();
    m_view.enableMainButtons(false);
}

// ---------------------------------------------------------------------------
// Preview

void AppController::requestRedraw() {
    m_view.showHUD();
    // The preset pictures wait while the preview the user asked for is on its way.
    if (m_presetPreviews)
        m_presetPreviews->setHeld(true);
    if (m_redrawPending)
        return; // the waiting redraw will render the latest record
    m_redrawPending = true;
    m_scheduler.schedule(kPreviewDelay, [this] {
        m_redrawPending = false;
        redrawPreview();
    });
}

void AppController::redrawPreview() {
    if (m_scaledCropPhoto && m_previewRendersEnabled)
        RenderEffect();
    m_view.killHUD();
    if (m_presetPreviews) {
        // The photo's first preview is on screen: its preset pictures start.
        if (m_scaledCropPhoto && m_previewImage && m_presetPreviewsGeneration != m_photoGeneration)
            startPresetPreviews();
        if (!m_redrawPending)
            m_presetPreviews->setHeld(false);
    }
}

void AppController::RenderEffect() {
    LookController* e = activeEffect();
    if (!e || !m_scaledCropPhoto)
        return;
    m_previewImage.reset();
    m_previewImage.reset(m_scaledCropPhoto->Clone());
    if (!m_previewImage || !m_previewImage->pixels) {
        m_previewImage.reset();
        reportError(
            QCoreApplication::translate("AppController", "Cannot render preview"),
            QCoreApplication::translate("AppController", "%1: not enough memory for the preview")
                .arg(m_imagePath));
        return;
    }
    RenderWholePicture(*e, m_previewImage.get(), *m_scaledCropPhoto, false);
    MultiplyAlpha(m_previewImage.get(), m_previewAlpha.get());
    m_view.showPicture(*m_previewImage);
}

void AppController::showOriginal() {
    Platform::Log(QStringLiteral("showOriginal"));
    if (!m_scaledCropPhoto)
        return;
    if (!m_previewAlpha) {
        m_view.showUnprocessedPreview(*m_scaledCropPhoto);
        return;
    }
    // The preview photo with its own alpha back.
    SxImageRgbaBytes original(m_scaledCropPhoto.get());
    if (!original.pixels)
        return;
    MultiplyAlpha(&original, m_previewAlpha.get());
    m_view.showUnprocessedPreview(original);
}

void AppController::hideOriginal() {
    Platform::Log(QStringLiteral("hideOriginal"));
    m_view.restoreRenderedPicture();
}

// ---------------------------------------------------------------------------
// Full-size render and saving

std::unique_ptr<SxImageRgbaBytes> AppController::RenderHiResEffect(ImageStatus* status) {
    LookController* e = activeEffect();
    if (!e || !m_origPhoto) {
        if (status)
            *status = {ImageError::Missing, "no photo is open"};
        return nullptr;
    }
    // A save right after opening may come before the preview photo was made;
    // the looks need it (Pop Grunge takes its palette from it).
    // This may run on a worker thread: failures go back in `status`, never to the view.
    QString problem;
    if (!m_scaledCropPhoto && !makePreviewPhoto(&problem)) {
        if (status)
            *status = {ImageError::OutOfMemory, problem.toStdString()};
        return nullptr;
    }
    // The photo's own size: origWidth/origHeight are taken with the preview.
    const int32_t w = m_origPhoto->width;
    const int32_t h = m_origPhoto->height;
    std::unique_ptr<SxImageRgbaBytes> d;
    try {
        const HiResBracket bracket(e, w, h);
        d.reset(m_origPhoto->Clone());
        if (d && !d->pixels)
            d.reset();
        if (d) {
            RenderWholePicture(*e, d.get(), *m_origPhoto, true);
            MultiplyAlpha(d.get(), m_photoAlpha.get());
        }
    } catch (const std::bad_alloc&) {
        d.reset();
    }
    if (!d && status)
        *status = {
            ImageError::OutOfMemory,
            QCoreApplication::translate(
                "AppController", "%1: not enough memory to render the photo at %2 x %3 pixels")
                .arg(m_imagePath)
                .arg(w)
                .arg(h)
                .toStdString()};
    return d;
}

bool RegionInside(const PhotoRegion& r, int32_t w, int32_t h) {
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && int64_t(r.x) + r.width <= w &&
           int64_t(r.y) + r.height <= h;
}

std::unique_ptr<SxImageRgbaBytes> CropPicture(const SxImageRgbaBytes& picture,
                                              const PhotoRegion& r) {
    if (!RegionInside(r, picture.width, picture.height))
        return nullptr;
    auto out = std::make_unique<SxImageRgbaBytes>(r.width, r.height);
    if (!out->pixels)
        return nullptr;
    for (int32_t y = 0; y < r.height; ++y)
        std::copy_n(picture.GetRowPtr(r.y + y) + r.x, r.width, out->GetRowPtr(y));
    return out;
}

std::unique_ptr<SxImageRgbaBytes> AppController::renderHiResRegion(const PhotoRegion& region,
                                                                   ImageStatus* status) {
    LookController* e = activeEffect();
    if (!e || !m_origPhoto) {
        if (status)
            *status = {ImageError::Missing, "no photo is open"};
        return nullptr;
    }
    const int32_t w = m_origPhoto->width;
    const int32_t h = m_origPhoto->height;
    if (!RegionInside(region, w, h)) {
        if (status)
            *status = {ImageError::Unsupported,
                       QCoreApplication::translate(
                           "AppController",
                           "%1: the region %2,%3,%4,%5 is not inside the photo, which is "
                           "%6 x %7 pixels")
                           .arg(m_imagePath)
                           .arg(region.x)
                           .arg(region.y)
                           .arg(region.width)
                           .arg(region.height)
                           .arg(w)
                           .arg(h)
                           .toStdString()};
        return nullptr;
    }
    if (!e->endsRowByRow()) {
        std::unique_ptr<SxImageRgbaBytes> whole = RenderHiResEffect(status);
        return whole ? CropPicture(*whole, region) : nullptr;
    }
    QString problem;
    if (!m_scaledCropPhoto && !makePreviewPhoto(&problem)) {
        if (status)
            *status = {ImageError::OutOfMemory, problem.toStdString()};
        return nullptr;
    }
    const SxSize whole{double(w), double(h)};
    std::unique_ptr<SxImageRgbaBytes> out;
    std::optional<HiResBracket> bracket;
    bracket.emplace(e, w, h);
    try {
        // The whole-picture steps, when the look has them, made for the
        // region's rows alone; a look that cannot make them band by band
        // renders the whole photo.
        std::unique_ptr<LookController::WholeStepRows> steps;
        bool wholeRender = false;
        if (!e->rendersRowByRow()) {
            steps = e->prepareStepRowsFor(m_origPhoto.get(), DocScaleFor(w, h), region.y,
                                          region.height);
            wholeRender = !steps;
        }
        if (wholeRender) {
            bracket.reset(); // the whole render brackets itself
            std::unique_ptr<SxImageRgbaBytes> all = RenderHiResEffect(status);
            return all ? CropPicture(*all, region) : nullptr;
        }
        const RowsOf source(m_origPhoto.get(), region.y, region.height);
        SxImageRgbaBytes rows(w, region.height);
        bool made = rows.pixels != nullptr;
        if (made) {
            if (steps) {
                // In bands on every core; each band reads the rows its
                // median window covers.
                constexpr int32_t kBand = 64;
                std::atomic<bool> ok{true};
                ParallelRanges((int64_t(region.height) + kBand - 1) / kBand, 1,
                               [&](int64_t b0, int64_t b1) {
                                   for (int64_t b = b0; b < b1 && ok; ++b) {
                                       const int32_t y0 = int32_t(b) * kBand;
                                       RowsOf band(&rows, y0, std::min(kBand, region.height - y0));
                                       if (!steps->makeRows(&band.image, region.y + y0))
                                           ok = false;
                                   }
                               });
                made = ok;
            } else {
                std::copy_n(source.image.pixels, source.image.pixelCount(), rows.pixels);
            }
        }
        if (made) {
            e->renderRows(&rows, &source.image, region.y, whole);
            MultiplyAlpha(&rows, m_photoAlpha.get(), region.y);
            out = CropPicture(rows, PhotoRegion{region.x, 0, region.width, region.height});
        }
    } catch (const std::bad_alloc&) {
        out.reset();
    }
    bracket.reset();
    if (!out && status)
        *status = {
            ImageError::OutOfMemory,
            QCoreApplication::translate(
                "AppController", "%1: not enough memory to render the photo at %2 x %3 pixels")
                .arg(m_imagePath)
                .arg(w)
                .arg(h)
                .toStdString()};
    return out;
}

namespace {

// The units reported from now on go to the stage [from, to] of `progress`
// (none without one).
void BeginStage(WorkProgress* progress, double from, double to) {
    if (progress)
        progress->beginStage(from, to);
}

// Renders rows [y0, y0 + rows) of the full-size `photo` in place, from a
// copy of those rows (the untouched photo the look reads), kept per thread;
// with `steps`, the look's whole-picture steps are made for the rows first.
// False when `steps` could not make them for want of memory.
bool RenderRowsInPlace(LookController* e, SxImageRgbaBytes* photo, int32_t y0, int32_t rows,
                       const SxSize& whole, bool flatten,
                       LookController::WholeStepRows* steps = nullptr) {
    thread_local std::vector<SxRgbaBytes> copy;
    RowsOf piece(photo, y0, rows);
    copy.assign(piece.image.pixels, piece.image.pixels + piece.image.pixelCount());
    if (steps && !steps->makeRows(&piece.image, y0))
        return false;
    SxImageRgbaBytes original;
    original.pixels = copy.data();
    original.width = photo->width;
    original.height = rows;
    original.ownsPixels = false;
    e->renderRows(&piece.image, &original, y0, whole);
    if (flatten)
        FlattenOverWhite(piece.image);
    return true;
}

// RenderRowsInPlace over rows [first, first + count) in pieces of `pieceRows`
// on all cores: a writer that asks for the whole picture at once (PNG, TIFF,
// a small JPEG) still renders on every core, and no thread copies more than a
// piece. False when a piece could not be made for want of memory.
bool RenderPiecesInPlace(LookController* e, SxImageRgbaBytes* photo, int32_t first, int32_t count,
                         int32_t pieceRows, const SxSize& whole, bool flatten,
                         LookController::WholeStepRows* steps = nullptr) {
    std::atomic<bool> made{true};
    const int64_t pieces = (int64_t(count) + pieceRows - 1) / pieceRows;
    ParallelRanges(pieces, 1, [&](int64_t p0, int64_t p1) {
        for (int64_t p = p0; p < p1 && made; ++p) {
            const int32_t y0 = first + int32_t(p) * pieceRows;
            try {
                if (!RenderRowsInPlace(e, photo, y0, std::min(pieceRows, first + count - y0), whole,
                                       flatten, steps))
                    made = false;
            } catch (const std::bad_alloc&) {
                made = false;
            }
        }
    });
    return made;
}

} // namespace

RowWriter AppController::writerFor(const FullSizeOutput& out) {
    if (out.write)
        return out.write;
    return [&out](SxImageRgbaBytes& picture, const MakeRows& makeRows, ImageStatus* status) {
        return WriteRenderInRows(picture, out.path, out.type, makeRows, status, out.options);
    };
}

bool AppController::saveFullSize(const FullSizeOutput& out, ImageStatus* status, QString* problem,
                                 bool releaseAfterRender) {
    if (out.options.lookRecord.empty() && activeEffect()) {
        FullSizeOutput recorded = out;
        recorded.options.lookRecord = lookRecord();
        return saveFullSize(recorded, status, problem, releaseAfterRender);
    }
    ImageStatus own;
    if (!status)
        status = &own;
    auto fail = [&](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    WorkProgress* progress = out.options.progress;
    const QString photoPath = m_imagePath;
    std::unique_ptr<SxImageRgbaBytes> picture;
    {
        BeginStage(progress, 0.0, kRenderShare);
        WorkProgressScope scope(progress); // the render's steps report their rows
        picture = out.region ? renderHiResRegion(*out.region, status) : RenderHiResEffect(status);
    }
    if (releaseAfterRender)
        releasePhoto(); // only the render is needed from here on
    if (!picture)
        return fail(Platform::MessageFromBytes(status->message));
    if (progress && progress->cancelled()) {
        *status = {ImageError::Cancelled, "cancelled (nothing was written)"};
        return fail(WriteProblem(out.path, *status));
    }
    if (!out.size.isFull()) {
        std::unique_ptr<SxImageRgbaBytes> smaller = ResizeForExport(*picture, out.size);
        if (smaller && !smaller->pixels) {
            const QString why = QCoreApplication::translate(
                                    "AppController", "%1: not enough memory for the render at %2")
                                    .arg(photoPath, out.size.describe());
            *status = {ImageError::OutOfMemory, why.toStdString()};
            return fail(why);
        }
        if (smaller)
            picture = std::move(smaller);
    }
    BeginStage(progress, kRenderShare, 1.0);
    if (out.flatten)
        FlattenOverWhite(*picture);
    if (!writerFor(out)(
            *picture, [](int32_t, int32_t) { return true; }, status))
        return fail(WriteProblem(RenderName(photoPath), *status));
    return true;
}

bool AppController::saveFullSizeFollowingDecode(const QString& path, RowFeed& feed,
                                                const TakePhoto& takePhoto,
                                                const FullSizeOutput& out, ImageStatus* status,
                                                QString* problem) {
    if (out.options.lookRecord.empty() && activeEffect()) {
        FullSizeOutput recorded = out;
        recorded.options.lookRecord = lookRecord();
        return saveFullSizeFollowingDecode(path, feed, takePhoto, recorded, status, problem);
    }
    ImageStatus own;
    if (!status)
        status = &own;
    QString ownProblem;
    if (!problem)
        problem = &ownProblem;
    LookController* e = activeEffect();
    // The textures decode beside the photo rather than when the first band
    // asks for them.
    if (e)
        e->decodeTexturesAhead();
    // The plain path once the photo is decoded; a photo that cannot be opened
    // is reported by loadDecodedImage.
    auto plainPath = [&]() -> bool {
        ImageStatus decodeStatus;
        std::unique_ptr<SxImageRgbaBytes> decoded = takePhoto(&decodeStatus);
        const QString refused = openProblem(path, decoded.get(), decodeStatus);
        if (!loadDecodedImage(path, std::move(decoded), decodeStatus)) {
            *problem = refused;
            return false;
        }
        return saveFullSize(out, status, problem, true);
    };
    SxImageRgbaBytes* photo = feed.waitForImage();
    // A photo with transparency takes the plain path too: its alpha is set
    // aside before the look reads it. So does a smaller size or a region,
    // which are made from the whole render.
    if (!e || !e->endsRowByRow() || !out.size.isFull() || out.region || !photo ||
        feed.translucent() || !openProblem(path, photo, ImageStatus{}).isEmpty())
        return plainPath();
    if (!e->rendersRowByRow())
        return saveWholeThenRows(path, feed, takePhoto, out, status, problem);

    releasePhoto();
    m_imagePath = path;
    m_view.setWindowTitleForFile(path);
    const int32_t w = photo->width, h = photo->height;
    WorkProgress* progress = out.options.progress;

    // The photo is rendered in place, band by band, once the decoder has the
    // band's rows: nothing reads a photo row again after its band, so no
    // second full-size picture is needed. Each piece of a band is rendered
    // from a copy of its own rows (the untouched photo the look reads), kept
    // per thread. The looks that render row by row do not read the preview
    // photo at full size, so none is made.
    const SxSize whole{double(w), double(h)};
    constexpr int32_t kPieceRows = 64;
    const MakeRows makeRows = [&](int32_t first, int32_t count) {
        if (feed.waitForRows(first + count) < first + count)
            return false; // the decoder failed; it says why
        if (!RenderPiecesInPlace(e, photo, first, count, kPieceRows, whole, out.flatten))
            throw std::bad_alloc(); // reported as the render's want of memory below
        return true;
    };
    bool saved = false;
    // Decoding, rendering and writing all follow the writer's rows. No scope
    // is opened: the look's steps inside a band report nothing of their own.
    BeginStage(progress, 0.0, 1.0);
    try {
        const HiResBracket bracket(e, w, h);
        saved = writerFor(out)(*photo, makeRows, status);
    } catch (const std::bad_alloc&) {
        *status = {
            ImageError::OutOfMemory,
            QCoreApplication::translate(
                "AppController", "%1: not enough memory to render the photo at %2 x %3 pixels")
                .arg(path)
                .arg(w)
                .arg(h)
                .toStdString()};
    }

    ImageStatus decodeStatus;
    std::unique_ptr<SxImageRgbaBytes> decoded = takePhoto(&decodeStatus);
    if (!decoded) {
        // Reported as any photo that cannot be opened; the write stopped.
        *problem = openProblem(path, nullptr, decodeStatus);
        loadDecodedImage(path, nullptr, decodeStatus);
        return false;
    }
    decoded.reset();
    m_imagePath.clear();
    if (!saved)
        *problem = WriteProblem(RenderName(path), *status);
    return saved;
}

namespace {

// A look whose whole steps need a picture of their own: the steps over a
// copy of `original`, then each band's rows made from the original as the
// file is written. *noCopy when there was no memory for the copy.
bool RenderCopyAndWrite(LookController* e, const SxImageRgbaBytes* original, bool flatten,
                        WorkProgress* progress, const RowWriter& write, ImageStatus* status,
                        bool* noCopy) {
    const int32_t w = original->width, h = original->height;
    const SxSize whole{double(w), double(h)};
    std::unique_ptr<SxImageRgbaBytes> picture(original->Clone());
    if (!picture || !picture->pixels) {
        *noCopy = true;
        return false;
    }
    {
        BeginStage(progress, kDecodeShare, kRenderShare);
        WorkProgressScope scope(progress); // the whole-picture steps report their rows
        e->renderWholeSteps(picture.get(), DocScaleFor(w, h), true);
    }
    BeginStage(progress, kRenderShare, 1.0);
    const MakeRows makeRows = [&](int32_t first, int32_t count) {
        RowsOf rows(picture.get(), first, count), source(original, first, count);
        e->renderRows(&rows.image, &source.image, first, whole);
        if (flatten)
            FlattenOverWhite(rows.image);
        return true;
    };
    return write(*picture, makeRows, status);
}

} // namespace

bool AppController::saveWholeThenRows(const QString& path, RowFeed& feed,
                                      const TakePhoto& takePhoto, const FullSizeOutput& out,
                                      ImageStatus* status, QString* problem) {
    LookController* e = activeEffect();
    WorkProgress* progress = out.options.progress;
    const bool flatten = out.flatten;
    const RowWriter write = writerFor(out);
    SxImageRgbaBytes* photo = feed.waitForImage();
    releasePhoto();
    m_imagePath = path;
    const int32_t w = photo->width, h = photo->height;
    auto outOfMemory = [&] {
        return QCoreApplication::translate(
                   "AppController", "%1: not enough memory to render the photo at %2 x %3 pixels")
            .arg(path)
            .arg(w)
            .arg(h);
    };

    // The preview photo is averaged while the photo decodes: each preview row
    // as soon as the last photo row it reads is there.
    std::unique_ptr<SxImageRgbaBytes> preview = NewPreviewPhoto(w, h);
    // The decode is followed through the preview rows it completes.
    BeginStage(progress, 0.0, kDecodeShare);
    // A failed decode stops the averaging; takePhoto then says why.
    if (preview)
        AverageBehindDecoder(preview.get(), photo, feed, progress);
    ImageStatus decodeStatus;
    std::unique_ptr<SxImageRgbaBytes> decoded = takePhoto(&decodeStatus);
    if (!decoded) {
        *problem = openProblem(path, nullptr, decodeStatus);
        loadDecodedImage(path, nullptr, decodeStatus);
        return false;
    }
    m_origPhoto = std::move(decoded);
    m_view.setWindowTitleForFile(path);
    QString previewProblem;
    if (!preview || !SharpenPreviewPhoto(preview.get()) ||
        !installPreviewPhoto(std::move(preview), &previewProblem)) {
        releasePhoto();
        *problem = previewProblem.isEmpty()
                       ? QCoreApplication::translate("AppController",
                                                     "%1: not enough memory for the preview")
                             .arg(path)
                       : previewProblem;
        return false;
    }

    // The steps over the whole picture, then the rest band by band as the
    // file is written.
    const SxSize whole{double(w), double(h)};
    bool saved = false;
    try {
        const HiResBracket bracket(e, w, h);
        // A look that makes its whole steps band by band renders the photo
        // in place: each band from a copy of its own rows, as the looks that
        // render row by row do, with no second full-size picture.
        std::unique_ptr<LookController::WholeStepRows> steps;
        {
            BeginStage(progress, kDecodeShare, kRenderShare);
            WorkProgressScope scope(progress); // the whole-picture steps report their rows
            steps = e->prepareWholeStepRows(m_origPhoto.get(), DocScaleFor(w, h));
        }
        if (steps) {
            BeginStage(progress, kRenderShare, 1.0);
            SxImageRgbaBytes* photo = m_origPhoto.get();
            std::atomic<bool> memoryShort{false}; // a band could not be made for want of it
            const MakeRows makeRows = [&](int32_t first, int32_t count) {
                // Pieces tall beside the median's window, so that each recounts
                // only a little of it.
                constexpr int32_t kStepPieceRows = 256;
                if (RenderPiecesInPlace(e, photo, first, count, kStepPieceRows, whole, flatten,
                                        steps.get()))
                    return true;
                memoryShort = true;
                return false;
            };
            saved = write(*photo, makeRows, status);
            if (!saved)
                *problem = memoryShort ? outOfMemory() : WriteProblem(RenderName(path), *status);
        } else {
            bool noCopy = false;
            saved =
                RenderCopyAndWrite(e, m_origPhoto.get(), flatten, progress, write, status, &noCopy);
            if (!saved)
                *problem = noCopy ? outOfMemory() : WriteProblem(RenderName(path), *status);
        }
    } catch (const std::bad_alloc&) {
        *problem = outOfMemory();
    }
    releasePhoto();
    return saved;
}

struct AppController::SaveJob {
    using Report = std::function<void(SaveJob& job, double fraction)>;
    explicit SaveJob(Report report)
        : progress([this, report = std::move(report)](double f) { report(*this, f); }) {}
    uint64_t serial = 0;
    QString chosenPath;     // as chosen
    bool flatten = false;   // the name as chosen ends in JPG: composited over white
    bool replacing = false; // a file of the name written to existed as the save began
    ImageFormatId type = ImageFormatId::PNG;
    float quality = 1.0f;
    ExportSize size;
    // The opened photo's metadata as the save began, when it is kept.
    std::optional<PhotoMetadata> metadata;
    bool stripLocation = false;
    std::map<std::string, std::string> lookRecord; // the look as the save began
    std::string renderSettings; // their digest, as kestrova-cli render records it
    QString photoPath;          // the photo saved, whose look is remembered
    QString photoDigest;        // of its bytes, made by the worker when looks are remembered
    WorkProgress progress;
    std::atomic<int> shownPermille{0};
    // Filled by the worker, read on the main thread after it has handed over.
    bool written = false;
    QString finalPath;
    ImageStatus status;
};

namespace {

// The save dialog's starting point for the photo at `photo`: its type and
// a free name in the folder written last (while it exists) or the photo's own,
// the quality and metadata choices as they were last made.
// The digest a batch or kestrova-cli render of the look at `lookIndex` with
// these choices records, so that the window's Save writes the same bytes and
// a later batch finds its file finished.
std::string SaveSettingsDigest(int lookIndex, const LookController* look,
                               const SaveFileChoice& choice, float quality) {
    RenderSettings settings;
    const std::span<const LookInfo> looks = Looks();
    settings.lookName = lookIndex >= 0 && size_t(lookIndex) < looks.size()
                            ? QString::fromLatin1(looks[size_t(lookIndex)].cliName)
                            : QStringLiteral("look");
    settings.record = look ? look->getEffectPresetForSave() : QString();
    settings.type = choice.type;
    settings.quality = quality;
    settings.size = choice.size;
    settings.keepMetadata = choice.keepMetadata;
    settings.keepLocation = choice.keepLocation;
    return RenderSettingsDigest(settings);
}

SaveFileRequest SaveRequestFor(const QString& photo, int lookIndex, bool hasTransparency) {
    SaveFileRequest request;
    request.preselected = PreselectedSaveType(photo);
    request.proposedName = ProposedSaveName(photo, lookIndex, request.preselected);
    // The folder of the file written last while it exists, else the photo's own.
    const QString last = Platform::SettingText(Platform::Settings::kLastDirectoryForSave);
    request.startFolder =
        !last.isEmpty() && Platform::IsFolder(last) ? last : QFileInfo(photo).absolutePath();
    request.proposedName = NextFreeName(request.startFolder, request.proposedName);
    request.editedPhoto = photo;
    request.quality = RememberedJpegQuality();
    request.hasTransparency = hasTransparency;
    request.keepMetadata =
        Platform::SettingText(Platform::Settings::kKeepMetadata) != QLatin1String("false");
    request.keepLocation =
        Platform::SettingText(Platform::Settings::kKeepLocation) != QLatin1String("false");
    return request;
}

// The metadata choices and, for a format that takes one, the quality (clamped
// already) kept for the next save.
void RememberSaveChoices(const SaveFileChoice& choice, float quality) {
    auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    Platform::SetSettingText(Platform::Settings::kKeepMetadata, flag(choice.keepMetadata));
    Platform::SetSettingText(Platform::Settings::kKeepLocation, flag(choice.keepLocation));
    // Stored as the decimal chosen (0.8), not the float's binary expansion
    // (0.800000011920929): the shortest text that reads back as the same float.
    if (FormatInfo(choice.type).takesQuality)
        Platform::SetSettingReal(
            Platform::Settings::kJpegQuality,
            QString::number(double(quality), 'g', std::numeric_limits<float>::digits10).toDouble());
}

} // namespace

bool AppController::savePhoto() {
    LookController* look = activeEffect();
    if (m_saveJob || !m_origPhoto || !look)
        return false;
    const QString title = QCoreApplication::translate("AppController", "Cannot save photo");
    // The looks read the preview photo while they render (Pop Grunge takes its
    // palette from it); it is made here so that the worker only reads.
    QString problem;
    if (!m_scaledCropPhoto && !makePreviewPhoto(&problem)) {
        reportError(title, problem);
        return false;
    }

    // What a JPEG would flatten: the render comes after the dialog, so the
    // photo's own transparency stands for it.
    const std::optional<SaveFileChoice> choice = m_view.askSaveFileName(
        SaveRequestFor(m_imagePath, m_currentEffect, m_photoAlpha != nullptr));
    if (!choice || choice->path.isEmpty()) {
        m_view.showStatus(SaveCancelledNote(false));
        return false;
    }
    const float quality = std::clamp(choice->quality, 0.01f, 1.0f);
    RememberSaveChoices(*choice, quality);

    const QString path = ForceExtension(choice->path, choice->type);
    if (path != choice->path && Platform::FileExists(path)) {
        // The dialog confirmed replacing the name as typed, not this one.
        reportError(title, QCoreApplication::translate(
                               "AppController", "%1: a file of that name exists already; choose "
                                                "another name")
                               .arg(path));
        return false;
    }
    // A folder that takes no new files is reported now, not after the render.
    const QString folder = QFileInfo(path).absolutePath();
    QString why;
    if (!Platform::CanCreateFilesIn(folder, &why)) {
        reportError(title, QCoreApplication::translate("AppController",
                                                       "%1: cannot save into this folder (%2)")
                               .arg(folder, why));
        return false;
    }
    if (Platform::IsSameFile(path, m_imagePath) && !m_view.confirmReplaceOriginal(path)) {
        m_view.showStatus(SaveCancelledNote(true));
        return false;
    }

    const uint64_t serial = ++m_saveSerial;
    auto job = std::make_shared<SaveJob>([this, serial](SaveJob& self, double fraction) {
        // Any worker thread: hand the fraction to the view in coarse steps.
        const int permille = int(fraction * 1000.0);
        int shown = self.shownPermille.load();
        while (permille >= shown + kProgressStep || (permille == 1000 && shown < 1000)) {
            if (self.shownPermille.compare_exchange_weak(shown, permille)) {
                m_scheduler.postToMainThread([this, serial, fraction] {
                    if (m_saveJob && m_saveJob->serial == serial)
                        m_view.showSaveProgress(fraction);
                });
                break;
            }
        }
    });
    job->serial = serial;
    job->chosenPath = choice->path;
    // The flattening looks at the name as chosen, before its extension is forced.
    job->flatten = NeedsFlattening(choice->path);
    job->finalPath = path;
    job->replacing = Platform::FileExists(path);
    job->type = choice->type;
    job->quality = quality;
    job->size = choice->size;
    if (choice->keepMetadata)
        job->metadata = m_photoMetadata;
    job->stripLocation = !choice->keepLocation;
    job->lookRecord = lookRecord();
    job->renderSettings = SaveSettingsDigest(m_currentEffect, activeEffect(), *choice, quality);
    if (m_remembersLooks)
        job->photoPath = m_imagePath;
    m_saveJob = job;
    m_view.saveStarted();
    m_view.showSaveProgress(0.0);
    m_scheduler.runInBackground([this, job] {
        runSave(*job);
        m_scheduler.postToMainThread([this, job] { finishSave(job); });
    });
    return true;
}

void AppController::runSave(SaveJob& job) {
    // Nothing here changes the controller: the photo, the preview photo and
    // the look are only read, and the window keeps them unchanged meanwhile.
    FullSizeOutput out;
    out.path = job.finalPath;
    out.type = job.type;
    out.flatten = job.flatten;
    out.size = job.size;
    out.options.metadata = job.metadata ? &*job.metadata : nullptr;
    out.options.stripLocation = job.stripLocation;
    out.options.quality = job.quality;
    out.options.lookRecord = job.lookRecord;
    out.options.renderSettings = job.renderSettings;
    out.options.progress = &job.progress;
    job.written = saveFullSize(out, &job.status);
    if (job.written && !job.photoPath.isEmpty())
        job.photoDigest = PhotoContentDigest(job.photoPath);
}

void AppController::finishSave(const std::shared_ptr<SaveJob>& job) {
    if (m_saveJob != job)
        return;
    m_saveJob.reset();
    if (job->written && !job->photoDigest.isEmpty()) {
        QString why;
        if (!RememberLook(job->photoPath, job->photoDigest, job->lookRecord, &why))
            qWarning("%s", qPrintable(QCoreApplication::translate(
                                          "AppController", "The look saved was not remembered: %1")
                                          .arg(why)));
        m_offeredLook.reset(); // the photo's look is the one in use
        m_view.withdrawRememberedLook();
    }
    if (job->written) {
        m_lastSavedPath = job->finalPath;
        // The next save starts where this one wrote its file.
        Platform::SetSettingText(Platform::Settings::kLastDirectoryForSave,
                                 QFileInfo(job->finalPath).absolutePath());
    }
    m_view.saveEnded();
    // What the save left out of the file (XMP no JPEG segment holds): logged,
    // and the first shown in the status bar.
    if (job->written && !job->status.warnings.empty()) {
        for (const std::string& warning : job->status.warnings)
            Platform::Log(Platform::MessageFromBytes(warning));
        m_view.showStatus(Platform::MessageFromBytes(job->status.warnings.front()));
    }
    if (!job->written && job->status.code == ImageError::Cancelled) {
        m_view.showStatus(SaveCancelledNote(job->replacing));
    } else if (!job->written) {
        const QString path = job->finalPath.isEmpty() ? job->chosenPath : job->finalPath;
        reportError(QCoreApplication::translate("AppController", "Cannot save photo"),
                    WriteProblem(path, job->status));
    }
    m_view.enableMainButtons(hasPhoto());
}

void AppController::cancelSave() {
    if (m_saveJob)
        m_saveJob->progress.cancel();
}

// ---------------------------------------------------------------------------
// Looks

void AppController::setActiveEffect(GenericEffectController* effect) {
    for (auto& e : m_effects)
        if (e.get() != effect)
            e->DeleteCachedData();
    const int index = indexOf(effect);
    const bool switched = index >= 0 && index != m_currentEffect;
    if (index >= 0) {
        m_currentEffect = int32_t(index);
        // What it dropped while inactive is prepared again.
        if (m_scaledCropPhoto && m_preparePreviewData)
            m_effects[size_t(index)]->preparePreviewData();
    }
    if (switched)
        markCancelPoint(index);
    // A preset of another look no longer applies.
    if (m_appliedPresetLook >= 0 && m_appliedPresetLook != m_currentEffect)
        setAppliedPreset(-1, QString());
    loadActiveEffectControls();
    noteChange();
}

std::map<std::string, std::string> AppController::lookRecord() const {
    const LookController* look = activeEffect();
    if (!look)
        return {};
    const QString preset = m_appliedPresetLook == m_currentEffect ? m_appliedPresetName : QString();
    return LookRecordFor(m_currentEffect, preset, *look);
}

void AppController::applySavedLook(const SavedLook& saved) {
    LookController* e = effectAt(saved.lookIndex);
    if (!e)
        return;
    // The switch and the record are one step of the history.
    m_history.beginGesture();
    setActiveEffect(e);
    e->loadEffectPresetData(saved.lines);
    for (const auto& [name, value] : saved.exactReals)
        if (const FieldDescriptor* f = LookUpField(e->fields(), name).field)
            e->setRealValue(*f, value);
    setAppliedPreset(saved.presetName.isEmpty() ? -1 : saved.lookIndex, saved.presetName);
    loadActiveEffectControls();
    m_history.endGesture(snapshot());
    markCancelPoint(saved.lookIndex);
    announceUndoState();
    m_view.recordChanged();
    requestRedraw();
}

bool AppController::applyLookFromSavedPhoto(const QString& path) {
    if (m_saveJob)
        return false;
    QString error;
    const std::optional<SavedLook> saved = ReadSavedLook(path, &error);
    if (!saved) {
        reportError(QCoreApplication::translate("AppController", "Cannot apply the look"), error);
        return false;
    }
    applySavedLook(*saved);
    m_view.showStatus(QCoreApplication::translate("AppController", "Applied the look of %1 (%2)")
                          .arg(QFileInfo(path).fileName(), LookDescription(*saved)));
    return true;
}

void AppController::offerRememberedLook() {
    m_offeredLook.reset();
    m_view.withdrawRememberedLook();
    if (!m_remembersLooks)
        return;
    std::optional<RememberedLook> remembered = RememberedLookOf(m_imagePath);
    if (!remembered)
        return;
    // Only the version may differ: the same look saved by another version
    // is the same look.
    auto sameLook = [](std::map<std::string, std::string> a, std::map<std::string, std::string> b) {
        a.erase("version");
        b.erase("version");
        return a == b;
    };
    if (sameLook(remembered->record, lookRecord()))
        return;
    const QString path = m_imagePath;
    const uint64_t generation = m_photoGeneration;
    auto digest = std::make_shared<QString>();
    m_scheduler.runInBackground([this, path, generation, digest, remembered] {
        *digest = PhotoContentDigest(path);
        m_scheduler.postToMainThread([this, generation, digest, remembered] {
            if (generation != m_photoGeneration || *digest != remembered->digest)
                return;
            QString error;
            const std::optional<SavedLook> look =
                CheckLookRecord(m_imagePath, remembered->record, &error);
            if (!look)
                return; // nothing to offer; a restore would be refused
            m_offeredLook = remembered->record;
            m_view.offerRememberedLook(LookDescription(*look));
        });
    });
}

bool AppController::restoreRememberedLook() {
    if (!m_offeredLook || m_saveJob)
        return false;
    const std::map<std::string, std::string> record = *m_offeredLook;
    m_offeredLook.reset();
    m_view.withdrawRememberedLook();
    QString error;
    const std::optional<SavedLook> look = CheckLookRecord(m_imagePath, record, &error);
    if (!look) {
        reportError(QCoreApplication::translate("AppController", "Cannot restore the look"), error);
        return false;
    }
    applySavedLook(*look);
    m_view.showStatus(QCoreApplication::translate("AppController",
                                                  "Restored the look %1 was last saved with (%2)")
                          .arg(QFileInfo(m_imagePath).fileName(), LookDescription(*look)));
    return true;
}

void AppController::setAppliedPreset(int lookIndex, const QString& name) {
    m_appliedPresetLook = lookIndex;
    m_appliedPresetName = lookIndex >= 0 ? name : QString();
    m_view.showAppliedPreset(m_appliedPresetLook, m_appliedPresetName);
}

void AppController::loadActiveEffectControls() {
    if (LookController* e = activeEffect())
        m_view.installEffectPanels(m_currentEffect, e);
}

void AppController::randomPreset() {
    if (m_effects.empty())
        return;
    const uint32_t r = m_random.nextIndex();
    const int32_t count = int32_t(m_effects.size());
    const int32_t i = std::clamp(int32_t(r % uint32_t(count)), 0, count - 1);
    LookController* e = m_effects[size_t(i)].get();
    // The switch and the draw are one step of the history.
    m_history.beginGesture();
    setActiveEffect(e);
    setAppliedPreset(-1, QString());
    e->randomizeEffect();
    loadActiveEffectControls();
    m_history.endGesture(snapshot());
    markCancelPoint(i);
    announceUndoState();
    m_view.recordChanged();
    requestRedraw();
}

void AppController::setRandomSource(const LookRandomSource& source) {
    m_random = source;
    for (auto& e : m_effects)
        e->setRandomSource(source);
}

bool AppController::savePreset(const QString& name, QString* error) {
    LookController* e = activeEffect();
    if (!e)
        return false;
    const bool ok = e->saveEffectPreset(name, error);
    m_view.reloadPresetBrowser();
    // The look is now that preset's: its tile carries the mark.
    if (ok)
        setAppliedPreset(m_currentEffect, name);
    return ok;
}

// ---------------------------------------------------------------------------
// Requests of the looks

SxImageRgbaBytes* AppController::getPreviewImage() {
    return m_previewImage.get();
}
SxImageRgbaBytes* AppController::getRenderedImage() {
    return m_scaledCropPhoto.get();
}

void AppController::cancelControls(GenericEffectController* effect) {
    // Cancel puts back the record (textures and border included) as it was
    // when the panels were shown or at their last OK.
    const int index = indexOf(effect);
    if (index < 0)
        return;
    LookController* look = m_effects[size_t(index)].get();
    if (SameLookState(look->state(), m_cancelPoints[size_t(index)]))
        return;
    look->restoreState(m_cancelPoints[size_t(index)]);
    if (index == m_currentEffect)
        loadActiveEffectControls();
    noteChange();
    requestRedraw();
}
void AppController::closeControls(GenericEffectController* effect) {
    // OK, and a preset applied: what Cancel goes back to from now on.
    markCancelPoint(indexOf(effect));
    noteChange();
    requestRedraw();
}
void AppController::renderControls(GenericEffectController*) {
    noteChange();
    requestRedraw();
}
void AppController::recordChanged(GenericEffectController*) {
    noteChange();
}
void AppController::beginEdit(GenericEffectController*) {
    m_history.beginGesture();
}
void AppController::endEdit(GenericEffectController*) {
    m_history.endGesture(snapshot());
    announceUndoState();
}

// ---------------------------------------------------------------------------
// Edit history

int AppController::indexOf(const GenericEffectController* effect) const {
    for (size_t i = 0; i < m_effects.size(); ++i)
        if (m_effects[i].get() == effect)
            return int(i);
    return -1;
}

EditSnapshot AppController::snapshot() const {
    EditSnapshot s;
    s.activeLook = m_currentEffect;
    s.appliedPresetLook = m_appliedPresetLook;
    s.appliedPresetName = m_appliedPresetName;
    s.looks.reserve(m_effects.size());
    for (const auto& e : m_effects)
        s.looks.push_back(e->state());
    return s;
}

void AppController::noteChange() {
    m_history.note(snapshot());
    announceUndoState();
    m_view.recordChanged();
}

void AppController::announceUndoState() {
    const bool u = m_history.canUndo();
    const bool r = m_history.canRedo();
    if (u == m_lastCanUndo && r == m_lastCanRedo)
        return;
    m_lastCanUndo = u;
    m_lastCanRedo = r;
    m_view.undoStateChanged(u, r);
}

void AppController::markCancelPoint(int lookIndex) {
    if (lookIndex >= 0 && size_t(lookIndex) < m_effects.size())
        m_cancelPoints[size_t(lookIndex)] = m_effects[size_t(lookIndex)]->state();
}

void AppController::effectPanelsShown() {
    markCancelPoint(m_currentEffect);
}

void AppController::restoreSnapshot(const EditSnapshot& s) {
    for (size_t i = 0; i < m_effects.size() && i < s.looks.size(); ++i) {
        m_effects[i]->restoreState(s.looks[i]);
        m_cancelPoints[i] = s.looks[i];
    }
    if (LookController* e = effectAt(s.activeLook)) {
        for (auto& other : m_effects)
            if (other.get() != e)
                other->DeleteCachedData();
        m_currentEffect = s.activeLook;
    }
    setAppliedPreset(s.appliedPresetLook, s.appliedPresetName);
    loadActiveEffectControls();
    announceUndoState();
    m_view.recordChanged();
    requestRedraw();
}

bool AppController::undo() {
    std::optional<EditSnapshot> s = m_history.undo(snapshot());
    if (!s) {
        announceUndoState();
        return false;
    }
    restoreSnapshot(*s);
    return true;
}

bool AppController::redo() {
    std::optional<EditSnapshot> s = m_history.redo(snapshot());
    if (!s) {
        announceUndoState();
        return false;
    }
    restoreSnapshot(*s);
    return true;
}

// ---------------------------------------------------------------------------
// Requests of the preset browser

std::vector<GenericEffectController*> AppController::getEffectList() {
    std::vector<GenericEffectController*> list;
    list.reserve(m_effects.size());
    for (auto& e : m_effects)
        list.push_back(e.get());
    return list;
}

void AppController::presetSelected(const QString& name, int32_t whichEffect) {
    LookController* e = effectAt(whichEffect);
    if (!e)
        return;
    // Marked before the preset loads: the panels it installs and the redraw
    // it asks for already see it as applied.
    if (!name.isEmpty())
        setAppliedPreset(whichEffect, name);
    e->loadEffectPreset(name);
}

void AppController::presetDeleteButtonClicked(const QString& name, int32_t whichEffect) {
    LookController* e = effectAt(whichEffect);
    if (!e)
        return;
    // A deleted preset is gone from the disk: the user says yes first.
    if (!m_view.confirmPresetDeletion(e->getEffectName(), name))
        return;
    e->deleteEffectPreset(name); // the browser rebuilds its grid itself
    if (whichEffect == m_appliedPresetLook && name == m_appliedPresetName)
        setAppliedPreset(-1, QString());
}

// ---------------------------------------------------------------------------
// Preset pictures

void AppController::setPresetPreviewsEnabled(bool enabled) {
    if (enabled == (m_presetPreviews != nullptr))
        return;
    if (!enabled) {
        m_presetPreviews.reset();
        m_presetPreviewsGeneration = 0;
        m_view.presetPreviewsDropped();
        return;
    }
    m_presetPreviews = std::make_unique<PresetPreviews>(
        m_scheduler,
        [this](int look, const QString& name) { m_view.presetPreviewReady(look, name); },
        m_presetPreviewRenderer);
    m_presetPreviewsGeneration = 0;
    // A photo already on screen gets its pictures now; one on its way after
    // its first preview.
    if (m_scaledCropPhoto && m_previewImage)
        startPresetPreviews();
    else
        m_presetPreviews->setHeld(m_redrawPending);
}

void AppController::startPresetPreviews() {
    if (!m_presetPreviews || !m_scaledCropPhoto)
        return;
    m_presetPreviewsGeneration = m_photoGeneration;
    m_presetPreviews->setPhoto(MakePresetPreviewPhoto(*m_scaledCropPhoto, m_previewAlpha.get()),
                               m_photoGeneration);
    // The listed look's presets first, in the grid's order, then the others'.
    std::vector<int> order{m_shownPresetLook};
    for (int i = 0; i < int(m_effects.size()); ++i)
        if (i != m_shownPresetLook)
            order.push_back(i);
    for (int look : order) {
        LookController* e = effectAt(look);
        if (!e)
            continue;
        for (const QString& name : e->listEffectPresets())
            if (std::optional<QString> body = presetBody(look, name))
                m_presetPreviews->want({look, name, *body}, false);
    }
}

void AppController::dropPresetPreviews() {
    if (!m_presetPreviews)
        return;
    m_presetPreviews->clear();
    m_presetPreviewsGeneration = 0;
    m_view.presetPreviewsDropped();
}

std::optional<QString> AppController::presetBody(int lookIndex, const QString& name) const {
    LookController* e = effectAt(lookIndex);
    if (!e || !GenericEffectController::isAcceptablePresetName(name))
        return std::nullopt;
    return Platform::ReadTextFile(e->getBaseFolder() + QLatin1Char('/') + name +
                                  QStringLiteral(".pre"));
}

std::shared_ptr<const SxImageRgbaBytes> AppController::presetPreview(const QString& name,
                                                                     int32_t whichEffect) {
    if (!m_presetPreviews || !m_presetPreviews->hasPhoto())
        return nullptr;
    const std::optional<QString> body = presetBody(whichEffect, name);
    if (!body)
        return nullptr;
    std::shared_ptr<const SxImageRgbaBytes> picture =
        m_presetPreviews->picture(whichEffect, name, *body);
    if (!picture)
        m_presetPreviews->want({whichEffect, name, *body}, false);
    return picture;
}

void AppController::presetsShown(int32_t whichEffect) {
    m_shownPresetLook = whichEffect;
    LookController* e = effectAt(whichEffect);
    if (!m_presetPreviews || !m_presetPreviews->hasPhoto() || !e)
        return;
    // The grid on screen goes first, in its own order: each goes to the front
    // of the queue, the last first.
    const QStringList names = e->listEffectPresets();
    for (qsizetype i = names.size(); i-- > 0;)
        if (std::optional<QString> body = presetBody(whichEffect, names[i]))
            m_presetPreviews->want({whichEffect, names[i], *body}, true);
}

int AppController::restoreFactoryPresets(QStringList* restored) {
    int count = 0;
    for (auto& e : m_effects) {
        const QStringList names = e->restoreFactoryPresets();
        count += int(names.size());
        if (restored)
            for (const QString& n : names)
                restored->append(e->getEffectName() + QStringLiteral(": ") + n);
    }
    m_view.reloadPresetBrowser();
    return count;
}
