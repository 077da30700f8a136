#include "GenericEffectController.h"

#include "ImageOps.h"
#include "Platform.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QString>

#include <charconv>
#include <string>

namespace {

// The name goes into the path unchanged, so a caller must have passed it through
// IsAcceptablePresetName first; a name with a slash would lead out of the base folder.
QString PresetFile(const GenericEffectController& e, const QString& name, const char* ext) {
    return e.getBaseFolder() + QLatin1Char('/') + name + QLatin1String(ext);
}

} // namespace

// --- Requests to the delegate ---------------------------------------------

void GenericEffectController::setActiveEffect() {
    // Without a delegate the request is dropped, so a look can be changed and rendered with no
    // application around it. The same test guards the requests below.
    if (m_delegate)
        m_delegate->setActiveEffect(this);
}
void GenericEffectController::render() {
    if (m_delegate)
        m_delegate->renderControls(this);
}
void GenericEffectController::handleOK() {
    if (m_delegate)
        m_delegate->closeControls(this);
}
void GenericEffectController::handleCancel() {
    if (m_delegate)
        m_delegate->cancelControls(this);
}
SxImageRgbaBytes* GenericEffectController::getSmallImage() const {
    return m_delegate ? m_delegate->getRenderedImage() : nullptr;
}

// --- Record and presets (the base reads and writes nothing) ---------------

void GenericEffectController::randomizeEffect() {
    render();
}

QString GenericEffectController::getEffectPresetForSave() const {
    return QStringLiteral("Base Data");
}

void GenericEffectController::loadEffectPresetData(const std::optional<QStringList>&) {
    setActiveEffect();
    handleOK();
}

// --- Render hooks ----------------------------------------------------------

void GenericEffectController::PhotoChanged(SxPoint, SxPoint) {}
void GenericEffectController::DeleteCachedData() {}
void GenericEffectController::PrepareForHiRes(SxSize) {}
void GenericEffectController::EndPrepareFoHiRes(SxSize) {}
void GenericEffectController::preparePreviewData() {}
void GenericEffectController::renderWholeSteps(SxImageRgbaBytes*, float, bool) {}
std::unique_ptr<GenericEffectController::WholeStepRows>
GenericEffectController::prepareWholeStepRows(const SxImageRgbaBytes*, float) {
    return nullptr;
}

std::unique_ptr<GenericEffectController::WholeStepRows>
GenericEffectController::prepareStepRowsFor(const SxImageRgbaBytes* photo, float docScale, int32_t,
                                            int32_t) {
    return prepareWholeStepRows(photo, docScale);
}
void GenericEffectController::renderRows(SxImageRgbaBytes*, const SxImageRgbaBytes*, int32_t,
                                         SxSize) {}
void GenericEffectController::RenderEffect(SxImageRgbaBytes*, const SxImageRgbaBytes*, float,
                                           const SxEllipse&, int32_t, int32_t, bool, SxSize) {}

// --- Preset store ------------------------------------------------------------

QString GenericEffectController::getBaseFolder() const {
    // getEffectName is pure virtual in this class, so the path cannot be built while the base
    // class is being constructed or destroyed.
    return Platform::ApplicationSupportPath() + QLatin1Char('/') + Platform::ApplicationName() +
           QStringLiteral("/EffectPresets/") + getEffectName();
}

double GenericEffectController::versionAsReal(const QString& version) {
    // The leading decimal number only: "2.1.3" reads 2.1, in the C locale.
    const std::string s = version.trimmed().toStdString();
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    size_t intEnd = i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
    }
    if (intEnd == 0 && i <= 1)
        return 0.0;
    // from_chars reads the point whatever the process's locale (strtod
    // would stop at it where the decimal separator is a comma).
    double value = 0.0;
    std::from_chars(s.data(), s.data() + i, value);
    return value;
}

