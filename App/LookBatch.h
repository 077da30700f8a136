// Apply Look to Photos: one look, as it stands in the window, rendered onto
// many photos in the background and written to one folder, with the rules and
// the bytes of `kestrova-cli render` (names, collisions, finished outputs
// skipped, the settings digest in every file).
#pragma once

#include "AppView.h"
#include "BatchRules.h"
#include "ExportSize.h"
#include "LookController.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class WorkProgress;

struct LookBatchRequest {
    QStringList inputs; // photo files, in the order they are rendered
    QString outFolder;
    ImageFormatId type = ImageFormatId::JPEG;
    float quality = 1.0f; // for a format that takes one
    ExportSize size;
    bool keepMetadata = true;
    bool keepLocation = true;
    // An output name that holds a file: replaced, or else left alone (done
    // when it is a finished render of these settings, otherwise reported).
    bool replaceExisting = false;
    int lookIndex = 0;
    LookState look; // the look's record and textures
    // The look record every output carries (the window's lookRecord(), with
    // the preset in force); empty: the one the look alone gives.
    std::map<std::string, std::string> lookRecord;
};

// The photos a choice of files and folders stands for, in that order: a
// folder gives its photos (PhotosInFolder: supported files only, in name
// order), a file is kept as it is.
QStringList BatchPhotos(const QStringList& chosen);

struct LookBatchItem {
    // NotAttempted: left out after a write that every later one would fail
    // alike (a full disk, a folder that cannot be written).
    enum class Outcome { Pending, Written, Skipped, Failed, Cancelled, NotAttempted };
    QString input;
    QString output;
    Outcome outcome = Outcome::Pending;
    QString reason; // why it failed, was skipped or was left undone
};

class LookBatch {
  public:
    // Told on the running thread as the work goes: `index` is the item being
    // made, `fraction` how far the whole batch is (0 to 1).
    using Progress = std::function<void(int index, double fraction)>;

    explicit LookBatch(LookBatchRequest request);
    LookBatch(const LookBatch&) = delete;
    LookBatch& operator=(const LookBatch&) = delete;

    // Plans every output first (the inputs refused by the rules fail before
    // anything is written: an output that would replace an input or the
    // output of an earlier input, a name taken by a folder), then renders and
    // writes the others one after the other on the calling thread, each
    // atomically: a failure leaves nothing at its output. Once cancelled, the
    // photo being written stops at its next band and the rest are left undone.
    // A write that fails for want of room or permission (StopsTheRun) ends
    // the batch as the command line's run ends: the rest are not attempted.
    void run(const Progress& progress = {});
    // Any thread.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // After run (or for the planned names, before it).
    const std::vector<LookBatchItem>& items() const { return m_items; }
    int count(LookBatchItem::Outcome outcome) const;
    const LookBatchRequest& request() const { return m_request; }
    // The look's command-line name.
    QString lookName() const;

  private:
    void plan(const std::string& settings);

    LookBatchRequest m_request;
    std::vector<LookBatchItem> m_items;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_currentLock;
    WorkProgress* m_current = nullptr; // the progress of the photo being made
};
