// The contract between a look and the application controller, and the preset
// store every look inherits.
//
// A look is a GenericEffectController: it owns its parameter record and its
// textures, renders into a picture it is lent for one call, and talks back to
// the application only through GenericEffectViewProtocol. No widget lives here:
// the window builds a look's panels from layoutName() and its field table, and
// shows presetPreviewImageName() from the resource folder in the preset browser.
//
// The preset store keeps no state in memory: every call builds its paths afresh
// from Platform and goes to the disk.
#pragma once

#include "Imager.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class GenericEffectController;

// A size in pixels as two doubles (the render hooks' size argument).
struct SxSize {
    double width = 0;
    double height = 0;
};

// The six requests a look sends to the application controller.
class GenericEffectViewProtocol {
  public:
    virtual ~GenericEffectViewProtocol() = default;
    // The last preview render, not a copy; null before the first preview.
    // Mind the names, which are fixed: this "preview image" is the rendered
    // one, and getRenderedImage below is the photo before any look.
    virtual SxImageRgbaBytes* getPreviewImage() = 0;
    // The preview photo (fitted and sharpened, not rendered), not a copy; null
    // without a photo. Despite its name it holds no render.
    virtual SxImageRgbaBytes* getRenderedImage() = 0;
    // Make this look the active one and install its panels.
    virtual void setActiveEffect(GenericEffectController* effect) = 0;
    virtual void cancelControls(GenericEffectController* effect) = 0;
    // Both ask for a redraw of the preview.
    virtual void closeControls(GenericEffectController* effect) = 0;
    virtual void renderControls(GenericEffectController* effect) = 0;
    // The look's record was written by one of its controls (also by a control
    // that asks for no redraw).
    virtual void recordChanged(GenericEffectController* /*effect*/) {}
    // The changes between these two calls are one gesture of the user (a
    // slider drag, a colour browsed in the colour dialog): one step to undo.
    virtual void beginEdit(GenericEffectController* /*effect*/) {}
    virtual void endEdit(GenericEffectController* /*effect*/) {}
};

class GenericEffectController {
  public:
    GenericEffectController() = default;
    virtual ~GenericEffectController() = default;
    GenericEffectController(const GenericEffectController&) = delete;
    GenericEffectController& operator=(const GenericEffectController&) = delete;

    // --- Identity --------------------------------------------------------
    // The name of the look's preset folder ("Grunge", "Bleach", "Pop Grunge").
    virtual QString getEffectName() const = 0;
    // The look's panel layout ("Grunge", "Bleach", "PopArtGrunge"); empty here.
    virtual QString layoutName() const { return {}; }
    // The resource file shown for the look in the preset browser
    // ("Grunge.png" ...); empty here.
    virtual QString presetPreviewImageName() const { return {}; }

    // --- Delegate --------------------------------------------------------
    GenericEffectViewProtocol* delegate() const { return m_delegate; }
    void setDelegate(GenericEffectViewProtocol* d) { m_delegate = d; }

    // --- Requests to the delegate (nothing is sent without a delegate) ----
    void setActiveEffect();
    void render();
    void handleOK();
    void handleCancel();
    // The delegate's preview photo (not owned); null without a delegate.
    SxImageRgbaBytes* getSmallImage() const;

    // --- Record, presets ------------------------------------------------
    // Draws a random look, then render(). The base only calls render().
    virtual void randomizeEffect();
    // The preset body of the current record; the base answers "Base Data".
    virtual QString getEffectPresetForSave() const;
    // Applies a preset body (lines split at line feeds; nullopt when the file
    // could not be read), then setActiveEffect() and handleOK(). The base
    // reads no line.
    virtual void loadEffectPresetData(const std::optional<QStringList>& lines);

    // --- Preset store ----------------------------------------------------
    // application support / application name / "EffectPresets" / effect name.
    // No folder is created here.
    QString getBaseFolder() const;
    // Copies the factory presets on first start, into an emptied folder, and
    // after a change of the application version (the version they were last
    // copied for is kept in the "PresetVersion" preference).
    void duplicatePresets();
    // Names of the ".pre" files of the base folder (case-sensitive), in
    // listing order, without the extension.
    QStringList listEffectPresets() const;
    // Reads "<base>/<name>.pre" and hands its lines to loadEffectPresetData
    // (nullopt when it cannot be read). Does nothing for a refused name.
    void loadEffectPreset(const QString& name);
    // Writes "<base>/<name>.pre" and, when the delegate has a preview render,
    // the 200 x 200 thumbnail "<base>/<name>.jpg"; both atomically. Creates
    // the base folder when it is missing. Answers false with a message naming
    // the file and the reason when a name is refused or a write fails; a
    // failed write leaves the earlier files of that name untouched.
    bool saveEffectPreset(const QString& name, QString* error = nullptr);
    // Removes "<base>/<name>.pre" and "<base>/<name>.jpg"; missing files are
    // skipped. Does nothing for a refused name.
    void deleteEffectPreset(const QString& name);
    // Puts back every shipped preset of this look whose ".pre" file is
    // missing from the base folder (with its thumbnail), whatever the version;
    // a preset of the user's, also one saved under a shipped name, is left
    // alone. Other shipped files are copied only when missing. Answers the
    // names of the presets put back, in the factory folder's listing order.
    QStringList restoreFactoryPresets();
    // The factory folder of this look: resource folder / "EffectPresets" /
    // effect name.
    QString getFactoryFolder() const;
    // Path of the preset's thumbnail, or empty when there is none (or the
    // name is refused). The window decodes it.
    QString loadThumbImage(const QString& name) const;
    // The thumbnail decoded into a buffer, or null.
    std::unique_ptr<SxImageRgbaBytes> loadThumbImageBuffer(const QString& name) const;

