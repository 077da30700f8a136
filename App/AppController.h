// The application controller: owns the photo and its preview, the looks,
// and drives every render and the save sequence.
//
// It talks to its window only through AppView and runs its delayed steps
// through a Scheduler, so the desktop window, the command-line tool and the
// tests drive the very same code. Everything runs on the main thread except
// the render and the write of a save, which run on the scheduler's background
// worker and hand their result back to the main thread; from saveStarted to
// saveEnded the view lets nothing touch the active look, the photo or the
// active look index.
#pragma once

#include "AppView.h"
#include "EditHistory.h"
#include "FullSizeSave.h"
#include "GenericEffectController.h"
#include "ImageOps.h"
#include "Imager.h"
#include "LookController.h"
#include "PresetListProtocol.h"
#include "PresetPreviews.h"
#include "PreviewPhoto.h"
#include "SavedLook.h"
#include "Scheduler.h"
#include "Streaming.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// ---------------------------------------------------------------------------
// The rules of this controller as plain functions.

// The preview rule (PreviewSizeFor, DocScaleFor, MakePreviewPhoto) lives in
// Effects/PreviewPhoto.h, shared with the resource generator's thumbnails.
// Whether `region` is a rectangle of at least one pixel inside a photo of w x h.
bool RegionInside(const PhotoRegion& region, int32_t w, int32_t h);
// The pixels of `region` of `picture` (which holds it), or null without memory.
std::unique_ptr<SxImageRgbaBytes> CropPicture(const SxImageRgbaBytes& picture,
                                              const PhotoRegion& region);

// Delays of the run loop, in seconds.
inline constexpr double kPreviewDelay = 0.075;
inline constexpr double kPresetBrowserDelay = 0.125;

// The types a photo can be saved as, in the save dialog's order (JPEG, TIFF,
// PNG): the formats of the table in Image/codecs/ImageFormats.h with an encoder.
const std::vector<ImageFormatId>& SaveFormats();
// The save dialog's preselected item for the photo at `path`: the writable
// format its extension names ("JPG" JPEG, "TIF"/"TIFF" TIFF, "PNG"), anything
// else (also "jpeg", "psd", none) PNG. Compared without regard to case.
ImageFormatId PreselectedSaveType(const QString& path);
// `path` with the extension of `type` ("JPG", "TIF", "PNG"): kept when it
// already is that extension in any case, otherwise the last extension (if
// any) is removed and ".JPG", ".TIF" or ".PNG" appended.
QString ForceExtension(const QString& path, ImageFormatId type);
// Whether a picture saved under `path` is flattened over white first: its
// extension names a writable format without transparency ("JPG" in any case).
bool NeedsFlattening(const QString& path);
// Whether any pixel of `image` is not fully opaque (a JPEG of it is flattened).
bool HasTransparency(const SxImageRgbaBytes& image);
// Sets the alpha of a photo with transparency aside (TakeAlpha) and answers
// it; an opaque photo is left alone and answers null, as does a photo whose
// plane cannot be had (then `outOfMemory` is set).
std::unique_ptr<SxImageAlphaByte> SetAlphaAside(SxImageRgbaBytes& photo, bool* outOfMemory);
// Composites `image` over opaque white in place: the same bytes as filling a
// copy with white and merging the image over it.
void FlattenOverWhite(SxImageRgbaBytes& image);
// The lower-case file extension name of a type: "jpg", "tif", "png".
QString ExtensionFor(ImageFormatId type);
// The folder the open question starts in: the one stored under
// "LastDirectory" while it is a folder, else the user's home folder.
QString OpenStartFolder();

// The name the save dialog proposes for the photo at `photoPath` with the look
// at `lookIndex`: "<photo name>-<look>.<ext>", as the command-line tool names
// its outputs (photo.jpg with Grunge as JPEG: photo-grunge.jpg). Never the
// photo's own name.
QString ProposedSaveName(const QString& photoPath, int lookIndex, ImageFormatId type);
// `name` when no file of that name is in `folder`, else the first of
// "<stem>-2.<ext>", "<stem>-3.<ext>" ... that is free, so that a second
// variant of a photo is never proposed over the first.
QString NextFreeName(const QString& folder, const QString& name);

// The quality the save dialog offers for a format that takes one: the one
// chosen last (the "JpegQuality" preference, named when JPEG was the only
// such format), else 1.0.
float RememberedJpegQuality();

