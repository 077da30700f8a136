/*
 * Moves a keyboard position over a list of tiles and turns key presses into clicks, deletions or
 * context menus on the tile reached. An event filter on the scroll area receives focus and key
 * events; targetIndex works out the next index and setCurrent moves there, scrolls and redraws the
 * ring. The position is an index into weak tile pointers, so a destroyed tile leaves a null entry
 * that has to be tested before use. The ring is drawn by the tile at the current index, so it is
 * switched off before that index or the list changes and on again afterwards.
 */
#include "GridKeyNavigator.h"

#include "ImageButton.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>

#include <algorithm>

GridKeyNavigator::GridKeyNavigator(QWidget* grid) : QObject(grid), m_grid(grid) {}

// The old ring must go while the old list is still there, since showRing finds its tile through
// it.
void GridKeyNavigator::setTiles(const QList<ImageButton*>& tiles, QScrollArea* scroller) {
    showRing(false);
    m_tiles.clear();
    for (ImageButton* tile : tiles) {
        m_tiles.append(tile);
        // A click with the mouse moves the keyboard there too.
        connect(tile, &ImageButton::pressed, this, [this, tile] {
            // The index is looked up at press time because a later call may have reordered the
            // list; a tile no longer in it gives -1 and is ignored.
            const int index = int(m_tiles.indexOf(tile));
            if (index >= 0)
                setCurrent(index);
        });
        tile->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tile, &QWidget::customContextMenuRequested, this,
                [this, tile](const QPoint& at) { showContextMenu(tile, tile->mapToGlobal(at)); });
    }
    // The filter and focus proxy are set up only when the scroll area changes; passing null keeps
    // the previous one.
    if (scroller && scroller != m_scroller) {
        m_scroller = scroller;
        scroller->setFocusPolicy(Qt::StrongFocus);
        scroller->installEventFilter(this);
        m_grid->setFocusProxy(scroller);
    }
    // With the current index at 7 and five new tiles this gives 4; from -1 it gives 0.
    m_current = m_tiles.isEmpty() ? -1 : std::clamp(m_current, 0, int(m_tiles.size()) - 1);
    showRing(m_scroller && m_scroller->hasFocus());
}

void GridKeyNavigator::setCurrent(int index) {
    if (m_tiles.isEmpty() || index < 0 || index >= int(m_tiles.size()))
        return;
    showRing(false);
    m_current = index;
    // From here on syncToMark leaves the position alone, until restart clears the flag.
    m_moved = true;
    if (ImageButton* tile = m_tiles[m_current]) {
        if (m_scroller)
            m_scroller->ensureWidgetVisible(tile, 0, 0);
    }
    showRing(m_scroller && m_scroller->hasFocus());
}

void GridKeyNavigator::restart() {
    showRing(false);
    m_current = m_tiles.isEmpty() ? -1 : 0;
    m_moved = false;
    showRing(m_scroller && m_scroller->hasFocus());
}

// Counts the leading tiles that share the first tile's y, so the result follows the present
// layout; it is at least 1, which keeps the division in targetIndex valid.
int GridKeyNavigator::columns() const {
    if (m_tiles.isEmpty() || !m_tiles.first())
        return 1;
    const int firstRow = m_tiles.first()->y();
    int n = 0;
    for (const QPointer<ImageButton>& tile : m_tiles) {
        if (!tile || tile->y() != firstRow)
            break;
        ++n;
    }
    return std::max(n, 1);
}

int GridKeyNavigator::targetIndex(int key, int from, int count, int columns) {
    if (count <= 0)
        return -1;
    columns = std::max(columns, 1);
    from = std::clamp(from, 0, count - 1);
    switch (key) {
    case Qt::Key_Left:
        return std::max(from - 1, 0);
    case Qt::Key_Right:
        return std::min(from + 1, count - 1);
    case Qt::Key_Up:
        // In the top row there is no tile above, so the position stays rather than wrapping.
        return from - columns >= 0 ? from - columns : from;
    case Qt::Key_Down:
        if (from + columns < count)
            return from + columns;
        // From a row above a shorter last row: to that row's last tile.
        return (from / columns) < (count - 1) / columns ? count - 1 : from;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return -1;
    }
}

