/*
 * Renders one look onto a list of photos, one after the other. LookBatch::run sets up its own
 * controller, makes a digest of the settings and has plan give every input an item that is either
 * pending or already settled; the loop then takes the pending ones. For each of them a Decoding
 * thread reads the photo while the calling thread renders and writes it, and RecordOutcome turns
 * the result into the item's outcome. A cancel from another thread reaches the loop through
 * m_cancelled and the current photo through m_current, which m_currentLock guards.
 */
#include "LookBatch.h"

#include "AppController.h"
#include "EffectRegistry.h"
#include "FolderPhotos.h"
#include "HeadlessView.h"
#include "Platform.h"
#include "Progress.h"
#include "Scheduler.h"
#include "Streaming.h"
#include "TextureMasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <thread>

namespace {

// A photo decoded on a thread of its own, its rows announced as they come,
// so that the render can follow the decoder down the photo.
struct Decoding {
    explicit Decoding(const QString& path)
        : thread([this, file = Platform::PathBytes(path).toStdString()] {
              try {
                  photo = DecodeImageFile(file, &status, feed, &metadata);
              } catch (const std::bad_alloc&) {
                  // An exception that left the thread's function would end the program, so a lack
                  // of memory becomes a status that take hands over.
                  photo.reset();
                  status = {ImageError::OutOfMemory, {}};
              }
          }) {}
    // Destroying a thread that is still joinable would end the program, and this one writes to the
    // members here, so the destructor waits for it when take was never called.
    ~Decoding() {
        if (thread.joinable())
            thread.join();
    }
    // The running thread holds a pointer to this object, so it must not be copied.
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    // Waits for the decoder to finish; after the join, status and photo can be read without a
    // lock. The photo is given away, so a second call returns null.
    std::unique_ptr<SxImageRgbaBytes> take(ImageStatus* answer) {
        if (thread.joinable())
            thread.join();
        *answer = status;
        return std::move(photo);
    }

    RowFeed feed;
    std::unique_ptr<SxImageRgbaBytes> photo;
    ImageStatus status;
    PhotoMetadata metadata; // read before the first rows are announced
    // Declared last because it starts in the constructor and uses the members above, which must
    // exist by then.
    std::thread thread;
};

// Where and how one photo of the batch is written.
FullSizeOutput OutputOf(const LookBatchRequest& request, const LookBatchItem& item,
                        Decoding& decoding, const std::string& digest, WorkProgress* progress) {
    FullSizeOutput out;
    out.path = item.output;
    out.type = request.type;
    out.flatten = !FormatInfo(request.type).keepsAlpha;
    out.size = request.size;
    // Points into the Decoding, which must outlive the save; in run both live until the end of the
    // same pass of the loop.
    out.options.metadata = request.keepMetadata ? &decoding.metadata : nullptr;
    out.options.stripLocation = !request.keepLocation;
    out.options.quality = request.quality;
    out.options.replaceExisting = request.replaceExisting;
    out.options.renderSettings = digest;
    out.options.lookRecord = request.lookRecord;
    out.options.progress = progress;
    return out;
}

// A photo's outcome and, when it was not written, the reason shown for it.
void RecordOutcome(bool written, const ImageStatus& status, const QString& problem,
                   const QString& lastError, bool cancelled, LookBatchItem* item) {
    // Tested first, so a photo that was finished counts as written even when a cancel came in
    // during its last steps.
    if (written) {
        item->outcome = LookBatchItem::Outcome::Written;
    } else if (status.code == ImageError::Cancelled || cancelled) {
        item->outcome = LookBatchItem::Outcome::Cancelled;
        item->reason = QCoreApplication::translate("LookBatch", "cancelled; nothing was written");
    } else {
        item->outcome = LookBatchItem::Outcome::Failed;
        // The names are checked before the first render, so a file can appear at one of them
        // before its photo's turn comes. This reason goes ahead of the more general messages.
        if (status.systemError == EEXIST)
            item->reason =
                QCoreApplication::translate(
                    "LookBatch", "%1: a file of that name was made meanwhile; it was kept")
                    .arg(item->output);
        else if (!problem.isEmpty())
            item->reason = problem;
        else if (!lastError.isEmpty())
            item->reason = lastError;
        else
            item->reason =
                QCoreApplication::translate("LookBatch", "%1: cannot be written").arg(item->output);
    }
}

} // namespace