    // A preset name is used as typed (stored as UTF-8) unless it is empty or
    // only white space, "." or "..", or holds '/', '\\' or a NUL. Answers false
    // with a message the caller can show.
    static bool isAcceptablePresetName(const QString& name, QString* error = nullptr);
    // The lines of a preset body: split at every line feed (a final line feed
    // gives a last, empty line). A carriage return before a line feed belongs
    // to the line ending, so a body saved with CR LF endings reads the same.
    static QStringList splitPresetBody(const QString& text);
    // The leading decimal number of a version string ("2.1.3" reads 2.1);
    // 0 when the text does not begin with a number.
    static double versionAsReal(const QString& version);
    // The 200 x 200 thumbnail of a preview render: fitted and centred,
    // area-averaged into opaque black, merged over opaque black.
    static std::unique_ptr<SxImageRgbaBytes> makePresetThumbnail(const SxImageRgbaBytes* preview);

    // --- Render hooks ------------------------------------------------------
    // A look that keeps data between renders (Pop Grunge keeps the palette of
    // its last preview) drops it in PhotoChanged and DeleteCachedData; the
    // base keeps nothing.
    virtual void PhotoChanged(SxPoint photoSize, SxPoint previewSize);
    virtual void DeleteCachedData();
    // A full-size render is bracketed by these two: PrepareForHiRes before it,
    // EndPrepareFoHiRes after it. "Fo" is not a typo to mend: the name is
    // fixed, and it means the end of the preparation for high resolution.
    virtual void PrepareForHiRes(SxSize size);
    virtual void EndPrepareFoHiRes(SxSize size);
    // The delegate's preview photo is ready (a photo was opened, or the look
    // became active again after its cached data was dropped): a look may start
    // work that depends on the preview photo alone on worker threads, so that
    // no later render waits for it. The base does nothing.
    virtual void preparePreviewData();

    // Renders the look into picture, in place. origImage is the untouched
    // photo of the same size; docScale is the picture's larger side / 2024;
    // piece 1 of 1 means the picture is the whole image. The base draws
    // nothing.
    virtual void RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage,
                              float docScale, const SxEllipse& ellipse, int32_t piece,
                              int32_t totalPieces, bool isHiRes, SxSize origImageSize);

    // Whether the full-size render can be made band by band while the photo
    // is still being decoded: every step reads only the photo's own rows (and
    // the textures), so renderRows over any split of the picture into bands
    // gives RenderEffect's bytes. False in the base.
    virtual bool rendersRowByRow() const { return false; }
    // Whether the render ends in steps that go row by row: RenderEffect is
    // renderWholeSteps over the whole picture followed by renderRows over
    // every band of it, so the last steps can run band by band as the file
    // is written. True for the looks that render row by row.
    virtual bool endsRowByRow() const { return rendersRowByRow(); }
    // The steps of the render that need the whole picture (none for a look
    // that renders row by row); may throw std::bad_alloc at full size.
    virtual void renderWholeSteps(SxImageRgbaBytes* picture, float docScale, bool isHiRes);
    // renderWholeSteps' result made band by band, for a full-size render
    // that writes its bands as they are made.
    class WholeStepRows {
      public:
        virtual ~WholeStepRows() = default;
        // Rows [firstRow, firstRow + rows height) of what renderWholeSteps
        // makes of the prepared photo, written into `rows` (the photo's width).
        // Calls for different rows may come from several threads at once.
        // False when memory is short (rows untouched).
        virtual bool makeRows(SxImageRgbaBytes* rows, int32_t firstRow) const = 0;
    };
    // Prepares WholeStepRows from the untouched full-size `photo`, which it
    // reads only here: the photo's rows may then be overwritten as each band
    // is made. Null when the look's whole steps cannot go band by band (the
    // caller then runs renderWholeSteps on a copy); the base answers null. May
    // throw std::bad_alloc.
    virtual std::unique_ptr<WholeStepRows> prepareWholeStepRows(const SxImageRgbaBytes* photo,
                                                                float docScale);
    // prepareWholeStepRows for a caller that asks only for rows [firstRow,
    // firstRow + rows): a look may then read less of the photo. The base
    // prepares the whole.
    virtual std::unique_ptr<WholeStepRows> prepareStepRowsFor(const SxImageRgbaBytes* photo,
                                                              float docScale, int32_t firstRow,
                                                              int32_t rows);
    // Rows [firstRow, firstRow + picture height) of the rest of the full-size
    // render of a photo of wholeSize: picture holds those rows after
    // renderWholeSteps (a copy of the photo's rows for a look that renders
    // row by row) and is rendered in place, origRows the same rows of the
    // untouched photo. Only looks that end row by row draw anything.
    virtual void renderRows(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origRows,
                            int32_t firstRow, SxSize wholeSize);

  private:
    GenericEffectViewProtocol* m_delegate = nullptr;
};
