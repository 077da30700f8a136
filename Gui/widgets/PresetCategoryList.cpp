/*
 * Draws a preset browser with picture tiles for the looks on top, a scrolling grid of the chosen
 * look's presets below them and a bar along the bottom edge. Looks and preset names are read from
 * the delegate at each rebuild, so a new grid shows what changed there. buildViews() replaces the
 * whole grid but keeps the tiles and the bar; the chosen look, the applied preset and delete mode
 * live in members and are put back on the new buttons. Grid buttons carry the preset name as text
 * and the look index as tag, and clicks, marks and picture updates go by that pair.
 */
#include "PresetCategoryList.h"

#include "GenericEffectController.h"
#include "GridKeyNavigator.h"
#include "ImageButton.h"
#include "ImageConversion.h"
#include "LabelFont.h"
#include "PresetListProtocol.h"
#include "ThumbnailGrid.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

namespace {

// Taken off the height by both buildViews() and layoutChrome(), so that the grid ends where the
// bar begins.
constexpr int kBarHeight = 26;

// A placeholder size for a look whose picture is missing, so that it can still be chosen.
const QSize kMissingTileSize(100, 60);

// The property a preset button carries while it shows a picture made on the
// open photo.
constexpr const char* kPhotoPicture = "kestrovaPhotoPicture";

} // namespace

