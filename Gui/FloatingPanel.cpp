/*
 * Stacks four host widgets and a footer in one column and switches between the hosts by visibility
 * alone. Three hosts are empty boxes that placeInHost fills with a page owned elsewhere; the
 * fourth is the preset list itself, which is never swapped. The host shown and the look's name are
 * remembered, and updateTitle rebuilds the title from both whenever either changes. placeInSight
 * is plain rectangle arithmetic and touches no widget.
 */
#include "FloatingPanel.h"

#include "PresetCategoryList.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The box layout made here is what pageIn and placeInHost later reach through layout().
QWidget* MakeHost(const char* name, QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(QLatin1String(name));
    auto* box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return host;
}

// Gives the untranslated words, marked for the translation tools; updateTitle passes them to tr,
// so a language is looked up at each call.
const char* HostTitle(FloatingPanel::Host h) {
    switch (h) {
    case FloatingPanel::Host::EffectControls:
        return QT_TRANSLATE_NOOP("FloatingPanel", "Adjust");
    case FloatingPanel::Host::Overlays:
        return QT_TRANSLATE_NOOP("FloatingPanel", "Textures");
    case FloatingPanel::Host::Borders:
        return QT_TRANSLATE_NOOP("FloatingPanel", "Borders");
    case FloatingPanel::Host::Presets:
        return QT_TRANSLATE_NOOP("FloatingPanel", "Presets");
    }
    return "";
}

} // namespace

FloatingPanel::FloatingPanel(QWidget* mainWindow) : QDockWidget(mainWindow) {
    // The object name keys the dock in the main window's saved state.
    setObjectName(QStringLiteral("floatingWindow"));
    setWindowTitle(tr("Presets"));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto* contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("panelContents"));
    auto* outer = new QVBoxLayout(contents);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setWidget(contents);

    // The look's main panel scrolls its own controls and pins its answers.
    m_effectControls = MakeHost("effectControls", contents);
    m_overlayView = MakeHost("overlayView", contents);
    m_borderView = MakeHost("borderView", contents);
    m_presets = new PresetCategoryList(contents);
    m_presets->setObjectName(QStringLiteral("presetCategoryList"));

    for (QWidget* h :
         {m_effectControls, m_overlayView, m_borderView, static_cast<QWidget*>(m_presets)}) {
        outer->addWidget(h, 1);
        // Agrees with m_shown, which starts as Presets. A hidden host takes no room in the layout,
        // so the visible one gets all the height above the footer.
        h->setVisible(h == m_presets);
    }

    auto* footer = new QWidget(contents);
    footer->setObjectName(QStringLiteral("panelFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(10, 6, 10, 8);
    row->addStretch(1);
    m_savePreset = new QPushButton(tr("Save as Preset…"), footer);
    m_savePreset->setObjectName(QStringLiteral("savePresetButton"));
    m_savePreset->setToolTip(tr("Keep the current look as a preset (Ctrl+Shift+S)"));
    m_savePreset->setAutoDefault(false);
    row->addWidget(m_savePreset);
    outer->addWidget(footer);
    connect(m_savePreset, &QPushButton::clicked, this, &FloatingPanel::savePresetRequested);

    // Three thumbnails of 100 pixels with their gaps, beside a scroll bar.
    contents->setMinimumWidth(340);
    resize(356, 640);
    updateTitle();
}

QWidget* FloatingPanel::host(Host which) const {
    switch (which) {
    case Host::EffectControls:
        return m_effectControls;
    case Host::Overlays:
        return m_overlayView;
    case Host::Borders:
        return m_borderView;
    case Host::Presets:
        return m_presets;
    }
    return nullptr;
}

QWidget* FloatingPanel::pageIn(Host which) const {
    // The preset list is the host, not a page inside one.
    if (which == Host::Presets)
        return nullptr;
    QLayout* box = host(which)->layout();
    return box->count() > 0 ? box->itemAt(0)->widget() : nullptr;
}

void FloatingPanel::placeInHost(Host which, QWidget* page) {
    // A page already in place is only shown again. A null page empties the host.
    if (which == Host::Presets || pageIn(which) == page) {
        if (page)
            page->show();
        return;
    }
    {
        QLayout* box = host(which)->layout();
        while (box->count() > 0) {
            QLayoutItem* item = box->takeAt(0);
            if (QWidget* old = item->widget()) {
                old->hide();
                // Without a parent the old page is no longer deleted along with this panel; its
                // owner has to keep track of it.
                old->setParent(nullptr);
            }
            // Deletes the layout's item, not the widget it stood for.
            delete item;
        }
        if (page)
            box->addWidget(page);
    }
    // A page hidden when it was taken out earlier stays hidden in a layout until it is shown
    // explicitly.
    if (page)
        page->show();
}

void FloatingPanel::showHost(Host which, bool bringForward) {
    m_shown = which;
    for (Host h : {Host::EffectControls, Host::Overlays, Host::Borders, Host::Presets})
        host(h)->setVisible(h == which);
    updateTitle();
    if (!bringForward)
        return;
    if (!isVisible())
        show();
    // A docked panel is part of the main window, so it does not take the focus from it.
    if (isFloating()) {
        raise();
        activateWindow();
    }
}

QRect FloatingPanel::placeInSight(const QRect& panel, const QRect& mainFrame, const QRect& buttons,
                                  const QRect& screen) {
    const QRect r(panel.topLeft(), panel.size().boundedTo(screen.size()));
    auto clear = [&](const QRect& p) { return screen.contains(p) && !p.intersects(buttons); };
    if (clear(r))
        return r;
    // QRect::bottom() is the last row inside, hence the + 1: on a screen of rows 0 to 1079 a panel
    // 640 high gets a top of at most 440.
    const int y = std::clamp(r.top(), screen.top(), screen.bottom() + 1 - r.height());
    // Right of the main window is tried before left; each place touches the frame without
    // overlapping it.
    for (const QPoint& at :
         {QPoint(mainFrame.right() + 1, y), QPoint(mainFrame.left() - r.width(), y)}) {
        const QRect beside(at, r.size());
        if (clear(beside))
            return beside;
    }
    QRect over(QPoint(std::clamp(r.left(), screen.left(), screen.right() + 1 - r.width()), y),
               r.size());
    // Over the main window: above its buttons when that leaves a usable panel.
    constexpr int kShortest = 240;
    // With buttons at 500 and the screen's top at 0, a panel 640 high is cut to 500 and starts at
    // 0; with buttons at 900 it keeps its 640 and starts at 260. With less than 240 above them it
    // stays over the buttons.
    if (over.intersects(buttons) && buttons.top() - screen.top() >= kShortest) {
        const int height = std::min(r.height(), buttons.top() - screen.top());
        over = QRect(over.left(), buttons.top() - height, r.width(), height);
    }
    return over;
}

void FloatingPanel::setLookName(const QString& name) {
    m_lookName = name;
    updateTitle();
}

void FloatingPanel::updateTitle() {
    const QString panel = tr(HostTitle(m_shown));
    // The presets belong to no single look, so their title leaves the name out.
    const QString title = m_shown == Host::Presets || m_lookName.isEmpty()
                              ? panel
                              : QStringLiteral("%1 — %2").arg(panel, m_lookName);
    setWindowTitle(title);
}
