// The small controls: mouse-down button, float slider, colour well.
#include "GuiTestSupport.h"

#include "ColourWell.h"
#include "FloatSlider.h"
#include "MouseDownButton.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

// --- MouseDownButton ---------------------------------------------------------

namespace {

// Puts the callback and the three signals into one list, so a test can check their order as well
// as their number. The lambdas hold the address of this log, so it must stay in place for as long
// as the button can send events.
struct ButtonLog {
    explicit ButtonLog(MouseDownButton& b) {
        b.setMouseDownEvent(
            [this](MouseDownButton* sender) { events.append("down:" + sender->text()); });
        QObject::connect(&b, &MouseDownButton::pressedDown,
                         [this] { events.append("pressedDown"); });
        QObject::connect(&b, &MouseDownButton::pressReleased,
                         [this] { events.append("pressReleased"); });
        QObject::connect(&b, &QPushButton::clicked, [this] { events.append("clicked"); });
    }
    QStringList events;
};

} // namespace

TEST(MouseDownButton, PressActsAtOnceAndReleaseEndsTheHold) {
    MouseDownButton button("Original");
    button.resize(80, 30);
    button.show();
    ButtonLog log(button);

    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(log.events, (QStringList{"down:Original", "pressedDown"})); // before any release
    EXPECT_TRUE(button.isHeld());
    QTest::mouseRelease(&button, Qt::LeftButton);
    // Comparing the whole list fixes the order too: the click is reported before the end of the
    // hold.
    EXPECT_EQ(log.events,
              (QStringList{"down:Original", "pressedDown", "clicked", "pressReleased"}));
    EXPECT_FALSE(button.isHeld());
}

TEST(MouseDownButton, ReleasingOutsideStillEndsTheHoldWithoutAClick) {
    MouseDownButton button("Original");
    button.resize(80, 30);
    button.show();
    ButtonLog log(button);
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The point lies outside the 80 x 30 button, but QTest delivers the release to the button all
    // the same. The button then sends no click, so the end of the hold cannot depend on one.
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
    EXPECT_EQ(log.events, (QStringList{"down:Original", "pressedDown", "pressReleased"}));
}

TEST(MouseDownButton, DisabledButtonSendsNothing) {
    MouseDownButton button("Original");
    button.resize(80, 30);
    button.show();
    // Disabled before the log is attached, so the list reflects nothing but the click.
    button.setEnabled(false);
    ButtonLog log(button);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(log.events.isEmpty());
}

// First by disabling, then by hiding. Either must end the hold without waiting for the mouse, and
// the release that follows must not end it again; a count of exactly one catches both a missing
// and a doubled signal.
TEST(MouseDownButton, DisablingOrHidingWhileHeldEndsTheHoldOnce) {
    for (int way = 0; way < 2; ++way) {
        MouseDownButton button("Original");
        button.resize(80, 30);
        button.show();
        ButtonLog log(button);
        QTest::mousePress(&button, Qt::LeftButton);
        if (way == 0)
            button.setEnabled(false);
        else
            button.hide();
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_EQ(log.events.count("pressReleased"), 1) << way;
        EXPECT_EQ(log.events.count("pressedDown"), 1) << way;
    }
}

// Only the two hold signals are counted here; their order, the callback and the click are left
// open for the keyboard.
TEST(MouseDownButton, SpaceHoldsLikeTheMouse) {
    MouseDownButton button("Original");
    button.resize(80, 30);
    button.show();
    button.setFocus();
    ButtonLog log(button);
    QTest::keyPress(&button, Qt::Key_Space);
    EXPECT_EQ(log.events.count("pressedDown"), 1);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(log.events.count("pressReleased"), 1);
}

// --- FloatSlider ---------------------------------------------------------------

