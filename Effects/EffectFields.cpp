/*
 * Holds one constexpr table per look, whose entries say where a parameter lives in EffectRecord
 * and how it is stored, randomised and edited. Small constexpr builders make the entries, so the
 * preset layout can be checked while compiling. The functions after the tables find an entry by
 * record name or by label, compare one field of two records through its member pointer, and turn
 * preset text into values and back. Both number readers share one scanner, which settles how much
 * of a line is the number before any digit is converted.
 */
#include "EffectFields.h"

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr SxRgbaBytes Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return SxRgbaBytes::Make(a, r, g, b);
}

constexpr RandomRule Keep() {
    return RandomRule{};
}
// The order comes first in the call but fourth in RandomRule, and the braces fill the members by
// position, so moving a member there changes what these builders store. Affine(2, 0.4f, 0.4f) is
// the second draw and gives 0.6 at r = 0.5.
constexpr RandomRule Affine(int order, float base, float span) {
    return RandomRule{RandomKind::Affine, base, span, order, {}};
}
constexpr RandomRule ColourAffine(int order, float base, float span) {
    return RandomRule{RandomKind::ColourAffine, base, span, order, {}};
}
constexpr RandomRule SetColour(int order, SxRgbaBytes c) {
    return RandomRule{RandomKind::SetColour, 0, 0, order, c};
}
constexpr RandomRule Texture() {
    return RandomRule{RandomKind::Texture, 0, 0, 0, {}};
}

// Panel controls: every slider runs over 0..1, the range of every value the
// looks themselves produce.
constexpr FieldDescriptor Real(const char* name, const char* group, const char* label, float def,
                               int line, RandomRule rnd, const char* outlet,
                               float EffectRecord::*member) {
    // Designated initialisers have to follow the order in which FieldDescriptor declares its
    // members. Whatever is not named keeps its default, so the other three member pointers stay
    // null, and only the one that matches the kind may be followed.
    return FieldDescriptor{.name = name,
                           .group = group,
                           .label = label,
                           .kind = FieldKind::Real,
                           .realDefault = def,
                           .presetLine = line,
                           .random = rnd,
                           .outlet = outlet,
                           .control = ControlKind::Slider,
                           .sliderMin = 0.0f,
                           .sliderMax = 1.0f,
                           .panelStores = true,
                           .panelRedraws = true,
                           .real = member};
}
constexpr FieldDescriptor Colour(const char* name, const char* group, const char* label,
                                 SxRgbaBytes def, int line, RandomRule rnd, const char* outlet,
                                 SxRgbaBytes EffectRecord::*member) {
    return FieldDescriptor{.name = name,
                           .group = group,
                           .label = label,
                           .kind = FieldKind::Colour,
                           .colourDefault = def,
                           .presetLine = line,
                           .random = rnd,
                           .outlet = outlet,
                           .control = ControlKind::ColourWell,
                           .panelStores = true,
                           .panelRedraws = true,
                           .colour = member};
}
// The merge style is stored by its segment but read by no render: no redraw.
constexpr FieldDescriptor Integer(const char* name, const char* group, const char* label,
                                  int32_t def, int line, const char* outlet,
                                  int32_t EffectRecord::*member) {
    return FieldDescriptor{.name = name,
                           .group = group,
                           .label = label,
                           .kind = FieldKind::Integer,
                           .integerDefault = def,
                           .presetLine = line,
                           .random = Keep(),
                           .outlet = outlet,
                           .control = ControlKind::Segment,
                           .panelStores = true,
                           .panelRedraws = false,
                           .integer = member};
}
constexpr FieldDescriptor Name(const char* name, const char* group, const char* label,
                               const char* def, int line, RandomRule rnd, const char* outlet,
                               TextureSlot slot, QString EffectRecord::*member) {
    return FieldDescriptor{.name = name,
                           .group = group,
                           .label = label,
                           .kind = FieldKind::Name,
                           .nameDefault = def,
                           .presetLine = line,
                           .random = rnd,
                           .outlet = outlet,
                           .control = ControlKind::ImageList,
                           .panelStores = true,
                           .panelRedraws = true,
                           .texture = slot,
                           .text = member};
}

using R = EffectRecord;

// Draw order shared by the three looks: imageFadeOut, strength, ageColor,
// grunge2Strength, grunge2Color, toneColorStrength, toneColor, (toneLightColor),
// paperColor, then the look's own fields.
// New look: its table goes beside these (and its static_assert below).