void GenericEffectController::duplicatePresets() {
    const QString appFolder =
        Platform::ApplicationSupportPath() + QLatin1Char('/') + Platform::ApplicationName();
    // The application-support folder itself may not exist yet in a fresh home.
    Platform::MakeFolderPath(Platform::ApplicationSupportPath());
    if (!Platform::FileExists(appFolder))
        Platform::MakeFolder(appFolder);
    const QString root = appFolder + QStringLiteral("/EffectPresets");
    if (!Platform::FileExists(root))
        Platform::MakeFolder(root);

    const float v = float(versionAsReal(Platform::ApplicationVersion()));
    const QString base = getBaseFolder();
    float stored = float(Platform::SettingReal(Platform::Settings::kPresetVersion));
    auto copyDue = [&] { return v != stored || Platform::ListFolder(base).isEmpty(); };
    if (!copyDue())
        return;
    // The first runs of a version may start side by side (a batch's shards
    // on a shared home): one at a time copies and stores the version, and
    // each looks again, once it has the lock, at what those before it did.
    // The others then find the presets copied and the version stored, and
    // neither copy again (a factory preset the user has deleted since stays
    // deleted) nor rewrite the settings file, whose own lock hands over
    // slowly when many wait for it.
    const QString lockName = appFolder + QStringLiteral("/.preset-copy.lock");
    const Platform::FileLock lock(lockName);
    // From the file itself: this process's settings may have been read while
    // the one before it was putting the file in place.
    stored = float(Platform::SettingRealOnDisk(Platform::Settings::kPresetVersion));
    if (!copyDue())
        return;
    Platform::MakeFolder(base);
    const QString factory = getFactoryFolder();
    for (const QString& entry : Platform::ListFolder(factory)) {
        // Fails, leaving the user's file alone, when the destination exists.
        Platform::CopyFile(factory + QLatin1Char('/') + entry, base + QLatin1Char('/') + entry);
    }
    // Rewriting the settings file costs a sync to disk; a run that finds the
    // version already stored skips it.
    if (v != stored)
        Platform::SetSettingReal(Platform::Settings::kPresetVersion, double(v));
}

QString GenericEffectController::getFactoryFolder() const {
    return Platform::ResourcePath() + QStringLiteral("/EffectPresets/") + getEffectName();
}

QStringList GenericEffectController::restoreFactoryPresets() {
    const QString base = getBaseFolder();
    if (!Platform::IsFolder(base)) {
        Platform::MakeFolderPath(base);
    }
    const QString factory = getFactoryFolder();
    const QStringList entries = Platform::ListFolder(factory);
    QStringList restored;
    QStringList thumbnailsOfRestored;
    for (const QString& entry : entries) {
        if (!entry.endsWith(QLatin1String(".pre"), Qt::CaseSensitive))
            continue;
        const QString name = entry.left(entry.size() - 4);
        const QString pre = base + QLatin1Char('/') + entry;
        if (Platform::FileExists(pre))
            continue; // the user's own file of that name stays
        if (Platform::CopyFile(factory + QLatin1Char('/') + entry, pre)) {
            restored.append(name);
            thumbnailsOfRestored.append(name + QStringLiteral(".jpg"));
        }
    }
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1String(".pre"), Qt::CaseSensitive))
            continue;
        const QString target = base + QLatin1Char('/') + entry;
        // A thumbnail left behind without its preset showed nothing; the
        // restored preset's own picture replaces it.
        if (thumbnailsOfRestored.contains(entry) && Platform::FileExists(target))
            Platform::RemoveFile(target);
        if (!Platform::FileExists(target))
            Platform::CopyFile(factory + QLatin1Char('/') + entry, target);
    }
    return restored;
}

QStringList GenericEffectController::listEffectPresets() const {
    QStringList names;
    for (const QString& entry : Platform::ListFolder(getBaseFolder())) {
        // The 4 is the length of ".pre": "Warm.pre" has 8 characters and gives "Warm". The
        // thumbnails in the same folder are passed over.
        if (entry.endsWith(QLatin1String(".pre"), Qt::CaseSensitive))
            names.append(entry.left(entry.size() - 4));
    }
    return names;
}

bool GenericEffectController::isAcceptablePresetName(const QString& name, QString* error) {
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (name.trimmed().isEmpty())
        return refuse(
            QCoreApplication::translate("GenericEffectController", "A preset needs a name."));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return refuse(QCoreApplication::translate("GenericEffectController",
                                                  "\"%1\" cannot be used as a preset name.")
                          .arg(name));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return refuse(
            QCoreApplication::translate("GenericEffectController",
                                        "The preset name \"%1\" may not contain '/', '\\' or a NUL "
                                        "character.")
                .arg(QString(name).replace(QChar(0), QLatin1Char('?'))));
    return true;
}