TEST(FloatSlider, StoresAndShowsExactlyTheFloatItIsGiven) {
    FloatSlider slider(Qt::Horizontal);
    QSignalSpy user(&slider, &FloatSlider::floatValueChanged);
    // The list mixes values that lie between two positions, such as the float next above 0.5, with
    // some outside 0..1, such as 1.25 and -0.5. A slider that kept only its position would lose
    // them.
    const float values[] = {0.0f,       1.0f,         0.1f,
                            0.3333333f, 0.123456789f, std::nextafter(0.5f, 1.0f),
                            1e-7f,      1.25f,        -0.5f};
    for (float v : values) {
        slider.setFloatValue(v);
        // Comparing the bits is stricter than ==, which takes 0.0 and -0.0 as equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(slider.floatValue()), std::bit_cast<uint32_t>(v)) << v;
        EXPECT_EQ(slider.value(), slider.positionForFloat(v)) << v;
        // Showing and storing again changes nothing.
        slider.setFloatValue(slider.floatValue());
        EXPECT_EQ(std::bit_cast<uint32_t>(slider.floatValue()), std::bit_cast<uint32_t>(v)) << v;
    }
    EXPECT_EQ(user.count(), 0); // programmatic values are never reported
    slider.setFloatValue(0.25f);
    EXPECT_EQ(slider.value(), 250);
    slider.setFloatValue(7.0f); // outside the range: stored as given, handle at the end
    EXPECT_EQ(slider.floatValue(), 7.0f);
    EXPECT_EQ(slider.value(), slider.maximum());
    // Every ordered comparison with NaN is false, so range checks alone need not catch it. The
    // handle still has to land on a defined position, the lowest.
    slider.setFloatValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(slider.value(), slider.minimum());
}

// The ranges differ in step and sign. With 3..10 over positions 0..7 a step is 1, so position 4
// stands for 7; with -1..1 over -50..50 a step is 0.02, so position 25 stands for 0.5.
TEST(FloatSlider, EveryPositionRoundTripsThroughItsFloat) {
    struct Range {
        float lo, hi;
        int pmin, pmax;
    } ranges[] = {
        {0.0f, 1.0f, 0, 1000}, {0.0f, 1.0f, 0, 100}, {3.0f, 10.0f, 0, 7}, {-1.0f, 1.0f, -50, 50}};
    for (const Range& r : ranges) {
        FloatSlider slider(Qt::Horizontal);
        slider.setRange(r.pmin, r.pmax);
        slider.setFloatRange(r.lo, r.hi);
        for (int p = r.pmin; p <= r.pmax; ++p) {
            const float v = slider.floatForPosition(p);
            // An ASSERT, so a broken conversion stops at its first bad position instead of
            // reporting up to a thousand.
            ASSERT_EQ(slider.positionForFloat(v), p) << r.lo << ".." << r.hi << " p=" << p;
        }
        // The ends are compared exactly: rounding on the way must not leave the last position a
        // hair off the upper limit.
        EXPECT_EQ(slider.floatForPosition(r.pmin), r.lo);
        EXPECT_EQ(slider.floatForPosition(r.pmax), r.hi);
    }
}

TEST(FloatSlider, UserMoveStoresTheFloatOfTheNewPosition) {
    FloatSlider slider(Qt::Horizontal);
    slider.resize(200, 24);
    slider.show();
    slider.setFocus();
    slider.setFloatValue(0.3333333f); // between steps: shown at 333
    QSignalSpy user(&slider, &FloatSlider::floatValueChanged);
    QTest::keyClick(&slider, Qt::Key_Right);
    ASSERT_EQ(user.count(), 1);
    // The step counts from the position shown, 333, and not from the stored 0.3333333. A move by
    // the user therefore drops the fraction between the steps, and the new value is exactly the
    // float of the new position.
    const float expected = slider.floatForPosition(333 + slider.singleStep());
    EXPECT_EQ(std::bit_cast<uint32_t>(slider.floatValue()), std::bit_cast<uint32_t>(expected));
    EXPECT_EQ(user.at(0).at(0).toFloat(), expected);
    // Stored, then shown again, then stored: bit-identical, position unchanged.
    const int position = slider.value();
    slider.setFloatValue(slider.floatValue());
    EXPECT_EQ(slider.value(), position);
    EXPECT_EQ(std::bit_cast<uint32_t>(slider.floatValue()), std::bit_cast<uint32_t>(expected));
}

