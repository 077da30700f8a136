// A look's three panels, loaded from their layouts and bound to the look's
// field table by the one panel controller.
#include "GuiTestSupport.h"

#include "ColourWell.h"
#include "EffectPanelController.h"
#include "EffectRegistry.h"
#include "FloatSlider.h"
#include "GenericImageList.h"
#include "LookController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

namespace {

// Counts what a look asks of the application.
struct RecordingDelegate : GenericEffectViewProtocol {
    // Both image getters answer null because the tests using this delegate compare stored values
    // and call counts, not pictures.
    SxImageRgbaBytes* getPreviewImage() override { return nullptr; }
    SxImageRgbaBytes* getRenderedImage() override { return nullptr; }
    void setActiveEffect(GenericEffectController*) override { ++activations; }
    void cancelControls(GenericEffectController*) override { ++cancels; }
    void closeControls(GenericEffectController*) override { ++closes; }
    void renderControls(GenericEffectController*) override { ++renders; }
    // Two counters tell nesting from totals: editsBegun keeps growing, while edits goes down again
    // in endEdit. After one complete begin and end pair they read 1 and 0; an edit left open keeps
    // edits above 0.
    void beginEdit(GenericEffectController*) override {
        ++editsBegun;
        ++edits;
    }
    void endEdit(GenericEffectController*) override { --edits; }
    int activations = 0, cancels = 0, closes = 0, renders = 0;
    int editsBegun = 0, edits = 0; // edits: begun and not yet ended
};

// One look with its panels loaded and shown in a host window, as the
// floating panel holds them.
struct LoadedPanels {
    // The delegate is attached before the panels are loaded, so a redraw that loading causes would
    // already be counted. That is what lets a test expect renders to be 0 after nothing but
    // loading.
    explicit LoadedPanels(int lookIndex) : look(CreateLook(lookIndex)) {
        look->setDelegate(&delegate);
        panels = std::make_unique<EffectPanelController>(*look);
        host.resize(360, 620);
        for (QWidget* page :
             {panels->loadEffectView(), panels->loadEffectView2(), panels->loadEffectView3()}) {
            // QWidget::setParent hides the widget it moves, so show() has to come after it. The
            // three pages share one rectangle, and they become visible on screen when the host
            // itself is shown.
            page->setParent(&host);
            page->setGeometry(0, 0, 360, 620);
            page->show();
        }
        host.show();
    }
    // The name has to be one from this look's own table, because the pointer FindField returns is
    // dereferenced directly. Field names differ between looks, so the index given to the
    // constructor decides which names work.
    const FieldDescriptor& field(const char* name) const {
        return *FindField(look->fields(), name);
    }