PresetCategoryList::PresetCategoryList(QWidget* parent)
    : QWidget(parent), m_keys(new GridKeyNavigator(this)) {
    // Delete on a preset, and its context menu, ask as its delete button does.
    // The grid is rebuilt once the key or the menu has returned.
    m_keys->setDeleter([this](ImageButton* tile) {
        // Copied now, because the tile may be gone when the queued call runs. With this view as
        // its context, the call is dropped if the view is destroyed first.
        const QString name = tile->text();
        const int look = tile->tag();
        QMetaObject::invokeMethod(
            this, [this, name, look] { deletePreset(name, look); }, Qt::QueuedConnection);
    });
    // Its context menu also exports a preset to a file to share.
    m_keys->setExporter([this](ImageButton* tile) {
        const QString name = tile->text();
        const int look = tile->tag();
        QMetaObject::invokeMethod(
            this, [this, name, look] { emit exportRequested(name, look); }, Qt::QueuedConnection);
    });
    // Qt then does not clear the background before painting, so paintEvent() has to fill the whole
    // exposed area or old pixels would stay.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// While the view still has a parent, that parent deletes it. The QPointer is null if it was
// deleted elsewhere, so it is not freed twice.
PresetCategoryList::~PresetCategoryList() {
    // A presetList view taken out of the layout by changePaintStyle() is ours to delete.
    if (m_presetList && !m_presetList->parent())
        delete m_presetList.data();
}

// The delegate is not owned: it must outlive this view or be replaced by null first. Tiles that
// are already built are kept when the delegate changes; buildStartViews() makes them anew.
void PresetCategoryList::setDelegate(PresetListProtocol* delegate) {
    m_delegate = delegate;
    if (m_delegate && isVisible() && !m_startViewsBuilt)
        buildStartViews();
}

// Asked anew on each call, so a stored look index may no longer fit the list. Callers check the
// range, and also the entry itself, before using it.
std::vector<GenericEffectController*> PresetCategoryList::effects() const {
    if (!m_delegate)
        return {};
    return m_delegate->getEffectList();
}

// For example, four 100 x 60 tiles in a view 300 wide: after the third, x is 300 and 300 + 100 - 1
// exceeds 300, so the fourth starts a row at y = 60. The height is then 60 + 60 = 120.
PresetCategoryList::TilePlacement PresetCategoryList::placeTiles(const QList<QSize>& tileSizes,
                                                                 int viewWidth) {
    TilePlacement placement;
    int x = 0, y = 0;
    int lastHeight = 0;
    for (const QSize& size : tileSizes) {
        const int w = size.width();
        const int h = size.height();
        placement.frames.append(QRect(x, y, w, h));
        lastHeight = h;
        x = x + w;
        // The next tile is taken to be as wide as this one.
        if (x + w - 1 > viewWidth) {
            y = y + h;
            x = 0;
        }
    }
    // When the last tile has just closed its row, y already includes that row: three such tiles
    // give 60, not 120.
    placement.height = y + (x != 0 ? lastHeight : 0);
    return placement;
}

// Built tiles already have their pictures' sizes, so these are read back. Before that the pictures
// are loaded just to be measured, with the same fallback size as in buildStartViews(), so both
// ways give the same rows.
QList<QSize> PresetCategoryList::tileSizes() const {
    QList<QSize> sizes;
    if (m_startViewsBuilt) {
        for (const ImageButton* tile : m_tiles)
            sizes.append(tile->size());
        return sizes;
    }
    for (GenericEffectController* effect : effects()) {
        const UiImage image = effect ? LoadOSImage(effect->presetPreviewImageName()) : UiImage{};
        sizes.append(image.isNull() ? kMissingTileSize : image.size());
    }
    return sizes;
}

void PresetCategoryList::buildStartViews() {
    // Deleted at once, not later as the grid is, so this must not be called from inside a tile's
    // own click.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const std::vector<GenericEffectController*> looks = effects();
    for (int i = 0; i < int(looks.size()); ++i) {
        GenericEffectController* effect = looks[size_t(i)];
        const UiImage image = effect ? LoadOSImage(effect->presetPreviewImageName()) : UiImage{};
        auto* tile = new ImageButton(this);
        tile->setObjectName(QStringLiteral("categoryTile%1").arg(i));
        // The tag is the index in the delegate's list. A null entry still gets a placeholder tile,
        // so later tiles keep their right index.
        tile->setTag(i);
        tile->setImage(image);
        tile->setImageScaling(ImageScaling::ProportionallyDown);
        tile->setPlaceholderFrame(true);
        tile->setHoverFrame(true);
        if (effect)
            tile->setToolTip(effect->getEffectName());
        tile->resize(image.isNull() ? kMissingTileSize : image.size());
        connect(tile, &ImageButton::clicked, this, [this, i] { categorySelected(i); });
        tile->show();
        m_tiles.append(tile);
    }
    // Set before layoutChrome(), which then measures the tiles instead of loading every picture
    // again.
    m_startViewsBuilt = true;
    showCategoryMark();
    layoutChrome();
}

void PresetCategoryList::showCategoryMark() {
    // The look whose presets the grid lists.
    for (ImageButton* tile : m_tiles)
        tile->setMarked(tile->tag() == m_selectedEffect);
}

int PresetCategoryList::getVerticalStartViewsHeight() const {
    return placeTiles(tileSizes(), width()).height;
}

void PresetCategoryList::discardGrid() {
    // The grid may be rebuilt from inside one of its own buttons' clicks, so
    // the old one is hidden now and deleted once that click has returned.
    if (m_scroller) {
        m_scroller->hide();
        m_scroller->setParent(nullptr);
        m_scroller->deleteLater();
        m_scroller = nullptr;
    }
    // The document and its buttons go with the scroller that owns them. The pointers are cleared
    // at once, so that nothing here reaches a button waiting to be deleted.
    m_document = nullptr;
    m_presetButtons.clear();
    m_deleteButtons.clear();
    m_labels.clear();
}

// Works for any value of m_selectedEffect: an index outside the list, or a null look, gives an
// empty grid. The focus has to be read before discardGrid() clears m_scroller.
void PresetCategoryList::buildViews() {
    // A rebuilt grid keeps the keyboard where the old one had it.
    const bool hadFocus = m_scroller && m_scroller->hasFocus();
    discardGrid();
    const std::vector<GenericEffectController*> looks = effects();
    GenericEffectController* effect =
        (m_selectedEffect >= 0 && m_selectedEffect < int(looks.size()))
            ? looks[size_t(m_selectedEffect)]
            : nullptr;
    const QStringList names = effect ? effect->listEffectPresets() : QStringList();
    const int count = int(names.size());
    const int top = getVerticalStartViewsHeight();

    makeBottomBar();

    m_scroller = MakeGridScroller(this);
    m_scroller->setObjectName(QStringLiteral("presetScroller"));
    // The height layoutChrome() will give the scroller further down. It is needed earlier here,
    // because the width left for the tiles is chosen with it.
    const int visibleHeight = height() - top - kBarHeight;
    const int boundsWidth = width();
    // The number of rows depends on the width, so the layout is passed as a function that tells
    // how high the document gets at a given content width.
    const int contentWidth = GridContentWidth(boundsWidth, visibleHeight, [&](int w) {
        return LayoutPresetGrid(w, boundsWidth, count).document.height();
    });
    const GridLayout grid = LayoutPresetGrid(contentWidth, boundsWidth, count);

    m_document =
        MakeGridDocument(m_scroller, grid.document, QStringLiteral("PresetCategoryListDocView"));

    const UiImage closeImage = LoadOSImage(QStringLiteral("butn-close.png"));
    const UiImage closeOver = LoadOSImage(QStringLiteral("butn-close-OVER.png"));
    const QFont labelFont = PresetLabelFont();
    const QFontMetrics metrics(labelFont);
    QPalette labelPalette;
    labelPalette.setColor(QPalette::WindowText, Qt::white);

    const int effectIndex = m_selectedEffect;
    // The pictures of the grid on screen are made before the others'.
    if (m_delegate && effect)
        m_delegate->presetsShown(effectIndex);
    for (int i = 0; i < count; ++i) {
        const QString& name = names[i];
        const QPoint at = grid.cells[i];

        ImageButton* button = addPresetButton(name, at, effect, effectIndex);
        addDeleteButton(name, at, effectIndex, closeImage, closeOver);

        auto* label = new QLabel(m_document);
        label->setFont(labelFont);
        label->setPalette(labelPalette);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText); // a name such as "<i>Tilt" is shown as typed
        // 96 leaves 2 pixels free on each side of the centred, 100 pixel wide label.
        label->setText(labelText(name, metrics, 96));
        label->setToolTip(name);
        label->setGeometry(QRect(at + QPoint(0, 100), QSize(100, kPresetLabelHeight)));
        m_labels.append(label);

        button->setAccessibleName(name);
    }
    // New buttons start without the mark of the applied preset, so it is put back after each
    // rebuild.
    showMark();
    // The close buttons lie above the thumbnails.
    for (ImageButton* close : m_deleteButtons)
        close->raise();

    // Remembered so that scheduleReflow() can tell when the view's width no longer matches the
    // grid.
    m_gridWidth = boundsWidth;
    layoutChrome();
    m_keys->setTiles(m_presetButtons, m_scroller);
    // Another look's presets start from the first tile.
    if (m_keysLook != effectIndex)
        m_keys->restart();
    m_keysLook = effectIndex;
    // Qt does not show a child added to a visible parent by itself, hence the explicit calls here
    // and for the bar.
    m_scroller->show();
    if (hadFocus)
        m_scroller->setFocus(Qt::OtherFocusReason);
    m_bar->show();
    m_bar->raise();
    m_editButton->show();
}

