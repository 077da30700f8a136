// Pictures of the presets on the open photo, for the preset browser.
//
// Each preset of each look is rendered, by the look's own render, on a small
// copy of the photo (fitted into a 200 x 200 box), and cut to the thumbnail a
// saved preset gets: what the preset would do to this photo, at a glance.
// The renders run one at a time on a thread of their own at a low priority,
// each on that thread alone, so the window's own renders keep every core; they can be held while
// one of those is on its way, and a new photo drops them all.
//
// The pictures are kept per photo and per preset body: a preset saved again
// under its name, imported over it or put back from the factory gets a new
// picture, never the old one. Everything here is called on the main thread;
// the finished pictures come back through the scheduler, whose posted steps
// must run on the main thread (the window's do; ImmediateScheduler runs them
// on the posting thread, so the tools that use it make no pictures).
#pragma once

#include "Imager.h"
#include "Scheduler.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One preset to picture: its look (registry index), its name and its body
// as the preset file holds it.
struct PresetPreviewRequest {
    int look = -1;
    QString name;
    QString body;
};

// The photo the pictures are made of: the small copy and, for a photo with
// transparency, its alpha at the same size (else null).
struct PresetPreviewPhoto {
    std::shared_ptr<const SxImageRgbaBytes> photo;
    std::shared_ptr<const SxImageAlphaByte> alpha;
};

// The long side of the small copy: the thumbnail's own size, so a picture is
// as sharp as the stored thumbnails on a screen of double density.
inline constexpr int32_t kPresetPreviewBox = 200;

// The small copy of `preview` (the window's preview photo): fitted into the
// 200 x 200 box, area-averaged, never enlarged; `alpha` (the preview's, or
// null) is brought to the same size. Null photo when memory is short.
PresetPreviewPhoto MakePresetPreviewPhoto(const SxImageRgbaBytes& preview,
                                          const SxImageAlphaByte* alpha);

// The picture of one preset: a fresh look of its index with its defaults,
// the body applied, rendered as the window renders its preview (the small
// copy is the picture and the photo), the alpha multiplied in, then made
// into the 200 x 200 preset thumbnail. Null for an unknown look or when
// memory is short. Safe on any thread: it touches no look of the window.
std::unique_ptr<SxImageRgbaBytes> RenderPresetPreview(const PresetPreviewRequest& request,
                                                      const PresetPreviewPhoto& photo);

class PresetPreviews {
  public:
    using Renderer = std::function<std::unique_ptr<SxImageRgbaBytes>(const PresetPreviewRequest&,
                                                                     const PresetPreviewPhoto&)>;
    // `ready` is called on the main thread for each picture kept (its look and
    // name), never for one of a photo dropped since or of a body replaced.
    PresetPreviews(Scheduler& scheduler, std::function<void(int look, const QString& name)> ready,
                   Renderer renderer = RenderPresetPreview);
    // Waits for the render under way (a small one) and ends the thread.
    ~PresetPreviews();
    PresetPreviews(const PresetPreviews&) = delete;
    PresetPreviews& operator=(const PresetPreviews&) = delete;

    // A new photo: every picture and every waiting render of the one before is
    // dropped, a render of it still under way is thrown away when it ends.
    // `id` tells photos apart (the controller's photo generation).
    void setPhoto(PresetPreviewPhoto photo, uint64_t id);
    // No photo: as setPhoto, with nothing to render until the next one.
    void clear();
    bool hasPhoto() const { return m_photo.photo != nullptr; }
    uint64_t photoId() const { return m_photoId; }

    // Asks for the picture of `request` unless it is kept or on its way; an
    // urgent one goes to the front (the grid on screen), others to the back.
    // Asked again with another body, the old picture is dropped.
    void want(const PresetPreviewRequest& request, bool urgent);
    // The kept picture of preset `name` of `look` made from `body`, or null.
    std::shared_ptr<const SxImageRgbaBytes> picture(int look, const QString& name,
                                                    const QString& body) const;
    // How many pictures are kept, and how many renders wait or run.
    int keptCount() const;
    int waitingCount() const;

    // While held, no new render starts (the one under way ends); the window
    // holds the renders while its preview is on its way.
    void setHeld(bool held);
    bool isHeld() const;

  private:
    using Key = std::pair<int, QString>;
    struct Kept {
        QString body;
        std::shared_ptr<const SxImageRgbaBytes> picture; // null while on its way
        bool failed = false; // rendered and came out empty: not asked for again
    };
    struct Shared; // the queue, shared with the thread
    void run();
    void finished(uint64_t id, const PresetPreviewRequest& request,
                  std::shared_ptr<const SxImageRgbaBytes> picture);

    Scheduler& m_scheduler;
    std::function<void(int, const QString&)> m_ready;
    Renderer m_renderer;
    PresetPreviewPhoto m_photo;
    uint64_t m_photoId = 0;
    std::map<Key, Kept> m_kept;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
