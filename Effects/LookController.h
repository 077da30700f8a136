// What the three looks share: the parameter record, its three textures, and
// every operation that the look's field table drives (defaults, random look,
// preset body, field access by descriptor, texture picks).
//
// A concrete look (Grunge, Bleach, PopArtGrunge) adds only its identity, its
// table and its render.
#pragma once

#include "EffectFields.h"
#include "GenericEffectController.h"
#include "RenderSteps.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Everything a look's render reads: its record and the three textures loaded
// for it. Textures are shared, never changed once loaded, so a copy of a state
// is cheap and restoring it loads nothing from disk.
struct LookState {
    EffectRecord record;
    std::shared_ptr<const SxImageRgbaBytes> grungeImage;
    std::shared_ptr<const SxImageRgbaBytes> grunge2Image;
    std::shared_ptr<const SxImageAlphaByte> borderImage;
    // Textures chosen but not decoded yet (grunge, second grunge, border):
    // whether each slot still waits, and for which file (empty: none). A state
    // taken before the first render decodes nothing.
    bool pending[3] = {};
    QString pendingPath[3];
};
// Whether two states hold the same record, field by field through the looks'
// field tables (reals compared bit for bit), and have the same textures
// present (the names say which).
bool SameLookState(const LookState& a, const LookState& b);

// The random source of the random look: RandomFloat for every r, one 32-bit
// value for every random index. Tests replace it with a scripted sequence.
struct LookRandomSource {
    std::function<float()> nextFloat;
    std::function<uint32_t()> nextIndex;
    // RandomFloat() and RandomUInt32(): the one system source of the program.
    static LookRandomSource system();
    // A repeatable sequence drawn from one engine seeded with `seed`: the same
    // seed gives the same draws on every machine. Copies share the engine, so
    // several looks handed one source draw from one sequence.
    static LookRandomSource seeded(uint64_t seed);
};

class LookController : public GenericEffectController {
  public:
    explicit LookController(FieldTable table);
    ~LookController() override;

    FieldTable fields() const { return m_table; }
    const EffectRecord& record() const { return m_record; }

    // The loaded textures, or null when absent. A texture named by the record
    // is decoded when it is first asked for (from the file its name gave when
    // it was set), so a look that never renders, or whose texture is
    // replaced before it renders, decodes nothing. Safe to call from any
    // thread.
    const SxImageRgbaBytes* grungeImage() const;
    const SxImageRgbaBytes* grunge2Image() const;
    const SxImageAlphaByte* borderImage() const;
    // Decodes the record's textures on a worker thread, ahead of the first
    // render of a newly opened photo.
    void preparePreviewData() override;
    // Starts decoding the record's textures on a worker thread (what
    // preparePreviewData does for them), for a render that is about to
    // need them while the photo is still being decoded.
    void decodeTexturesAhead();

    // --- Render -------------------------------------------------------------
    // The look's steps that go band by band, in the order they run (see
    // RenderSteps.h), made from the record and textures as they are now. A
    // per-pixel step of one look is one more entry in that look's list.
    virtual RenderSteps::Steps rowSteps() const = 0;
    // renderWholeSteps over the whole picture, then rowSteps over it as one
    // band.
    void RenderEffect(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origImage, float docScale,
                      const SxEllipse& ellipse, int32_t piece, int32_t totalPieces, bool isHiRes,
                      SxSize origImageSize) override;
    // rowSteps over the rows of the whole picture's size.
    void renderRows(SxImageRgbaBytes* picture, const SxImageRgbaBytes* origRows, int32_t firstRow,
                    SxSize wholeSize) override;

    // --- Record ------------------------------------------------------------
    // Defaults of the table, the two default overlays loaded, no border. No
    // redraw is asked for.
    void resetData();
    // Every field but the texture names to its default: the textures and the
    // border chosen in their own panels stay. No redraw is asked for.
    void resetAdjustments();
    // The record and textures as they are now, and back again (no redraw).
    LookState state() const;
    void restoreState(const LookState& state);
    // Draws a random look in the order the table's rules give, then render().
    void randomizeEffect() override;
    // Body lines joined by single line feeds, no final line feed.
    QString getEffectPresetForSave() const override;
    // Applies the body (a missing line keeps its field's current value; lines
    // past the last field are ignored), reloads the textures, then
    // setActiveEffect() and handleOK().
    void loadEffectPresetData(const std::optional<QStringList>& lines) override;

