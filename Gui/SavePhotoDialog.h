// SavePhotoDialog: the save dialog of a photo, with its image-type choice
// (the writable formats of the format table, in its order: 0 JPEG, 1 TIFF,
// 2 PNG, ...) as the dialog's name-filter list.
//
// The choice and the file name are kept in step: choosing a type gives the
// typed name that type's extension (holiday.png becomes holiday.JPG when JPEG
// is chosen), and typing a name with a known extension chooses its type.
// The written file always carries the chosen type's extension (see
// ForceExtension); the dialog asks before replacing an existing file of that
// final name, not of the name as typed, except for the photo being edited,
// about which the controller asks a question of its own. Below the type
// choice, the quality (enabled while a format that takes one is chosen).
#pragma once

#include "AppView.h"

#include <QFileDialog>

#include <optional>

class QDoubleSpinBox;
class QLabel;

class SavePhotoDialog : public QFileDialog {
    Q_OBJECT
  public:
    SavePhotoDialog(QWidget* parent, const SaveFileRequest& request);

    // The name filter of each item, in item order: one item per writable
    // format of the image layer's table (SaveFormats()).
    static QStringList nameFilters();
    // The item of a type, or -1 for a type that cannot be saved.
    static int itemOf(ImageFormatId type);
    // The extension the choice gives a name: "JPG", "TIF", "PNG", and "TIFF"
    // for any other item.
    static QString extensionForItem(int item);
    // `name` without its extension, then "." and the item's extension.
    static QString renameForItem(const QString& name, int item);
    // The item of a name's extension ("jpg"/"jpeg", "tif"/"tiff", "png", any
    // letter case), or -1.
    static int itemForName(const QString& name);

    int chosenItem() const;
    ImageFormatId chosenType() const;
    // The name in the file-name field.
    QString typedName() const;
    void setTypedName(const QString& name);
    // The quality field, 0.1 to 1.0 in steps of 0.05.
    QDoubleSpinBox* qualityField() const { return m_quality; }
    // The size the render is saved at: full, a long edge in pixels or a
    // percentage (items 0, 1, 2), and the number that goes with the last two.
    class QComboBox* sizeChoice() const {
        return m_sizeChoice;
    }
    class QSpinBox* sizeValue() const {
        return m_sizeValue;
    }
    ExportSize chosenSize() const;
    // After the dialog was accepted: the path that will be written.
    std::optional<SaveFileChoice> choice() const { return m_choice; }

  public slots:
    // The user picked item `item` of the type choice.
    void imageTypeChanged(int item);

  public:
    void accept() override;

    // The note that a format without transparency (JPEG) flattens the
    // transparent parts over white: shown while one is chosen for a render
    // with transparency.
    QLabel* flattenNote() const { return m_flattenNote; }

  private:
    void addQualityField(const SaveFileRequest& request);
    void addSizeFields(const SaveFileRequest& request);
    void addMetadataChoices(const SaveFileRequest& request);
    void typedNameEdited(const QString& text);
    void showFlattenNote();

    void updateQualityField();

    std::optional<SaveFileChoice> m_choice;
    QString m_editedPhoto;
    QDoubleSpinBox* m_quality = nullptr;
    class QComboBox* m_sizeChoice = nullptr;
    class QSpinBox* m_sizeValue = nullptr;
    void updateSizeValue();
    bool m_syncing = false;
    bool m_hasTransparency = false;
    QLabel* m_flattenNote = nullptr;
    class QCheckBox* m_keepMetadata = nullptr;
    class QCheckBox* m_keepLocation = nullptr;
};