// What a failed write tells the user: the writer's message, which names the
// file and the reason, or from a writer that gave none, `name` and what its
// status says ("cannot write (its writer gave no reason)"). Never empty, and
// never a want of memory unless the writer said so.
QString WriteProblem(const QString& name, const ImageStatus& status);

// The extensions of the photos the window opens and accepts by drop, lower
// case without the dot: every name of the formats of the image layer's table
// offered as photos ("jpg", "jpeg", "tif", "tiff", "png", "psd", "heic" ...).
QStringList OpenablePhotoExtensions();

// Fills GetImageLoadOptions() from the settings (Platform/Settings.h) and the
// resource folder. Run once at
// start-up by every program, before the looks are created.
void ConfigureImageCore();

// ---------------------------------------------------------------------------

class AppController : public GenericEffectViewProtocol, public PresetListProtocol {
  public:
    // Runs init: creates every registered look in registry order, becomes their
    // delegate and has each copy its factory presets. View and scheduler are
    // not owned and must outlive the controller.
    AppController(AppView& view, Scheduler& scheduler);
    ~AppController() override;

    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Start-up: the first look becomes active and the preset browser is shown
    // 0.125 s later.
    void applicationDidFinishLaunching();

    // --- Opening a photo -------------------------------------------------
    // The Open command: asks the view for a photo, starting in
    // OpenStartFolder(). A chosen photo's folder is stored under
    // "LastDirectory" and the photo is loaded; a cancel changes nothing.
    void getPhoto();
    // The desktop asks to open a file: logs the path and loads it. Answers true.
    bool openFile(const QString& path);
    // A drop on the document view: logs and loads the first path; an empty
    // list opens nothing.
    void handleDragDropFiles(const QStringList& paths);
    // Decodes the file into the full-size photo (loadFollowingDecode: the
    // preview photo is averaged from its rows as they are decoded) and
    // schedules the preview step 0.075 s later; the photo open until then
    // goes once the new one has decoded. A file that cannot be read or decoded, a photo whose
    // preview would be empty, or one that does not fit in memory is reported through the view and
    // answers false, and changes nothing else: the open photo stays with its render, its looks, its
    // history and the window's title (with none open, Save and Original stay disabled). While a
    // save runs the open photo stays and nothing is opened.
    bool loadImage(const QString& path);
    // loadImage with the decoding done by the caller (the command-line tool
    // decodes while the looks are being made): `photo` is DecodeImageFile's
    // answer for `path`, null with `status` saying why when it failed.
    // `metadata` is the file's, kept for the saved render.
    bool loadDecodedImage(const QString& path, std::unique_ptr<SxImageRgbaBytes> photo,
                          const ImageStatus& status, PhotoMetadata metadata = {});
    // loadDecodedImage for a photo still being decoded into `feed`'s buffer:
    // the preview photo is averaged from its rows as the decoder announces
    // them, so the preview step only sharpens it. `takePhoto` hands over the decoded photo once the
    // decode has ended; `metadata` (the decode's, complete once the feed has
    // its buffer) is moved from after that. A photo with transparency, whose
    // alpha is set aside before the preview is averaged, is averaged whole
    // after its decode as loadDecodedImage does.
    using TakePhoto = std::function<std::unique_ptr<SxImageRgbaBytes>(ImageStatus* status)>;
    bool loadFollowingDecode(const QString& path, RowFeed& feed, const TakePhoto& takePhoto,
                             PhotoMetadata* metadata);
    // Next or Previous Photo: opens the photo after (step > 0) or before
    // (step < 0) the open one among the photos of its folder (PhotosInFolder's
    // order), with the looks and their records as they are. A photo that
    // cannot be opened is passed over for the one beyond it, and the status
    // says which were passed over and why; with none left in that direction
    // the status says so and the open photo stays. False when nothing opened.
    bool openNeighbourPhoto(int step);
    // A shared preset file (a drop or File > Import Preset): stored in its
    // look's presets under its name, or "<name> 2" when that is taken; the
    // browser is reloaded and the status says the name. A file refused
    // (too large, not UTF-8 text, no shared preset, an unknown look, name or
    // texture) is reported naming it, and nothing is stored.
    bool importPresetFile(const QString& path);
    // Writes the stored preset `name` of look `lookIndex` to `path` as a
    // shared preset file (replacing it: the save question asked); a failure
    // is reported.
    bool exportPreset(int lookIndex, const QString& name, const QString& path);
    // The metadata of the photo opened last (kept by releasePhoto).
    const PhotoMetadata& photoMetadata() const { return m_photoMetadata; }
    // Makes the preview photo (fitted, area-averaged, sharpened), tells every
    // look, then requests a redraw.
    void finishPickingImage();
    // Lets go of the photo, its preview and the last render (the command-line
    // tool between photos); the main buttons that need a photo are disabled.
    // Does nothing while a save runs.
    void releasePhoto();