void GenericEffectController::loadEffectPreset(const QString& name) {
    if (!isAcceptablePresetName(name))
        return;
    std::optional<QString> text = Platform::ReadTextFile(PresetFile(*this, name, ".pre"));
    std::optional<QStringList> lines;
    if (text)
        lines = splitPresetBody(*text);
    loadEffectPresetData(lines);
}

QStringList GenericEffectController::splitPresetBody(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith(QLatin1Char('\r')))
            lines[i].chop(1);
    }
    return lines;
}

std::unique_ptr<SxImageRgbaBytes>
GenericEffectController::makePresetThumbnail(const SxImageRgbaBytes* preview) {
    const float pw = float(preview->width);
    const float ph = float(preview->height);
    SxRect r{0, 0, pw, ph};
    r.FitToAspect(SxRect{0, 0, 200, 200});
    const SxRgbaBytes black = SxRgbaBytes::Make(255, 0, 0, 0);
    auto t1 = std::make_unique<SxImageRgbaBytes>(200, 200);
    t1->Fill(black);
    t1->Blit(preview, SxRect{0, 0, pw - 1, ph - 1}, r, ScResizeAverage);
    auto t2 = std::make_unique<SxImageRgbaBytes>(200, 200);
    t2->Fill(black);
    t2->Merge(t1.get(), nullptr);
    return t2;
}

bool GenericEffectController::saveEffectPreset(const QString& name, QString* error) {
    if (!isAcceptablePresetName(name, error))
        return false;
    const QString base = getBaseFolder();
    // The folder normally exists from start-up; make it if the user removed it.
    if (!Platform::IsFolder(base)) {
        Platform::MakeFolderPath(Platform::ApplicationSupportPath());
        Platform::MakeFolder(Platform::ApplicationSupportPath() + QLatin1Char('/') +
                             Platform::ApplicationName());
        Platform::MakeFolder(Platform::ApplicationSupportPath() + QLatin1Char('/') +
                             Platform::ApplicationName() + QStringLiteral("/EffectPresets"));
        Platform::MakeFolder(base);
    }
    const QString prePath = PresetFile(*this, name, ".pre");
    QString why;
    if (!Platform::WriteTextFileAtomic(prePath, getEffectPresetForSave(), &why)) {
        if (error)
            *error = QCoreApplication::translate("GenericEffectController",
                                                 "Could not save the preset \"%1\" to %2: %3")
                         .arg(name, prePath,
                              why.isEmpty() ? QCoreApplication::translate("GenericEffectController",
                                                                          "write failed")
                                            : why);
        return false;
    }
    const QString jpgPath = PresetFile(*this, name, ".jpg");
    const SxImageRgbaBytes* preview = delegate() ? delegate()->getPreviewImage() : nullptr;
    if (!preview || !preview->pixels || preview->width <= 0 || preview->height <= 0) {
        // No preview yet: a thumbnail left from an earlier preset of this name
        // would show another look, so it goes.
        if (Platform::FileExists(jpgPath))
            Platform::RemoveFile(jpgPath);
        return true;
    }
    std::unique_ptr<SxImageRgbaBytes> thumb = makePresetThumbnail(preview);
    ImageStatus status;
    if (!saveJPEGImage(thumb.get(), jpgPath.toStdString(), 0.75f, &status)) {
        if (error)
            *error = QCoreApplication::translate(
                         "GenericEffectController",
                         "The preset \"%1\" was saved, but its picture %2 could not be "
                         "written: %3")
                         .arg(name, jpgPath, QString::fromStdString(status.message));
        return false;
    }
    return true;
}

void GenericEffectController::deleteEffectPreset(const QString& name) {
    if (!isAcceptablePresetName(name))
        return;
    Platform::RemoveFile(PresetFile(*this, name, ".pre"));
    Platform::RemoveFile(PresetFile(*this, name, ".jpg"));
}

QString GenericEffectController::loadThumbImage(const QString& name) const {
    if (!isAcceptablePresetName(name))
        return {};
    const QString path = PresetFile(*this, name, ".jpg");
    return Platform::FileExists(path) && !Platform::IsFolder(path) ? path : QString();
}

std::unique_ptr<SxImageRgbaBytes>
GenericEffectController::loadThumbImageBuffer(const QString& name) const {
    const QString path = loadThumbImage(name);
    if (path.isEmpty())
        return nullptr;
    return DecodeImageFile(path.toStdString());
}