// The fields the looks lay out alike; those that differ between looks only
// in a default, a line or a random draw's place take it as an argument.
constexpr FieldDescriptor FirstStrength(float def) {
    // QT_TRANSLATE_NOOP only marks a literal for the translation tools and yields it unchanged.
    // The tables therefore hold the source text, and names derived from the labels do not change
    // with the window's language.
    return Real("strength", QT_TRANSLATE_NOOP("LookFields", "First texture"),
                QT_TRANSLATE_NOOP("LookFields", "Strength"), def, 1, Affine(2, 0.4f, 0.4f),
                "strengthSlider", &R::strength);
}
constexpr FieldDescriptor kImageFadeOut =
    Real("imageFadeOut", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Fade out"), 0.5f, 3, Affine(1, 0.0f, 1.0f),
         "imageFadeOutSlider", &R::imageFadeOut);
constexpr FieldDescriptor kOutlineStrength =
    Real("outlineStrength", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Outline"), 0.5f, 4, Keep(), "outlineStrengthSlider",
         &R::outlineStrength);
constexpr FieldDescriptor kFirstTexture =
    Name("grungeFileName", QT_TRANSLATE_NOOP("LookFields", "Textures"),
         QT_TRANSLATE_NOOP("LookFields", "First texture"), "Overlay_13.jpg", 6, Texture(),
         "grungeList", TextureSlot::Grunge, &R::grungeFileName);
constexpr FieldDescriptor kSecondTexture =
    Name("grunge2FileName", QT_TRANSLATE_NOOP("LookFields", "Textures"),
         QT_TRANSLATE_NOOP("LookFields", "Second texture"), "Overlay_63.jpg", 7, Texture(),
         "grunge2List", TextureSlot::Grunge2, &R::grunge2FileName);
constexpr FieldDescriptor kAgeColour =
    Colour("ageColor", QT_TRANSLATE_NOOP("LookFields", "First texture"),
           QT_TRANSLATE_NOOP("LookFields", "Colour"), Rgba(170, 130, 0, 255), 8,
           ColourAffine(3, 0.0f, 125.0f), "colorChip", &R::ageColor);
// The place in the draw sequence is an argument because PopArtGrunge draws its light tone eighth,
// which moves the paper colour to ninth. The rule sets the same opaque black as the default.
constexpr FieldDescriptor PaperColour(int randomOrder) {
    return Colour("paperColor", QT_TRANSLATE_NOOP("LookFields", "Borders"),
                  QT_TRANSLATE_NOOP("LookFields", "Paper colour"), Rgba(0, 0, 0, 255), 12,
                  SetColour(randomOrder, Rgba(0, 0, 0, 255)), "paperColorChip", &R::paperColor);
}
constexpr FieldDescriptor SecondStrength(float def) {
    return Real("grunge2Strength", QT_TRANSLATE_NOOP("LookFields", "Second texture"),
                QT_TRANSLATE_NOOP("LookFields", "Strength"), def, 16, Affine(4, 0.4f, 0.4f),
                "grunge2StrengthSlider", &R::grunge2Strength);
}
constexpr FieldDescriptor kSecondColour =
    Colour("grunge2Color", QT_TRANSLATE_NOOP("LookFields", "Second texture"),
           QT_TRANSLATE_NOOP("LookFields", "Colour"), Rgba(70, 30, 0, 255), 17,
           ColourAffine(5, 0.0f, 125.0f), "grunge2ColorChip", &R::grunge2Color);
constexpr FieldDescriptor kToneColour = Colour(
    "toneColor", QT_TRANSLATE_NOOP("LookFields", "Tone"), QT_TRANSLATE_NOOP("LookFields", "Colour"),
    Rgba(70, 30, 0, 255), 22, ColourAffine(7, 30.0f, 85.0f), "toneColorChip", &R::toneColor);
constexpr FieldDescriptor MergeStyle(int line) {
    return Integer("mergeStyle", QT_TRANSLATE_NOOP("LookFields", "Photo"),
                   QT_TRANSLATE_NOOP("LookFields", "Merge"), 0, line, "mergeStyleSegment",
                   &R::mergeStyle);
}
constexpr FieldDescriptor Border(int line) {
    return Name("borderFileName", QT_TRANSLATE_NOOP("LookFields", "Borders"),
                QT_TRANSLATE_NOOP("LookFields", "Border"), nullptr, line, Texture(), "borderList",
                TextureSlot::Border, &R::borderFileName);
}