QStringList BatchPhotos(const QStringList& chosen) {
    QStringList photos;
    // A photo listed twice is not removed here; plan refuses the later one when its output name is
    // the same.
    for (const QString& path : chosen) {
        if (Platform::IsFolder(path))
            photos += PhotosInFolder(path);
        else
            photos << path;
    }
    return photos;
}

LookBatch::LookBatch(LookBatchRequest request) : m_request(std::move(request)) {}

QString LookBatch::lookName() const {
    const std::span<const LookInfo> looks = Looks();
    const int i = m_request.lookIndex;
    return i >= 0 && size_t(i) < looks.size() ? QString::fromLatin1(looks[size_t(i)].cliName)
                                              : QStringLiteral("look");
}

int LookBatch::count(LookBatchItem::Outcome outcome) const {
    int n = 0;
    for (const LookBatchItem& item : m_items)
        n += item.outcome == outcome;
    return n;
}

void LookBatch::cancel() {
    // The flag is set before the lock is taken. A cancel that finds no current photo is then still
    // seen by run, which reads the flag after it has set m_current.
    m_cancelled = true;
    std::lock_guard<std::mutex> hold(m_currentLock);
    if (m_current)
        m_current->cancel();
}

// Settles collisions for the whole batch before anything is written, so that files the batch makes
// itself are not mistaken for files that were there before. `settings` is the digest that tells
// finished renders apart.
void LookBatch::plan(const std::string& settings) {
    m_items.clear();
    // Gathered for all inputs before the first output is judged, since an output may fall on a
    // photo that comes later in the list.
    QSet<QString> inputFiles;
    for (const QString& in : m_request.inputs)
        inputFiles.insert(FileKey(in));
    QSet<QString> planned;
    const QDir folder(m_request.outFolder);
    for (const QString& input : m_request.inputs) {
        LookBatchItem item;
        item.input = input;
        item.output = folder.filePath(BatchOutputName(input, lookName(), m_request.type));
        const QString key = FileKey(item.output);
        auto refuse = [&item](const QString& why) {
            item.outcome = LookBatchItem::Outcome::Failed;
            item.reason = why;
        };
        if (inputFiles.contains(key)) {
            refuse(QCoreApplication::translate("LookBatch",
                                               "%1: is one of the photos and is never overwritten")
                       .arg(item.output));
        } else if (planned.contains(key)) {
            refuse(QCoreApplication::translate("LookBatch",
                                               "%1: the output of an earlier photo has that name")
                       .arg(item.output));
        } else {
            switch (Platform::KindOfPath(item.output)) {
            // Nothing stands in the way at either, so the item stays pending.
            case Platform::PathKind::Missing:
            case Platform::PathKind::DanglingLink:
                break;
            case Platform::PathKind::File:
                if (m_request.replaceExisting)
                    break;
                {
                    QString why;
                    // Skipping finished renders lets a batch that was stopped be run again: the
                    // outputs it had already made with the same settings are kept and not rendered
                    // twice.
                    if (IsFinishedRender(item.output, settings, &why) == Finished::Yes) {
                        item.outcome = LookBatchItem::Outcome::Skipped;
                        item.reason = QCoreApplication::translate(
                                          "LookBatch", "%1: exists, made with these settings")
                                          .arg(item.output);
                    } else {
                        refuse(QCoreApplication::translate(
                                   "LookBatch",
                                   "%1: exists but %2; it is replaced only with Replace existing "
                                   "files")
                                   .arg(item.output, why));
                    }
                }
                break;
            case Platform::PathKind::Folder:
                refuse(
                    QCoreApplication::translate("LookBatch", "%1: is a folder").arg(item.output));
                break;
            case Platform::PathKind::Other:
            case Platform::PathKind::LinkLoop:
                refuse(QCoreApplication::translate("LookBatch", "%1: is not a regular file")
                           .arg(item.output));
                break;
            }
        }
        // A name stays taken even when its item was refused or skipped, so a later photo with the
        // same output name is refused as well.
        planned.insert(key);
        m_items.push_back(item);
    }
}