    // --- Preview ----------------------------------------------------------
    // Busy indicator on, redrawPreview 0.075 s later. A request made while a
    // redraw is already waiting joins it: that redraw renders the record as
    // it is when it runs, so a burst of changes (a slider drag on a look
    // slower than the events) gives one render of the latest values, never
    // a backlog of renders of values already superseded.
    void requestRedraw();
    // Whether a redraw is waiting to run.
    bool isRedrawPending() const { return m_redrawPending; }
    // Renders the preview if there is a photo, then hides the busy indicator.
    void redrawPreview();
    // The preview render of the active look on a fresh copy of the preview photo.
    void RenderEffect();
    // Whether redraws render at all (the command-line tool turns them off when
    // it writes the full-size render only). On by default.
    void setPreviewRendersEnabled(bool enabled) { m_previewRendersEnabled = enabled; }
    // Whether the active look is asked to prepare what depends on the preview
    // photo alone (Pop Grunge's palettes for every colour count) on worker
    // threads as soon as there is one. On by default; the command-line tool,
    // which renders each photo once, turns it off.
    void setPreparePreviewData(bool enabled) { m_preparePreviewData = enabled; }

    // The Original button: the unprocessed preview while held, the render after.
    void showOriginal();
    void hideOriginal();

    // --- Full-size render and saving ------------------------------------------
    // The active look rendered once over a copy of the full-size photo; the
    // caller owns the result. Null when there is no photo or no memory for it
    // (then `status` says so). A current WorkProgress of the calling thread
    // is told of the render's bands, and cancelling it cuts the render short.
    std::unique_ptr<SxImageRgbaBytes> RenderHiResEffect(ImageStatus* status = nullptr);
    // The rectangle `region` (photo pixels, after the photo was turned
    // upright) of what RenderHiResEffect makes, byte for byte, rendered from
    // the rows it covers: a look that ends row by row runs its row steps over
    // those rows only, and Pop Grunge's median reads the rows beside them
    // (its palette still comes from the preview photo, its palette indices
    // from the whole photo). Other looks render the whole photo and crop it.
    // Null when there is no photo, the region is empty or not inside the
    // photo (`status` gives the photo's size), or memory is short.
    std::unique_ptr<SxImageRgbaBytes> renderHiResRegion(const PhotoRegion& region,
                                                        ImageStatus* status = nullptr);
    // The save command. Asks for a file name (proposing ProposedSaveName in
    // the folder last saved to), checks that the chosen folder takes new
    // files, asks before replacing the photo being edited, and then renders
    // and writes on the scheduler's background worker while the view shows
    // the progress (saveStarted ... saveEnded). Refusals and failures are
    // reported through the view as errors; a save cancelled (in the dialog,
    // at the question about the edited photo, or while it runs) is noted in
    // the view's status: "Save cancelled; nothing was written", or "...; the
    // existing file was kept" when a file of that name is there. The folder
    // of a file written is stored under "LastDirectoryForSave", and only
    // then. Answers whether a save was started.
    bool savePhoto();
    // Stops the save in progress at its next band or row: its temporary file
    // is removed and an existing file of that name stays as it was.
    void cancelSave();
    bool isSaving() const { return m_saveJob != nullptr; }
    // The one full-size save of the window's Save, `kestrova-cli render` and
    // a batch: the active look's render of the open photo (or of out.region),
    // brought to out.size, flattened over white when out.flatten, and written
    // to out.path atomically with out.options. A progress in the options is
    // told of the render and then of the write; cancelling it stops either
    // at its next band or row and leaves nothing at the path (an existing
    // file stays as it was), with `status` Cancelled. On failure `status`
    // holds the writer's answer (its system error, code) and `problem` what
    // the user is told, naming the file and the reason. With
    // `releaseAfterRender` the photo is let go as soon as it is rendered.
    bool saveFullSize(const FullSizeOutput& out, ImageStatus* status = nullptr,
                      QString* problem = nullptr, bool releaseAfterRender = false);
    // saveFullSize of the photo at `path` while it is being decoded into
    // `feed` (the command-line tool's render). For a look that renders row
    // by row each band of rows is rendered and compressed as soon as the
    // decoder has it, so decoding, rendering and encoding overlap; for one
    // that only ends row by row the preview photo is averaged during the
    // decode and its last steps run band by band as the file is written;
    // other looks, a smaller size, a region and a photo with transparency
    // take the plain path (open, then saveFullSize) once the photo is
    // decoded. The bytes are those of loadDecodedImage and saveFullSize one
    // after the other. `takePhoto` waits for the decoder and hands over its
    // answer; it is called once in every case. Afterwards no photo is open.
    // A photo that cannot be opened is reported through the view as by
    // loadDecodedImage; on any failure `problem` says what failed and
    // nothing is left at the destination. The progress is told of the work
    // in stages: the steps over the whole picture, when a look has them,
    // then the writing (the writer's rows are the stage's units).
    bool saveFullSizeFollowingDecode(const QString& path, RowFeed& feed, const TakePhoto& takePhoto,
                                     const FullSizeOutput& out, ImageStatus* status,
                                     QString* problem);
    // The path the last successful save wrote to.
    const QString& lastSavedPath() const { return m_lastSavedPath; }
    // The look record every save writes into its file (SavedLook.h): the
    // active look, the preset in force, the record's preset body, this
    // program's version. saveFullSize adds it to an output that has none.
    std::map<std::string, std::string> lookRecord() const;
    // Makes a saved photo's look the active one with its record, and its
    // preset (if it named one) the one in force: one step of the history,
    // the panels reinstalled and the preview redrawn.
    void applySavedLook(const SavedLook& look);
    // File > Apply Look From Saved Photo...: reads the look a saved photo
    // records and applies it (applySavedLook), saying so in the status; a
    // file without a usable record is reported as an error naming it, and
    // the look stays as it was. Not while a save runs.
    bool applyLookFromSavedPhoto(const QString& path);
    // The window remembers the look of every photo it saves (RememberedLooks.h)
    // and, when a photo saved before opens with its bytes unchanged and
    // another look in use, offers to restore that look through the view.
    // Off unless turned on (the command-line tool does not remember).
    void setRemembersLooks(bool on) { m_remembersLooks = on; }
    bool hasRememberedLookOffer() const { return m_offeredLook.has_value(); }
    // Takes the offer: the remembered look, checked again, becomes the look
    // in use (one step of the history). False when there is none or it is
    // refused (reported naming the photo).
    bool restoreRememberedLook();