    // --- Field access by descriptor (the descriptor must be of this look) ---
    float realValue(const FieldDescriptor& f) const;
    SxRgbaBytes colourValue(const FieldDescriptor& f) const;
    int32_t integerValue(const FieldDescriptor& f) const;
    QString nameValue(const FieldDescriptor& f) const;
    // Plain stores; no texture is loaded and no redraw asked for.
    void setRealValue(const FieldDescriptor& f, float v);
    void setColourValue(const FieldDescriptor& f, SxRgbaBytes v);
    void setIntegerValue(const FieldDescriptor& f, int32_t v);
    // Stores a texture name and loads (or clears) that texture.
    void setNameValue(const FieldDescriptor& f, const QString& v);
    // The value as text: reals in the preset form, colours "r,g,b,a",
    // integers in decimal, names as stored.
    QString fieldText(const FieldDescriptor& f) const;
    // Parses and stores one field, named by its field name or its label (see
    // LookUpField), strictly: a real ("0.6"), an integer ("2"), a colour
    // ("r,g,b" or "r,g,b,a", each 0..255, or "#rrggbb" / "#rrggbbaa"; without
    // alpha the current alpha stays), or a texture name that must name a
    // readable file of its folder (empty or the none entry clears it). Answers
    // false with a message naming the field and the problem (an unknown or
    // ambiguous name: the look and the names it takes); nothing is changed then.
    bool setFieldFromText(const QString& name, const QString& text, QString* error = nullptr);

    // --- Panel actions (the window calls these) -----------------------------
    // A control of field f reports a value: stored when the table says the
    // control stores, followed by render() when it says it redraws.
    void sliderChanged(const FieldDescriptor& f, float value);
    void colourChanged(const FieldDescriptor& f, SxRgbaBytes value);
    void segmentChanged(const FieldDescriptor& f, int index);
    // Every store above tells the delegate that the record changed
    // (recordChanged), also when the control asks for no redraw.
    // A thumbnail picker reports a click on `title` (a file of its folder);
    // the none entry clears the name. Always followed by render().
    void imageSelected(TextureSlot slot, const QString& title);
    // The Reset button: resetAdjustments(), then render(); the window reloads
    // the panels.
    void ResetEffect();
    // A run of changes that the user makes as one gesture (a slider drag, a
    // colour browsed in the colour dialog) begins and ends; the delegate
    // counts it as one edit.
    void beginEdit();
    void endEdit();

    // --- Textures -----------------------------------------------------------
    static constexpr const char* kOverlayFolder = "Overlays";
    static constexpr const char* kBorderFolder = "Borders";
    static constexpr const char* kOverlayNone = "a-none.png";
    static constexpr const char* kBorderNone = "0a-none.png";
    // The ".jpg", ".JPG", ".png", ".PNG" files of a resource folder, sorted
    // without regard to letter case, followed by the user's own of that
    // folder (ownTextureFolder: JPEG or PNG textures, PNG borders) sorted
    // alike, less those named as a shipped one; empty when neither can be read.
    static QStringList listImages(const QString& folder);
    // The shipped ones alone, and the user's own alone (as listImages adds them).
    static QStringList listShippedImages(const QString& folder);
    static QStringList listOwnImages(const QString& folder);
    // application support / application name / folder: where the user's own
    // textures ("Overlays") and borders ("Borders") are.
    static QString ownTextureFolder(const QString& folder);
    // Why a texture or border of `folder` cannot be used (it does not
    // decode, or is empty), or an empty string when it can.
    static QString textureProblem(const QString& folder, const QString& name);
    // resource folder / folder / name, or the user's own file of that name
    // when no shipped one has it; empty for a name holding a path separator
    // or a NUL, or for "." and "..".
    static QString texturePath(const QString& folder, const QString& name);

    // Replaces the random source (tests); System() by default.
    void setRandomSource(LookRandomSource source) { m_random = std::move(source); }

  protected:
    EffectRecord m_record;

  private:
    void clearImages();
    void loadTexture(TextureSlot slot);
    static bool isNoneEntry(TextureSlot slot, const QString& name);

    // Decodes a texture still waiting for its first use.
    void resolveTexture(TextureSlot slot) const;

    FieldTable m_table;
    mutable std::mutex m_textureMutex;
    // The file each slot waits to decode (empty: nothing), for slots not yet decoded.
    mutable QString m_pendingPath[3];
    mutable bool m_pending[3] = {};
    mutable std::shared_ptr<const SxImageRgbaBytes> m_grungeImage;
    mutable std::shared_ptr<const SxImageRgbaBytes> m_grunge2Image;
    mutable std::shared_ptr<const SxImageAlphaByte> m_borderImage;
    std::thread m_textureWarmer; // decoding the textures ahead of a render
    LookRandomSource m_random;
};
