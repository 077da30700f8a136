// GridKeyNavigator: the keyboard for a grid of thumbnail buttons.
//
// The grid's scroll area takes the keyboard focus. While it has it, one tile
// is the current one and shows a focus ring; the arrow keys move it by one
// tile or one row, Home and End to the first and last tile, and Enter (or
// Space) clicks it, which applies it as a mouse click would. The current tile
// is only where the keyboard is: it is independent of the mark of the chosen
// tile, though the keyboard starts there when the grid first takes the focus.
// A tile clicked with the mouse becomes the current one.
#pragma once

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>

class ImageButton;
class QPoint;
class QScrollArea;
class QWidget;

class GridKeyNavigator : public QObject {
    Q_OBJECT
  public:
    // `grid` forwards its focus to the scroll area given to setTiles.
    explicit GridKeyNavigator(QWidget* grid);

    // The tiles in reading order (rows of equal y, left to right) inside
    // `scroller`. The current tile is kept by index, within the new count.
    void setTiles(const QList<ImageButton*>& tiles, QScrollArea* scroller);

    // -1 when the grid has no tiles.
    int current() const { return m_current; }
    void setCurrent(int index);
    // Back to the first tile (or the chosen one, once the grid has the focus),
    // as for a grid of other entries.
    void restart();

    // The tile `key` leads to from `from` among tiles whose rows hold
    // `columns` tiles (the last row may hold fewer); -1 for a key that does
    // not move.
    static int targetIndex(int key, int from, int count, int columns);

    // What deleting a tile does (a preset's question and removal); without
    // one, the tiles cannot be deleted. With one, Delete on the current tile
    // and the tiles' context menus ask for it, as the tile's own delete
    // button does.
    void setDeleter(std::function<void(ImageButton*)> deleter) { m_deleter = std::move(deleter); }
    // What exporting a tile does (a preset written to a file to share); with
    // one, the tiles' context menus offer it.
    void setExporter(std::function<void(ImageButton*)> exporter) {
        m_exporter = std::move(exporter);
    }
    // The context menu of a tile (a right-click): what a click does, then
    // Delete when the tiles can be deleted. Null when none is open.
    QMenu* contextMenu() const { return m_menu; }
    void showContextMenu(ImageButton* tile, const QPoint& globalPos);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int columns() const;
    void showRing(bool on);
    void syncToMark();

    QWidget* m_grid;
    QPointer<QScrollArea> m_scroller;
    QList<QPointer<ImageButton>> m_tiles;
    int m_current = -1;
    bool m_moved = false; // the keys or a click have chosen the current tile
    std::function<void(ImageButton*)> m_deleter;
    std::function<void(ImageButton*)> m_exporter;
    QPointer<QMenu> m_menu;
};