// Fifteen fields make 27 lines, as each of the four colours takes four.
constexpr FieldDescriptor kGrunge[] = {
    FirstStrength(0.75f),
    Real("textureStrength", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Texture"), 0.5f, 2, Keep(), "textureStrengthSlider",
         &R::textureStrength),
    kImageFadeOut,
    kOutlineStrength,
    // The outlet's name is fixed: despite it, "imageFadeSlider" edits the
    // posterize amount, not the fade (the fade's is "imageFadeOutSlider").
    Real("posterizeColors", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Posterize"), 0.5f, 5, Keep(), "imageFadeSlider",
         &R::posterizeColors),
    kFirstTexture,
    kSecondTexture,
    kAgeColour,
    PaperColour(8),
    SecondStrength(0.75f),
    kSecondColour,
    Real("toneColorStrength", QT_TRANSLATE_NOOP("LookFields", "Tone"),
         QT_TRANSLATE_NOOP("LookFields", "Strength"), 0.45f, 21, Affine(6, 0.5f, 0.5f),
         "toneStrengthSlider", &R::toneColorStrength),
    kToneColour,
    MergeStyle(26),
    Border(27),
};

constexpr FieldDescriptor kBleach[] = {
    FirstStrength(0.75f),
    Real("textureStrength", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Texture"), 0.5f, 2, Affine(10, 0.15f, 0.5f),
         "textureStrengthSlider", &R::textureStrength),
    kImageFadeOut,
    kOutlineStrength,
    Real("bleach", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Bleach"), 0.5f, 5, Affine(9, 0.65f, 0.35f),
         "bleachSlider", &R::bleach),
    kFirstTexture,
    kSecondTexture,
    kAgeColour,
    PaperColour(8),
    SecondStrength(0.75f),
    kSecondColour,
    Real("toneColorStrength", QT_TRANSLATE_NOOP("LookFields", "Tone"),
         QT_TRANSLATE_NOOP("LookFields", "Strength"), 0.55f, 21, Affine(6, 0.25f, 0.5f),
         "toneStrengthSlider", &R::toneColorStrength),
    kToneColour,
    MergeStyle(26),
    Border(27),
};

constexpr FieldDescriptor kPopArtGrunge[] = {
    FirstStrength(0.5f),
    Real("textureStrength", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Smoothing"), 0.5f, 2, Affine(11, 0.15f, 0.5f),
         "textureStrengthSlider", &R::textureStrength),
    kImageFadeOut,
    kOutlineStrength,
    // The outlet's name is fixed: despite it, "imageFadeSlider" edits the
    // posterize amount, not the fade (the fade's is "imageFadeOutSlider").
    Real("posterizeColors", QT_TRANSLATE_NOOP("LookFields", "Photo"),
         QT_TRANSLATE_NOOP("LookFields", "Colours"), 0.5f, 5, Affine(10, 0.0f, 1.0f),
         "imageFadeSlider", &R::posterizeColors),
    kFirstTexture,
    kSecondTexture,
    kAgeColour,
    PaperColour(9),
    SecondStrength(0.5f),
    kSecondColour,
    Real("toneColorStrength", QT_TRANSLATE_NOOP("LookFields", "Tone"),
         QT_TRANSLATE_NOOP("LookFields", "Strength"), 0.35f, 21, Affine(6, 0.25f, 0.5f),
         "toneStrengthSlider", &R::toneColorStrength),
    Colour("toneColor", QT_TRANSLATE_NOOP("LookFields", "Tone"),
           QT_TRANSLATE_NOOP("LookFields", "Dark tone"), Rgba(70, 30, 0, 255), 22,
           ColourAffine(7, 50.0f, 155.0f), "toneColorChip", &R::toneColor),
    Colour("toneLightColor", QT_TRANSLATE_NOOP("LookFields", "Tone"),
           QT_TRANSLATE_NOOP("LookFields", "Light tone"), Rgba(170, 130, 100, 255), 26,
           ColourAffine(8, 50.0f, 155.0f), "toneLightColorChip", &R::toneLightColor),
    MergeStyle(30),
    Border(31),
};

