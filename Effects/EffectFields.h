// The parameter record of the looks and the one table per look that describes it.
//
// Each look's record is described once, as a constexpr table of field
// descriptors: name, kind, default, preset line, random rule, the panel
// control that edits it and the label the panel shows. That table drives
// resetData, the preset body in both directions, the random look,
// `kestrova-cli --set FIELD=VALUE` (by field name or by label) and the panel
// bindings and labels; nothing else lists the fields.
#pragma once

#include "Imager.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <string_view>

// The union of the three looks' records; each look's table names the fields it
// has (Bleach has `bleach` in the place of `posterizeColors`, only PopArtGrunge
// has `toneLightColor`). A name holding none is an empty string.
struct EffectRecord {
    SxRgbaBytes ageColor{};
    float strength = 0;
    SxRgbaBytes grunge2Color{};
    float grunge2Strength = 0;
    SxRgbaBytes paperColor{};
    float textureStrength = 0;
    SxRgbaBytes toneColor{};
    float toneColorStrength = 0;
    SxRgbaBytes toneLightColor{};
    float imageFadeOut = 0;
    float outlineStrength = 0;
    float posterizeColors = 0;
    float bleach = 0;
    int32_t mergeStyle = 0;
    QString grungeFileName;
    QString grunge2FileName;
    QString borderFileName;
};

enum class FieldKind : uint8_t {
    Real,    // float; one preset line
    Colour,  // SxRgbaBytes; four preset lines red, green, blue, alpha
    Integer, // int32_t; one preset line
    Name,    // texture file name; one preset line, empty for none
};

// How randomizeEffect treats a field.
enum class RandomKind : uint8_t {
    Keep,         // unchanged
    Affine,       // value = base + span * r (single precision)
    ColourAffine, // red, green, blue = trunc(base + span * r), one r each, alpha kept
    SetColour,    // set to `fixed`
    Texture,      // drawn from its texture folder before any other draw
};

struct RandomRule {
    RandomKind kind = RandomKind::Keep;
    float base = 0;
    float span = 0;
    int order = 0; // position in the sequence of draws, from 1; 0 = no draw
    SxRgbaBytes fixed{};
};

enum class ControlKind : uint8_t {
    Slider,     // a float slider; stores the slider's value unchanged
    ColourWell, // a colour well; see ColourFromComponents
    Segment,    // a segmented control; stores the selected index
    ImageList,  // a thumbnail picker of a texture folder
};

// Which of a look's textures a name field selects.
enum class TextureSlot : uint8_t { None, Grunge, Grunge2, Border };

struct FieldDescriptor {
    const char* name = nullptr; // as in the record, e.g. "strength", "ageColor"
    // What the window calls the field: the box or page holding its control
    // ("Second texture") and the label beside the control ("Colour"). The
    // panels show both; the command line takes the label (see FieldLabelName).
    const char* group = nullptr;
    const char* label = nullptr;
    FieldKind kind = FieldKind::Real;
    float realDefault = 0;             // Real
    SxRgbaBytes colourDefault{};       // Colour (alpha first in memory)
    int32_t integerDefault = 0;        // Integer
    const char* nameDefault = nullptr; // Name; nullptr for none
    int presetLine = 0;                // first line in the preset body, from 1
    RandomRule random{};
    // Panel binding.
    const char* outlet = nullptr; // widget object name, e.g. "strengthSlider"
    ControlKind control = ControlKind::Slider;
    float sliderMin = 0;
    float sliderMax = 0;
    bool panelStores = false;                // the control's action writes the record
    bool panelRedraws = false;               // ... and then asks for a redraw
    TextureSlot texture = TextureSlot::None; // Name fields: which texture the name selects
    // Where the value lives (only the member pointer of `kind` is set).
    float EffectRecord::*real = nullptr;
    SxRgbaBytes EffectRecord::*colour = nullptr;
    int32_t EffectRecord::*integer = nullptr;
    QString EffectRecord::*text = nullptr;

    // Number of preset lines the field takes.
    constexpr int lineCount() const { return kind == FieldKind::Colour ? 4 : 1; }
};

using FieldTable = std::span<const FieldDescriptor>;

// Each look's table, in preset line order. New look: declare its table here.
FieldTable GrungeFields();
FieldTable BleachFields();
FieldTable PopArtGrungeFields();

// Whether f holds the same value in both records: reals bit for bit (so -0
// differs from 0 and a NaN equals only the same NaN), names exactly.
bool SameFieldValue(const FieldDescriptor& f, const EffectRecord& a, const EffectRecord& b);

// The descriptor of `name` in table, or null.
const FieldDescriptor* FindField(FieldTable table, std::string_view name);
// Number of lines a preset body of this table has (27 or 31).
int PresetLineCount(FieldTable table);

// --- The window's labels on the command line ------------------------------
// Text in the command line's form: lower case, each run of spaces and
// punctuation one hyphen ("Fade out" -> "fade-out", "Fade_Out" -> "fade-out").
QString LabelForm(const QString& text);
// The name the command line takes for f: its label in that form, preceded by
// its group when another field of the table carries the same label
// ("fade-out", but "second-texture-colour" since the tone has a "Colour" too).
QString FieldLabelName(FieldTable table, const FieldDescriptor& f);

struct FieldLookup {
    const FieldDescriptor* field = nullptr; // null when unknown or ambiguous
    QStringList candidates;                 // ambiguous: the label names it could mean
};
// The field a command-line name means: a field name as in the record
// ("imageFadeOut", exactly), else a label name in any case with spaces or
// underscores for the hyphens ("fade-out", "Fade out"). A bare label that
// several fields share ("colour") is ambiguous and names none of them.
FieldLookup LookUpField(FieldTable table, const QString& name);

// --- Value forms of the preset body ------------------------------------
// Seven significant digits, general notation, point as decimal separator
// whatever the locale ("%.7g" in the C locale): 0.75, 0.45, 1, 0, 1e-05.
QString FormatPresetReal(float value);
// A leading decimal number in the C locale (optional white space, sign,
// digits, fraction, exponent); text that does not begin with a number is 0.
float ParsePresetReal(const QString& line);
// The same without a fraction (12.7 reads 12); saturates at the int32 range.
int32_t ParsePresetInteger(const QString& line);
// A colour component keeps the low eight bits of the integer (300 -> 44,
// -1 -> 255).
uint8_t ParsePresetColourByte(const QString& line);

// --- Colour wells -------------------------------------------------------
// Components 0..1 to a byte: single precision, times 255, truncated, low eight
// bits (1.0 -> 255, 0.999 -> 254).
uint8_t ColourByteFromComponent(double component);
SxRgbaBytes ColourFromComponents(double red, double green, double blue, double alpha);
// A byte to a component: byte / 255 in single precision.
float ComponentFromColourByte(uint8_t byte);

// The low eight bits of trunc(value) (a strength of 1.5 gives 382 -> 126); 0
// for a value that is not a number; out-of-range values saturate first.
uint8_t LowByteOfTruncation(float value);
// trunc(value) saturated to the int32 range; 0 for a value that is not a number.
int32_t TruncateToInt(float value);