// The bar along the bottom edge and its delete-mode button, made once.
void PresetCategoryList::makeBottomBar() {
    // The bar and its button are made together, so code that finds m_bar set may use m_editButton
    // too.
    if (m_bar)
        return;
    m_bar = new ImageView(this);
    m_bar->setObjectName(QStringLiteral("buttonFloatingButtomBar"));
    m_bar->setImage(LoadOSImage(QStringLiteral("bar_bottom.png")));
    m_bar->setImageScaling(ImageScaling::AxesIndependently);
    m_editButton = new ImageButton(m_bar);
    m_editButton->setObjectName(QStringLiteral("EditButton"));
    m_editButton->setText(QStringLiteral("EditButton"));
    m_editButton->setToolTip(tr("Delete presets"));
    m_editButton->setImage(LoadOSImage(QStringLiteral("butn-add")));
    m_editButton->setAlternateImage(LoadOSImage(QStringLiteral("butn-add-over.png")));
    m_editButton->setImageScaling(ImageScaling::ProportionallyDown);
    connect(m_editButton, &ImageButton::clicked, this, &PresetCategoryList::switchEditMode);
}

// A preset's tile at `at` of the grid, showing its picture.
ImageButton* PresetCategoryList::addPresetButton(const QString& name, QPoint at,
                                                 GenericEffectController* effect, int effectIndex) {
    auto* button = new ImageButton(m_document);
    // The text and the tag must be set before showPresetPicture(), which reads the preset's name
    // and look from the button.
    button->setText(name);
    button->setTag(effectIndex);
    button->setToolTip(name);
    showPresetPicture(button, effect);
    button->setImageScaling(ImageScaling::ProportionallyDown);
    button->setPlaceholderFrame(true);
    button->setHoverFrame(true);
    button->setGeometry(QRect(at, QSize(100, 100)));
    connect(button, &ImageButton::clicked, this,
            [this, button] { presetClicked(button->text(), button->tag()); });
    m_presetButtons.append(button);
    return button;
}

