// The looks' records: defaults, preset bodies in both directions, hand-edited
// bodies, the random look, texture listing and loading, field access by name
// and the panel actions.
#include "Bleach.h"
#include "EffectFields.h"
#include "EffectRegistry.h"
#include "EffectsTestSupport.h"
#include "Grunge.h"
#include "PopArtGrunge.h"

#include "Platform.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace effects_test;

namespace {

// Empty parts have to stay, because a preset line is known only by its position. A body that ends
// in a newline, as one with no border does, yields a last empty entry, and that entry is the
// border name.
QStringList Lines(const QString& body) {
    return body.split('\n', Qt::KeepEmptyParts);
}

class LookRecord : public ::testing::Test {
  protected:
    // googletest builds a new fixture for each test, and this member is ready before the test body
    // runs, so looks created there find the default overlays on disk.
    Resources res;
};

// --- Fresh bodies ------------------------------------------------------------

TEST_F(LookRecord, FreshBodiesMatchTheDefaultsOfEachLook) {
    // By index, a Grunge body holds five reals (0 to 4), two overlay names (5 and 6), two colours
    // of four lines each (7 to 14), a real and a colour (15 to 19), another real and colour (20 to
    // 24), the merge style (25) and the border name (26). Later tests edit lines by these numbers.
    const QString grunge = "0.75\n0.5\n0.5\n0.5\n0.5\nOverlay_13.jpg\nOverlay_63.jpg\n"
                           "170\n130\n0\n255\n0\n0\n0\n255\n0.75\n70\n30\n0\n255\n"
                           "0.45\n70\n30\n0\n255\n0\n";
    QString bleach = grunge;
    // Bleach's body differs in one real. The leading 255 and the closing newline are part of the
    // pattern so that only that whole line can match.
    bleach.replace("255\n0.45\n", "255\n0.55\n");
    // PopArtGrunge has one more colour, 170, 130, 100, 255, in front of the merge style. That
    // moves the merge style to index 29 and the border name to index 30.
    const QString pop = "0.5\n0.5\n0.5\n0.5\n0.5\nOverlay_13.jpg\nOverlay_63.jpg\n"
                        "170\n130\n0\n255\n0\n0\n0\n255\n0.5\n70\n30\n0\n255\n"
                        "0.35\n70\n30\n0\n255\n170\n130\n100\n255\n0\n";
    EXPECT_EQ(Grunge().getEffectPresetForSave(), grunge);
    EXPECT_EQ(Bleach().getEffectPresetForSave(), bleach);
    EXPECT_EQ(PopArtGrunge().getEffectPresetForSave(), pop);
    // Splitting gives one entry more than there are newlines: 26 newlines make 27 entries, the
    // last one empty.
    EXPECT_EQ(Lines(grunge).size(), 27);
    EXPECT_EQ(Lines(pop).size(), 31);
}

TEST_F(LookRecord, ResetLoadsBothDefaultOverlaysAndNoBorder) {
    Grunge g;
    EXPECT_NE(g.grungeImage(), nullptr);
    EXPECT_NE(g.grunge2Image(), nullptr);
    EXPECT_EQ(g.borderImage(), nullptr);
    g.imageSelected(TextureSlot::Border, "frame.png");
    g.setColourValue(*FindField(g.fields(), "ageColor"), Rgb(1, 2, 3, 4));
    // Has to be an ASSERT: if the border had never loaded, the null check after the reset would
    // pass without proving anything.
    ASSERT_NE(g.borderImage(), nullptr);
    g.resetData();
    EXPECT_EQ(g.borderImage(), nullptr);
    EXPECT_TRUE(g.record().borderFileName.isEmpty());
    EXPECT_EQ(g.record().ageColor, Rgb(170, 130, 0, 255));
}

TEST_F(LookRecord, AStateComesBackWholeAndATextureFileIsOneBuffer) {
    Grunge a;
    Grunge b;
    EXPECT_EQ(a.grungeImage(), b.grungeImage()) << "one texture file, one buffer in memory";
    const FieldDescriptor& strength = *FindField(a.fields(), "strength");
    // The snapshot is taken before any change, so it holds the default textures as well as the
    // default values.
    const LookState before = a.state();
    a.imageSelected(TextureSlot::Border, "frame.png");
    a.imageSelected(TextureSlot::Grunge, "a-none.png");
    a.setRealValue(strength, 0.1f);
    EXPECT_FALSE(SameLookState(a.state(), before));
    a.restoreState(before);
    EXPECT_TRUE(SameLookState(a.state(), before));
    // Comparing with b, which nothing has touched, checks the restore without relying on
    // SameLookState. The pointer comparison below adds that the same shared buffer is back, not
    // merely an equal picture.
    EXPECT_EQ(a.getEffectPresetForSave(), b.getEffectPresetForSave());
    EXPECT_EQ(a.grungeImage(), b.grungeImage());
    EXPECT_EQ(a.borderImage(), nullptr);

    // Resetting the adjustments leaves the chosen textures alone.
    a.imageSelected(TextureSlot::Border, "frame.png");
    a.setRealValue(strength, 0.1f);
    // Narrower than resetData, which also drops the border: here strength returns to the default
    // in its descriptor, while the border's name and image both survive.
    a.resetAdjustments();
    EXPECT_EQ(a.realValue(strength), strength.realDefault);
    EXPECT_EQ(a.record().borderFileName, QStringLiteral("frame.png"));
    EXPECT_NE(a.borderImage(), nullptr);
}

// --- Value forms -------------------------------------------------------------

TEST(PresetValueForms, RealsHaveSevenSignificantDigitsAndAPoint) {
    // The forms are those of printf's %.7g: 0.0001 stays plain while 0.00001 gets an exponent, and
    // 12345678 is rounded to 1.234568e+07 because it has eight digits. Seven digits do not
    // identify every float, so writing a value and reading it back can change its last bits.
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.75f, "0.75"},
                 {0.45f, "0.45"},
                 {1.0f, "1"},
                 {0.0f, "0"},
                 {0.00001f, "1e-05"},
                 {0.0001f, "0.0001"},
                 {1234567.0f, "1234567"},
                 {12345678.0f, "1.234568e+07"},
                 {-2.5f, "-2.5"},
                 {1.0f / 3.0f, "0.3333333"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatPresetReal(c.value), QString(c.text)) << c.text;
}