    // --- Looks ------------------------------------------------------------
    // Makes `effect` active (others drop their cached data) and installs its
    // panels; an effect not in the list changes nothing.
    void setActiveEffect(GenericEffectController* effect) override;
    void loadActiveEffectControls();
    // A random look of a randomly drawn look: it becomes active, its panels
    // show the new values, and the preview renders twice.
    void randomPreset();
    // Where randomPreset draws the look and every look its values (the system's
    // source unless replaced; tests hand in a seeded one).
    void setRandomSource(const LookRandomSource& source);
    // Saves the active look's record as preset `name` (the save-preset sheet);
    // the preset browser reloads. On failure `error` says why.
    bool savePreset(const QString& name, QString* error = nullptr);
    // Puts back the shipped presets of every look that are missing from the
    // user's folders, leaving the user's own presets alone; the preset browser
    // reloads. Answers how many came back; `restored` receives them as
    // "<look>: <preset>".
    int restoreFactoryPresets(QStringList* restored = nullptr);

    // --- Edit history ------------------------------------------------------
    // Every change of a look's record or of the active look is a step: a
    // slider drag, a colour pick, a texture or border pick, a preset, a random
    // look, Reset, Cancel. One history per opened photo, cleared on open.
    // Undo and Redo put the records back, reinstall the panels and redraw.
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    bool undo();
    bool redo();
    const EditHistory& history() const { return m_history; }
    // The active look's panels were brought forward: Cancel goes back to the
    // record as it is now. (Also at a look switch, OK, a preset, a random
    // look, Undo and Redo.)
    void effectPanelsShown();