    // The order of the members sets the order of destruction, which runs backwards. The host goes
    // first and, as their Qt parent, deletes the pages still in it; then the controller, then the
    // look it refers to, and last the delegate the look points to.
    RecordingDelegate delegate;
    std::unique_ptr<LookController> look;
    std::unique_ptr<EffectPanelController> panels;
    QWidget host;
};

// Comparing bit patterns demands the very same float: a value that went through a slider step or a
// rounding and came back one unit off fails, where a tolerant comparison would pass.
uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The parameter is a look's index, as CreateLook takes it.
class EveryLook : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(EveryLook, EveryFieldOfTheTableHasItsControlInTheLayout) {
    LoadedPanels p(GetParam());
    // The binding errors are joined into the failure message, so a broken layout names its unbound
    // controls at once.
    EXPECT_TRUE(p.panels->bindingErrors().isEmpty())
        << p.panels->bindingErrors().join('\n').toStdString();
    ASSERT_TRUE(p.panels->view() && p.panels->effectView2() && p.panels->effectView3() &&
                p.panels->borderView());
    EXPECT_NE(p.panels->view(), p.panels->effectView2());
}

// The window names each control as the field table does, the name that
// `kestrova-cli --set` takes too.
TEST_P(EveryLook, EachControlShowsTheLabelAndGroupOfItsField) {
    LoadedPanels p(GetParam());
    // Labels are gathered from the main page and the border page, so a control with a label on
    // another page would be found through its form row alone.
    const QList<QLabel*> labels =
        p.panels->view()->findChildren<QLabel*>() + p.panels->borderView()->findChildren<QLabel*>();
    for (const FieldDescriptor& f : p.look->fields()) {
        SCOPED_TRACE(f.name);
        QWidget* control = nullptr;
        // The outlet of a segment field names a QButtonGroup, which is not a widget. The widget
        // that holds its first button therefore stands for the control in the name, label and
        // group checks below.
        if (f.control == ControlKind::Segment) {
            QButtonGroup* group = p.panels->segment(QLatin1String(f.outlet));
            ASSERT_TRUE(group && !group->buttons().isEmpty());
            control = group->buttons().first()->parentWidget();
        } else {
            control = p.panels->outlet<QWidget>(QLatin1String(f.outlet));
        }
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->accessibleName(), QString::fromUtf8(f.label));
        if (f.control == ControlKind::ImageList)
            continue; // alone on its page, under the page's own title
        // The label in the control's row: the one naming it as its buddy, or
        // the form's label for the row.
        QString shown;
        // The buddy search comes first; the form's row label is consulted when no buddy text was
        // found. If several labels had this control as their buddy, the last one would count, as
        // the loop does not stop early.
        for (QLabel* l : labels)
            if (l->buddy() == control)
                shown = l->text();
        if (shown.isEmpty())
            if (auto* form = qobject_cast<QFormLayout*>(control->parentWidget()->layout()))
                if (auto* l = qobject_cast<QLabel*>(form->labelForField(control)))
                    shown = l->text();
        EXPECT_EQ(shown, QString::fromUtf8(f.label));
        // Climbs to the nearest enclosing group box. A control outside such a box ends with a null
        // w, for which qobject_cast gives null too, and its title check is skipped.
        QWidget* w = control->parentWidget();
        while (w && !qobject_cast<QGroupBox*>(w))
            w = w->parentWidget();
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(box->title(), QString::fromUtf8(f.group));
        }
    }
}

TEST_P(EveryLook, SlidersShowTheStoredFloatAndStoreExactlyWhatTheyShow) {
    LoadedPanels p(GetParam());
    // Values no slider step lands on: a panel load must show them unchanged.
    const float awkward[] = {1.0f / 3.0f, 0.123456789f, 0.45f, 0.7071068f};
    // The index moves on at slider fields alone, since the increment is part of the setter's
    // argument. The four values therefore rotate over the sliders: the first gets 1/3, the fourth
    // 0.7071068, the fifth 1/3 again.
    int i = 0;
    for (const FieldDescriptor& f : p.look->fields())
        if (f.control == ControlKind::Slider)
            p.look->setRealValue(f, awkward[i++ % 4]);
    // The values were written straight into the look, behind the controls, so the page is loaded
    // again to bring them in. The count below covers both steps: neither the setters nor the load
    // may ask for a redraw.
    p.panels->loadEffectView();
    EXPECT_EQ(p.delegate.renders, 0) << "loading the controls wrote back into the record";

    for (const FieldDescriptor& f : p.look->fields()) {
        if (f.control != ControlKind::Slider)
            continue;
        auto* slider = p.panels->outlet<FloatSlider>(QLatin1String(f.outlet));
        ASSERT_NE(slider, nullptr) << f.outlet;
        EXPECT_EQ(Bits(slider->floatValue()), Bits(p.look->realValue(f))) << f.outlet;

        // The user moves the handle one step: the record takes the slider's own float.
        const int before = p.delegate.renders;
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        EXPECT_EQ(Bits(p.look->realValue(f)), Bits(slider->floatValue())) << f.outlet;
        EXPECT_EQ(p.delegate.renders, before + (f.panelRedraws ? 1 : 0)) << f.outlet;
        // The box beside it shows the same value.
        auto* spin = p.panels->outlet<QDoubleSpinBox>(
            EffectPanelController::spinBoxName(QLatin1String(f.outlet)));
        ASSERT_NE(spin, nullptr) << f.outlet;
        // The box holds three decimals while the slider keeps its full float, so the expectation
        // is rounded first: a slider at 0.4567 shows 0.457 beside it.
        EXPECT_DOUBLE_EQ(spin->value(), std::round(double(slider->floatValue()) * 1000) / 1000)
            << f.outlet;
    }
}