TEST(PresetValueForms, LinesReadTheirLeadingNumber) {
    // Each reader takes the longest number at the start of the line and ignores the rest, giving 0
    // when there is none. In "-3.5e1xyz" the real is -35, but the integer stops at the point and
    // is -3, whose low byte is 253. Likewise 300 becomes the byte 300 - 256 = 44. An integer too
    // large for 32 bits stops at INT32_MAX, whose low byte is 255. Hexadecimal is not read: "0x10"
    // is 0.
    const struct {
        const char* line;
        float real;
        int32_t integer;
        uint8_t byte;
    } cases[] = {
        {"0.75", 0.75f, 0, 0},
        {"  -3.5e1xyz", -35.0f, -3, 253},
        {"abc", 0, 0, 0},
        {"", 0, 0, 0},
        {"12.7", 12.7f, 12, 12},
        {"300", 300, 300, 44},
        {"-1", -1, -1, 255},
        {".5", 0.5f, 0, 0},
        {"+2", 2, 2, 2},
        {"1e", 1, 1, 1},
        {"0x10", 0, 0, 0},
        {"- 4", 0, 0, 0},
        {"99999999999", 1e11f, INT32_MAX, 255},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ParsePresetReal(c.line), c.real) << c.line;
        EXPECT_EQ(ParsePresetInteger(c.line), c.integer) << c.line;
        EXPECT_EQ(ParsePresetColourByte(c.line), c.byte) << c.line;
    }
}

TEST(PresetValueForms, ColourWellComponentsRoundTripEveryByte) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ColourByteFromComponent(ComponentFromColourByte(uint8_t(b))), b);
    EXPECT_EQ(ColourByteFromComponent(1.0), 255);
    // Components are cut off, not rounded: 0.999 * 255 is 254.745 and gives 254, and 0.5 * 255 is
    // 127.5 and gives 127. Only a full 1.0 reaches 255.
    EXPECT_EQ(ColourByteFromComponent(0.999), 254);
    EXPECT_EQ(ColourFromComponents(1.0, 0.5, 0.0, 1.0), Rgb(255, 127, 0, 255));
}

TEST(PresetValueForms, StrengthsWrapInTheAlphaByte) {
    // 255 * 1.5 is 382.5, cut to 382, and 382 - 256 leaves 126: a strength above 1 wraps round
    // instead of stopping at 255.
    EXPECT_EQ(LowByteOfTruncation(255.0f * 1.5f), 126);
    EXPECT_EQ(LowByteOfTruncation(255.0f * 0.75f), 191);
    // Converting NaN to an integer is undefined in C++, so its result of 0 has to be a rule of its
    // own.
    EXPECT_EQ(LowByteOfTruncation(NAN), 0);
}

// --- Reading bodies ----------------------------------------------------------