    // --- GenericEffectViewProtocol ----------------------------------------------
    SxImageRgbaBytes* getPreviewImage() override;  // the last preview render
    SxImageRgbaBytes* getRenderedImage() override; // the preview photo, unprocessed
    void cancelControls(GenericEffectController* effect) override;
    void closeControls(GenericEffectController* effect) override;
    void renderControls(GenericEffectController* effect) override;
    void recordChanged(GenericEffectController* effect) override;
    void beginEdit(GenericEffectController* effect) override;
    void endEdit(GenericEffectController* effect) override;

    // --- PresetListProtocol -------------------------------------------------------
    std::vector<GenericEffectController*> getEffectList() override;
    bool shouldCategorySelectRender() override { return false; }
    void presetSelected(const QString& name, int32_t whichEffect) override;
    void presetDeleteButtonClicked(const QString& name, int32_t whichEffect) override;

    // Pictures of the presets on the open photo (PresetPreviews), made once
    // the photo's first preview is shown: the presets of the look the browser
    // lists first, then the others'. Off until the window turns them on;
    // turned off, every picture goes and the browser shows the stored
    // thumbnails. The browser's pictures are kept per photo and preset body.
    // Only with a scheduler whose posted steps run on the main thread.
    void setPresetPreviewsEnabled(bool enabled);
    bool presetPreviewsEnabled() const { return m_presetPreviews != nullptr; }
    // The pictures' store and renders while they are on (tests), else null.
    PresetPreviews* presetPreviews() const { return m_presetPreviews.get(); }
    // What makes each picture (tests; RenderPresetPreview unless replaced);
    // takes effect when the pictures are next turned on.
    void setPresetPreviewRenderer(PresetPreviews::Renderer renderer) {
        m_presetPreviewRenderer = std::move(renderer);
    }
    std::shared_ptr<const SxImageRgbaBytes> presetPreview(const QString& name,
                                                          int32_t whichEffect) override;
    void presetsShown(int32_t whichEffect) override;
    // The body of stored preset `name` of look `lookIndex`, or nothing when
    // it cannot be read.
    std::optional<QString> presetBody(int lookIndex, const QString& name) const;

    // The preset applied last and still in force (see AppView::showAppliedPreset).
    int appliedPresetLook() const { return m_appliedPresetLook; }
    const QString& appliedPresetName() const { return m_appliedPresetName; }

    // --- State ----------------------------------------------------------------
    // A photo with transparency is held as its colours with every pixel
    // opaque, which is what the looks render (exactly as they render an opaque
    // photo of those colours), and its alpha set aside: the renders, the
    // original shown and the saves get the photo's alpha back, multiplied
    // into the alpha the look gave each pixel (a border's, where one is
    // chosen), so the textures and the paper colour only the visible pixels.
    bool hasPhoto() const { return m_origPhoto != nullptr; }
    const SxImageRgbaBytes* origPhoto() const { return m_origPhoto.get(); }
    const SxImageRgbaBytes* scaledCropPhoto() const { return m_scaledCropPhoto.get(); }
    const QString& imagePath() const { return m_imagePath; }
    int32_t origWidth() const { return m_origWidth; }
    int32_t origHeight() const { return m_origHeight; }
    int32_t currentEffect() const { return m_currentEffect; }
    LookController* activeEffect() const;
    // The look at `index` (registry order), or null.
    LookController* effectAt(int index) const;
    int effectCount() const { return int(m_effects.size()); }

