/*
 * Drives a look from its field table: defaults, random draws, preset lines, text edits and panel
 * edits all go through the same descriptors into one record. A texture name is turned into a path
 * at once, but the image is decoded when a getter first asks for it, which may be on the worker
 * thread started by preparePreviewData. Decoded images are shared between looks through two
 * caches. A mutex in each look guards its texture pointers and pending paths. Code that writes a
 * texture name into the record must follow it with loadTexture or install the image itself, or the
 * old image stays in use.
 */
#include "LookController.h"
#include "EffectRegistry.h"

#include "ImageOps.h"
#include "Platform.h"
#include "TextureMasks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

LookRandomSource LookRandomSource::system() {
    return LookRandomSource{[] { return RandomFloat(); }, [] { return RandomUInt32(); }};
}

// Both functions share one engine, so reals and indices come from a single sequence and the order
// of the calls decides the result. The engine takes 32 bits of seed, hence the upper half is
// folded into the lower: seeds 1 and 4294967296 give the same sequence.
LookRandomSource LookRandomSource::seeded(uint64_t seed) {
    auto engine = std::make_shared<std::mt19937>(std::mt19937::result_type(seed ^ (seed >> 32)));
    return LookRandomSource{// The same spacing as RandomFloat: 65535 steps, 1.0 never drawn.
                            [engine] { return float(uint32_t((*engine)()) % 65535u) / 65535.0f; },
                            [engine] { return uint32_t((*engine)()); }};
}

// The table defaults are not applied here; a look calls resetData() in its own constructor, as
// Grunge does.
LookController::LookController(FieldTable table)
    : m_table(table), m_random(LookRandomSource::system()) {}

LookController::~LookController() {
    // The worker uses this object's members, so it has to end before they go. Destroying a
    // std::thread that is still joinable would also terminate the program.
    if (m_textureWarmer.joinable())
        m_textureWarmer.join();
}

void LookController::preparePreviewData() {
    decodeTexturesAhead();
}

void LookController::decodeTexturesAhead() {
    // The textures the next render needs are decoded on a worker thread
    // meanwhile (a render that comes first waits for the one it asks for).
    if (m_textureWarmer.joinable())
        m_textureWarmer.join();
    // The earlier worker is joined first because assigning to a joinable std::thread terminates
    // the program. The getters are called for their side effect: each decodes its slot if that is
    // pending and otherwise returns at once.
    m_textureWarmer = std::thread([this] {
        grungeImage();
        grunge2Image();
        borderImage();
    });
}

// --- Textures ------------------------------------------------------------