TEST_P(EveryLook, AValueTypedBesideASliderIsStoredExactlyOnceAndMovesTheHandle) {
    LoadedPanels p(GetParam());
    for (const FieldDescriptor& f : p.look->fields()) {
        if (f.control != ControlKind::Slider)
            continue;
        auto* slider = p.panels->outlet<FloatSlider>(QLatin1String(f.outlet));
        auto* spin = p.panels->outlet<QDoubleSpinBox>(
            EffectPanelController::spinBoxName(QLatin1String(f.outlet)));
        ASSERT_TRUE(slider && spin) << f.outlet;
        // isVisibleTo asks whether the box would show whenever the host does, which does not
        // depend on the window system having mapped the host yet.
        EXPECT_TRUE(spin->isVisibleTo(&p.host)) << f.outlet;
        EXPECT_EQ(spin->parentWidget(), slider->parentWidget()) << f.outlet;
        EXPECT_FALSE(spin->toolTip().isEmpty()) << f.outlet;

        // A value off the slider's steps, typed as the user would.
        const double wanted = f.sliderMin + (f.sliderMax - f.sliderMin) * 0.2345;
        const QString text = spin->locale().toString(wanted, 'f', 3);
        // The text is read back through the box's own locale. This gives the float the typed
        // digits stand for, with the right decimal separator, rather than the unrounded wanted
        // value.
        const float typed = float(spin->locale().toDouble(text));
        QSignalSpy edits(slider, &FloatSlider::floatValueChanged);
        spin->selectAll();
        QTest::keyClicks(spin, text);
        // Reporting on every keystroke would send half-typed numbers such as "0." to the look and
        // make one entry several edits.
        EXPECT_EQ(edits.count(), 0) << f.outlet << ": reported before Enter";
        QTest::keyClick(spin, Qt::Key_Enter);
        EXPECT_EQ(edits.count(), 1) << f.outlet;
        EXPECT_EQ(Bits(p.look->realValue(f)), Bits(typed)) << f.outlet;
        EXPECT_EQ(Bits(slider->floatValue()), Bits(typed)) << f.outlet;
        // The handle can rest on whole steps only, so it goes to the position belonging to the
        // typed float, while floatValue keeps the float itself.
        EXPECT_EQ(slider->value(), slider->positionForFloat(typed)) << f.outlet;

        // The same value again is no new edit.
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Enter);
        EXPECT_EQ(edits.count(), 1) << f.outlet;
    }
}

// Range leaves out its end, so n looks give the parameters 0 to n - 1. A look added to the
// registry is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Looks, EveryLook, ::testing::Range(0, int(Looks().size())));

TEST(LookPanels, TheColourDialogUpdatesThePreviewLiveAndCancelPutsTheColourBack) {
    LoadedPanels p(0); // Pop Grunge has the most wells
    auto* well = p.panels->outlet<ColourWell>(QStringLiteral("toneLightColorChip"));
    ASSERT_NE(well, nullptr);
    // The bytes start with alpha: 255 is the opacity and 170, 130, 100 are red, green and blue.
    // QColor(12, 200, 255) further down accordingly arrives as {255, 12, 200, 255}.
    const SxRgbaBytes light{255, 170, 130, 100};
    EXPECT_EQ(well->colourBytes(), light) << "the default light tone";
    const FieldDescriptor& field = p.field("toneLightColor");

    // Browsing: every colour shown reaches the record and asks for a redraw.
    well->click();
    ASSERT_NE(well->dialog(), nullptr);
    well->dialog()->setCurrentColor(QColor(12, 200, 255));
    EXPECT_EQ(p.look->colourValue(field), (SxRgbaBytes{255, 12, 200, 255}));
    EXPECT_EQ(p.delegate.renders, 1);
    well->dialog()->setCurrentColor(QColor(40, 50, 60));
    EXPECT_EQ(p.delegate.renders, 2);
    // Cancelled: the earlier colour comes back, in the well and the record.
    well->dialog()->reject();
    EXPECT_EQ(well->colourBytes(), light);
    EXPECT_EQ(p.look->colourValue(field), light);
    // Two colours browsed and one put back make three redraws; cancelling must refresh the preview
    // as well as the record.
    EXPECT_EQ(p.delegate.renders, 3);
    EXPECT_EQ(p.delegate.edits, 0) << "every begun edit ended";
    EXPECT_EQ(p.delegate.editsBegun, 1) << "the visit to the dialog is one edit";

    // Confirmed: the colour stays.
    well->click();
    ASSERT_NE(well->dialog(), nullptr);
    well->dialog()->setCurrentColor(QColor(1, 2, 3));
    well->dialog()->accept();
    EXPECT_EQ(p.look->colourValue(field), (SxRgbaBytes{255, 1, 2, 3}));
    EXPECT_EQ(p.delegate.edits, 0);
}

