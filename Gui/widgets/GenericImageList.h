// GenericImageList: a scrolling grid of 100 x 100 thumbnail buttons of one
// resource sub-folder; a click reports the file name at once (single choice).
//
// The full-size images live in <resources>/<list>/, their thumbnails under the
// same names in <resources>/Thumbnail_<list>/. The grid is built once, the
// first time the view is shown (or buildViews() is called) with `list` set;
// changing `list` or the folder afterwards does not change a built grid.
// Resizing resizes the scroll area but does not reflow the grid.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class GenericImageList;
class GridKeyNavigator;
class ImageButton;
class QScrollArea;

// Receives the pick of a GenericImageList.
class GenericImageListProtocol {
  public:
    virtual ~GenericImageListProtocol() = default;
    // `title` is the clicked image's file name, extension included. Every
    // click arrives, also a repeated click on the same image.
    virtual void imageSelected(GenericImageList* list, const QString& title) = 0;
};

// The name shown for the image `file` of <resources>/<list>/ (its tooltip and
// accessible name): the one <resources>/TextureNames.txt gives it
// ("<list>/<file>\t<name>" lines), "None" for a none entry ("a-none.png",
// "0a-none.png"), else the file name without its extension.
QString ImageTitle(const QString& list, const QString& file);

// The names listed in <resources>/<list>/: files ending exactly in ".jpg",
// ".JPG", ".png" or ".PNG", last path component only, sorted without regard
// to case. An unreadable or missing folder gives an empty list.
QStringList ListEdgeImages(const QString& list);

class GenericImageList : public QWidget {
    Q_OBJECT
  public:
    explicit GenericImageList(QWidget* parent = nullptr);
    ~GenericImageList() override;

    GenericImageListProtocol* delegate() const { return m_delegate; }
    void setDelegate(GenericImageListProtocol* delegate) { m_delegate = delegate; }
    const QString& list() const { return m_list; }
    // Names the folder; builds the grid at once when the view is already shown.
    void setList(const QString& list);

    QStringList listEdgeImages() const { return ListEdgeImages(m_list); }
    // Builds the grid; does nothing once built or while `list` is empty.
    // After the tiles comes the "+" tile, which adds a file of the user's own.
    void buildViews();
    // The "+" tile's work: copies the picture at `path` into the user's own
    // folder of the list (LookController::ownTextureFolder) under its name,
    // or "<name>-2" ... when that is taken, and rebuilds the grid. A file that
    // does not decode, or a border that is no PNG, is refused: answers why
    // (naming the file), else an empty string.
    QString addOwnFile(const QString& path);
    // The "+" tile, null before the grid is built.
    ImageButton* addTile() const { return m_addTile; }

    // Marks the image of that file name as the chosen one (compared without
    // regard to case; none marked when no image has it). A click marks the
    // clicked image; the owner sets the mark again whenever the choice changes
    // elsewhere (a preset, a random look).
    void setMarkedImage(const QString& file);
    const QString& markedImage() const { return m_marked; }

    // Inspection (tests, panels).
    QScrollArea* scroller() const { return m_scroller; }
    QWidget* documentView() const { return m_document; }
    const QList<ImageButton*>& buttons() const { return m_buttons; }
    // Arrow keys, Home, End and Enter over the thumbnails.
    GridKeyNavigator* keys() const { return m_keys; }

  signals:
    // Sent with every click, after the delegate was told.
    void imageSelected(GenericImageList* list, const QString& title);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private slots:
    void buttonSelected();

  private:
    void showMark();

    GenericImageListProtocol* m_delegate = nullptr;
    QString m_list;
    QString m_marked;
    QScrollArea* m_scroller = nullptr;
    QWidget* m_document = nullptr;
    QList<ImageButton*> m_buttons;
    ImageButton* m_addTile = nullptr;
    void askForOwnFile();
    GridKeyNavigator* m_keys = nullptr;
};