// The delete button in a tile's corner, shown in delete mode.
void PresetCategoryList::addDeleteButton(const QString& name, QPoint at, int effectIndex,
                                         const UiImage& image, const UiImage& over) {
    auto* close = new ImageButton(m_document);
    close->setText(name);
    close->setTag(effectIndex);
    close->setToolTip(tr("Delete \"%1\"").arg(name));
    close->setImage(image);
    close->setAlternateImage(over);
    close->setImageScaling(ImageScaling::ProportionallyDown);
    close->setGeometry(QRect(at + QPoint(8, 0), QSize(17, 17)));
    // A button hidden explicitly stays hidden when the grid around it is shown. One built during
    // delete mode is visible from the start.
    close->setVisible(m_isEditing);
    // The click rebuilds the grid this button belongs to; the button outlives it because
    // discardGrid() only schedules the deletion.
    connect(close, &ImageButton::clicked, this,
            [this, close] { deleteButtonClicked(close->text(), close->tag()); });
    m_deleteButtons.append(close);
}

// If "Warm Summer" fits but "Warm Summer Evening" does not, "Warm Summer Evening Light" becomes
// "Warm Summer" over "Evening Light".
QString PresetCategoryList::labelText(const QString& name, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    // The longest first line that ends before a space and fits.
    qsizetype breakAt = -1;
    // indexOf() gives -1 after the last space, which ends the loop with the longest fitting break
    // kept in breakAt.
    for (qsizetype i = name.indexOf(QLatin1Char(' ')); i > 0;
         i = name.indexOf(QLatin1Char(' '), i + 1)) {
        if (metrics.horizontalAdvance(name.left(i)) > width)
            break;
        breakAt = i;
    }
    // Not even the text before the first space fits, so there is no place to break.
    if (breakAt < 0)
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    const QString rest = name.mid(breakAt + 1).trimmed();
    return name.left(breakAt) + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
}

// The effect must not be null, as the stored thumbnail is asked from it. buildViews() makes no
// preset buttons without a look, and the update methods check first.
void PresetCategoryList::showPresetPicture(ImageButton* button, GenericEffectController* effect) {
    const QString name = button->text();
    std::shared_ptr<const SxImageRgbaBytes> picture =
        m_delegate ? m_delegate->presetPreview(name, button->tag()) : nullptr;
    if (picture) {
        button->setImage(UiImage{GetNSImage(*picture), QImage()});
        // Written in both branches, since a button can go from a photo picture back to its
        // thumbnail.
        button->setProperty(kPhotoPicture, true);
    } else {
        button->setImage(LoadOSImage(effect->loadThumbImage(name)));
        button->setProperty(kPhotoPicture, false);
    }
}

bool PresetCategoryList::showsPhotoPicture(const ImageButton* button) {
    return button && button->property(kPhotoPicture).toBool();
}

void PresetCategoryList::updatePresetPicture(int effectIndex, const QString& name) {
    const std::vector<GenericEffectController*> looks = effects();
    if (effectIndex < 0 || effectIndex >= int(looks.size()) || !looks[size_t(effectIndex)])
        return;
    // The grid holds one look's presets, so a picture that becomes ready for another look matches
    // no button and changes nothing.
    for (ImageButton* button : m_presetButtons)
        if (button->tag() == effectIndex && button->text() == name)
            showPresetPicture(button, looks[size_t(effectIndex)]);
}

void PresetCategoryList::updatePresetPictures() {
    const std::vector<GenericEffectController*> looks = effects();
    for (ImageButton* button : m_presetButtons) {
        const int look = button->tag();
        if (look >= 0 && look < int(looks.size()) && looks[size_t(look)])
            showPresetPicture(button, looks[size_t(look)]);
    }
}

// The mark is kept even if that look's grid is not on screen; buildViews() applies it when it is.
void PresetCategoryList::setMarkedPreset(int effectIndex, const QString& name) {
    m_markedEffect = effectIndex;
    m_markedName = effectIndex >= 0 ? name : QString();
    showMark();
}

void PresetCategoryList::showMark() {
    // Both parts are compared, so a preset of the same name in another look is not marked.
    for (ImageButton* b : m_presetButtons)
        b->setMarked(m_markedEffect >= 0 && b->tag() == m_markedEffect &&
                     b->text() == m_markedName);
}