TEST(LookPanels, TheOverlayStyleSwitchShowsTheSecondPickerBelowTheTopStrip) {
    LoadedPanels p(1);
    QButtonGroup* style = p.panels->segment(QStringLiteral("overlayStyleSegment"));
    ASSERT_NE(style, nullptr);
    QWidget* overlay = p.panels->effectView2();
    QWidget* sub = p.panels->effectView3();
    EXPECT_FALSE(p.panels->isEffectView3Shown());

    style->button(0)->click(); // hidden already: nothing happens
    EXPECT_FALSE(p.panels->isEffectView3Shown());
    style->button(1)->click();
    style->button(1)->click(); // twice: still added once
    ASSERT_TRUE(p.panels->isEffectView3Shown());
    EXPECT_EQ(
        overlay->findChildren<QWidget*>(QStringLiteral("effectView3"), Qt::FindDirectChildrenOnly)
            .size(),
        1);
    // Both pages began at 360 by 620 in the host. Inside the overlay page the sub-panel leaves the
    // top 45 pixels free, so here it is expected at 0, 45 with a size of 360 by 575.
    EXPECT_EQ(sub->geometry(), QRect(0, 45, overlay->width(), overlay->height() - 45));
    EXPECT_TRUE(sub->isVisible());

    overlay->resize(340, 500); // the sub-panel follows the overlay panel
    // The new height of 500 less the 45 pixel strip leaves 455.
    EXPECT_EQ(sub->geometry(), QRect(0, 45, 340, 455));

    style->button(0)->click();
    EXPECT_FALSE(p.panels->isEffectView3Shown());
    EXPECT_FALSE(sub->isVisible());
    EXPECT_EQ(p.delegate.renders, 0) << "the switch asks for no redraw";
}

TEST(LookPanels, ResetShowsTheDefaultsKeepsTheTexturesAndRedraws) {
    LoadedPanels p(0);
    const FieldDescriptor& strength = p.field("strength");
    p.look->setRealValue(strength, 0.9f);
    p.look->imageSelected(TextureSlot::Border, QStringLiteral("Border_01.png"));
    p.panels->loadEffectView();
    auto* slider = p.panels->outlet<FloatSlider>(QStringLiteral("strengthSlider"));
    // Confirms that the slider really left its default, so that finding the default after the
    // reset means something.
    ASSERT_EQ(slider->floatValue(), 0.9f);
    // Counted after the texture pick, whose own redraw must not be mistaken for the one Reset asks
    // for.
    const int renders = p.delegate.renders;

    p.panels->outlet<QAbstractButton>(QStringLiteral("resetButton"))->click();
    EXPECT_EQ(Bits(slider->floatValue()), Bits(strength.realDefault));
    EXPECT_EQ(Bits(p.look->realValue(strength)), Bits(strength.realDefault));
    EXPECT_EQ(p.look->record().borderFileName, QStringLiteral("Border_01.png"));
    EXPECT_EQ(p.delegate.renders, renders + 1) << "Reset redraws";

    p.panels->outlet<QAbstractButton>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(p.delegate.cancels, 1);
    p.panels->outlet<QAbstractButton>(QStringLiteral("okButton"))->click();
    EXPECT_EQ(p.delegate.closes, 1);
}

