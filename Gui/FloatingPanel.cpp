/*
 * Builds a tool window that stacks a title, four hosts and a footer button in one column, and
 * switches between the hosts by visibility. Pages made elsewhere enter the first three hosts
 * through placeInHost, while the preset list is built here and stays for good. showHost and
 * setLookName store the shown host and the look name, and updateTitle turns the two into the
 * title. placeBeside sizes and moves the window from the main window's frame.
 */
#include "FloatingPanel.h"

#include "PresetCategoryList.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The layout made here is what pageIn and placeInHost later fetch with layout(), so a host must
// keep it.
QWidget* MakeHost(const char* name, QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(QLatin1String(name));
    auto* box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return host;
}

const char* HostTitle(FloatingPanel::Host h) {
    switch (h) {
    case FloatingPanel::Host::EffectControls:
        return "Adjust";
    case FloatingPanel::Host::Overlays:
        return "Textures";
    case FloatingPanel::Host::Borders:
        return "Borders";
    case FloatingPanel::Host::Presets:
        return "Presets";
    }
    return "";
}

} // namespace

FloatingPanel::FloatingPanel(QWidget* mainWindow) : QWidget(mainWindow, Qt::Tool) {
    setObjectName(QStringLiteral("floatingWindow"));
    setWindowTitle(QStringLiteral("Presets"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_title->setContentsMargins(12, 8, 12, 8);
    outer->addWidget(m_title);

    m_effectControls = MakeHost("effectControls", this);
    m_effectScroll = new QScrollArea(m_effectControls);
    m_effectScroll->setObjectName(QStringLiteral("effectControlsScroll"));
    m_effectScroll->setWidgetResizable(true);
    m_effectScroll->setFrameShape(QFrame::NoFrame);
    m_effectScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_effectControls->layout()->addWidget(m_effectScroll);
    m_overlayView = MakeHost("overlayView", this);
    m_borderView = MakeHost("borderView", this);
    m_presets = new PresetCategoryList(this);
    m_presets->setObjectName(QStringLiteral("presetCategoryList"));

    // The hosts share one column with equal stretch. A hidden widget takes no room there, so the
    // visible one fills it. Presets starts visible to match the initial m_shown.
    for (QWidget* h :
         {m_effectControls, m_overlayView, m_borderView, static_cast<QWidget*>(m_presets)}) {
        outer->addWidget(h, 1);
        h->setVisible(h == m_presets);
    }

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("panelFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(10, 6, 10, 8);
    row->addStretch(1);
    m_savePreset = new QPushButton(QStringLiteral("Save as Preset…"), footer);
    m_savePreset->setObjectName(QStringLiteral("savePresetButton"));
    m_savePreset->setToolTip(QStringLiteral("Keep the current look as a preset (Ctrl+Shift+S)"));
    m_savePreset->setAutoDefault(false);
    row->addWidget(m_savePreset);
    outer->addWidget(footer);
    connect(m_savePreset, &QPushButton::clicked, this, &FloatingPanel::savePresetRequested);

    // Three thumbnails of 100 pixels with their gaps, beside a scroll bar.
    setMinimumWidth(356);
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

// The layout of the effect host holds the scroll area itself, so its page is read from inside
// that. The preset host takes no pages and gives null.
QWidget* FloatingPanel::pageIn(Host which) const {
    if (which == Host::EffectControls)
        return m_effectScroll->widget();
    if (which == Host::Presets)
        return nullptr;
    QLayout* box = host(which)->layout();
    return box->count() > 0 ? box->itemAt(0)->widget() : nullptr;
}

// A page already in place is just shown again. A null page empties the host.
void FloatingPanel::placeInHost(Host which, QWidget* page) {
    if (which == Host::Presets || pageIn(which) == page) {
        if (page)
            page->show();
        return;
    }
    if (which == Host::EffectControls) {
        // takeWidget first: setWidget would delete the previous page.
        if (QWidget* old = m_effectScroll->takeWidget())
            old->hide();
        if (page)
            m_effectScroll->setWidget(page);
    } else {
        QLayout* box = host(which)->layout();
        // takeAt hands over the layout item, which is deleted here. Deleting it leaves the widget
        // alive, now hidden and without a parent, for its owner to take back.
        while (box->count() > 0) {
            QLayoutItem* item = box->takeAt(0);
            if (QWidget* old = item->widget()) {
                old->hide();
                old->setParent(nullptr);
            }
            delete item;
        }
        if (page)
            box->addWidget(page);
    }
    if (page)
        page->show();
}

void FloatingPanel::showHost(Host which) {
    m_shown = which;
    for (Host h : {Host::EffectControls, Host::Overlays, Host::Borders, Host::Presets})
        host(h)->setVisible(h == which);
    updateTitle();
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
}

void FloatingPanel::setLookName(const QString& name) {
    m_lookName = name;
    updateTitle();
}

// With the look "Bleach" and the Borders host the title is "Borders — Bleach"; the preset host, or
// an empty look name, gives the host's title alone.
void FloatingPanel::updateTitle() {
    const QString panel = QLatin1String(HostTitle(m_shown));
    const QString title = m_shown == Host::Presets || m_lookName.isEmpty()
                              ? panel
                              : QStringLiteral("%1 — %2").arg(panel, m_lookName);
    setWindowTitle(title);
    m_title->setText(title);
}

void FloatingPanel::placeBeside(const QWidget* mainWindow) {
    if (!mainWindow)
        return;
    const QRect frame = mainWindow->frameGeometry();
    QScreen* screen =
        mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // A main window 400 high gives 560, unless the screen offers less.
    const int h = qMin(qMax(frame.height(), 560), avail.height());
    // resize sets the inner height, so the window decoration is subtracted to make the framed
    // height h.
    resize(width(), h - (frameGeometry().height() - height()));
    // With frame.right() 999, a panel 356 wide and avail.right() 1279, x starts at 1007. As 1363
    // passes the edge, x becomes 923 and the panel overlaps the main window.
    int x = frame.right() + 8;
    if (x + frameGeometry().width() > avail.right())
        x = avail.right() - frameGeometry().width();
    // The inner qMax keeps the upper bound from falling below the lower one, which qBound
    // requires.
    const int y = qBound(avail.top(), frame.top(), qMax(avail.top(), avail.bottom() - h));
    move(qMax(avail.left(), x), y);
}
