#include "PresetPreviews.h"

#include "EffectRegistry.h"
#include "GenericEffectController.h"
#include "LookController.h"
#include "Parallel.h"
#include "PreviewPhoto.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// What a look asks of its application while it renders a picture: the photo
// it is rendered on (Pop Grunge takes its palette from it). Every other
// request (make me active, redraw, OK) has nobody to go to.
class PictureDelegate : public GenericEffectViewProtocol {
  public:
    explicit PictureDelegate(const SxImageRgbaBytes* photo) : m_photo(photo) {}
    SxImageRgbaBytes* getPreviewImage() override { return nullptr; }
    SxImageRgbaBytes* getRenderedImage() override { return const_cast<SxImageRgbaBytes*>(m_photo); }
    void setActiveEffect(GenericEffectController*) override {}
    void cancelControls(GenericEffectController*) override {}
    void closeControls(GenericEffectController*) override {}
    void renderControls(GenericEffectController*) override {}

  private:
    const SxImageRgbaBytes* m_photo;
};

// The renders of this thread give way to the program's other threads: at
// nice 10 a thread gets about a tenth of what one at 0 gets of a core both
// want. (The idle class would give way further, but on a machine kept busy
// by other programs it leaves the pictures next to nothing.)
void TakeLowPriority() {
#if defined(__linux__)
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
}

// The size the small copy of a w x h picture gets: the long side
// kPresetPreviewBox (or its own when shorter), the other in proportion,
// at least 1.
PixelSize SmallSize(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return {};
    const int64_t box = kPresetPreviewBox;
    if (w <= box && h <= box)
        return {w, h};
    if (w >= h)
        return {int32_t(box), int32_t(std::max<int64_t>(1, (int64_t(h) * box + w / 2) / w))};
    return {int32_t(std::max<int64_t>(1, (int64_t(w) * box + h / 2) / h)), int32_t(box)};
}

} // namespace

PresetPreviewPhoto MakePresetPreviewPhoto(const SxImageRgbaBytes& preview,
                                          const SxImageAlphaByte* alpha) {
    const PixelSize size = SmallSize(preview.width, preview.height);
    if (size.width <= 0 || !preview.pixels)
        return {};
    PresetPreviewPhoto small;
    try {
        auto photo = std::make_shared<SxImageRgbaBytes>(size.width, size.height);
        if (!photo->pixels)
            return {};
        photo->Fill(SxRgbaBytes{255, 0, 0, 0});
        photo->Blit(&preview, SxRect{0, 0, float(preview.width), float(preview.height)},
                    SxRect{0, 0, float(size.width), float(size.height)}, ScResizeAverage);
        small.photo = std::move(photo);
        if (alpha && alpha->pixels) {
            auto a = std::make_shared<SxImageAlphaByte>(size.width, size.height);
            if (!a->pixels)
                return {};
            a->Blit(alpha, SxRect{0, 0, float(alpha->width), float(alpha->height)},
                    SxRect{0, 0, float(size.width), float(size.height)}, ScResizeAverage);
            small.alpha = std::move(a);
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return small;
}

std::unique_ptr<SxImageRgbaBytes> RenderPresetPreview(const PresetPreviewRequest& request,
                                                      const PresetPreviewPhoto& photo) {
    if (!photo.photo || !photo.photo->pixels)
        return nullptr;
    try {
        std::unique_ptr<LookController> look = CreateLook(request.look);
        if (!look)
            return nullptr;
        PictureDelegate delegate(photo.photo.get());
        look->setDelegate(&delegate);
        const SxPoint size{float(photo.photo->width), float(photo.photo->height)};
        look->PhotoChanged(size, size);
        look->loadEffectPresetData(GenericEffectController::splitPresetBody(request.body));
        std::unique_ptr<SxImageRgbaBytes> picture(photo.photo->Clone());
        if (!picture || !picture->pixels)
            return nullptr;
        RenderWholePicture(*look, picture.get(), *photo.photo, false);
        MultiplyAlpha(picture.get(), photo.alpha.get());
        look->setDelegate(nullptr);
        return GenericEffectController::makePresetThumbnail(picture.get());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------

struct PresetPreviews::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<PresetPreviewRequest> queue;
    PresetPreviewPhoto photo;
    uint64_t photoId = 0;
    bool held = false;
    bool stop = false;
    bool running = false;
    PresetPreviewRequest current; // the render under way, while running
    // The owner, for the pictures posted back; main thread only, cleared
    // when it goes.
    PresetPreviews* owner = nullptr;
};

PresetPreviews::PresetPreviews(Scheduler& scheduler,
                               std::function<void(int look, const QString& name)> ready,
                               Renderer renderer)
    : m_scheduler(scheduler), m_ready(std::move(ready)), m_renderer(std::move(renderer)),
      m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
    m_thread = std::thread([this] { run(); });
}

PresetPreviews::~PresetPreviews() {
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->stop = true;
        m_shared->queue.clear();
        m_shared->owner = nullptr;
    }
    m_shared->changed.notify_all();
    m_thread.join();
}

void PresetPreviews::run() {
    TakeLowPriority();
    // The kernels of these renders stay on this thread.
    SerialScope serial;
    std::shared_ptr<Shared> shared = m_shared;
    const std::weak_ptr<Shared> weak = shared;
    for (;;) {
        PresetPreviewRequest request;
        PresetPreviewPhoto photo;
        uint64_t id = 0;
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            shared->changed.wait(hold, [&] {
                return shared->stop ||
                       (!shared->held && !shared->queue.empty() && shared->photo.photo);
            });
            if (shared->stop)
                return;
            request = std::move(shared->queue.front());
            shared->queue.pop_front();
            photo = shared->photo;
            id = shared->photoId;
            shared->running = true;
            shared->current = request;
        }
        std::shared_ptr<const SxImageRgbaBytes> picture = m_renderer(request, photo);
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->running = false;
            shared->current = {};
        }
        shared->changed.notify_all();
        m_scheduler.postToMainThread([weak, id, request, picture]() mutable {
            if (std::shared_ptr<Shared> s = weak.lock(); s && s->owner)
                s->owner->finished(id, request, std::move(picture));
        });
    }
}