  private:
    struct SaveJob;
    void init();
    // The background part of a save: render, flatten, encode and write.
    void runSave(SaveJob& job);
    void finishSave(const std::shared_ptr<SaveJob>& job);
    // Fits, averages and sharpens the preview photo and tells the looks; false
    // with `problem` set when there is no memory for it.
    bool makePreviewPhoto(QString* problem);
    // loadDecodedImage, with the photo's preview photo already averaged (not
    // sharpened) when `averaged` is given, which is only for a photo its
    // decoder found opaque (no alpha is set aside).
    bool openDecodedPhoto(const QString& path, std::unique_ptr<SxImageRgbaBytes> photo,
                          const ImageStatus& status, PhotoMetadata metadata,
                          std::unique_ptr<SxImageRgbaBytes> averaged);
    // saveFullSizeFollowingDecode for a look that needs the whole picture
    // before its last steps: the preview photo is averaged while the photo
    // decodes, the whole-picture steps follow, then the rest of the render
    // band by band as the file is written.
    bool saveWholeThenRows(const QString& path, RowFeed& feed, const TakePhoto& takePhoto,
                           const FullSizeOutput& out, ImageStatus* status, QString* problem);
    // The output's own writer, or WriteRenderInRows of its path, type and
    // options (the answer refers to `out`).
    static RowWriter writerFor(const FullSizeOutput& out);
    // Why a decoded photo cannot be opened (as loadDecodedImage reports it),
    // or an empty string when it can.
    static QString openProblem(const QString& path, const SxImageRgbaBytes* photo,
                               const ImageStatus& status);
    // The preview photo made (averaged and sharpened) is installed, and the
    // looks are told.
    bool installPreviewPhoto(std::unique_ptr<SxImageRgbaBytes> preview, QString* problem);
    void reportError(const QString& title, const QString& message);
    int indexOf(const GenericEffectController* effect) const;
    EditSnapshot snapshot() const;
    // Puts the looks and the active look back as in `s`, reinstalls the
    // panels and redraws.
    void restoreSnapshot(const EditSnapshot& s);
    // The records may have changed: records a step if they did and tells the view.
    void noteChange();
    void announceUndoState();
    void markCancelPoint(int lookIndex);
    void setAppliedPreset(int lookIndex, const QString& name);
    // The pictures of the presets start on the photo's preview photo: every
    // preset asked for, the listed look's first.
    void startPresetPreviews();
    // The open photo's pictures go (another photo, none); the view is told.
    void dropPresetPreviews();

    AppView& m_view;
    Scheduler& m_scheduler;

    std::unique_ptr<SxImageRgbaBytes> m_origPhoto;
    std::unique_ptr<SxImageRgbaBytes> m_scaledCropPhoto;
    // The preview photo averaged while the open photo decoded, not yet
    // sharpened: the preview step installs it instead of averaging again.
    std::unique_ptr<SxImageRgbaBytes> m_averagedPreview;
    // The alpha of a photo with transparency, set aside (see hasPhoto), and
    // the preview photo's; null for an opaque photo.
    std::unique_ptr<SxImageAlphaByte> m_photoAlpha;
    std::unique_ptr<SxImageAlphaByte> m_previewAlpha;
    std::unique_ptr<SxImageRgbaBytes> m_previewImage;
    std::shared_ptr<SaveJob> m_saveJob; // the save in progress
    uint64_t m_saveSerial = 0;
    QString m_imagePath;
    PhotoMetadata m_photoMetadata;
    QString m_lastSavedPath;
    int32_t m_origWidth = 0;
    int32_t m_origHeight = 0;
    std::vector<std::unique_ptr<LookController>> m_effects;
    LookRandomSource m_random = LookRandomSource::system();
    int32_t m_currentEffect = 0;
    int m_appliedPresetLook = -1;
    QString m_appliedPresetName;
    bool m_remembersLooks = false;
    // The remembered look offered for the open photo.
    std::optional<std::map<std::string, std::string>> m_offeredLook;
    // Looks up the open photo's remembered look and offers it when its
    // digest matches (on the background worker, then on the main thread).
    void offerRememberedLook();
    uint64_t m_photoGeneration = 0; // bumped by every photo opened or let go
    bool m_previewRendersEnabled = true;
    bool m_preparePreviewData = true;
    bool m_redrawPending = false;
    EditHistory m_history;
    bool m_lastCanUndo = false, m_lastCanRedo = false;
    // What Cancel in a look's panels goes back to, by look index.
    std::vector<LookState> m_cancelPoints;
    // The look whose presets the browser lists, and the photo (generation)
    // whose preset pictures were started; last, so that its thread ends first.
    int32_t m_shownPresetLook = 0;
    uint64_t m_presetPreviewsGeneration = 0;
    PresetPreviews::Renderer m_presetPreviewRenderer = RenderPresetPreview;
    std::unique_ptr<PresetPreviews> m_presetPreviews;
};