// Every field of every look survives a write and a read into a fresh look.
TEST_F(LookRecord, EveryFieldRoundTripsThroughTheBody) {
    for (const LookInfo& info : Looks()) {
        auto source = info.create();
        // Counts the fields so that the reals and colours get values of their own; two fields
        // swapped in the body would then show. The tables are short enough for 3 * k and 200 + k
        // to stay within a byte.
        int k = 0;
        for (const FieldDescriptor& f : source->fields()) {
            ++k;
            switch (f.kind) {
            case FieldKind::Real:
                // Has more digits than a preset line keeps, so the rounding to seven digits is
                // exercised too.
                source->setRealValue(f, 0.1234567891f * float(k));
                break;
            case FieldKind::Colour:
                source->setColourValue(f, Rgb(k, 255 - k, 3 * k, 200 + k));
                break;
            case FieldKind::Integer:
                source->setIntegerValue(f, -7);
                break;
            case FieldKind::Name:
                // Both files exist in the resource folder, which is what lets the image checks at
                // the end expect a loaded texture.
                source->setNameValue(f,
                                     f.texture == TextureSlot::Border ? "frame.png" : "white.png");
                break;
            }
        }
        // Leaves an empty line in the middle of the body, at index 6. A reader that skipped empty
        // lines would move every later field up by one.
        source->setNameValue(*FindField(source->fields(), "grunge2FileName"), "");
        const QString body = source->getEffectPresetForSave();

        auto target = info.create();
        target->loadEffectPresetData(Lines(body));
        // Although the reals may have lost bits, they must print as the same seven digits, so
        // saving a loaded preset again does not make it drift.
        EXPECT_EQ(target->getEffectPresetForSave(), body) << info.cliName;
        for (const FieldDescriptor& f : source->fields()) {
            // Reals get a relative tolerance because rounding to seven digits can be off by up to
            // 5e-7 of the value. Colours, integers and names have to match exactly, which
            // comparing their text covers.
            if (f.kind == FieldKind::Real) {
                const float a = source->realValue(f), b = target->realValue(f);
                EXPECT_NEAR(b, a, std::fabs(a) * 1e-6f) << info.cliName << " " << f.name;
            } else {
                EXPECT_EQ(target->fieldText(f), source->fieldText(f))
                    << info.cliName << " " << f.name;
            }
        }
        EXPECT_NE(target->grungeImage(), nullptr);
        EXPECT_EQ(target->grunge2Image(), nullptr) << "an empty name loads nothing";
        EXPECT_NE(target->borderImage(), nullptr);
    }
}

TEST_F(LookRecord, HandEditedLinesReadByTheRules) {
    Grunge g;
    QStringList lines = Lines(g.getEffectPresetForSave());
    lines[0] = "abc";    // strength
    lines[7] = "300";    // ageColor red
    lines[8] = "-1";     // ageColor green
    lines[25] = "12.7";  // mergeStyle
    lines[2] = " 1.5e0"; // imageFadeOut
    g.loadEffectPresetData(lines);
    // A line without a number sets the field to 0. That differs from a missing line, which leaves
    // the field as it was.
    EXPECT_EQ(g.record().strength, 0.0f);
    // 300 wraps to 44 and -1 to 255, while blue and alpha keep the default values of their own
    // unedited lines.
    EXPECT_EQ(g.record().ageColor, Rgb(44, 255, 0, 255));
    EXPECT_EQ(g.record().mergeStyle, 12);
    // The leading space is skipped, and the value is stored although it lies above the slider's
    // maximum of 1: reading a body does not clamp.
    EXPECT_EQ(g.record().imageFadeOut, 1.5f);
}

TEST_F(LookRecord, MissingLinesKeepTheirFieldsAndExtraLinesAreIgnored) {
    Grunge g;
    // Values away from the defaults tell a kept field from one that was reset.
    g.setRealValue(*FindField(g.fields(), "toneColorStrength"), 0.9f);
    g.setColourValue(*FindField(g.fields(), "ageColor"), Rgb(1, 2, 3, 4));
    g.imageSelected(TextureSlot::Border, "frame.png");
    // Ten lines: up to the red, green and blue of ageColor; its alpha is missing.
    g.loadEffectPresetData(
        QStringList{"0.1", "0.2", "0.3", "0.4", "0.6", "white.png", "", "9", "8", "7"});
    EXPECT_EQ(g.record().strength, 0.1f);
    EXPECT_EQ(g.record().posterizeColors, 0.6f);
    // A colour is applied byte by byte: three come from the body, and the alpha of 4 is the one
    // set above.
    EXPECT_EQ(g.record().ageColor, Rgb(9, 8, 7, 4));
    EXPECT_EQ(g.record().toneColorStrength, 0.9f);
    EXPECT_EQ(g.record().borderFileName, "frame.png");
    EXPECT_NE(g.borderImage(), nullptr) << "a kept border name is loaded again";
    // An empty line is not a missing one: it clears the second overlay that the constructor had
    // loaded.
    EXPECT_EQ(g.grunge2Image(), nullptr);

    Grunge plain, extra, feed;
    const QString body = plain.getEffectPresetForSave();
    // The body's last line is the empty border name, so the newline added here ends that line and
    // the extra text starts at index 27, past the last field. Were 0.9 appended without it, it
    // would be read as the border's name.
    extra.loadEffectPresetData(Lines(body + "\n0.9\nmore\nlines"));
    feed.loadEffectPresetData(Lines(body + "\n"));
    EXPECT_EQ(extra.getEffectPresetForSave(), body);
    EXPECT_EQ(feed.getEffectPresetForSave(), body);
}

