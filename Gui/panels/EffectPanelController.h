// EffectPanelController: the one controller that drives a look's three panels.
//
// A look's panels come from its Qt Designer layout (named after the look's
// class: "Grunge", "Bleach", "PopArtGrunge"). The layout holds the main panel
// `effectView` (sliders, colour wells, the merge-style switch, OK, Cancel,
// Reset), the overlay panel `effectView2` (the overlay-style switch and the
// first texture picker), the sub-panel `effectView3` (the second texture
// picker, shown over the overlay panel by the overlay-style switch) and the
// border panel `borderView` (paper colour and border picker). Every control
// carries the outlet name of its field in the look's field table, and the
// bindings are made from that table alone: a field whose outlet the layout
// lacks, or holds as the wrong kind of widget, is reported in bindingErrors()
// and in the log rather than ignored. The labels beside the controls and the
// titles of their boxes come from the same table (the layouts leave them
// empty), so the window and `kestrova-cli --set` call a field alike.
//
// Loading controls from the record never writes back into the record
// (signals are blocked while the controls are set).
#pragma once

#include "GenericImageList.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class FloatSlider;
class LookController;
struct FieldDescriptor;
class QButtonGroup;
class QLabel;

class EffectPanelController : public QObject, public GenericImageListProtocol {
    Q_OBJECT
  public:
    explicit EffectPanelController(LookController& look, QObject* parent = nullptr);
    ~EffectPanelController() override;

    LookController& look() const { return m_look; }

    // The panel loaders. Each loads the layout the first time, then:
    // the main panel, with every slider and colour well set from the record;
    QWidget* loadEffectView();
    // the overlay panel: its two pickers list "Overlays", then sliders and
    // colour wells are set from the record;
    QWidget* loadEffectView2();
    // the border panel: its picker lists "Borders" and reports here, and the
    // paper colour well is set from the record.
    QWidget* loadEffectView3();

    // The panels (null before the layout is loaded).
    QWidget* view() const { return m_view; }
    QWidget* effectView2() const { return m_effectView2; }
    QWidget* effectView3() const { return m_effectView3; }
    QWidget* borderView() const { return m_borderView; }
    // Whether the second-texture sub-panel lies inside the overlay panel.
    bool isEffectView3Shown() const;

    // A control of the layout by its outlet name (null when absent), wherever
    // its panel is installed.
    template <class T> T* outlet(const QString& name) const {
        for (QWidget* root : {m_view.data(), m_effectView2.data(), m_effectView3.data(),
                              m_borderView.data(), m_container.get()}) {
            if (!root)
                continue;
            if (T* found = root->findChild<T*>(name))
                return found;
        }
        return nullptr;
    }
    QButtonGroup* segment(const QString& name) const;
    // The box beside a slider for typing its value ("<slider outlet>Spin").
    static QString spinBoxName(const QString& sliderName);

    // Fields of the table whose control the layout lacks or holds as another
    // kind of widget, one line each ("strengthSlider: no FloatSlider in layout
    // Grunge"); empty when every binding was made.
    const QStringList& bindingErrors() const { return m_bindingErrors; }

    // Takes the three panels back from whatever hosts hold them (another
    // look's panels are being installed); they stay loaded.
    void parkPanels();

    // Marks in each picker the texture or border the record names (the none
    // entry for an empty name). The loaders and a pick do this themselves.
    void showTextureMarks();

    // Whether a layout of that name is built into the program.
    static bool hasLayout(const QString& layoutName);

    // GenericImageListProtocol: a thumbnail of one of the pickers was clicked.
    void imageSelected(GenericImageList* list, const QString& title) override;

  public slots:
    // Shows or hides the second-texture sub-panel by the overlay-style switch:
    // segment 0 removes it, segment 1 places it over the overlay panel below
    // its top 45 pixels; anything else does nothing. No redraw.
    void overlayStyleChanged();
    // Every slider, colour and switch to its default (the textures and the
    // border stay), a redraw, then the main panel shows them.
    void ResetEffect();
    // The look's OK (a redraw) and Cancel (the application puts the record
    // back as it was when the panels were shown or at the last OK).
    void okButton();
    void cancelButton();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ensureLoaded();
    void bindControls();
    // The label and the box title beside f's control, from the field table.
    void showLabel(const FieldDescriptor& f);
    QWidget* controlOf(const FieldDescriptor& f) const;
    QLabel* labelOf(QWidget* control) const;
    void loadSlidersAndWells();
    void showSliderValue(const QString& sliderName, float value);
    void addSpinBox(FloatSlider* slider, const QString& sliderName);
    void placeEffectView3();

    LookController& m_look;
    std::unique_ptr<QWidget> m_container; // the layout's top-level widget
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_effectView2;
    QPointer<QWidget> m_effectView3;
    QPointer<QWidget> m_borderView;
    QStringList m_bindingErrors;
};