// Starts with a fresh plan but leaves m_cancelled as it is, so after a cancel that came before the
// call no photo is started.
void LookBatch::run(const Progress& progress) {
    // A controller of the batch's own, as the command-line tool renders with:
    // the window's photo, preview and look stay untouched.
    HeadlessView view;
    ImmediateScheduler scheduler;
    AppController app(view, scheduler);
    app.setPreviewRendersEnabled(false);
    app.setPreparePreviewData(false); // each photo is rendered once
    LookController* look = app.effectAt(m_request.lookIndex);
    // Every input still gets an item, though without an output, so that the caller's counts cover
    // the whole list.
    if (!look) {
        m_items.clear();
        for (const QString& input : m_request.inputs)
            m_items.push_back({input,
                               {},
                               LookBatchItem::Outcome::Failed,
                               QCoreApplication::translate("LookBatch", "no such look")});
        return;
    }
    app.setActiveEffect(look);
    look->restoreState(m_request.look);

    RenderSettings settings;
    settings.lookName = lookName();
    // Read back after restoreState, so that the digest describes the record as the look now holds
    // it.
    settings.record = look->getEffectPresetForSave();
    settings.type = m_request.type;
    settings.quality = m_request.quality;
    settings.size = m_request.size;
    settings.keepMetadata = m_request.keepMetadata;
    settings.keepLocation = m_request.keepLocation;
    // The same digest is used twice: plan judges existing outputs by it, and each file written
    // carries it, which is how a later run recognises them.
    const std::string digest = RenderSettingsDigest(settings);
    plan(digest);

    const int total = int(m_items.size());
    QString stopReason; // a write failed as every later one would
    // Photos of one size read the textures' masks the first one made.
    std::optional<TextureMasks::BatchScope> masks;
    // A single photo has no later one to share with. The optional keeps the scope alive beyond
    // this test, until run returns.
    if (total > 1)
        masks.emplace();
    for (int i = 0; i < total; ++i) {
        LookBatchItem& item = m_items[size_t(i)];
        if (item.outcome != LookBatchItem::Outcome::Pending)
            continue;
        // Comes before the cancel test, so once a write has stopped the run, the rest name that
        // reason even if the batch is cancelled too.
        if (!stopReason.isEmpty()) {
            item.outcome = LookBatchItem::Outcome::NotAttempted;
            item.reason =
                QCoreApplication::translate("LookBatch", "not attempted: %1").arg(stopReason);
            continue;
        }
        if (m_cancelled) {
            item.outcome = LookBatchItem::Outcome::Cancelled;
            item.reason =
                QCoreApplication::translate("LookBatch", "not started: the batch was cancelled");
            continue;
        }
        // Turns one photo's fraction into the batch's: with i = 2 of 4 photos and the photo half
        // done, (2 + 0.5) / 4 = 0.625.
        WorkProgress photoProgress([&progress, i, total](double fraction) {
            if (progress)
                progress(i, (i + fraction) / total);
        });
        {
            std::lock_guard<std::mutex> hold(m_currentLock);
            m_current = &photoProgress;
            // Catches a cancel that came after the test above but before m_current was set.
            if (m_cancelled)
                photoProgress.cancel();
        }
        if (progress)
            progress(i, double(i) / total);
        Decoding decoding(item.input);
        const FullSizeOutput out = OutputOf(m_request, item, decoding, digest, &photoProgress);
        // The view keeps its last error, so without this an earlier photo's message could be given
        // as the reason for this one.
        view.lastError.clear();
        ImageStatus status;
        QString problem;
        const bool written = app.saveFullSizeFollowingDecode(
            item.input, decoding.feed, [&decoding](ImageStatus* s) { return decoding.take(s); },
            out, &status, &problem);
        {
            // Cleared while photoProgress still exists, so that cancel cannot call into a
            // destroyed object.
            std::lock_guard<std::mutex> hold(m_currentLock);
            m_current = nullptr;
        }
        RecordOutcome(written, status, problem, view.lastError, photoProgress.cancelled(), &item);
        // Other failures concern one photo only, and the loop goes on to the next.
        if (item.outcome == LookBatchItem::Outcome::Failed && StopsTheRun(status.systemError))
            stopReason = item.reason;
    }
}