TEST(FloatSlider, RangeChangesKeepTheStoredValue) {
    FloatSlider slider(Qt::Horizontal);
    slider.setFloatValue(0.5f);
    // The float is the master and the position follows from it: 0.5 of 0..1 over 10 steps is
    // position 5.
    slider.setRange(0, 10); // e.g. from a layout
    EXPECT_EQ(slider.floatValue(), 0.5f);
    EXPECT_EQ(slider.value(), 5);
    // Set by name to prove that floatMaximum is a declared property. For an unknown name Qt would
    // only add a dynamic property, and the getter below would keep its old value.
    slider.setProperty("floatMaximum", 2.0f);
    EXPECT_EQ(slider.floatMaximum(), 2.0f);
    // Reading the value back from the rounded position 3 would give 0.6, so it must not be
    // recomputed when a range changes.
    EXPECT_EQ(slider.floatValue(), 0.5f);
    EXPECT_EQ(slider.value(), 3); // 0.5 of 0..2 over 10 steps: 2.5 rounds to 3
}

TEST(FloatSlider, TheWheelMovesItOnlyWithTheFocusAndScrollsThePanelOtherwise) {
    QScrollArea area;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* slider = new FloatSlider(Qt::Horizontal);
    auto* other = new QLineEdit;
    column->addWidget(other);
    column->addWidget(slider);
    column->addSpacing(2000); // a panel taller than its view
    // The page is filled first, because the scroll area sizes it by its size hint when it is set.
    // The area then owns the page, and the page its children, so nothing is deleted by hand.
    area.setWidget(page);
    area.resize(300, 200);
    area.show();
    area.activateWindow();
    // A widget has the focus only while its window is active, so the waits for hasFocus() below
    // depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    slider->setFloatValue(0.5f);
    QSignalSpy moved(slider, &FloatSlider::floatValueChanged);

    auto wheel = [&] {
        // The event sits at the slider's centre and turns one notch, 120 units, towards the user.
        // That scrolls a panel down from the top, where it starts.
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As from the mouse: only such a wheel goes on to the parents
        // (sendEvent would mark it synthesized).
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(slider, &event);
    };
    other->setFocus();
    ASSERT_TRUE(WaitFor(QStringLiteral("the line edit to take the focus"),
                        [&] { return other->hasFocus(); }));
    wheel();
    EXPECT_EQ(slider->floatValue(), 0.5f) << "no focus: the wheel is not the slider's";
    EXPECT_EQ(moved.count(), 0);
    EXPECT_GT(area.verticalScrollBar()->value(), 0) << "the panel scrolled instead";

    slider->setFocus();
    ASSERT_TRUE(WaitFor(QStringLiteral("the slider to take the focus"),
                        [&] { return slider->hasFocus(); }));
    // The first wheel has already moved the panel, so the comparison needs this new starting
    // value.
    const int scrolled = area.verticalScrollBar()->value();
    wheel();
    EXPECT_NE(slider->floatValue(), 0.5f) << "with the focus the wheel moves the handle";
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(area.verticalScrollBar()->value(), scrolled);
}

// --- ColourWell ----------------------------------------------------------------

TEST(ColourWell, TheDialogGoesBesideThePanelAndLeavesThePhotoClear) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize dialog(500, 420);
    // The dialog is 500 x 420. Beyond the panel that ends at 1360 it would reach 1860 and fits
    // into 1920; beyond the one that ends at 1860 it would not, so it goes to 1500 - 500 = 1000,
    // still right of the photo's edge at 900. The low panel at 900 raises it to 1080 - 420 = 660.
    const struct {
        const char* what;
        QRect panel, photo;
        QPoint expected;
    } cases[] = {
        {"docked right, the photo fills the left: over the panel", QRect(1560, 30, 360, 1000),
         QRect(0, 30, 1560, 1000), QPoint(1420, 30)},
        {"floated right of the window: beyond the panel", QRect(1000, 100, 360, 700),
         QRect(0, 100, 900, 700), QPoint(1360, 100)},
        {"no room beyond: the near side, clear of the photo", QRect(1500, 100, 360, 700),
         QRect(0, 100, 900, 700), QPoint(1000, 100)},
        {"docked left: over the panel, kept on screen", QRect(0, 30, 360, 1000),
         QRect(360, 30, 1560, 1000), QPoint(0, 30)},
        {"floated left of the window: left of the panel", QRect(600, 100, 360, 700),
         QRect(1000, 100, 900, 700), QPoint(100, 100)},
        {"a panel low on the screen: raised to fit", QRect(1000, 900, 360, 170),
         QRect(0, 100, 900, 700), QPoint(1360, 660)},
        {"no photo known: beside the panel", QRect(600, 100, 360, 700), QRect(), QPoint(100, 100)},
    };
    for (const auto& c : cases) {
        const QPoint at = ColourWell::dialogPlace(c.panel, c.photo, dialog, screen);
        EXPECT_EQ(at, c.expected) << c.what;
        // QRect counts its last column as left + width - 1, so a dialog at 1420 ends at 1919, the
        // last column of the screen, and still counts as inside.
        EXPECT_TRUE(screen.contains(QRect(at, dialog))) << c.what;
    }
}