TEST_F(LookRecord, NoneEntriesEmptyNamesAndPathsLoadNoTexture) {
    PopArtGrunge p;
    QStringList lines = Lines(p.getEffectPresetForSave());
    // In the third row the first and last names lead to files the fixture really wrote, so a null
    // image there shows that names with a path are refused, not that the file was not found. The
    // second row shows that none entries are recognised in any case.
    const struct {
        const char* overlay1;
        const char* overlay2;
        const char* border;
    } cases[] = {
        {"", "", ""},
        {"A-NONE.PNG", "a-None.png", "0A-NONE.png"},
        {"../Borders/frame.png", "sub\\white.png", "../Overlays/white.png"},
        {"missing.png", "..", "."},
    };
    for (const auto& c : cases) {
        lines[5] = c.overlay1;
        lines[6] = c.overlay2;
        lines[30] = c.border;
        p.loadEffectPresetData(lines);
        EXPECT_EQ(p.grungeImage(), nullptr) << c.overlay1;
        EXPECT_EQ(p.grunge2Image(), nullptr) << c.overlay2;
        EXPECT_EQ(p.borderImage(), nullptr) << c.border;
        // Reading a body keeps a none entry's name in the record, whereas picking the same entry
        // through imageSelected empties it.
        EXPECT_EQ(p.record().grungeFileName, QString(c.overlay1)) << "names stay as read";
    }
}

TEST_F(LookRecord, ApplyingABodyMakesTheLookActiveThenAsksForARedraw) {
    RecordingDelegate d;
    Bleach b;
    b.setDelegate(&d);
    const QString before = b.getEffectPresetForSave();
    // With no body the values stay as they were, yet the delegate gets the same two requests as
    // for a real one.
    b.loadEffectPresetData(std::nullopt);
    EXPECT_EQ(b.getEffectPresetForSave(), before);
    b.loadEffectPresetData(QStringList{"0.3"});
    EXPECT_EQ(d.requests, (std::vector<std::string>{"active", "close", "active", "close"}));
    EXPECT_EQ(d.lastEffect, &b);
    EXPECT_EQ(b.record().strength, 0.3f);
}

// --- Random look -------------------------------------------------------------

// The draws are consumed in the order the table's rules give; each r lands in its own field.
TEST_F(LookRecord, RandomLookDrawsInOrder) {
    // Overlays: a-none.png, Overlay_13.jpg, Overlay_63.jpg, white.png.
    // Borders: 0a-none.png, frame.png.
    auto common = [](ScriptedRandom& s) {
        // Index draws may be larger than the list and are reduced by remainder. 5 over the three
        // overlays after the none entry leaves 2, which is white.png; 3 over the two borders
        // leaves 1, which is frame.png. The 0.75 between them decides that there is a border at
        // all.
        s.i(5).i(0).f(0.75f).i(3);  // white.png, Overlay_13.jpg, frame.png
        s.f(0.2f).f(0.5f);          // imageFadeOut, strength
        s.f(0.1f).f(0.2f).f(0.3f);  // ageColor
        s.f(0.25f);                 // grunge2Strength
        s.f(0.4f).f(0.5f).f(0.6f);  // grunge2Color
        s.f(0.5f);                  // toneColorStrength
        s.f(0.0f).f(0.5f).f(0.99f); // toneColor
    };
    auto check = [](const LookController& l) {
        const EffectRecord& r = l.record();
        EXPECT_EQ(r.grungeFileName, "white.png");
        EXPECT_EQ(r.grunge2FileName, "Overlay_13.jpg");
        EXPECT_EQ(r.borderFileName, "frame.png");
        EXPECT_NE(l.borderImage(), nullptr);
        EXPECT_EQ(r.imageFadeOut, 0.2f);
        // The expected value repeats the scaling as float arithmetic because the comparison is
        // exact; a literal 0.6f might differ in the last bit.
        EXPECT_EQ(r.strength, 0.4f + 0.4f * 0.5f);
        // The channels fit 125 * r cut to an integer: 0.1 gives 12.5, stored as 12, and 0.3 gives
        // 37.5, stored as 37. Alpha is still the 77 that prepare set.
        EXPECT_EQ(r.ageColor, Rgb(12, 25, 37, 77)) << "alpha kept";
        EXPECT_EQ(r.grunge2Strength, 0.4f + 0.4f * 0.25f);
        EXPECT_EQ(r.grunge2Color, Rgb(50, 62, 75, 255));
        // No draw belongs to the paper colour: it goes from the 9s set by prepare to opaque black.
        EXPECT_EQ(r.paperColor, Rgb(0, 0, 0, 255));
    };
    // Starts from unusual colours so that check can tell a kept alpha and a reset paper colour
    // from plain defaults.
    auto prepare = [](LookController& l, ScriptedRandom& s) {
        l.setRandomSource(s.source());
        l.setColourValue(*FindField(l.fields(), "ageColor"), Rgb(1, 1, 1, 77));
        l.setColourValue(*FindField(l.fields(), "paperColor"), Rgb(9, 9, 9, 9));
    };

    {
        // Declared before the look, because the look's random source points into it.
        ScriptedRandom s;
        common(s);
        Grunge g;
        prepare(g, s);
        g.randomizeEffect();
        // Together with the failure on an empty queue, this fixes the exact number of draws:
        // neither more nor fewer will pass.
        EXPECT_TRUE(s.script.empty());
        check(g);
        EXPECT_EQ(g.record().toneColorStrength, 0.5f + 0.5f * 0.5f);
        // Fits 30 + 85 * r, cut to an integer: the draws 0, 0.5 and 0.99 give 30, 72.5 and 114.15.
        EXPECT_EQ(g.record().toneColor, Rgb(30, 72, 114, 255));
        EXPECT_EQ(g.record().textureStrength, 0.5f) << "kept in Grunge";
        EXPECT_EQ(g.record().posterizeColors, 0.5f) << "kept in Grunge";
    }
    {
        ScriptedRandom s;
        common(s);
        // Drawn after the common ones. 0.5 puts bleach at 0.65 + 0.175 = 0.825, and 0.2 puts the
        // texture strength at 0.15 + 0.1 = 0.25.
        s.f(0.5f).f(0.2f); // bleach, textureStrength
        Bleach b;
        prepare(b, s);
        b.randomizeEffect();
        EXPECT_TRUE(s.script.empty());
        check(b);
        // The same draw of 0.5 gives 0.75 in Grunge but 0.5 here, because this look's range starts
        // at 0.25.
        EXPECT_EQ(b.record().toneColorStrength, 0.25f + 0.5f * 0.5f);
        EXPECT_EQ(b.record().toneColor, Rgb(30, 72, 114, 255));
        EXPECT_EQ(b.record().bleach, 0.65f + 0.35f * 0.5f);
        EXPECT_EQ(b.record().textureStrength, 0.15f + 0.5f * 0.2f);
    }
    {
        ScriptedRandom s;
        common(s);
        s.f(0.1f).f(0.2f).f(0.3f); // toneLightColor
        s.f(0.7f).f(0.4f);         // posterizeColors, textureStrength
        PopArtGrunge p;
        prepare(p, s);
        p.randomizeEffect();
        EXPECT_TRUE(s.script.empty());
        check(p);
        // The same three draws as in the other looks, on a wider range that fits 50 + 155 * r: 0.5
        // gives 127.5, stored as 127.
        EXPECT_EQ(p.record().toneColor, Rgb(50, 127, 203, 255));
        EXPECT_EQ(p.record().toneLightColor, Rgb(65, 81, 96, 255));
        EXPECT_EQ(p.record().posterizeColors, 0.7f);
        EXPECT_EQ(p.record().textureStrength, 0.15f + 0.5f * 0.4f);
    }
}

