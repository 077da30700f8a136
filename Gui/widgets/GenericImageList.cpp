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

#include <algorithm>

QStringList ListEdgeImages(const QString& list) {
    if (list.isEmpty())
        return {};
    const QString folder = Platform::ResourcePath() + "/" + list + "/";
    QStringList names;
    for (const QString& entry : Platform::ListFolder(folder)) {
        const QString name = QFileInfo(entry).fileName();
        const bool listed =
            name.endsWith(".jpg", Qt::CaseSensitive) || name.endsWith(".JPG", Qt::CaseSensitive) ||
            name.endsWith(".png", Qt::CaseSensitive) || name.endsWith(".PNG", Qt::CaseSensitive);
        if (listed && QFileInfo(folder + name).isFile())
            names.append(name);
    }
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

GenericImageList::GenericImageList(QWidget* parent)
    : QWidget(parent), m_keys(new GridKeyNavigator(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

GenericImageList::~GenericImageList() = default;

void GenericImageList::setList(const QString& list) {
    m_list = list;
    if (isVisible())
        buildViews();
}

void GenericImageList::buildViews() {
    if (m_scroller || m_list.isEmpty())
        return;
    const QString thumbFolder = Platform::ResourcePath() + "/Thumbnail_" + m_list;
    const QStringList names = ListEdgeImages(m_list);

    m_scroller = MakeGridScroller(this);
    m_scroller->setGeometry(rect());
    const int boundsWidth = width();
    const int contentWidth = GridContentWidth(boundsWidth, height(), [&](int w) {
        return LayoutImageList(w, boundsWidth, int(names.size())).document.height();
    });
    const GridLayout grid = LayoutImageList(contentWidth, boundsWidth, int(names.size()));

    m_document =
        MakeGridDocument(m_scroller, grid.document, QStringLiteral("GenericImageListDocView"));
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        auto* button = new ImageButton(m_document);
        button->setText(name);
        button->setToolTip(QFileInfo(name).completeBaseName());
        button->setTag(i);
        button->setImage(LoadThumbnail(thumbFolder, name));
        button->setImageScaling(ImageScaling::ProportionallyDown);
        button->setPlaceholderFrame(true);
        button->setHoverFrame(true);
        button->setGeometry(QRect(grid.cells[i], QSize(100, 100)));
        connect(button, &ImageButton::clicked, this, &GenericImageList::buttonSelected);
        m_buttons.append(button);
    }
    m_keys->setTiles(m_buttons, m_scroller);
    m_scroller->show();
}

void GenericImageList::buttonSelected() {
    auto* button = qobject_cast<ImageButton*>(sender());
    if (!button)
        return;
    const QString title = button->text();
    if (m_delegate)
        m_delegate->imageSelected(this, title);
    emit imageSelected(this, title);
}

void GenericImageList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    buildViews();
}

void GenericImageList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_scroller)
        m_scroller->setGeometry(rect());
}

void GenericImageList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}
