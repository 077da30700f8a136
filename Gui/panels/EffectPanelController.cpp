#include "EffectPanelController.h"

#include "ColourWell.h"
#include "FloatSlider.h"
#include "GenericImageList.h"
#include "LookController.h"
#include "LookPanels.h"
#include "Platform.h"

#include "ui_TexturePages.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Height of the strip along the top of the overlay panel that the
// second-texture sub-panel leaves uncovered (it holds the overlay-style switch).
constexpr int kOverlayStripHeight = 45;

// The Ui object may die at the end of this call: setupUi makes the widgets children of the
// container and gives them object names, and later lookups go by those names alone.
template <class Ui> void SetupLayout(QWidget* container) {
    Ui ui;
    ui.setupUi(container);
}

struct LayoutEntry {
    const char* name;
    void (*setup)(QWidget*);
};

// The panel layouts built into the program, by the look's layout name: each
// holds the look's adjust panel ("effectView"); the texture and border pages
// every look shares come from the one TexturePages form. The table is made
// by the build from the list of look panels in Gui/CMakeLists.txt.
#define KESTROVA_LAYOUT_ENTRY(name) {#name, &SetupLayout<Ui::name>},
constexpr LayoutEntry kLayouts[] = {KESTROVA_FOR_EACH_LOOK_PANEL(KESTROVA_LAYOUT_ENTRY)};
#undef KESTROVA_LAYOUT_ENTRY

// The result points into the static table, so it stays valid for the whole run. The comparison is
// case-sensitive: "Grunge" is found, "grunge" gives null.
const LayoutEntry* FindLayout(const QString& name) {
    for (const LayoutEntry& e : kLayouts)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

// The folder a texture picker lists.
QString FolderOf(const FieldDescriptor& f) {
    return QString::fromLatin1(f.texture == TextureSlot::Border ? LookController::kBorderFolder
                                                                : LookController::kOverlayFolder);
}

} // namespace

bool EffectPanelController::hasLayout(const QString& layoutName) {
    return FindLayout(layoutName) != nullptr;
}

// Only the reference is stored, so the look must outlive this controller. No widget is created
// until a loader is called.
EffectPanelController::EffectPanelController(LookController& look, QObject* parent)
    : QObject(parent), m_look(look) {}