TEST_F(LookRecord, RandomBorderNoneOrNoneEntry) {
    auto draws = [](ScriptedRandom& s, float borderR) {
        s.i(0).i(0).f(borderR);
        // The border draw must lie above 0.5, not at it, before an index is asked for. Queuing one
        // at exactly 0.5 would leave the script out of step with the look.
        if (borderR > 0.5f)
            s.i(2); // position 0: the none entry
        // Thirteen floats: four single reals (fade-out, strength, second texture strength, tone
        // strength) and three colours of three channels each.
        for (int i = 0; i < 13; ++i)
            s.f(0.5f); // the reals and colours of Grunge
    };
    {
        ScriptedRandom s;
        draws(s, 0.5f);
        Grunge g;
        g.setRandomSource(s.source());
        // Gives the random look a border to remove, so the empty name afterwards is its doing and
        // not the default.
        g.imageSelected(TextureSlot::Border, "frame.png");
        g.randomizeEffect();
        EXPECT_TRUE(s.script.empty());
        EXPECT_TRUE(g.record().borderFileName.isEmpty());
        EXPECT_EQ(g.borderImage(), nullptr);
    }
    {
        ScriptedRandom s;
        draws(s, 0.6f);
        Grunge g;
        g.setRandomSource(s.source());
        g.randomizeEffect();
        // A none entry that is drawn keeps its name in the record, although no image is loaded for
        // it.
        EXPECT_EQ(g.record().borderFileName, "0a-none.png");
        EXPECT_EQ(g.borderImage(), nullptr);
    }
}

