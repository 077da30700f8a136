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
    explicit PictureDelegate(const SxImageRgbaBytes* photo) : photo_(photo) {}
    SxImageRgbaBytes* getPreviewImage() override { return nullptr; }
    SxImageRgbaBytes* getRenderedImage() override { return const_cast<SxImageRgbaBytes*>(photo_); }
    void setActiveEffect(GenericEffectController*) override {}
    void cancelControls(GenericEffectController*) override {}
    void closeControls(GenericEffectController*) override {}
    void renderControls(GenericEffectController*) override {}

  private:
    const SxImageRgbaBytes* photo_;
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
        look->loadEffectPresetData(GenericEffectController::SplitPresetBody(request.body));
        std::unique_ptr<SxImageRgbaBytes> picture(photo.photo->Clone());
        if (!picture || !picture->pixels)
            return nullptr;
        RenderWholePicture(*look, picture.get(), *photo.photo, false);
        MultiplyAlpha(picture.get(), photo.alpha.get());
        look->setDelegate(nullptr);
        return GenericEffectController::MakePresetThumbnail(picture.get());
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
    : scheduler_(scheduler), ready_(std::move(ready)), renderer_(std::move(renderer)),
      shared_(std::make_shared<Shared>()) {
    shared_->owner = this;
    thread_ = std::thread([this] { run(); });
}

PresetPreviews::~PresetPreviews() {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->stop = true;
        shared_->queue.clear();
        shared_->owner = nullptr;
    }
    shared_->changed.notify_all();
    thread_.join();
}

void PresetPreviews::run() {
    TakeLowPriority();
    // The kernels of these renders stay on this thread.
    SerialScope serial;
    std::shared_ptr<Shared> shared = shared_;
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
        std::shared_ptr<const SxImageRgbaBytes> picture = renderer_(request, photo);
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->running = false;
            shared->current = {};
        }
        shared->changed.notify_all();
        scheduler_.postToMainThread([weak, id, request, picture]() mutable {
            if (std::shared_ptr<Shared> s = weak.lock(); s && s->owner)
                s->owner->finished(id, request, std::move(picture));
        });
    }
}

void PresetPreviews::finished(uint64_t id, const PresetPreviewRequest& request,
                              std::shared_ptr<const SxImageRgbaBytes> picture) {
    if (id != photoId_ || !photo_.photo)
        return; // a photo dropped since
    const Key key{request.look, request.name};
    const auto it = kept_.find(key);
    // Only the body last asked for is kept (a failed render too, as none, so
    // that it is not asked for again and again).
    if (it == kept_.end() || it->second.body != request.body || it->second.picture)
        return;
    if (!picture) {
        it->second.failed = true;
        return;
    }
    it->second.picture = std::move(picture);
    if (ready_)
        ready_(request.look, request.name);
}

void PresetPreviews::setPhoto(PresetPreviewPhoto photo, uint64_t id) {
    photo_ = std::move(photo);
    photoId_ = id;
    kept_.clear();
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->queue.clear();
        shared_->photo = photo_;
        shared_->photoId = id;
    }
    shared_->changed.notify_all();
}

void PresetPreviews::clear() {
    setPhoto({}, photoId_ + 1);
}

void PresetPreviews::want(const PresetPreviewRequest& request, bool urgent) {
    if (!photo_.photo)
        return;
    const Key key{request.look, request.name};
    const auto it = kept_.find(key);
    const bool sameBody = it != kept_.end() && it->second.body == request.body;
    if (sameBody && (it->second.picture || it->second.failed))
        return; // made (or not to be made) already
    const bool onItsWay = sameBody;
    kept_[key] = Kept{request.body, nullptr, false};
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        std::deque<PresetPreviewRequest>& queue = shared_->queue;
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
    shared_->changed.notify_all();
}

std::shared_ptr<const SxImageRgbaBytes> PresetPreviews::picture(int look, const QString& name,
                                                                const QString& body) const {
    const auto it = kept_.find(Key{look, name});
    if (it == kept_.end() || it->second.body != body)
        return nullptr;
    return it->second.picture;
}

int PresetPreviews::keptCount() const {
    return int(std::count_if(kept_.begin(), kept_.end(),
                             [](const auto& entry) { return entry.second.picture != nullptr; }));
}

int PresetPreviews::waitingCount() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return int(shared_->queue.size()) + (shared_->running ? 1 : 0);
}

void PresetPreviews::setHeld(bool held) {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->held = held;
    }
    shared_->changed.notify_all();
}

bool PresetPreviews::isHeld() const {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->held;
}