// The panel members are QPointers: a panel already destroyed along with its host reads as null
// here, and deleting null does nothing. Whatever is still parked goes before m_container, which is
// destroyed after this body.
EffectPanelController::~EffectPanelController() {
    // Panels installed in a window's hosts are no longer children of the
    // container; they go with this controller, since they are bound to it.
    // The sub-panel goes first: it may sit inside the overlay panel.
    delete m_effectView3.data();
    delete m_view.data();
    delete m_effectView2.data();
    delete m_borderView.data();
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// The main panel as shown: the look's controls in a scroll area (they may be
// taller than the panel), with the answer row (Reset, Cancel, OK) taken out of
// them and pinned below, in sight however short the window is.
QWidget* PinAnswerRow(QWidget* controls) {
    auto* page = new QWidget(controls->parentWidget());
    page->setObjectName(QStringLiteral("effectViewPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("effectControlsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    auto* box = qobject_cast<QBoxLayout*>(controls->layout());
    QLayout* answers = controls->findChild<QLayout*>(QStringLiteral("answerRow"));
    if (box && answers) {
        box->removeItem(answers);
        answers->setParent(nullptr);
        auto* bar = new QWidget(page);
        bar->setObjectName(QStringLiteral("answerBar"));
        const QMargins m = box->contentsMargins();
        answers->setContentsMargins(m.left(), 6, m.right(), m.bottom());
        bar->setLayout(answers); // the buttons move with their row
        column->addWidget(bar);
    }
    scroll->setWidget(controls);
    controls->show();
    page->hide();
    return page;
}

} // namespace

void EffectPanelController::ensureLoaded() {
    if (m_container)
        return;
    m_container = std::make_unique<QWidget>();
    const QString name = m_look.layoutName();
    if (const LayoutEntry* entry = FindLayout(name)) {
        entry->setup(m_container.get());
    } else {
        m_bindingErrors << QStringLiteral("no panel layout named \"%1\"").arg(name);
    }
    // The overlay, second-texture and border pages, the same for every look.
    SetupLayout<Ui::TexturePages>(new QWidget(m_container.get()));

    // Take the four panels out of the layout's own arrangement; the window
    // places them in its hosts.
    auto page = [&](const char* objectName) -> QWidget* {
        QWidget* w = m_container->findChild<QWidget*>(QLatin1String(objectName));
        if (!w) {
            m_bindingErrors << QStringLiteral("%1: no panel of that name in layout \"%2\"")
                                   .arg(QLatin1String(objectName), name);
            w = new QWidget(m_container.get());
            w->setObjectName(QLatin1String(objectName));
            auto* box = new QVBoxLayout(w);
            box->addWidget(new QLabel(
                QCoreApplication::translate("EffectPanelController", "This panel is missing."), w));
        }
        if (QWidget* form = w->parentWidget(); form && form->layout())
            form->layout()->removeWidget(w);
        w->hide();
        return w;
    };
    m_view = PinAnswerRow(page("effectView"));
    m_effectView2 = page("effectView2");
    m_effectView3 = page("effectView3");
    m_borderView = page("borderView");
    // The sub-panel follows the overlay panel's size while it is shown.
    m_effectView2->installEventFilter(this);

    bindControls();
    for (const QString& e : m_bindingErrors)
        Platform::Log(QStringLiteral("Panels of %1: %2").arg(m_look.getEffectName(), e));
}

void EffectPanelController::bindControls() {
    const QString layout = m_look.layoutName();
    auto missing = [&](const char* outlet, const char* kind) {
        m_bindingErrors << QStringLiteral("%1: no %2 in layout \"%3\"")
                               .arg(QLatin1String(outlet), QLatin1String(kind), layout);
    };

    for (const FieldDescriptor& field : m_look.fields()) {
        const FieldDescriptor* f = &field; // the tables are static: the address stays valid
        if (!f->outlet)
            continue;
        const QString name = QLatin1String(f->outlet);
        showLabel(*f);
        switch (f->control) {
        case ControlKind::Slider: {
            auto* slider = outlet<FloatSlider>(name);
            if (!slider) {
                missing(f->outlet, "FloatSlider");
                break;
            }
            slider->setFloatRange(f->sliderMin, f->sliderMax);
            addSpinBox(slider, name);
            // The slider's own value, exactly the float it shows.
            connect(slider, &FloatSlider::floatValueChanged, this, [this, f, slider, name](float) {
                showSliderValue(name, slider->floatValue());
                m_look.sliderChanged(*f, slider->floatValue());
            });
            // A drag, from press to release, is one edit however many values it passes.
            connect(slider, &QAbstractSlider::sliderPressed, this, [this] { m_look.beginEdit(); });
            connect(slider, &QAbstractSlider::sliderReleased, this, [this] { m_look.endEdit(); });
            break;
        }
        case ControlKind::ColourWell: {
            auto* well = outlet<ColourWell>(name);
            if (!well) {
                missing(f->outlet, "ColourWell");
                break;
            }
            // The preview follows the colour while the dialog is open; the
            // whole visit to the dialog is one edit, and a cancelled one puts
            // the earlier colour back.
            connect(well, &ColourWell::browsingStarted, this, [this] { m_look.beginEdit(); });
            connect(well, &ColourWell::colourBrowsed, this, [this, f, well](const QColor&) {
                m_look.colourChanged(*f, well->colourBytes());
            });
            connect(well, &ColourWell::colourPicked, this, [this, f, well](const QColor&) {
                m_look.colourChanged(*f, well->colourBytes());
            });
            connect(well, &ColourWell::browsingEnded, this, [this] { m_look.endEdit(); });
            break;
        }
        case ControlKind::Segment: {
            QButtonGroup* group = segment(name);
            if (!group) {
                missing(f->outlet, "segmented control (QButtonGroup)");
                break;
            }
            connect(group, &QButtonGroup::idClicked, this,
                    [this, f, group](int) { m_look.segmentChanged(*f, group->checkedId()); });
            break;
        }
        case ControlKind::ImageList: {
            auto* list = outlet<GenericImageList>(name);
            if (!list) {
                missing(f->outlet, "GenericImageList");
                break;
            }
            // The overlay pickers report here from the start; the border
            // picker is told when its panel loads.
            if (f->texture != TextureSlot::Border)
                list->setDelegate(this);
            break;
        }
        }
    }

    if (QButtonGroup* overlayStyle = segment(QStringLiteral("overlayStyleSegment")))
        connect(overlayStyle, &QButtonGroup::idClicked, this,
                &EffectPanelController::overlayStyleChanged);
    else
        missing("overlayStyleSegment", "segmented control (QButtonGroup)");

    struct Answer {
        const char* outlet;
        void (EffectPanelController::*action)();
    };
    for (const Answer& a : {Answer{"okButton", &EffectPanelController::okButton},
                            Answer{"cancelButton", &EffectPanelController::cancelButton},
                            Answer{"resetButton", &EffectPanelController::ResetEffect}}) {
        if (auto* b = outlet<QAbstractButton>(QLatin1String(a.outlet)))
            connect(b, &QAbstractButton::clicked, this, a.action);
        else
            missing(a.outlet, "button");
    }
}

QWidget* EffectPanelController::controlOf(const FieldDescriptor& f) const {
    const QString name = QLatin1String(f.outlet);
    if (f.control == ControlKind::Segment) {
        // A segment is a group of buttons: the widget holding them stands for it.
        QButtonGroup* group = segment(name);
        return group && !group->buttons().isEmpty() ? group->buttons().first()->parentWidget()
                                                    : nullptr;
    }
    return outlet<QWidget>(name);
}

QLabel* EffectPanelController::labelOf(QWidget* control) const {
    for (QLabel* l : m_container->findChildren<QLabel*>())
        if (l->buddy() == control)
            return l;
    // A form row's label, for a control no label points at.
    if (QWidget* parent = control->parentWidget())
        if (auto* form = qobject_cast<QFormLayout*>(parent->layout()))
            return qobject_cast<QLabel*>(form->labelForField(control));
    return nullptr;
}

void EffectPanelController::showLabel(const FieldDescriptor& f) {
    QWidget* control = controlOf(f);
    if (!control || !f.label)
        return; // a missing control is reported by its binding
    // The tables mark their labels and groups for translation (context
    // "LookFields"); the window shows them in its language.
    const QString label = QCoreApplication::translate("LookFields", f.label);
    control->setAccessibleName(label);
    // The texture pickers stand alone on their pages: their names are for
    // assistive tools only.
    if (f.control == ControlKind::ImageList)
        return;
    if (QLabel* shown = labelOf(control)) {
        shown->setText(label);
    } else {
        m_bindingErrors << QStringLiteral("%1: no label beside it in layout \"%2\"")
                               .arg(QLatin1String(f.outlet), m_look.layoutName());
    }
    // The box around the control carries the field's group.
    QWidget* w = control->parentWidget();
    while (w && !qobject_cast<QGroupBox*>(w))
        w = w->parentWidget();
    if (auto* box = qobject_cast<QGroupBox*>(w); box && f.group) {
        const QString group = QCoreApplication::translate("LookFields", f.group);
        if (!box->title().isEmpty() && box->title() != group)
            m_bindingErrors << QStringLiteral("%1: in the box of \"%2\" but its group is \"%3\"")
                                   .arg(QLatin1String(f.outlet), box->title(), group);
        else
            box->setTitle(group);
    }
}

// The search covers only the container, not the installed panels. That is enough because code
// generated from a .ui file parents button groups to the form's top-level widget, so they stay
// behind when a panel moves to a host.
QButtonGroup* EffectPanelController::segment(const QString& name) const {
    if (!m_container)
        return nullptr;
    QButtonGroup* group = m_container->findChild<QButtonGroup*>(name);
    if (!group)
        return nullptr;
    // A segment's index counts from 0 in the layout's order of its buttons.
    const QList<QAbstractButton*> buttons = group->buttons();
    // QButtonGroup hands out automatic ids from -2 downward, so two buttons may arrive as -2 and
    // -3 and leave as 0 and 1. The id -1 stays free to mean that no button is checked.
    for (int i = 0; i < buttons.size(); ++i)
        if (group->id(buttons[i]) != i)
            group->setId(buttons[i], i);
    return group;
}

// Covers the sliders and wells of all panels, whichever loader called it. Fields without an
// outlet, or whose control is absent, are passed over.
void EffectPanelController::loadSlidersAndWells() {
    for (const FieldDescriptor& f : m_look.fields()) {
        if (!f.outlet)
            continue;
        const QString name = QLatin1String(f.outlet);
        if (f.control == ControlKind::Slider) {
            if (auto* slider = outlet<FloatSlider>(name)) {
                const QSignalBlocker block(slider);
                slider->setFloatValue(m_look.realValue(f));
                // With the signals blocked, the handler from bindControls does not run, so the
                // readout has to be updated here. It shows the value the slider holds, not the one
                // read from the record.
                showSliderValue(name, slider->floatValue());
            }
        } else if (f.control == ControlKind::ColourWell) {
            if (auto* well = outlet<ColourWell>(name)) {
                const QSignalBlocker block(well);
                well->setColourBytes(m_look.colourValue(f));
            }
        }
    }
}

QString EffectPanelController::spinBoxName(const QString& sliderName) {
    return sliderName + QStringLiteral("Spin");
}

void EffectPanelController::addSpinBox(FloatSlider* slider, const QString& sliderName) {
    auto* spin = new QDoubleSpinBox;
    spin->setObjectName(spinBoxName(sliderName));
    spin->setDecimals(3);
    spin->setRange(double(slider->floatMinimum()), double(slider->floatMaximum()));
    spin->setSingleStep(double(slider->floatMaximum() - slider->floatMinimum()) / 100.0);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setAccelerated(true);
    // One value per edit: reported when Enter is pressed or the box is left,
    // not at every keystroke.
    spin->setKeyboardTracking(false);
    // Named after the slider's label (the slider's own tip shows its value).
    QString label;
    if (QWidget* panel = slider->window())
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->buddy() == slider)
                label = l->text().remove(QLatin1Char('&'));
    spin->setToolTip(
        label.isEmpty()
            ? QCoreApplication::translate("EffectPanelController", "Type a value and press Enter")
            : QCoreApplication::translate("EffectPanelController",
                                          "%1: type a value and press Enter")
                  .arg(label));
    spin->setAccessibleName(label.isEmpty() ? sliderName : label);
    QLabel* readout = outlet<QLabel>(sliderName + QStringLiteral("Value"));
    QWidget* beside = readout ? static_cast<QWidget*>(readout) : slider;
    QWidget* parent = beside->parentWidget();
    // The box takes the readout's place (or goes right after the slider).
    QBoxLayout* row = nullptr;
    if (parent)
        for (QBoxLayout* candidate : parent->findChildren<QBoxLayout*>())
            if (candidate->indexOf(beside) >= 0)
                row = candidate;
    if (row) {
        const int at = row->indexOf(beside);
        if (readout) {
            row->removeWidget(readout);
            delete readout;
        }
        row->insertWidget(readout ? at : at + 1, spin);
    } else {
        spin->setParent(parent);
    }
    connect(spin, &QDoubleSpinBox::valueChanged, slider,
            [slider](double typed) { slider->setFloatValueFromUser(float(typed)); });
}

void EffectPanelController::showSliderValue(const QString& sliderName, float value) {
    if (auto* spin = outlet<QDoubleSpinBox>(spinBoxName(sliderName))) {
        const QSignalBlocker block(spin);
        spin->setValue(double(value));
    }
}

// The controller still owns the panel it returns. A host must give it back through parkPanels
// before being destroyed: a destroyed panel is not built again, because the container still
// exists, and this would then return null.
QWidget* EffectPanelController::loadEffectView() {
    ensureLoaded();
    loadSlidersAndWells();
    return m_view;
}

QWidget* EffectPanelController::loadEffectView2() {
    ensureLoaded();
    for (const FieldDescriptor& f : m_look.fields()) {
        if (f.control != ControlKind::ImageList || f.texture == TextureSlot::Border || !f.outlet)
            continue;
        if (auto* list = outlet<GenericImageList>(QLatin1String(f.outlet)))
            list->setList(FolderOf(f));
    }
    loadSlidersAndWells();
    showTextureMarks();
    return m_effectView2;
}

QWidget* EffectPanelController::loadEffectView3() {
    ensureLoaded();
    for (const FieldDescriptor& f : m_look.fields()) {
        if (!f.outlet)
            continue;
        const QString name = QLatin1String(f.outlet);
        if (f.control == ControlKind::ImageList && f.texture == TextureSlot::Border) {
            if (auto* list = outlet<GenericImageList>(name)) {
                list->setDelegate(this);
                list->setList(FolderOf(f));
            }
        } else if (f.control == ControlKind::ColourWell && qstrcmp(f.name, "paperColor") == 0) {
            if (auto* well = outlet<ColourWell>(name)) {
                const QSignalBlocker block(well);
                well->setColourBytes(m_look.colourValue(f));
            }
        }
    }
    showTextureMarks();
    return m_borderView;
}

void EffectPanelController::showTextureMarks() {
    for (const FieldDescriptor& f : m_look.fields()) {
        if (f.control != ControlKind::ImageList || !f.outlet)
            continue;
        auto* list = outlet<GenericImageList>(QLatin1String(f.outlet));
        if (!list)
            continue;
        const QString name = m_look.nameValue(f);
        const char* none = f.texture == TextureSlot::Border ? LookController::kBorderNone
                                                            : LookController::kOverlayNone;
        list->setMarkedImage(name.isEmpty() ? QLatin1String(none) : name);
    }
}

// m_effectView3 is not in the list: it is either in the container already or inside the overlay
// panel, and then it moves along with it.
void EffectPanelController::parkPanels() {
    if (!m_container)
        return;
    for (QWidget* w : {m_view.data(), m_effectView2.data(), m_borderView.data()}) {
        if (!w || w->parentWidget() == m_container.get())
            continue;
        if (QWidget* host = w->parentWidget(); host && host->layout())
            host->layout()->removeWidget(w);
        w->hide();
        // Once the container is the parent again, destroying the former host no longer destroys
        // the panel.
        w->setParent(m_container.get());
    }
}

// ---------------------------------------------------------------------------
// Actions

void EffectPanelController::imageSelected(GenericImageList* list, const QString& title) {
    if (!list)
        return;
    const QString name = list->objectName();
    for (const FieldDescriptor& f : m_look.fields()) {
        if (f.control == ControlKind::ImageList && f.outlet && name == QLatin1String(f.outlet)) {
            m_look.imageSelected(f.texture, title);
            showTextureMarks(); // what the record took, not only what was clicked
            return;
        }
    }
}

// The parent is the state, not visibility: this stays true while the overlay panel itself is
// hidden or parked.
bool EffectPanelController::isEffectView3Shown() const {
    return m_effectView3 && m_effectView2 && m_effectView3->parentWidget() == m_effectView2;
}

// In an overlay panel of 300 by 400 the sub-panel gets y 45 and height 355. In one only 30 high
// the height is held at 0 instead of going negative. Callers must have checked that both panels
// exist.
void EffectPanelController::placeEffectView3() {
    const QRect r = m_effectView2->rect();
    m_effectView3->setGeometry(r.x(), r.y() + kOverlayStripHeight, r.width(),
                               qMax(0, r.height() - kOverlayStripHeight));
}

void EffectPanelController::overlayStyleChanged() {
    QButtonGroup* group = segment(QStringLiteral("overlayStyleSegment"));
    if (!group || !m_effectView3 || !m_effectView2)
        return;
    switch (group->checkedId()) {
    case 0:
        if (isEffectView3Shown()) {
            m_effectView3->hide();
            m_effectView3->setParent(m_container.get());
        }
        break;
    case 1:
        if (!isEffectView3Shown()) {
            // The order matters: setParent hides the widget, and geometry counts from the new
            // parent. So the parent comes first, then the position, then raising it above its
            // siblings, and showing it last.
            m_effectView3->setParent(m_effectView2);
            placeEffectView3();
            m_effectView3->raise();
            m_effectView3->show();
        }
        break;
    default:
        break;
    }
}

void EffectPanelController::ResetEffect() {
    m_look.ResetEffect();
    loadEffectView();
    showTextureMarks();
}

void EffectPanelController::okButton() {
    m_look.handleOK();
}
void EffectPanelController::cancelButton() {
    m_look.handleCancel();
}

// The sub-panel is in no layout, so nothing else would resize it. The event is passed on, and the
// overlay panel still handles its own resize.
bool EffectPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_effectView2 && event->type() == QEvent::Resize && isEffectView3Shown())
        placeEffectView3();
    return QObject::eventFilter(watched, event);
}