TEST_F(LookRecord, RandomLooksStayInTheirRanges) {
    const QStringList overlays = LookController::listImages("Overlays");
    // Fixed seeds make every run repeat the same looks, and the increment gives each look a
    // sequence of its own.
    uint64_t seed = 41;
    for (const LookInfo& info : Looks()) {
        auto look = info.create();
        look->setRandomSource(LookRandomSource::seeded(seed++));
        RecordingDelegate d;
        look->setDelegate(&d);
        const bool pop = std::string(info.cliName) == "pop-grunge";
        const bool grunge = std::string(info.cliName) == "grunge";
        for (int i = 0; i < 300; ++i) {
            look->randomizeEffect();
            const EffectRecord& r = look->record();
            // Sorted first, overlays[0] is the none entry. The first texture must not be it, while
            // the second is only required to be in the list.
            EXPECT_NE(r.grungeFileName, overlays[0]);
            EXPECT_TRUE(overlays.contains(r.grungeFileName));
            EXPECT_TRUE(overlays.contains(r.grunge2FileName));
            for (float v : {r.strength, r.grunge2Strength}) {
                EXPECT_GE(v, 0.4f);
                EXPECT_LT(v, 0.8f);
            }
            EXPECT_GE(r.imageFadeOut, 0.0f);
            EXPECT_LT(r.imageFadeOut, 1.0f);
            for (SxRgbaBytes c : {r.ageColor, r.grunge2Color}) {
                EXPECT_LE(std::max({c.red, c.green, c.blue}), 124);
                EXPECT_EQ(c.alpha, 255);
            }
            // Both limits can be reached: with draws below 1, the upper one is the last whole
            // number under 115, or under 205 for Pop Grunge.
            const int lo = pop ? 50 : 30, hi = pop ? 204 : 114;
            for (uint8_t b : {r.toneColor.red, r.toneColor.green, r.toneColor.blue}) {
                EXPECT_GE(b, lo);
                EXPECT_LE(b, hi);
            }
            if (pop) {
                for (uint8_t b :
                     {r.toneLightColor.red, r.toneLightColor.green, r.toneLightColor.blue}) {
                    EXPECT_GE(b, 50);
                    EXPECT_LE(b, 204);
                }
            }
            EXPECT_GE(r.toneColorStrength, grunge ? 0.5f : 0.25f);
            EXPECT_LT(r.toneColorStrength, grunge ? 1.0f : 0.75f);
            if (!grunge) {
                EXPECT_GE(r.textureStrength, 0.15f);
                EXPECT_LT(r.textureStrength, 0.65f);
            }
            if (pop) {
                EXPECT_LT(PopArtGrunge::paletteSize(r.posterizeColors), 10u);
            }
            // Index 1 is Bleach, an order that the LooksInApplicationOrder test fixes.
            if (info.index == 1) {
                EXPECT_GE(r.bleach, 0.65f);
                EXPECT_LT(r.bleach, 1.0f);
            }
            EXPECT_EQ(r.paperColor, Rgb(0, 0, 0, 255));
            // No image is a valid outcome, from a low border draw or from the none entry, so the
            // name is checked only when something was loaded.
            if (look->borderImage()) {
                EXPECT_FALSE(r.borderFileName.isEmpty());
                EXPECT_NE(r.borderFileName, "0a-none.png");
            }
        }
        // One request per random look: changing the textures and values on the way must not send
        // redraws of their own.
        EXPECT_EQ(d.requests.size(), 300u);
        EXPECT_EQ(d.requests.back(), "render");
    }
}

TEST(LookRandomFolders, TooFewTexturesGiveNoLayerInsteadOfACrash) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Overlays");
    WritePng(dir.path() + "/Overlays/a-none.png", *Solid(2, 2, Rgb(0, 0, 0)));
    Platform::SetResourcePath(dir.path()); // no Borders folder at all
    Grunge g;
    ScriptedRandom s;
    // The script opens with a float because neither overlay choice draws an index when only the
    // none entry exists. 0.9 would call for a border, but with no borders to choose from, no index
    // is drawn there either.
    s.f(0.9f);
    for (int i = 0; i < 13; ++i)
        s.f(0.5f); // the reals and colours of Grunge
    g.setRandomSource(s.source());
    g.randomizeEffect();
    EXPECT_TRUE(s.script.empty());
    EXPECT_TRUE(g.record().grungeFileName.isEmpty());
    EXPECT_TRUE(g.record().borderFileName.isEmpty());
    EXPECT_EQ(g.grungeImage(), nullptr);
    // Done by hand because this test has no Resources object to do it; the path is shared with the
    // tests that follow.
    Platform::SetResourcePath(QString());
}

// --- Textures ----------------------------------------------------------------

TEST(LookTextures, ListingKeepsFourExtensionsSortedWithoutCase) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Overlays/sub");
    // The files hold only an x, so the listing has to go by name and not by content. An extension
    // counts in all lower or all upper case: .Jpg is left out, as are .jpeg and .gif.
    for (const char* name : {"b.PNG", "a.jpg", "C.png", "d.gif", "e.Jpg", "f.jpeg", "g.JPG"})
        WriteText(dir.path() + "/Overlays/" + name, "x");
    Platform::SetResourcePath(dir.path());
    EXPECT_EQ(LookController::listImages("Overlays"),
              (QStringList{"a.jpg", "b.PNG", "C.png", "g.JPG"}));
    EXPECT_TRUE(LookController::listImages("Missing").isEmpty());
    Platform::SetResourcePath(QString());
}

TEST_F(LookRecord, PickingTexturesLoadsOrClearsThemAndRedraws) {
    RecordingDelegate d;
    Grunge g;
    g.setDelegate(&d);
    // The second pass picks a none entry when the texture is already clear; it must still ask for
    // a redraw, which makes two of the six counted below.
    for (int twice = 0; twice < 2; ++twice) {
        g.imageSelected(TextureSlot::Grunge, "A-None.PNG");
        EXPECT_TRUE(g.record().grungeFileName.isEmpty());
        EXPECT_EQ(g.grungeImage(), nullptr);
    }
    g.imageSelected(TextureSlot::Grunge2, "white.png");
    EXPECT_NE(g.grunge2Image(), nullptr);
    g.imageSelected(TextureSlot::Border, "frame.png");
    ASSERT_NE(g.borderImage(), nullptr);
    EXPECT_EQ(g.borderImage()->width, 10);
    g.imageSelected(TextureSlot::Border, "0a-none.png");
    EXPECT_EQ(g.borderImage(), nullptr);
    EXPECT_TRUE(g.record().borderFileName.isEmpty());
    // Unlike a none entry, a name without a file stays in the record, and the texture that was
    // there is dropped.
    g.imageSelected(TextureSlot::Grunge, "missing.png");
    EXPECT_EQ(g.record().grungeFileName, "missing.png") << "the name stays without an image";
    EXPECT_EQ(g.grungeImage(), nullptr);
    EXPECT_EQ(d.requests, std::vector<std::string>(6, "render"));
    EXPECT_EQ(Lines(g.getEffectPresetForSave())[26], "") << "a cleared border writes an empty line";
}