void PresetCategoryList::layoutChrome() {
    const PresetCategoryList::TilePlacement placement = placeTiles(tileSizes(), width());
    // Before the tiles are built there are frames but no buttons, so the loop stops at the shorter
    // list.
    for (int i = 0; i < m_tiles.size() && i < placement.frames.size(); ++i)
        m_tiles[i]->setGeometry(placement.frames[i]);
    if (m_bar) {
        // Qt counts y from the top, so the button's y is 26 - 3 - 17 = 6. In a view 300 wide its x
        // is 260.
        m_bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
        // (width - 40, 3) from the bar's lower-left corner, 17 x 17.
        m_editButton->setGeometry(width() - 40, kBarHeight - 3 - 17, 17, 17);
    }
    if (m_scroller) {
        const int top = placement.height;
        // In a view too low for tiles and bar the difference is negative, and the scroller gets
        // height 0.
        m_scroller->setGeometry(0, top, width(), std::max(0, height() - top - kBarHeight));
    }
}

void PresetCategoryList::showCategory(int effectIndex) {
    m_selectedEffect = effectIndex;
    showCategoryMark();
    buildViews();
}

// A look with presets gets its grid, and the delegate hears of the choice only if it wants a
// render on selection. A look without presets is reported directly.
void PresetCategoryList::categorySelected(int effectIndex) {
    m_selectedEffect = effectIndex;
    showCategoryMark();
    const std::vector<GenericEffectController*> looks = effects();
    GenericEffectController* effect = (effectIndex >= 0 && effectIndex < int(looks.size()))
                                          ? looks[size_t(effectIndex)]
                                          : nullptr;
    if (effect && !effect->listEffectPresets().isEmpty()) {
        buildViews();
        if (!m_delegate || !m_delegate->shouldCategorySelectRender())
            return;
    }
    // A tile has no title: the choice is reported with an empty name.
    presetClicked(QString(), effectIndex);
}

void PresetCategoryList::presetClicked(const QString& name, int effectIndex) {
    if (m_delegate)
        m_delegate->presetSelected(name, effectIndex);
}

void PresetCategoryList::deleteButtonClicked(const QString& name, int effectIndex) {
    if (m_delegate)
        m_delegate->presetDeleteButtonClicked(name, effectIndex);
    // The rebuild reads the names after the delegate has returned, so a preset that it kept is
    // listed again. The new close buttons are still visible then, until switchEditMode() hides
    // them.
    buildViews();
    switchEditMode();
}

void PresetCategoryList::deletePreset(const QString& name, int effectIndex) {
    if (m_delegate)
        m_delegate->presetDeleteButtonClicked(name, effectIndex);
    buildViews();
    // Reached with delete mode on or off. switchEditMode() inverts, so an unchecked call would
    // turn the mode on.
    if (m_isEditing)
        switchEditMode();
}

void PresetCategoryList::switchEditMode() {
    m_isEditing = !m_isEditing;
    for (ImageButton* close : m_deleteButtons)
        close->setVisible(m_isEditing);
}

void PresetCategoryList::cancel() {
    if (m_delegate)
        m_delegate->cancelPreset();
}

void PresetCategoryList::changePaintStyle() {
    if (!m_presetList)
        return;
    m_presetList->hide();
    // Without a parent the view belongs to this object, and the destructor frees it through
    // m_presetList, which still points to it.
    m_presetList->setParent(nullptr);
}

// Several resizes in one turn lead to one rebuild through m_reflowPending. A change of height
// alone needs none: layoutChrome() resizes the scroller.
void PresetCategoryList::scheduleReflow() {
    if (!m_scroller || m_gridWidth == width() || m_reflowPending)
        return;
    m_reflowPending = true;
    // Once the resizing has settled (one event-loop turn), not at every step.
    QTimer::singleShot(0, this, [this] {
        m_reflowPending = false;
        // Checked again, as the grid may have been rebuilt or the old width restored in the
        // meantime.
        if (m_scroller && m_gridWidth != width())
            buildViews();
    });
}

// The tiles come first because the grid starts below them. A grid built while the view was hidden
// is kept, and scheduleReflow() replaces it if the width has changed since.
void PresetCategoryList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_delegate && !m_startViewsBuilt)
        buildStartViews();
    // Open on the presets of the chosen look rather than on an empty panel.
    if (m_delegate && !m_scroller)
        buildViews();
    layoutChrome();
    scheduleReflow();
}

void PresetCategoryList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChrome();
    // A hidden view is not rebuilt while it is resized; showEvent() catches up.
    if (isVisible())
        scheduleReflow();
}

void PresetCategoryList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(24, 24, 24));
}