namespace {

// Answers bare file names, sorted. The path must end in a slash, since the name is appended to it
// directly. Extensions match in all lower or all upper case, so "a.Jpg" is left out.
QStringList ImagesIn(const QString& path, bool pngOnly) {
    QStringList names;
    for (const QString& entry : Platform::ListFolder(path)) {
        // A folder named like a picture is none.
        if (Platform::IsFolder(path + entry.section(QLatin1Char('/'), -1)))
            continue;
        if ((!pngOnly &&
             (entry.endsWith(QLatin1String(".jpg")) || entry.endsWith(QLatin1String(".JPG")))) ||
            entry.endsWith(QLatin1String(".png")) || entry.endsWith(QLatin1String(".PNG")))
            names.append(entry.section(QLatin1Char('/'), -1));
    }
    // Names that differ only in case compare equal here; the stable sort keeps them in listing
    // order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace

QString LookController::ownTextureFolder(const QString& folder) {
    return Platform::ApplicationSupportPath() + QLatin1Char('/') + Platform::ApplicationName() +
           QLatin1Char('/') + folder;
}

QStringList LookController::listShippedImages(const QString& folder) {
    return ImagesIn(Platform::ResourcePath() + QLatin1Char('/') + folder + QLatin1Char('/'), false);
}

// A file of the user's that bears a shipped name is left out: texturePath prefers the shipped
// file, so the entry would show the same image twice.
QStringList LookController::listOwnImages(const QString& folder) {
    // Borders are PNG files with transparency, as the shipped ones.
    const bool borders = folder == QLatin1String(kBorderFolder);
    const QStringList shipped = listShippedImages(folder);
    QStringList own;
    for (const QString& name : ImagesIn(ownTextureFolder(folder) + QLatin1Char('/'), borders))
        if (!shipped.contains(name))
            own.append(name);
    return own;
}

// The shipped names must come first: randomizeEffect tells from the position alone whether a drawn
// name is shipped or the user's.
QStringList LookController::listImages(const QString& folder) {
    return listShippedImages(folder) + listOwnImages(folder);
}

QString LookController::texturePath(const QString& folder, const QString& name) {
    // A texture name is a bare name inside its folder, never a path.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return {};
    // The shipped file wins over one of the user's with the same name.
    const QString shipped =
        Platform::ResourcePath() + QLatin1Char('/') + folder + QLatin1Char('/') + name;
    if (Platform::FileExists(shipped))
        return shipped;
    const QString own = ownTextureFolder(folder) + QLatin1Char('/') + name;
    // With neither file there, the shipped path is answered, so that the later decode fails on a
    // real path. An empty answer is kept for refused names, and textureProblem and
    // setFieldFromText report it as such.
    return Platform::FileExists(own) ? own : shipped;
}

bool LookController::isNoneEntry(TextureSlot slot, const QString& name) {
    // Borders and overlays have their own none entries, so the slot decides which one the name is
    // compared with.
    const char* none = slot == TextureSlot::Border ? kBorderNone : kOverlayNone;
    return name.compare(QLatin1String(none), Qt::CaseInsensitive) == 0;
}

namespace {

// At most one pointer is set, according to the slot: grey for a border, rgba for an overlay. Both
// are null when nothing was loaded.
struct LoadedTexture {
    std::shared_ptr<const SxImageRgbaBytes> rgba;
    std::shared_ptr<const SxImageAlphaByte> grey;
    bool present() const { return rgba || grey; }
};

// Textures already in memory, by path: a texture picked again, or held by a
// step of the edit history and by the look at once, is one buffer. Entries go
// when the last holder lets go. The looks are made on several threads, and
// the photos of a batch start together: a texture being decoded is waited
// for rather than decoded again.
template <class Buffer> class TextureCache {
  public:
    // The buffer of `path`, decoded by `decode` (which answers a new buffer
    // or null) unless it is in memory or being decoded; null when the decode
    // failed (a caller that waited for another's decode gets null too and may
    // decode it itself to learn why).
    template <class Decode>
    std::shared_ptr<const Buffer> findOrDecode(const QString& path, const Decode& decode) {
        // The lookup in both maps and the entry in m_decoding happen under one hold of the lock.
        // Otherwise two threads could both find the path absent and decode it twice.
        std::unique_lock lock(m_mutex);
        if (std::shared_ptr<const Buffer> held = findLocked(path))
            return held;
        if (auto it = m_decoding.find(path); it != m_decoding.end()) {
            // The future is copied because finish() erases the map entry. The lock is released
            // before the wait: the decoding thread needs it in finish(), so waiting with it held
            // would deadlock.
            std::shared_future<std::shared_ptr<const Buffer>> pending = it->second;
            lock.unlock();
            return pending.get();
        }
        std::promise<std::shared_ptr<const Buffer>> promise;
        m_decoding[path] = promise.get_future().share();
        lock.unlock();
        // Decoding runs without the lock, so requests for other paths can proceed meanwhile.
        std::shared_ptr<const Buffer> decoded;
        try {
            decoded = TextureMasks::Keep(decode());
        } catch (...) {
            // Waiting threads get null, while the exception goes to this caller alone. Without
            // this call the path would stay in m_decoding, and later requests for it would meet a
            // broken promise.
            finish(path, nullptr, promise);
            throw;
        }
        finish(path, decoded, promise);
        return decoded;
    }

  private:
    // The caller must hold m_mutex. An entry whose buffer is gone is erased when its path is next
    // looked up, not at the moment the buffer dies.
    std::shared_ptr<const Buffer> findLocked(const QString& path) {
        auto it = m_entries.find(path);
        if (it == m_entries.end())
            return nullptr;
        // lock() takes a share of the buffer in one step, so the last holder cannot free it
        // between the test and the return.
        std::shared_ptr<const Buffer> held = it->second.lock();
        if (!held)
            m_entries.erase(it);
        return held;
    }
    void finish(const QString& path, const std::shared_ptr<const Buffer>& decoded,
                std::promise<std::shared_ptr<const Buffer>>& promise) {
        {
            // The entry is added and the decoding mark removed under one lock, so a newcomer finds
            // the path in one map or the other. A failure is not recorded, and the next request
            // tries the file again.
            std::lock_guard lock(m_mutex);
            if (decoded)
                m_entries[path] = decoded;
            m_decoding.erase(path);
        }
        // Set after the lock is released, so that woken threads do not run into a mutex still held
        // here.
        promise.set_value(decoded);
    }

    std::mutex m_mutex;
    // Weak pointers, so the cache itself keeps no texture in memory.
    std::map<QString, std::weak_ptr<const Buffer>> m_entries;
    std::map<QString, std::shared_future<std::shared_ptr<const Buffer>>> m_decoding;
};

// The static is made on first use, once even when several threads arrive together. Borders have a
// cache of their own because they are held as another buffer type.
TextureCache<SxImageRgbaBytes>& OverlayCache() {
    static TextureCache<SxImageRgbaBytes> cache;
    return cache;
}
TextureCache<SxImageAlphaByte>& BorderCache() {
    static TextureCache<SxImageAlphaByte> cache;
    return cache;
}

// The file of a texture name; empty for empty names, none entries and names
// that are paths (they load nothing).
QString TextureFile(TextureSlot slot, const QString& name, bool isNone) {
    if (name.isEmpty() || isNone)
        return {};
    const bool border = slot == TextureSlot::Border;
    return LookController::texturePath(
        QLatin1String(border ? LookController::kBorderFolder : LookController::kOverlayFolder),
        name);
}

// An empty path gives an empty result and leaves status untouched. status may be null when the
// caller does not need the reason.
LoadedTexture DecodeTexture(TextureSlot slot, const QString& path, ImageStatus* status = nullptr) {
    LoadedTexture t;
    if (path.isEmpty())
        return t;
    const std::string file = path.toStdString();
    if (slot == TextureSlot::Border) {
        // The decode function fills status only when it runs in this call. If this thread waited
        // for another's failed decode, the code still reads None, and the file is loaded once more
        // below to learn the reason. Should that second load succeed, its buffer is used but not
        // entered in the cache.
        t.grey = BorderCache().findOrDecode(path, [&] { return LoadGrayImage(file, status); });
        if (!t.grey && status && status->code == ImageError::None)
            t.grey.reset(LoadGrayImage(file, status)); // another's decode failed: why?
    } else {
        t.rgba = OverlayCache().findOrDecode(path, [&] { return LoadImage(file, status); });
        if (!t.rgba && status && status->code == ImageError::None)
            t.rgba.reset(LoadImage(file, status));
    }
    return t;
}

LoadedTexture LoadTextureFile(TextureSlot slot, const QString& name, bool isNone,
                              ImageStatus* status = nullptr) {
    return DecodeTexture(slot, TextureFile(slot, name, isNone), status);
}

// The numbering of m_pending and m_pendingPath, which SameLookState also relies on. None would
// fall on 2, the border's place, so it must be kept out beforehand, as loadTexture does.
int SlotIndex(TextureSlot slot) {
    return slot == TextureSlot::Grunge ? 0 : slot == TextureSlot::Grunge2 ? 1 : 2;
}

} // namespace

// An empty answer means the texture can be used. The file is put through the same decode that a
// render uses, so damaged contents are found as well as a missing file.
QString LookController::textureProblem(const QString& folder, const QString& name) {
    const QString path = texturePath(folder, name);
    if (path.isEmpty())
        return QStringLiteral("\"%1\" must be a file name inside %2, not a path").arg(name, folder);
    // Grunge stands for both overlay slots here, as they are decoded alike.
    const TextureSlot slot =
        folder == QLatin1String(kBorderFolder) ? TextureSlot::Border : TextureSlot::Grunge;
    ImageStatus status;
    const LoadedTexture t = DecodeTexture(slot, path, &status);
    if (t.present())
        return {};
    return status.message.empty() ? QStringLiteral("it cannot be read")
                                  : QString::fromStdString(status.message);
}

// Pending paths are dropped together with the images; otherwise the next getter would bring a
// cleared texture back. The names in the record stay, so callers that want the textures again
// follow with loadTexture.
void LookController::clearImages() {
    std::lock_guard<std::mutex> hold(m_textureMutex);
    m_borderImage.reset();
    m_grungeImage.reset();
    m_grunge2Image.reset();
    for (int i = 0; i < 3; ++i) {
        m_pending[i] = false;
        m_pendingPath[i].clear();
    }
}

// Reads the name from the record, so the name must be stored before this call.
void LookController::loadTexture(TextureSlot slot) {
    if (slot == TextureSlot::None)
        return;
    // The name field of the table that selects this slot; a look without one
    // has no texture there.
    static const QString kNoName;
    const QString* name = &kNoName;
    for (const FieldDescriptor& f : m_table)
        if (f.kind == FieldKind::Name && f.texture == slot)
            name = &(m_record.*f.text);
    // The file is chosen now; it is decoded when the texture is first used.
    const QString path = TextureFile(slot, *name, isNoneEntry(slot, *name));
    // The path is worked out before the lock is taken. The old image goes and the new path comes
    // in under one lock, so the worker cannot see a mixture of the two.
    std::lock_guard<std::mutex> hold(m_textureMutex);
    if (slot == TextureSlot::Grunge)
        m_grungeImage.reset();
    if (slot == TextureSlot::Grunge2)
        m_grunge2Image.reset();
    if (slot == TextureSlot::Border)
        m_borderImage.reset();
    // The slot is marked pending even when the path is empty; resolveTexture then loads nothing
    // and leaves the image null.
    m_pending[SlotIndex(slot)] = true;
    m_pendingPath[SlotIndex(slot)] = path;
}

void LookController::resolveTexture(TextureSlot slot) const {
    // The lock is held through the decode. A second thread asking for a texture therefore waits
    // and finds it ready, and state() waits too.
    std::lock_guard<std::mutex> hold(m_textureMutex);
    const int i = SlotIndex(slot);
    if (!m_pending[i])
        return;
    LoadedTexture t = DecodeTexture(slot, m_pendingPath[i]);
    // Cleared whether or not the decode succeeded, so a file that cannot be read is not tried
    // again at each render, but only after the next loadTexture.
    m_pending[i] = false;
    m_pendingPath[i].clear();
    if (slot == TextureSlot::Grunge)
        m_grungeImage = std::move(t.rgba);
    if (slot == TextureSlot::Grunge2)
        m_grunge2Image = std::move(t.rgba);
    if (slot == TextureSlot::Border)
        m_borderImage = std::move(t.grey);
}

const SxImageRgbaBytes* LookController::grungeImage() const {
    resolveTexture(TextureSlot::Grunge);
    // The pointer is lent, not shared. It must not be used after a call that replaces or clears
    // the slot, because the look may have been the last holder. The same goes for the two getters
    // below.
    return m_grungeImage.get();
}

const SxImageRgbaBytes* LookController::grunge2Image() const {
    resolveTexture(TextureSlot::Grunge2);
    return m_grunge2Image.get();
}

const SxImageAlphaByte* LookController::borderImage() const {
    resolveTexture(TextureSlot::Border);
    return m_borderImage.get();
}

// --- Render ----------------------------------------------------------------

void LookController::RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage,
                                  float docScale, const SxEllipse&, int32_t, int32_t, bool isHiRes,
                                  SxSize) {
    if (!picture || !picture->pixels || !origImage)
        return;
    // The whole-picture steps come first because the row steps work on their result. origImage
    // stays untouched throughout, so the row steps can still read the photo itself.
    renderWholeSteps(picture, docScale, isHiRes);
    RenderSteps::Run(rowSteps(), picture, origImage);
}

void LookController::renderRows(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origRows,
                                int32_t firstRow, SxSize wholeSize) {
    if (!picture || !picture->pixels || !origRows)
        return;
    // firstRow and the full height tell the steps where the band lies. A picture of 100 rows with
    // firstRow 500 and a height of 3000 is drawn as rows 500 to 599 of the photo, not as a small
    // picture of its own.
    RenderSteps::Run(rowSteps(), picture, origRows, firstRow, int32_t(wholeSize.height));
}

// --- Record ----------------------------------------------------------------

bool SameLookState(const LookState& a, const LookState& b) {
    // A texture still waiting to be decoded counts as there when it has a file.
    auto present = [](const LookState& s, int slot) {
        const bool loaded = slot == 0   ? bool(s.grungeImage)
                            : slot == 1 ? bool(s.grunge2Image)
                                        : bool(s.borderImage);
        // Only presence is compared here; which file it is shows in the name fields below. A
        // decoded texture and the same one still pending thus count as equal. After a failed
        // decode the slot is neither pending nor loaded and counts as absent.
        return s.pending[slot] ? !s.pendingPath[slot].isEmpty() : loaded;
    };
    for (int slot = 0; slot < 3; ++slot)
        if (present(a, slot) != present(b, slot))
            return false;
    // A state does not say which look it is of, so every field that any
    // look's table names is compared: the record is the union of them all.
    for (const LookInfo& look : Looks())
        for (const FieldDescriptor& f : look.fields())
            if (!SameFieldValue(f, a.record, b.record))
                return false;
    return true;
}

// Copies pointers, not pixels, and forces no decode: a pending texture is handed over as pending.
// The lock keeps images and pending paths consistent while the worker runs.
LookState LookController::state() const {
    std::lock_guard<std::mutex> hold(m_textureMutex);
    LookState s;
    s.record = m_record;
    s.grungeImage = m_grungeImage;
    s.grunge2Image = m_grunge2Image;
    s.borderImage = m_borderImage;
    for (int i = 0; i < 3; ++i) {
        s.pending[i] = m_pending[i];
        s.pendingPath[i] = m_pendingPath[i];
    }
    return s;
}

// Names, images and pending paths return together, so no loadTexture is needed. Neither
// recordChanged nor a redraw is sent; that is left to the caller.
void LookController::restoreState(const LookState& state) {
    std::lock_guard<std::mutex> hold(m_textureMutex);
    m_record = state.record;
    m_grungeImage = state.grungeImage;
    m_grunge2Image = state.grunge2Image;
    m_borderImage = state.borderImage;
    for (int i = 0; i < 3; ++i) {
        m_pending[i] = state.pending[i];
        m_pendingPath[i] = state.pendingPath[i];
    }
}

// Name fields are passed over, so the chosen textures survive ResetEffect. resetData sets the
// names itself.
void LookController::resetAdjustments() {
    for (const FieldDescriptor& f : m_table) {
        switch (f.kind) {
        case FieldKind::Real:
            m_record.*f.real = f.realDefault;
            break;
        case FieldKind::Colour:
            m_record.*f.colour = f.colourDefault;
            break;
        case FieldKind::Integer:
            m_record.*f.integer = f.integerDefault;
            break;
        case FieldKind::Name:
            break;
        }
    }
}

void LookController::ResetEffect() {
    resetAdjustments();
    // The change is announced before the redraw is asked for, the order the panel actions keep as
    // well.
    if (delegate())
        delegate()->recordChanged(this);
    render();
}

void LookController::beginEdit() {
    if (delegate())
        delegate()->beginEdit(this);
}

void LookController::endEdit() {
    if (delegate())
        delegate()->endEdit(this);
}

// Sends nothing to the delegate, which lets a look call it from its constructor, before a delegate
// is set.
void LookController::resetData() {
    resetAdjustments();
    for (const FieldDescriptor& f : m_table)
        if (f.kind == FieldKind::Name)
            m_record.*f.text = f.nameDefault ? QString::fromUtf8(f.nameDefault) : QString();
    // The names are all in the record by now. Slots without a name field are left empty by
    // clearImages, and the others are marked pending by the loop.
    clearImages();
    for (const FieldDescriptor& f : m_table)
        if (f.kind == FieldKind::Name)
            loadTexture(f.texture);
}

// The order of the draws is part of the result: first overlay, second overlay, the border's real
// and, if needed, its index, then the fields by random.order. Moving one changes what a given seed
// produces.
void LookController::randomizeEffect() {
    clearImages();
    QStringList overlays = listImages(QLatin1String(kOverlayFolder));
    QStringList borders = listImages(QLatin1String(kBorderFolder));
    // These counts mark where the user's files begin in the joined lists. Removing a bad file does
    // not shift them, since only positions at or after the count are removed.
    const qsizetype shippedOverlays = listShippedImages(QLatin1String(kOverlayFolder)).size();
    const qsizetype shippedBorders = listShippedImages(QLatin1String(kBorderFolder)).size();

    // One of names[first...]. The user's own files come after the shipped
    // ones and are checked once drawn: one that cannot be used would render
    // without its layer, so it is left out and the draw made again. With no
    // such file the draws are the same as from the shipped list alone.
    auto draw = [this](QStringList& names, qsizetype first, qsizetype shipped,
                       const char* folder) -> QString {
        while (names.size() > first) {
            // With 5 shipped and 2 own overlays and first = 1, count is 6. An index draw of 13
            // gives 1 + 13 % 6 = 2, a shipped file taken without a check; a draw of 5 gives 6, an
            // own file that is checked first.
            const uint32_t count = uint32_t(names.size() - first);
            const qsizetype i = first + qsizetype(m_random.nextIndex() % count);
            if (i < shipped || textureProblem(QLatin1String(folder), names[i]).isEmpty())
                return names[i];
            // The list is held by reference, so a file refused for the first overlay is not drawn
            // again for the second. Each refusal shortens the list, so the loop ends.
            names.removeAt(i);
        }
        return {};
    };
    // Overlays: never position 0 (the none entry). A folder without at least
    // one texture besides it gives no overlay layer.
    m_record.grungeFileName = draw(overlays, 1, shippedOverlays, kOverlayFolder);
    // Drawn independently of the first, so both layers may get the same texture.
    m_record.grunge2FileName = draw(overlays, 1, shippedOverlays, kOverlayFolder);

    // Border: only after a draw above 0.5, and only from a folder with entries.
    const float r = m_random.nextFloat();
    // Cleared first, so that a draw of 0.5 or less leaves no border from the earlier look.
    m_record.borderFileName.clear();
    if (r > 0.5f)
        m_record.borderFileName = draw(borders, 0, shippedBorders, kBorderFolder);

    loadTexture(TextureSlot::Grunge);
    loadTexture(TextureSlot::Grunge2);
    loadTexture(TextureSlot::Border);

    std::vector<const FieldDescriptor*> drawn;
    for (const FieldDescriptor& f : m_table)
        if (f.random.order > 0)
            drawn.push_back(&f);
    // An order of 0 keeps a field out of the draw. The rest follow random.order rather than their
    // place in the table. Orders should differ, as std::sort promises nothing about the sequence
    // of equal ones.
    std::sort(drawn.begin(), drawn.end(), [](const FieldDescriptor* a, const FieldDescriptor* b) {
        return a->random.order < b->random.order;
    });
    for (const FieldDescriptor* f : drawn) {
        const RandomRule& rule = f->random;
        switch (rule.kind) {
        case RandomKind::Affine: {
            const float rr = m_random.nextFloat();
            // With base 0.2 and span 0.6, a draw of 0.5 gives 0.5. As 1.0 is never drawn, base +
            // span itself is the open end of the range.
            m_record.*f->real = rule.base + rule.span * rr;
            break;
        }
        case RandomKind::ColourAffine: {
            SxRgbaBytes& c = m_record.*f->colour;
            // Three separate draws in the order red, green, blue; alpha keeps its value. With base
            // 100 and span 50, a draw of 0.5 gives 125. The rule must stay within 0 to 255, the
            // range of a byte.
            for (uint8_t* channel : {&c.red, &c.green, &c.blue}) {
                const float rr = m_random.nextFloat();
                *channel = uint8_t(TruncateToInt(rule.base + rule.span * rr));
            }
            break;
        }
        // Takes nothing from the random source, so it does not shift the draws after it.
        case RandomKind::SetColour:
            m_record.*f->colour = rule.fixed;
            break;
        case RandomKind::Keep:
        case RandomKind::Texture:
            break;
        }
    }
    render();
}

QString LookController::getEffectPresetForSave() const {
    QStringList lines;
    for (const FieldDescriptor& f : m_table) {
        switch (f.kind) {
        case FieldKind::Real:
            lines.append(FormatPresetReal(m_record.*f.real));
            break;
        case FieldKind::Colour: {
            const SxRgbaBytes c = m_record.*f.colour;
            for (uint8_t b : {c.red, c.green, c.blue, c.alpha})
                lines.append(QString::number(b));
            break;
        }
        case FieldKind::Integer:
            lines.append(QString::number(m_record.*f.integer));
            break;
        case FieldKind::Name:
            lines.append(m_record.*f.text);
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void LookController::loadEffectPresetData(const std::optional<QStringList>& lines) {
    if (lines) {
        const QStringList& l = *lines;
        auto has = [&](int line) { return line - 1 < l.size(); };
        auto at = [&](int line) -> const QString& { return l[line - 1]; };
        for (const FieldDescriptor& f : m_table) {
            const int line = f.presetLine;
            switch (f.kind) {
            case FieldKind::Real:
                if (has(line))
                    m_record.*f.real = ParsePresetReal(at(line));
                break;
            case FieldKind::Colour: {
                SxRgbaBytes& c = m_record.*f.colour;
                uint8_t* channels[4] = {&c.red, &c.green, &c.blue, &c.alpha};
                // Each channel is tested by itself: a body that ends inside a colour sets the
                // channels it has.
                for (int i = 0; i < 4; ++i)
                    if (has(line + i))
                        *channels[i] = ParsePresetColourByte(at(line + i));
                break;
            }
            case FieldKind::Integer:
                if (has(line))
                    m_record.*f.integer = ParsePresetInteger(at(line));
                break;
            case FieldKind::Name:
                if (has(line))
                    m_record.*f.text = at(line);
                break;
            }
        }
        // Comes after the loop because loadTexture reads the new names from the record.
        clearImages();
        loadTexture(TextureSlot::Grunge);
        loadTexture(TextureSlot::Grunge2);
        loadTexture(TextureSlot::Border);
    }
    // Also reached without lines: the look still becomes active, with its record unchanged.
    setActiveEffect();
    handleOK();
}

// --- Field access -------------------------------------------------------------

float LookController::realValue(const FieldDescriptor& f) const {
    // The descriptor must be of the matching kind; neither these getters nor the setters below
    // check it.
    return m_record.*f.real;
}
SxRgbaBytes LookController::colourValue(const FieldDescriptor& f) const {
    return m_record.*f.colour;
}
int32_t LookController::integerValue(const FieldDescriptor& f) const {
    return m_record.*f.integer;
}
QString LookController::nameValue(const FieldDescriptor& f) const {
    return m_record.*f.text;
}

// The setters write the record without telling the delegate or asking for a redraw; the panel
// actions add both.
void LookController::setRealValue(const FieldDescriptor& f, float v) {
    m_record.*f.real = v;
}
void LookController::setColourValue(const FieldDescriptor& f, SxRgbaBytes v) {
    m_record.*f.colour = v;
}
void LookController::setIntegerValue(const FieldDescriptor& f, int32_t v) {
    m_record.*f.integer = v;
}
// The name is taken unchecked, and a file that cannot be read shows up later as a null image.
// setFieldFromText tests the file before it stores the name.
void LookController::setNameValue(const FieldDescriptor& f, const QString& v) {
    m_record.*f.text = v;
    loadTexture(f.texture);
}

QString LookController::fieldText(const FieldDescriptor& f) const {
    switch (f.kind) {
    case FieldKind::Real:
        return FormatPresetReal(realValue(f));
    case FieldKind::Colour: {
        const SxRgbaBytes c = colourValue(f);
        // The same order that StrictColour reads, so 255,128,0,255 can be passed back to
        // setFieldFromText.
        return QStringLiteral("%1,%2,%3,%4").arg(c.red).arg(c.green).arg(c.blue).arg(c.alpha);
    }
    case FieldKind::Integer:
        return QString::number(integerValue(f));
    case FieldKind::Name:
        return nameValue(f);
    }
    return {};
}

namespace {

// The whole text as one number, C locale; no leading or trailing garbage.
bool StrictReal(const QString& text, float& out) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return false;
    const char* first = s.data();
    // from_chars does not accept a leading plus sign, so it is stepped over.
    if (*first == '+')
        ++first;
    double v = 0;
    auto res = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    // The parse has to reach the end of the text: "0.6x" stops at the x and is refused.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    // "inf" and "nan" are refused by isfinite; hex is not parsed in general form.
    out = float(v);
    // A finite double can still be too large for a float: 1e39 is refused here. By then out has
    // been written, so callers must ignore it on false.
    return std::isfinite(out);
}

// Both limits are inclusive, and out is left alone on failure. The 64-bit value lets 3000000000 be
// read correctly and then refused by the 32-bit limit, before anything is narrowed.
bool StrictInteger(const QString& text, int64_t lo, int64_t hi, int64_t& out) {
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return false;
    const char* first = s.data();
    if (*first == '+')
        ++first;
    int64_t v = 0;
    auto res = std::from_chars(first, s.data() + s.size(), v, 10);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool StrictColour(const QString& text, SxRgbaBytes current, SxRgbaBytes& out) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('#'))) {
        const QString hex = t.mid(1);
        if (hex.size() != 6 && hex.size() != 8)
            return false;
        // Alpha starts as the current one and is replaced only by a fourth pair. "#ff8000" gives
        // 255, 128, 0 and keeps the alpha.
        uint8_t b[4] = {0, 0, 0, current.alpha};
        for (int i = 0; i < hex.size() / 2; ++i) {
            bool ok = false;
            const uint v = hex.mid(i * 2, 2).toUInt(&ok, 16);
            if (!ok)
                return false;
            b[i] = uint8_t(v);
        }
        // Make takes alpha first, then red, green and blue.
        out = SxRgbaBytes::Make(b[3], b[0], b[1], b[2]);
        return true;
    }
    const QStringList parts = t.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    int64_t v[4] = {0, 0, 0, current.alpha};
    for (int i = 0; i < parts.size(); ++i)
        if (!StrictInteger(parts[i], 0, 255, v[i]))
            return false;
    out = SxRgbaBytes::Make(uint8_t(v[3]), uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
    return true;
}

} // namespace

// A refused text leaves the record as it was; error may be null. On success nothing is sent to the
// delegate, so the caller has to see to a redraw.
bool LookController::setFieldFromText(const QString& name, const QString& text, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const FieldLookup lookup = LookUpField(m_table, name);
    const FieldDescriptor* f = lookup.field;
    // A label shared by several fields is refused with the candidates listed, rather than settled
    // by taking the first.
    if (!f && !lookup.candidates.isEmpty())
        return fail(QStringLiteral("%1 has several fields labelled \"%2\"; say which: %3")
                        .arg(getEffectName(), name, lookup.candidates.join(QStringLiteral(", "))));
    if (!f) {
        // Each field by its label, then by its field name.
        QStringList known;
        for (const FieldDescriptor& d : m_table) {
            const QString label = FieldLabelName(m_table, d);
            known.append(label.isEmpty()
                             ? QString::fromLatin1(d.name)
                             : QStringLiteral("%1 (%2)").arg(label, QLatin1String(d.name)));
        }
        return fail(QStringLiteral("%1 has no field \"%2\"; its fields are: %3")
                        .arg(getEffectName(), name, known.join(QStringLiteral(", "))));
    }
    switch (f->kind) {
    case FieldKind::Real: {
        float v = 0;
        if (!StrictReal(text, v))
            return fail(
                QStringLiteral("%1: \"%2\" is not a number (for example 0.6)").arg(name, text));
        setRealValue(*f, v);
        return true;
    }
    case FieldKind::Integer: {
        int64_t v = 0;
        if (!StrictInteger(text, INT32_MIN, INT32_MAX, v))
            return fail(QStringLiteral("%1: \"%2\" is not a whole number").arg(name, text));
        setIntegerValue(*f, int32_t(v));
        return true;
    }
    case FieldKind::Colour: {
        SxRgbaBytes c{};
        if (!StrictColour(text, colourValue(*f), c))
            return fail(QStringLiteral("%1: \"%2\" is not a colour; give red,green,blue[,alpha] "
                                       "each 0 to 255, or #rrggbb[aa]")
                            .arg(name, text));
        setColourValue(*f, c);
        return true;
    }
    case FieldKind::Name: {
        const bool border = f->texture == TextureSlot::Border;
        const QString folder = QLatin1String(border ? kBorderFolder : kOverlayFolder);
        // Clearing goes through setNameValue, whose loadTexture also drops the old image.
        if (text.isEmpty() || isNoneEntry(f->texture, text)) {
            setNameValue(*f, QString());
            return true;
        }
        const QString path = texturePath(folder, text);
        if (path.isEmpty())
            return fail(QStringLiteral("%1: \"%2\" must be a file name inside %3, not a path")
                            .arg(name, text, folder));
        ImageStatus status;
        // Decoded before anything is stored, so that a file that cannot be used leaves the earlier
        // name and image in place.
        LoadedTexture t = LoadTextureFile(f->texture, text, false, &status);
        if (!t.present())
            return fail(QStringLiteral("%1: cannot use the texture %2: %3")
                            .arg(name, path,
                                 status.message.empty() ? QStringLiteral("it cannot be read")
                                                        : QString::fromStdString(status.message)));
        m_record.*f->text = text;
        std::lock_guard<std::mutex> hold(m_textureMutex);
        // The buffer just decoded is installed directly, whereas setNameValue would leave it to be
        // decoded later. The pending mark must go too, or the next getter would replace this image
        // with the one from the old path.
        m_pending[SlotIndex(f->texture)] = false;
        m_pendingPath[SlotIndex(f->texture)].clear();
        if (f->texture == TextureSlot::Grunge)
            m_grungeImage = std::move(t.rgba);
        if (f->texture == TextureSlot::Grunge2)
            m_grunge2Image = std::move(t.rgba);
        if (f->texture == TextureSlot::Border)
            m_borderImage = std::move(t.grey);
        return true;
    }
    }
    return fail(QStringLiteral("%1: unsupported field").arg(name));
}

// --- Panel actions ---------------------------------------------------------------

void LookController::sliderChanged(const FieldDescriptor& f, float value) {
    // A field with panelStores false ignores its control altogether. With panelRedraws false the
    // value is still stored and announced, without a redraw. The two actions below follow the same
    // rules.
    if (!f.panelStores)
        return;
    setRealValue(f, value);
    if (delegate())
        delegate()->recordChanged(this);
    if (f.panelRedraws)
        render();
}

void LookController::colourChanged(const FieldDescriptor& f, SxRgbaBytes value) {
    if (!f.panelStores)
        return;
    setColourValue(f, value);
    if (delegate())
        delegate()->recordChanged(this);
    if (f.panelRedraws)
        render();
}

void LookController::segmentChanged(const FieldDescriptor& f, int index) {
    if (!f.panelStores)
        return;
    // The segment's index is itself the stored value, with no mapping or range check.
    setIntegerValue(f, index);
    if (delegate())
        delegate()->recordChanged(this);
    if (f.panelRedraws)
        render();
}

void LookController::imageSelected(TextureSlot slot, const QString& title) {
    for (const FieldDescriptor& f : m_table) {
        if (f.kind != FieldKind::Name || f.texture != slot)
            continue;
        // The none entry clears the name; any other title is loaded as named.
        m_record.*f.text = isNoneEntry(slot, title) ? QString() : title;
        // Must follow the store above, since the name is read back from the record. Only the first
        // field of this slot is written.
        loadTexture(slot);
        break;
    }
    // Sent, like the redraw, even when the table has no name field for the slot.
    if (delegate())
        delegate()->recordChanged(this);
    render();
}