void PresetPreviews::finished(uint64_t id, const PresetPreviewRequest& request,
                              std::shared_ptr<const SxImageRgbaBytes> picture) {
    if (id != m_photoId || !m_photo.photo)
        return; // a photo dropped since
    const Key key{request.look, request.name};
    const auto it = m_kept.find(key);
    // Only the body last asked for is kept (a failed render too, as none, so
    // that it is not asked for again and again).
    if (it == m_kept.end() || it->second.body != request.body || it->second.picture)
        return;
    if (!picture) {
        it->second.failed = true;
        return;
    }
    it->second.picture = std::move(picture);
    if (m_ready)
        m_ready(request.look, request.name);
}

void PresetPreviews::setPhoto(PresetPreviewPhoto photo, uint64_t id) {
    m_photo = std::move(photo);
    m_photoId = id;
    m_kept.clear();
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->queue.clear();
        m_shared->photo = m_photo;
        m_shared->photoId = id;
    }
    m_shared->changed.notify_all();
}

void PresetPreviews::clear() {
    setPhoto({}, m_photoId + 1);
}

void PresetPreviews::want(const PresetPreviewRequest& request, bool urgent) {
    if (!m_photo.photo)
        return;
    const Key key{request.look, request.name};
    const auto it = m_kept.find(key);
    const bool sameBody = it != m_kept.end() && it->second.body == request.body;
    if (sameBody && (it->second.picture || it->second.failed))
        return; // made (or not to be made) already
    const bool onItsWay = sameBody;
    m_kept[key] = Kept{request.body, nullptr, false};
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        std::deque<PresetPreviewRequest>& queue = m_shared->queue;
        const auto queued = std::find_if(queue.begin(), queue.end(), [&](const auto& r) {
            return r.look == request.look && r.name == request.name;
        });
        if (onItsWay) {
            // Waiting: to the front when wanted now; under way: it comes.
            if (!urgent || queued == queue.end())
                return;
            PresetPreviewRequest moved = std::move(*queued);
            queue.erase(queued);
            queue.push_front(std::move(moved));
            return;
        }
        // A new preset or a new body: a render of the old body still under
        // way is dropped when it ends (its body is no longer the one kept).
        if (queued != queue.end())
            queue.erase(queued);
        if (urgent)
            queue.push_front(request);
        else
            queue.push_back(request);
    }
    m_shared->changed.notify_all();
}

std::shared_ptr<const SxImageRgbaBytes> PresetPreviews::picture(int look, const QString& name,
                                                                const QString& body) const {
    const auto it = m_kept.find(Key{look, name});
    if (it == m_kept.end() || it->second.body != body)
        return nullptr;
    return it->second.picture;
}

int PresetPreviews::keptCount() const {
    return int(std::count_if(m_kept.begin(), m_kept.end(),
                             [](const auto& entry) { return entry.second.picture != nullptr; }));
}

int PresetPreviews::waitingCount() const {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return int(m_shared->queue.size()) + (m_shared->running ? 1 : 0);
}

void PresetPreviews::setHeld(bool held) {
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->held = held;
    }
    m_shared->changed.notify_all();
}

bool PresetPreviews::isHeld() const {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return m_shared->held;
}