// Each table covers its lines 1..N once, in order, with no gap.
constexpr bool LinesAreContiguous(std::span<const FieldDescriptor> t) {
    int next = 1;
    for (const FieldDescriptor& f : t) {
        if (f.presetLine != next)
            return false;
        next += f.lineCount();
    }
    return true;
}
static_assert(LinesAreContiguous(kGrunge));
static_assert(LinesAreContiguous(kBleach));
static_assert(LinesAreContiguous(kPopArtGrunge));

// The leading "[white space][sign]digits[.digits][exponent]" of s; false when
// s does not begin with a number.
bool LeadingNumber(const std::string& s, size_t& begin, size_t& end, bool allowFraction) {
    // When there is a sign, begin is set to it and not to the first digit, so the callers read it
    // and step over it themselves. end is one past the number and means nothing after a false
    // result.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    begin = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    bool intDigits = i > digits;
    // Integers stop here: "12.7" leaves end on the point, and "1e3" reads as 1.
    if (!allowFraction) {
        end = i;
        return intDigits;
    }
    bool fracDigits = false;
    // Digits on either side of the point are enough, so ".5" and "5." both count, while a lone "."
    // is no number.
    if (i < s.size() && s[i] == '.') {
        size_t f = i + 1;
        while (f < s.size() && s[f] >= '0' && s[f] <= '9')
            ++f;
        fracDigits = f > i + 1;
        if (intDigits || fracDigits)
            i = f;
    }
    if (!intDigits && !fracDigits)
        return false;
    // The exponent is taken only if it has a digit: "2e" and "2e+" leave end just after the 2 and
    // read as 2.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        size_t expDigits = e;
        while (e < s.size() && s[e] >= '0' && s[e] <= '9')
            ++e;
        if (e > expDigits)
            i = e;
    }
    end = i;
    return true;
}

} // namespace

FieldTable GrungeFields() {
    return kGrunge;
}
FieldTable BleachFields() {
    return kBleach;
}
FieldTable PopArtGrungeFields() {
    return kPopArtGrunge;
}

bool SameFieldValue(const FieldDescriptor& f, const EffectRecord& a, const EffectRecord& b) {
    switch (f.kind) {
    case FieldKind::Real:
        // Comparing bits instead of floats lets a NaN match itself, so a record holding one does
        // not look changed when it is not.
        return std::bit_cast<uint32_t>(a.*f.real) == std::bit_cast<uint32_t>(b.*f.real);
    case FieldKind::Colour:
        return a.*f.colour == b.*f.colour;
    case FieldKind::Integer:
        return a.*f.integer == b.*f.integer;
    case FieldKind::Name:
        return a.*f.text == b.*f.text;
    }
    return false;
}

// The match is exact and case-sensitive. The result points into the table itself, as
// FieldLabelName needs when it compares addresses.
const FieldDescriptor* FindField(FieldTable table, std::string_view name) {
    for (const FieldDescriptor& f : table)
        if (name == f.name)
            return &f;
    return nullptr;
}

int PresetLineCount(FieldTable table) {
    int n = 0;
    for (const FieldDescriptor& f : table)
        n += f.lineCount();
    return n;
}

QString LabelForm(const QString& text) {
    QString form;
    form.reserve(text.size());
    // A gap is only remembered until the next letter or digit arrives, so leading and trailing
    // punctuation leaves no hyphen and a run leaves one: " Fade _ out!" becomes "fade-out".
    bool gap = false;
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) {
            if (gap && !form.isEmpty())
                form += QLatin1Char('-');
            gap = false;
            form += c.toLower();
        } else {
            gap = true;
        }
    }
    return form;
}

// f has to be an element of table, not a copy: the loop tells it from the others by address, and a
// copy would meet its own original and gain the group for nothing. In Grunge "Strength" occurs
// three times, so strength becomes "first-texture-strength", while "Outline" stays "outline".
QString FieldLabelName(FieldTable table, const FieldDescriptor& f) {
    if (!f.label)
        return {};
    const QString label = LabelForm(QString::fromUtf8(f.label));
    for (const FieldDescriptor& other : table)
        if (&other != &f && other.label && LabelForm(QString::fromUtf8(other.label)) == label)
            return LabelForm(QString::fromUtf8(f.group ? f.group : "") + QLatin1Char(' ') +
                             QString::fromUtf8(f.label));
    return label;
}