bool GridKeyNavigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_scroller)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        syncToMark();
        if (m_current < 0 && !m_tiles.isEmpty())
            m_current = 0;
        showRing(true);
        break;
    case QEvent::FocusOut:
        showRing(false);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is let through so that keypad arrows and Enter work like the main ones.
        if (key->modifiers() & ~(Qt::KeypadModifier))
            break; // shortcuts pass through
        if (m_tiles.isEmpty())
            break;
        // The mark may have moved since the focus came in, so the position is brought up to date
        // before any key acts on it.
        syncToMark();
        if (key->key() == Qt::Key_Delete && m_deleter) {
            if (m_current >= 0)
                if (ImageButton* tile = m_tiles[m_current]; tile && tile->isEnabled())
                    m_deleter(tile);
            return true;
        }
        if (key->key() == Qt::Key_Menu && m_current >= 0) {
            if (ImageButton* tile = m_tiles[m_current])
                showContextMenu(tile, tile->mapToGlobal(tile->rect().center()));
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Space) {
            if (m_current >= 0)
                if (ImageButton* tile = m_tiles[m_current]; tile && tile->isEnabled())
                    tile->click();
            return true;
        }
        const int target = targetIndex(key->key(), m_current, int(m_tiles.size()), columns());
        // A key that does not move is left to the scroll area; handled keys return true, so it
        // does not scroll by them as well.
        if (target < 0)
            break;
        setCurrent(target);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void GridKeyNavigator::showContextMenu(ImageButton* tile, const QPoint& globalPos) {
    if (!tile || !tile->isEnabled())
        return;
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(tile->window());
    menu->setObjectName(QStringLiteral("tileContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString name = tile->accessibleName().isEmpty() ? tile->text() : tile->accessibleName();
    // popup returns at once and the actions run later, when the tile may be gone; the weak pointer
    // turns null in that case.
    QPointer<ImageButton> target(tile);
    // What a click on the tile does, then its deletion where there is one.
    QAction* apply = menu->addAction(tr("&Apply “%1”").arg(name));
    apply->setObjectName(QStringLiteral("tileApplyAction"));
    connect(apply, &QAction::triggered, this, [target] {
        if (target)
            target->click();
    });
    if (m_exporter) {
        QAction* share = menu->addAction(tr("&Export “%1”…").arg(name));
        share->setObjectName(QStringLiteral("tileExportAction"));
        connect(share, &QAction::triggered, this, [this, target] {
            if (target && m_exporter)
                m_exporter(target);
        });
    }
    if (m_deleter) {
        menu->addSeparator();
        QAction* remove = menu->addAction(tr("&Delete “%1”…").arg(name));
        remove->setObjectName(QStringLiteral("tileDeleteAction"));
        connect(remove, &QAction::triggered, this, [this, target] {
            if (target && m_deleter)
                m_deleter(target);
        });
    }
    m_menu = menu;
    menu->popup(globalPos);
}

void GridKeyNavigator::syncToMark() {
    // Until the keys or the mouse have moved it, the keyboard is on the
    // chosen tile.
    if (m_moved)
        return;
    // The first marked tile wins; with none marked the position stays as it was.
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        if (m_tiles[i] && m_tiles[i]->isMarked()) {
            if (i != m_current) {
                showRing(false);
                m_current = i;
                showRing(m_scroller && m_scroller->hasFocus());
            }
            return;
        }
    }
}

void GridKeyNavigator::showRing(bool on) {
    if (m_current >= 0 && m_current < int(m_tiles.size()))
        if (ImageButton* tile = m_tiles[m_current])
            tile->setCurrentRing(on);
}