TEST(LookPanels, ASliderDragIsOneEdit) {
    LoadedPanels p(2);
    auto* slider = p.panels->outlet<FloatSlider>(QStringLiteral("strengthSlider"));
    ASSERT_NE(slider, nullptr);
    // With tracking on, the value changes during the drag and not just at its end, which the
    // redraw count below depends on.
    slider->setTracking(true);
    // Starting at the minimum leaves the whole groove to the right of the handle for the drag.
    slider->setFloatValue(slider->floatMinimum());
    // Press on the handle itself, then drag it to the right.
    QStyleOptionSlider option;
    // The option is filled by hand because QSlider keeps its own initStyleOption protected. The
    // style needs range, position and orientation to tell where it draws the handle.
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    ASSERT_FALSE(handle.isEmpty());
    const int y = handle.center().y();
    const QRect groove = slider->rect();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    // Moves in 25 pixel strides and stops 8 pixels short of the right edge, so several values are
    // passed before the release.
    for (int x = handle.center().x() + 10; x < groove.right() - 8; x += 25)
        QTest::mouseMove(slider, QPoint(x, y));
    EXPECT_EQ(p.delegate.editsBegun, 1);
    EXPECT_EQ(p.delegate.edits, 1) << "the drag is open";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(groove.right() - 8, y));
    EXPECT_EQ(p.delegate.edits, 0);
    EXPECT_GT(p.delegate.renders, 1) << "the preview followed the drag";
    EXPECT_EQ(p.look->realValue(p.field("strength")), slider->floatValue());
}

TEST(LookPanels, TheMergeStyleSwitchStoresTheSegmentIndex) {
    LoadedPanels p(1);
    QButtonGroup* merge = p.panels->segment(QStringLiteral("mergeStyleSegment"));
    ASSERT_NE(merge, nullptr);
    // Going to 1 and then back to 0 catches a switch that stores the same index for both buttons.
    merge->button(1)->click();
    EXPECT_EQ(p.look->integerValue(p.field("mergeStyle")), 1);
    merge->button(0)->click();
    EXPECT_EQ(p.look->integerValue(p.field("mergeStyle")), 0);
}

TEST(LookPanels, TexturePicksReachTheLookAndTheNoneEntryClearsTheName) {
    LoadedPanels p(2);
    auto* overlays = p.panels->outlet<GenericImageList>(QStringLiteral("grunge2List"));
    auto* borders = p.panels->outlet<GenericImageList>(QStringLiteral("borderList"));
    ASSERT_TRUE(overlays && borders);
    EXPECT_EQ(overlays->list(), QStringLiteral("Overlays"));
    EXPECT_EQ(borders->list(), QStringLiteral("Borders"));
    ASSERT_NE(borders->delegate(), nullptr)
        << "the border picker reports to the look once its panel loaded";

    // What the picker sends on a click, twice: every click redraws.
    for (int i = 1; i <= 2; ++i) {
        // The none entry is a tile with a file name like the others. The look has to turn that
        // name into an empty one and hold no image, instead of trying to load it.
        overlays->delegate()->imageSelected(overlays, QStringLiteral("A-NONE.png"));
        EXPECT_TRUE(p.look->record().grunge2FileName.isEmpty());
        EXPECT_EQ(p.look->grunge2Image(), nullptr);
        EXPECT_EQ(p.delegate.renders, i);
    }
    EXPECT_EQ(p.look->record().grungeFileName, QStringLiteral("Overlay_13.jpg"))
        << "the other picker's texture stays";

    borders->delegate()->imageSelected(borders, QStringLiteral("Border_07.png"));
    EXPECT_EQ(p.look->record().borderFileName, QStringLiteral("Border_07.png"));
    borders->delegate()->imageSelected(borders, QStringLiteral("0a-none.png"));
    EXPECT_TRUE(p.look->record().borderFileName.isEmpty());
    // Two clicks on the overlay's none entry and two border picks add up to four redraws.
    EXPECT_EQ(p.delegate.renders, 4);
}