FieldLookup LookUpField(FieldTable table, const QString& name) {
    FieldLookup found;
    // The record's name is tried first and as typed: "imageFadeOut" is found here, whereas
    // "ImageFadeOut" turns into "imagefadeout" below and matches nothing.
    if (const FieldDescriptor* f = FindField(table, name.toStdString())) {
        found.field = f;
        return found;
    }
    const QString form = LabelForm(name);
    // Text of spaces or punctuation alone has an empty form. Stopping here keeps it from matching
    // a field without a label, whose label name is empty too.
    if (form.isEmpty())
        return found;
    for (const FieldDescriptor& f : table) {
        // FieldLabelName has already put the group before a shared label, so in Grunge "colour"
        // fails this test for each field and goes on to the candidates.
        if (FieldLabelName(table, f) == form) {
            found.field = &f;
            return found;
        }
    }
    // A label shared by several fields, given without its group.
    for (const FieldDescriptor& f : table)
        if (f.label && LabelForm(QString::fromUtf8(f.label)) == form)
            found.candidates << FieldLabelName(table, f);
    return found;
}

QString FormatPresetReal(float value) {
    char buf[64];
    // to_chars ignores the locale and here rounds to seven digits: 0.45f is about 0.449999988 as a
    // double and comes out as 0.45. It writes no terminating NUL, so the length is taken from
    // res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::general, 7);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

float ParsePresetReal(const QString& line) {
    const std::string s = line.toStdString();
    size_t begin = 0, end = 0;
    if (!LeadingNumber(s, begin, end, true))
        return 0.0f;
    const char* first = s.data() + begin;
    bool negative = *first == '-';
    // from_chars does not accept a leading plus, so the sign is taken off here and applied at the
    // end, which also keeps the sign of "-0".
    if (*first == '+' || *first == '-')
        ++first;
    double v = 0;
    auto res = std::from_chars(first, s.data() + end, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone: tell overflow from underflow by the exponent.
        size_t e = s.find_first_of("eE", begin);
        // An e at or beyond end belongs to text after the number and does not count. Within the
        // number, "1e-400" is tiny and reads 0, while "1e400" becomes infinity.
        bool tiny = e != std::string::npos && e < end && s[e + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return float(negative ? -v : v);
}

int32_t ParsePresetInteger(const QString& line) {
    const std::string s = line.toStdString();
    size_t begin = 0, end = 0;
    if (!LeadingNumber(s, begin, end, false))
        return 0;
    const char* first = s.data() + begin;
    bool negative = *first == '-';
    if (*first == '+' || *first == '-')
        ++first;
    int64_t v = 0;
    for (const char* p = first; p < s.data() + end; ++p) {
        v = v * 10 + (*p - '0');
        // Past 2^32 no further digit can bring the value back into range, so stopping loses
        // nothing and keeps v * 10 from overflowing int64_t on a long line.
        if (v > int64_t(1) << 32)
            break; // saturates below
    }
    // The sign goes on before the clamp because the two limits differ: "-2147483648" is kept as it
    // is, and "3000000000" becomes 2147483647.
    if (negative)
        v = -v;
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

uint8_t ParsePresetColourByte(const QString& line) {
    return uint8_t(uint32_t(ParsePresetInteger(line)) & 0xFFu);
}

int32_t TruncateToInt(float value) {
    // Casting a NaN or an out-of-range float to an integer is undefined behaviour, so those cases
    // are settled before the cast.
    if (std::isnan(value))
        return 0;
    // 2147483647 has no float of its own and rounds up to 2147483648, so this catches the first
    // float that does not fit; the one below it, 2147483520, is still converted.
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

uint8_t LowByteOfTruncation(float value) {
    return uint8_t(uint32_t(TruncateToInt(value)) & 0xFFu);
}

uint8_t ColourByteFromComponent(double component) {
    // Narrowed first, so that the product is formed from a single-precision value. The result is
    // truncated and wraps instead of being clamped: 0.5 gives 127, and 1.5 gives 126.
    float c = float(component);
    return LowByteOfTruncation(c * 255.0f);
}

SxRgbaBytes ColourFromComponents(double red, double green, double blue, double alpha) {
    return SxRgbaBytes::Make(ColourByteFromComponent(alpha), ColourByteFromComponent(red),
                             ColourByteFromComponent(green), ColourByteFromComponent(blue));
}

float ComponentFromColourByte(uint8_t byte) {
    return float(byte) / 255.0f;
}