// Truncation, not rounding: 0.5 * 255 is 127.5 and gives 127, 0.999 * 255 is 254.745 and gives
// 254, and 0.00392 * 255 is 0.9996 and gives 0.
TEST(ColourConversion, ComponentsBecomeBytesByTruncation) {
    struct Case {
        double component;
        uint8_t byte;
    } cases[] = {{1.0, 255},           {0.999, 254}, {0.0, 0},
                 {170.0 / 255.0, 170}, {0.5, 127},   {0.00392, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ColourComponentToByte(c.component), c.byte) << c.component;
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast.
    EXPECT_EQ(ColourComponentToByte(std::nan("")), 0);
}

TEST(ColourConversion, EveryByteSurvivesAWellAndBack) {
    for (int b = 0; b < 256; ++b) {
        const uint8_t v = uint8_t(b);
        // Truncation makes this delicate: a product that fell just short of 170 would come back as
        // 169. Hence all 256 values are tried.
        EXPECT_EQ(ColourComponentToByte(ColourByteToComponent(v)), v) << b;
        // Through a QColor, which keeps 16 bits per channel.
        const SxRgbaBytes bytes = SxRgbaBytes::Make(v, v, uint8_t(255 - b), uint8_t(b / 2));
        // The third byte falls while the fourth climbs at half the pace, so swapping those two
        // would show. The first, which is the alpha, takes every value as well, so the colours
        // must not be scaled by it on the way.
        EXPECT_EQ(BytesFromColour(ColourFromBytes(bytes)), bytes) << b;
    }
    // The component is the plain quotient. Nudging it upwards to help the truncation would fail
    // here.
    EXPECT_EQ(ColourByteToComponent(170), 170.0f / 255.0f);
}

TEST(ColourWell, ShowsItsBytesAndReportsOnlyAConfirmedPick) {
    // Declared before the well, so the well is destroyed first and leaves its parent; the other
    // way round the parent would try to delete an object on the stack.
    QWidget window;
    window.resize(200, 100);
    ColourWell well(&window);
    window.show();
    const SxRgbaBytes tone = SxRgbaBytes::Make(255, 170, 130, 100);
    well.setColourBytes(tone);
    EXPECT_EQ(well.colourBytes(), tone);
    QSignalSpy picked(&well, &ColourWell::colourPicked);

    // The click has to return with the dialog still open, so the dialog must not be run in a loop
    // of its own that waits for an answer.
    QTest::mouseClick(&well, Qt::LeftButton);
    QColorDialog* dialog = well.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(BytesFromColour(dialog->currentColor()), tone);

    // Browsing colours reports nothing; cancelling keeps the old colour.
    dialog->setCurrentColor(QColor(1, 2, 3));
    EXPECT_EQ(picked.count(), 0);
    dialog->reject();
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(well.colourBytes(), tone);
    // Deferred deletions normally wait for the event loop. Running them here completes any that
    // the rejected dialog left behind before the next click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QTest::mouseClick(&well, Qt::LeftButton);
    // Fetched again, because the first pointer may refer to a dialog that is gone.
    dialog = well.dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor(12, 34, 56));
    dialog->accept();
    ASSERT_EQ(picked.count(), 1);
    // The picked colour is opaque, hence 255 in front of its red, green and blue.
    EXPECT_EQ(well.colourBytes(), SxRgbaBytes::Make(255, 12, 34, 56));
}
