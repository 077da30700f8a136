// PresetCategoryList: the preset browser. The upper part holds one tile per
// look (its category picture), the lower part a scrolling grid of the chosen
// look's presets (a 100 x 100 thumbnail with the name below each), and a bar
// along the bottom edge holds the button that switches delete mode, in which
// each preset shows a small close button.
//
// The view knows nothing of presets itself: it asks its delegate for the
// looks, asks a look for its preset names and thumbnails, and reports choices
// and deletions back to the delegate.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class GenericEffectController;
class GridKeyNavigator;
class ImageButton;
class ImageView;
class PresetListProtocol;
class QFontMetrics;
class QLabel;
class QScrollArea;
struct UiImage;

class PresetCategoryList : public QWidget {
    Q_OBJECT
  public:
    explicit PresetCategoryList(QWidget* parent = nullptr);
    ~PresetCategoryList() override;

    PresetListProtocol* delegate() const { return m_delegate; }
    // The tiles are placed, and the grid of the chosen look built, the first
    // time the view is shown with a delegate (or by buildStartViews() and
    // buildViews()).
    void setDelegate(PresetListProtocol* delegate);

    int selectedEffect() const { return m_selectedEffect; }
    bool isEditing() const { return m_isEditing; }

    // Places the look tiles in rows from the top-left corner: tile i at
    // (x, y) at its image's size; x advances by the width, and a new row
    // starts when x + w - 1 exceeds the view's width.
    void buildStartViews();
    // The height of the rows of tiles (the same rule).
    int getVerticalStartViewsHeight() const;
    // (Re)builds the preset grid of selectedEffect() and the bottom bar. A
    // built grid is built again, by the same rule, when the view's width
    // changes (e.g. it was built before the view had its final size).
    void buildViews();

    // Marks preset `name` of look `effectIndex` as the applied one (in its
    // grid, whenever that look's grid is shown); -1 marks none.
    void setMarkedPreset(int effectIndex, const QString& name);
    int markedEffect() const { return m_markedEffect; }
    const QString& markedPreset() const { return m_markedName; }

    // A preset's name for its label under the thumbnail: on one line when it
    // fits `width`, else broken at a space onto two, the second elided when
    // even two lines are too short (a single word too long is elided in the
    // middle). The lines are joined by a line feed.
    static QString labelText(const QString& name, const QFontMetrics& metrics, int width);

    // An optional view of the layout that changePaintStyle() removes.
    void setPresetList(QWidget* view) { m_presetList = view; }

    // Inspection (tests, the main window).
    const QList<ImageButton*>& tileButtons() const { return m_tiles; }
    const QList<ImageButton*>& presetButtons() const { return m_presetButtons; }
    const QList<ImageButton*>& deleteButtonList() const { return m_deleteButtons; }
    const QList<QLabel*>& nameLabels() const { return m_labels; }
    QScrollArea* scroller() const { return m_scroller; }
    QWidget* documentView() const { return m_document; }
    ImageView* bottomBar() const { return m_bar; }
    ImageButton* editButton() const { return m_editButton; }
    // Arrow keys, Home, End and Enter over the preset grid.
    GridKeyNavigator* keys() const { return m_keys; }

    // Tile and row placement as pure rules (for the view's width).
    struct TilePlacement {
        QList<QRect> frames;
        int height = 0;
    };
    static TilePlacement placeTiles(const QList<QSize>& tileSizes, int viewWidth);

    // The picture of a preset of the grid follows the delegate: its picture
    // on the open photo when it has one (presetPreview), else the stored
    // thumbnail. One preset's (its picture is ready), or every one's (the
    // pictures were dropped).
    void updatePresetPicture(int effectIndex, const QString& name);
    void updatePresetPictures();
    // Whether preset button `button` shows a picture made on the open photo.
    static bool showsPhotoPicture(const ImageButton* button);

    // Lists the presets of look `effectIndex` (its tile marked, its grid
    // built, an empty grid for a look without presets) without telling the
    // delegate: the browser follows a look made active elsewhere.
    void showCategory(int effectIndex);

  signals:
    // A tile's context menu asked to export the preset `name` of look `look`.
    void exportRequested(const QString& name, int look);

  public slots:
    // Action of a look tile (its tag is the look index).
    void categorySelected(int effectIndex);
    // Action of a preset button: reports its name and its look index.
    void presetClicked(const QString& name, int effectIndex);
    // Action of a close button: reports the deletion, rebuilds the grid and
    // ends delete mode.
    void deleteButtonClicked(const QString& name, int effectIndex);
    // Delete (key) or the context menu on a preset: the delegate asks and
    // deletes, the grid is rebuilt, and delete mode ends if it was on.
    void deletePreset(const QString& name, int effectIndex);
    // Inverts delete mode and shows or hides every close button.
    void switchEditMode();
    // Tells the delegate cancelPreset().
    void cancel();
    // Removes the presetList view from its parent.
    void changePaintStyle();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<GenericEffectController*> effects() const;
    QList<QSize> tileSizes() const;
    void layoutChrome();
    void discardGrid();
    void makeBottomBar();
    ImageButton* addPresetButton(const QString& name, QPoint at, GenericEffectController* effect,
                                 int effectIndex);
    void addDeleteButton(const QString& name, QPoint at, int effectIndex, const UiImage& image,
                         const UiImage& over);
    void scheduleReflow();
    void showMark();
    void showCategoryMark();
    void showPresetPicture(ImageButton* button, GenericEffectController* effect);

    PresetListProtocol* m_delegate = nullptr;
    int m_selectedEffect = 0;
    int m_markedEffect = -1;
    QString m_markedName;
    QPointer<QWidget> m_presetList;
    QScrollArea* m_scroller = nullptr;
    QWidget* m_document = nullptr;
    ImageView* m_bar = nullptr;
    ImageButton* m_editButton = nullptr;
    QList<ImageButton*> m_tiles;
    QList<ImageButton*> m_presetButtons;
    QList<ImageButton*> m_deleteButtons;
    QList<QLabel*> m_labels;
    GridKeyNavigator* m_keys = nullptr;
    int m_keysLook = -1; // the look whose presets the keys last walked
    bool m_isEditing = false;
    bool m_startViewsBuilt = false;
    int m_gridWidth = -1; // the width the grid was built for
    bool m_reflowPending = false;
};
