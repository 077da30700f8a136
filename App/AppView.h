// What the application controller asks of its window.
//
// Abstract and free of widgets: the desktop window implements it with Qt
// Widgets, the command-line tool and the tests with plain objects. Every call
// arrives on the main thread. Buffers handed in stay the controller's: a view
// that wants to keep a picture converts or copies it before returning.
#pragma once

#include "ExportSize.h"
#include "ImageFormats.h"
#include "Imager.h"

#include <QString>

#include <functional>
#include <optional>

class GenericEffectController;

struct SaveFileRequest {
    QString proposedName; // "<photo name>-<look>.<ext>", never the photo's own name
    // One of the formats of the image layer's table that has an encoder
    // (SaveFormats() lists them in the dialog's order).
    ImageFormatId preselected; // from the photo's extension
    QString startFolder;       // the folder the dialog opens in
    // The photo being edited: the controller asks about replacing it itself
    // (confirmReplaceOriginal), so the dialog does not ask its usual question.
    QString editedPhoto = {};
    float quality = 1.0f; // the quality offered for a format that takes one, 0 to 1
    // The photo has pixels that are not opaque (its render keeps them), so a
    // JPEG would flatten it over white.
    bool hasTransparency = false;
    bool keepMetadata = true; // the metadata choices as last confirmed
    bool keepLocation = true;
    ExportSize size = {}; // the size offered (the full size unless chosen otherwise)
};

struct OpenFileRequest {
    QString startFolder; // the folder the dialog opens in
};

// Receives the answer of the open question: the chosen photo's path, or
// nothing when the user cancelled.
using OpenFileAnswer = std::function<void(const std::optional<QString>& path)>;

struct SaveFileChoice {
    QString path;         // as typed or chosen; the controller forces the extension
    ImageFormatId type;   // the item chosen when the dialog was confirmed
    float quality = 1.0f; // for a format that takes one
    // Whether the photo's metadata (EXIF, IPTC, XMP), and of it every
    // location field (GPS, place names), go into the saved file.
    bool keepMetadata = true;
    bool keepLocation = true;
    // The size the render is saved at, made from the full-size render.
    ExportSize size = {};
};

class AppView {
  public:
    virtual ~AppView() = default;

    // A new preview render to show; it replaces whatever the view shows.
    virtual void showPicture(const SxImageRgbaBytes& picture) = 0;
    // Shows the unprocessed preview photo while the Original button is held,
    // keeping the picture shown so far aside ...
    virtual void showUnprocessedPreview(const SxImageRgbaBytes& photo) = 0;
    // ... and gives that picture back when it is released.
    virtual void restoreRenderedPicture() = 0;
    // Shows nothing (a photo failed to open and no photo is left).
    virtual void clearPicture() = 0;

    // The busy indicator.
    virtual void showHUD() = 0;
    virtual void killHUD() = 0;

    // Enables Open, the four panel buttons and Randomize; Save and Original
    // only when `havePhoto` (they need a photo), else they are disabled.
    virtual void enableMainButtons(bool havePhoto) = 0;
    // Disables all eight main buttons (e.g. while a save renders).
    virtual void disableMainButtons() = 0;

    // Installs the three panels of the look at `lookIndex` in the panel hosts,
    // filled from its record. The host that is shown stays shown.
    virtual void installEffectPanels(int lookIndex, GenericEffectController* look) = 0;

    // Asks the user for one photo to open. The answer may come before this
    // returns (a view that knows it at once) or later from the event loop (a
    // dialog shown without blocking); it comes exactly once, unless the view
    // goes away first. While a question is open, a second call only brings
    // it forward and its answer is never given. A view that cannot ask (the
    // command-line tool's) answers that nothing was chosen.
    virtual void askOpenFileName(const OpenFileRequest& request, OpenFileAnswer answer) {
        (void)request;
        answer(std::nullopt);
    }

    // Runs the save dialog; nothing when the user cancels.
    virtual std::optional<SaveFileChoice> askSaveFileName(const SaveFileRequest& request) = 0;
    // The chosen file is the photo being edited: true only when the user
    // confirms replacing it (the safe answer is the default).
    virtual bool confirmReplaceOriginal(const QString& /*path*/) { return false; }

    // A save renders and writes in the background. From saveStarted to
    // saveEnded the view shows the save's progress with a Cancel button (that
    // calls AppController::cancelSave) and keeps the photo, the look and its
    // panels inert; it keeps repainting, and the Original button works.
    virtual void saveStarted() {}
    // Where the save stands, 0 to 1 (rendering, then encoding and writing).
    virtual void showSaveProgress(double /*fraction*/) {}
    virtual void saveEnded() {}

    // A short note of what became of a command that failed at nothing (a
    // cancelled save), for the status bar; a view without one ignores it.
    virtual void showStatus(const QString& message) { (void)message; }
    // The photo just opened was saved from this window before with another
    // look than the one in use: offer (without blocking anything) to restore
    // it, described as "Grunge, preset Dusk". Withdrawn when another photo
    // opens or the offer is taken.
    virtual void offerRememberedLook(const QString& /*description*/) {}
    virtual void withdrawRememberedLook() {}

    // Tells the user that something failed; `message` names the file and the reason.
    virtual void showError(const QString& title, const QString& message) = 0;

    // The window's title shows this file.
    virtual void setWindowTitleForFile(const QString& path) = 0;

    // Asks whether preset `presetName` of the look `lookName` may be deleted;
    // the question names both. Deleting happens only on a yes, so a view that
    // cannot ask anyone (the command-line tool) deletes nothing.
    virtual bool confirmPresetDeletion(const QString& /*lookName*/, const QString& /*presetName*/) {
        return false;
    }

    // A look's record changed, or was put back by Undo, Redo or Cancel (the
    // active look's panels are reinstalled first when their values changed);
    // whatever shows the record follows it.
    virtual void recordChanged() {}
    // Whether Undo and Redo have a step to take; sent whenever either changes.
    virtual void undoStateChanged(bool /*canUndo*/, bool /*canRedo*/) {}

    // The preset applied last and still in force, to be marked in the preset
    // browser: preset `name` of the look at `lookIndex`; -1 and an empty name
    // when none is (a random look, another look, the preset deleted). A view
    // without a preset browser ignores it.
    virtual void showAppliedPreset(int lookIndex, const QString& name) {
        (void)lookIndex;
        (void)name;
    }

    // Brings the preset browser forward in the floating panel.
    virtual void showPresetBrowser() = 0;
    // Rebuilds the preset browser's lists (after a preset was saved or deleted).
    virtual void reloadPresetBrowser() = 0;
    // The picture of preset `name` of look `lookIndex` on the open photo is
    // ready (PresetListProtocol::presetPreview answers it now) ...
    virtual void presetPreviewReady(int lookIndex, const QString& name) {
        (void)lookIndex;
        (void)name;
    }
    // ... or every picture shown so far is gone (another photo, none, or the
    // pictures turned off): the browser shows its stored thumbnails again.
    virtual void presetPreviewsDropped() {}
};