// --- Field access and panel actions --------------------------------------------

TEST_F(LookRecord, FieldsSetFromTextOrRefusedWithAReason) {
    Bleach b;
    const QString before = b.getEffectPresetForSave();
    // Each row is refused for its form or its target: a decimal comma, trailing text and nan are
    // not numbers, a channel must fit 0 to 255, and a colour needs at least three parts. The
    // border path leads to a real file but is refused for being a path.
    const struct {
        const char* field;
        const char* text;
        const char* errorPart;
    } refused[] = {
        {"posterizeColors", "0.5", "no field"}, // Bleach has bleach instead
        {"bleach", "0,5", "not a number"},
        {"bleach", "0.5x", "not a number"},
        {"bleach", "nan", "not a number"},
        {"mergeStyle", "1.5", "whole number"},
        {"ageColor", "256,0,0", "not a colour"},
        {"ageColor", "1,2", "not a colour"},
        {"ageColor", "#12345", "not a colour"},
        {"borderFileName", "../Overlays/white.png", "not a path"},
        {"borderFileName", "missing.png", "missing.png"},
    };
    for (const auto& c : refused) {
        QString error;
        EXPECT_FALSE(b.setFieldFromText(c.field, c.text, &error)) << c.field << "=" << c.text;
        EXPECT_TRUE(error.contains(c.errorPart)) << error.toStdString();
    }
    EXPECT_EQ(b.getEffectPresetForSave(), before) << "refused values change nothing";

    // Surrounding spaces are accepted, and the error pointer may be left out.
    EXPECT_TRUE(b.setFieldFromText("bleach", " 0.25 "));
    EXPECT_TRUE(b.setFieldFromText("mergeStyle", "-2"));
    EXPECT_TRUE(b.setFieldFromText("ageColor", "1,2,3"));
    EXPECT_TRUE(b.setFieldFromText("paperColor", "#0a0b0c80"));
    EXPECT_TRUE(b.setFieldFromText("borderFileName", "frame.png"));
    EXPECT_TRUE(b.setFieldFromText("grungeFileName", "a-none.png"));
    EXPECT_EQ(b.record().bleach, 0.25f);
    EXPECT_EQ(b.record().mergeStyle, -2);
    // Three parts leave the alpha at 255. The eight-digit form carries it in its last pair, where
    // 80 in hexadecimal is 128.
    EXPECT_EQ(b.record().ageColor, Rgb(1, 2, 3, 255));
    EXPECT_EQ(b.record().paperColor, Rgb(10, 11, 12, 128));
    EXPECT_NE(b.borderImage(), nullptr);
    EXPECT_TRUE(b.record().grungeFileName.isEmpty());
    EXPECT_EQ(b.grungeImage(), nullptr);
    // Colours are written back as decimal r,g,b,a, whichever form they were set from.
    EXPECT_EQ(b.fieldText(*FindField(b.fields(), "paperColor")), "10,11,12,128");
}

TEST_F(LookRecord, PanelControlsStoreTheirValueExactly) {
    RecordingDelegate d;
    PopArtGrunge p;
    p.setDelegate(&d);
    // Needs more than the seven digits of a preset line, so the exact comparison would fail if the
    // panel's value were passed through text.
    const float value = 0.3141592741f;
    p.sliderChanged(*FindField(p.fields(), "strength"), value);
    EXPECT_EQ(p.record().strength, value);
    p.segmentChanged(*FindField(p.fields(), "mergeStyle"), 2);
    EXPECT_EQ(p.record().mergeStyle, 2);
    p.colourChanged(*FindField(p.fields(), "toneLightColor"), Rgb(1, 2, 3, 4));
    EXPECT_EQ(p.record().toneLightColor, Rgb(1, 2, 3, 4));
    EXPECT_EQ(d.requests, (std::vector<std::string>{"render", "render"}))
        << "the merge style redraws nothing";
    for (const FieldDescriptor& f : p.fields()) {
        EXPECT_NE(std::string(f.outlet), "") << f.name;
        if (f.control == ControlKind::Slider) {
            EXPECT_EQ(f.sliderMin, 0.0f);
            EXPECT_EQ(f.sliderMax, 1.0f);
        }
    }
    // Outlet names are pinned as they stand and need not resemble the field: here posterizeColors
    // uses an outlet named after the image fade.
    EXPECT_STREQ(FindField(p.fields(), "posterizeColors")->outlet, "imageFadeSlider");
    EXPECT_STREQ(FindField(BleachFields(), "bleach")->outlet, "bleachSlider");
    // A field that only another look has is not found in this table, and the result is null.
    EXPECT_EQ(FindField(GrungeFields(), "toneLightColor"), nullptr);
}

