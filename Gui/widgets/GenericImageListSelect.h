// GenericImageListSelect: the same kind of thumbnail grid in which clicks
// toggle check marks (multiple choice), with a clear-all button near the top
// left corner and a confirming action that reports every marked image.
// Built once, like GenericImageList; thumbnails not 100 pixels wide are
// resampled to 100 x 100 (bilinear).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class GenericImageListSelect;
class GridKeyNavigator;
class ImageButton;
class ImageView;
class QScrollArea;

class GenericImageListSelectProtocol {
  public:
    virtual ~GenericImageListSelectProtocol() = default;
    // The file names of all marked images, in list order.
    virtual void imagesSelected(GenericImageListSelect* list, const QStringList& titles) = 0;
};

class GenericImageListSelect : public QWidget {
    Q_OBJECT
  public:
    explicit GenericImageListSelect(QWidget* parent = nullptr);
    ~GenericImageListSelect() override;

    GenericImageListSelectProtocol* delegate() const { return m_delegate; }
    void setDelegate(GenericImageListSelectProtocol* delegate) { m_delegate = delegate; }
    const QString& list() const { return m_list; }
    void setList(const QString& list);

    QStringList listEdgeImages() const;
    void buildViews();

    // Inspection (tests, panels).
    QScrollArea* scroller() const { return m_scroller; }
    QWidget* documentView() const { return m_document; }
    ImageButton* clearAllButton() const { return m_clearAll; }
    const QList<ImageButton*>& mainButtonList() const { return m_mainButtons; }
    const QList<ImageView*>& checkedButtonList() const { return m_checkMarks; }
    // Arrow keys, Home, End and Enter (which toggles the mark) over the thumbnails.
    GridKeyNavigator* keys() const { return m_keys; }
    // Titles of the marked images, in list order.
    QStringList markedTitles() const;

  public slots:
    // Hides every check mark.
    void clearAllbuttonSelected();
    // Reports the marked images to the delegate and through imagesSelected;
    // the marks stay as they are.
    void handleImageListOkButton();

  signals:
    void imagesSelected(GenericImageListSelect* list, const QStringList& titles);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private slots:
    void buttonSelected();

  private:
    GenericImageListSelectProtocol* m_delegate = nullptr;
    QString m_list;
    QScrollArea* m_scroller = nullptr;
    QWidget* m_document = nullptr;
    ImageButton* m_clearAll = nullptr;
    QList<ImageButton*> m_mainButtons;
    QList<ImageView*> m_checkMarks;
    GridKeyNavigator* m_keys = nullptr;
};
