/*
 * Builds a grid of picture tiles in which several can be chosen, each choice shown by a small mark
 * over its tile. The marks are the selection itself: a click toggles a mark's hidden state, the
 * clear button hides them all, and markedTitles() turns the hidden states back into file names.
 * Clicks are not reported one by one; handleImageListOkButton() hands over the whole list when it
 * is called.
 */
#include "GenericImageListSelect.h"

#include "GenericImageList.h"
#include "GridKeyNavigator.h"
#include "ImageButton.h"
#include "ImageConversion.h"
#include "Platform.h"
#include "ThumbnailGrid.h"

#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

GenericImageListSelect::GenericImageListSelect(QWidget* parent)
    : QWidget(parent), m_keys(new GridKeyNavigator(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

GenericImageListSelect::~GenericImageListSelect() = default;

void GenericImageListSelect::setList(const QString& list) {
    m_list = list;
    if (isVisible())
        buildViews();
}

QStringList GenericImageListSelect::listEdgeImages() const {
    return ListEdgeImages(m_list);
}

void GenericImageListSelect::buildViews() {
    // The grid is built once, so marks survive hiding and showing the widget again.
    if (m_scroller || m_list.isEmpty())
        return;
    const QString thumbFolder = Platform::ResourcePath() + "/Thumbnail_" + m_list;
    const QStringList names = ListEdgeImages(m_list);
    const int count = int(names.size());

    m_scroller = MakeGridScroller(this);
    m_scroller->setGeometry(rect());
    // The grid has no gaps; leave the scroll bar its room when it is needed.
    const int gridWidth = GridContentWidth(width(), height(), [&](int w) {
        return LayoutImageListSelect(w, count).document.height();
    });
    const GridLayout grid = LayoutImageListSelect(gridWidth, count);

    m_document = MakeGridDocument(m_scroller, grid.document,
                                  QStringLiteral("GenericImageListDocSelectView"));

    const UiImage checked = LoadOSImage(QStringLiteral("checked.png"));
    for (int i = 0; i < count; ++i) {
        const QString& name = names[i];
        const QPoint at = grid.cells[i];

        auto* button = new ImageButton(m_document);
        button->setText(name);
        button->setToolTip(QFileInfo(name).completeBaseName());
        // The index into both m_mainButtons and m_checkMarks. The two lists are filled together in
        // this loop and must stay in step, because buttonSelected() finds the mark by this number.
        button->setTag(i);
        button->setImage(LoadThumbnail(thumbFolder, name, 100));
        button->setPlaceholderFrame(true);
        button->setHoverFrame(true);
        button->setGeometry(QRect(at, QSize(100, 100)));
        connect(button, &ImageButton::clicked, this, &GenericImageListSelect::buttonSelected);
        m_mainButtons.append(button);

        auto* mark = new ImageView(m_document);
        mark->setTag(i);
        mark->setImage(checked);
        mark->setImageScaling(ImageScaling::ProportionallyDown);
        // Clicks on the mark belong to the thumbnail under it.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // Placed relative to the tile: for a cell at (200, 100) the mark sits at (250, 150), just
        // right of and below the middle.
        mark->setGeometry(QRect(at + QPoint(50, 50), QSize(17, 17)));
        // Hidden explicitly, since showing the scroll area would otherwise show the mark with it
        // and the tile would start out chosen.
        mark->hide();
        m_checkMarks.append(mark);
    }
    m_keys->setTiles(m_mainButtons, m_scroller);
    m_scroller->show();

    // The clear-all button keeps its place near the top-left corner, above the grid.
    m_clearAll = new ImageButton(this);
    m_clearAll->setObjectName(QStringLiteral("clearAllButton"));
    m_clearAll->setToolTip(tr("Clear all marks"));
    m_clearAll->setImage(LoadOSImage(QStringLiteral("butn-E1.png")));
    m_clearAll->setAlternateImage(LoadOSImage(QStringLiteral("butn-E1.png.png")));
    m_clearAll->setImageScaling(ImageScaling::ProportionallyDown);
    m_clearAll->setGeometry(QRect(5, 7, 23, 23));
    connect(m_clearAll, &ImageButton::clicked, this,
            &GenericImageListSelect::clearAllbuttonSelected);
    // A child created after its parent became visible stays hidden until shown. raise() puts it
    // above the scroll area, which covers the whole widget.
    m_clearAll->show();
    m_clearAll->raise();
}

void GenericImageListSelect::buttonSelected() {
    auto* button = qobject_cast<ImageButton*>(sender());
    if (!button)
        return;
    const int i = button->tag();
    if (i < 0 || i >= m_checkMarks.size())
        return;
    // isHidden() reports the mark's own state, whereas isVisible() is also false when a parent is
    // hidden. Passing it to setVisible() therefore flips the mark.
    m_checkMarks[i]->setVisible(m_checkMarks[i]->isHidden());
}

void GenericImageListSelect::clearAllbuttonSelected() {
    for (ImageView* mark : m_checkMarks)
        mark->hide();
}

QStringList GenericImageListSelect::markedTitles() const {
    QStringList titles;
    // Walks the tiles in grid order, so the result does not depend on the order of the clicks.
    for (int i = 0; i < m_mainButtons.size() && i < m_checkMarks.size(); ++i)
        if (!m_checkMarks[i]->isHidden())
            titles.append(m_mainButtons[i]->text());
    return titles;
}

void GenericImageListSelect::handleImageListOkButton() {
    // Collected once, so the delegate and the signal's receivers get the same names, even if the
    // delegate changes the marks. The list may be empty, and the marks stay as they are.
    const QStringList titles = markedTitles();
    if (m_delegate)
        m_delegate->imagesSelected(this, titles);
    emit imagesSelected(this, titles);
}

void GenericImageListSelect::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    buildViews();
}

void GenericImageListSelect::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_scroller)
        m_scroller->setGeometry(rect());
}

void GenericImageListSelect::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}