TEST(LookRegistry, LooksInApplicationOrder) {
    // An ASSERT, because the indices below address a names array of exactly three entries.
    ASSERT_EQ(Looks().size(), 3u);
    const char* names[] = {"Pop Grunge", "Bleach", "Grunge"};
    for (const LookInfo& info : Looks()) {
        auto look = CreateLook(info.index);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->getEffectName(), QString(names[info.index]));
        EXPECT_EQ(look->getEffectName(), QString(info.effectName));
        EXPECT_EQ(look->layoutName(), QString(info.className));
        EXPECT_EQ(look->presetPreviewImageName(), QString(info.className) + ".png");
        // Compares addresses: FindLook has to hand out the registry's own entry, not a copy.
        EXPECT_EQ(FindLook(info.cliName), &info);
    }
    EXPECT_EQ(FindLook("sepia"), nullptr);
    EXPECT_EQ(CreateLook(3), nullptr);
}

} // namespace

TEST(FieldLabels, EachFieldHasOneLabelNameThatLeadsBackToIt) {
    for (FieldTable table : {GrungeFields(), BleachFields(), PopArtGrungeFields()}) {
        QStringList names;
        for (const FieldDescriptor& f : table) {
            // Both pointers are needed to form the label name, so the test stops here if either is
            // null.
            ASSERT_TRUE(f.label && f.group) << f.name;
            const QString name = FieldLabelName(table, f);
            EXPECT_FALSE(names.contains(name)) << name.toStdString();
            names << name;
            // The name has to lead back to this very descriptor in the table, not to an equal one
            // elsewhere.
            EXPECT_EQ(LookUpField(table, name).field, &f) << name.toStdString();
            // A field name is looked up first: a label name that spelled
            // another field's name would never reach its own field.
            const FieldDescriptor* byName = FindField(table, name.toStdString());
            EXPECT_TRUE(!byName || byName == &f) << name.toStdString();
        }
    }
}

TEST(FieldLabels, NamesAreTheLabelsInCommandLineFormQualifiedOnlyWhereShared) {
    // A label that is unique in its table stands alone, as in fade-out. A shared one gets its
    // group in front, as in first-texture-colour and second-texture-colour. Names depend on the
    // table: posterizeColors is posterize in Grunge and colours in PopArtGrunge.
    const struct {
        FieldTable table;
        const char* field;
        const char* labelName;
    } cases[] = {
        {GrungeFields(), "imageFadeOut", "fade-out"},
        {GrungeFields(), "grunge2Color", "second-texture-colour"},
        {GrungeFields(), "ageColor", "first-texture-colour"},
        {GrungeFields(), "toneColorStrength", "tone-strength"},
        {GrungeFields(), "paperColor", "paper-colour"},
        {GrungeFields(), "posterizeColors", "posterize"},
        {PopArtGrungeFields(), "posterizeColors", "colours"},
        {PopArtGrungeFields(), "toneColor", "dark-tone"},
        {BleachFields(), "bleach", "bleach"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldLabelName(c.table, *FindField(c.table, c.field)), c.labelName) << c.field;

    // Letters become lower case, and each run of other characters becomes one hyphen, with none at
    // either end: the ellipsis, space and bracket before 2nd collapse into one.
    EXPECT_EQ(LabelForm(QStringLiteral("  Paper  colour… (2nd)")), "paper-colour-2nd");
    EXPECT_EQ(LookUpField(GrungeFields(), QStringLiteral("Fade out")).field,
              FindField(GrungeFields(), "imageFadeOut"));
    EXPECT_EQ(LookUpField(GrungeFields(), QStringLiteral("SECOND_TEXTURE_COLOUR")).field,
              FindField(GrungeFields(), "grunge2Color"));
    // Field names are exact; only labels are read in any case.
    EXPECT_EQ(LookUpField(GrungeFields(), QStringLiteral("imagefadeout")).field, nullptr);

    // Three fields share this label, so none is chosen and the qualified names are offered
    // instead. The paper colour is absent because its label is a different one.
    const FieldLookup shared = LookUpField(GrungeFields(), QStringLiteral("Colour"));
    EXPECT_EQ(shared.field, nullptr);
    EXPECT_EQ(shared.candidates, (QStringList{QStringLiteral("first-texture-colour"),
                                              QStringLiteral("second-texture-colour"),
                                              QStringLiteral("tone-colour")}));
    // A name that matches nothing gives neither a field nor candidates, which sets it apart from
    // an ambiguous one. dark-tone is a valid label, but only in PopArtGrunge's table.
    for (const char* unknown : {"sharpness", "", "---", "dark-tone"}) {
        const FieldLookup none = LookUpField(GrungeFields(), QLatin1String(unknown));
        EXPECT_EQ(none.field, nullptr) << unknown;
        EXPECT_TRUE(none.candidates.isEmpty()) << unknown;
    }
}
