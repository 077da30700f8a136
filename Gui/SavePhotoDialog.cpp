/*
 * Builds the save dialog on top of Qt's own widget dialog and turns what the user sets there into
 * a SaveFileChoice. An item number links the parts: the position of a format in SaveFormats() is
 * also its position in nameFilters(), so types, filters and extensions are converted through it.
 * The constructor fills the fields from the request and connects the signals last. From then on a
 * picked type renames the file, a typed extension picks the type, and both refresh the quality
 * field and the flatten note. accept() reads all fields once, settles the final path and stores
 * the result in m_choice.
 */
#include "SavePhotoDialog.h"

#include "AppController.h"
#include "Platform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTreeView>

#include <algorithm>

namespace {

// The file-name field of Qt's own dialog.
QLineEdit* NameField(const QFileDialog* dialog) {
    // Found by the object name Qt gives the field, so the result is null if the dialog has no such
    // child; callers test for that.
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

} // namespace

SavePhotoDialog::SavePhotoDialog(QWidget* parent, const SaveFileRequest& request)
    : QFileDialog(parent, tr("Save Photo")) {
    setObjectName(QStringLiteral("savePanel"));
    // Qt's own dialog on every desktop: the type choice needs its name field.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // Replacing is confirmed for the name that is really written (accept()).
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setLabelText(QFileDialog::FileType, tr("Image type:"));
    // The order matters: a filter can be selected only once it is in the list, and the name comes
    // after the type because choosing a filter may rewrite the extension of a name already there.
    setNameFilters(nameFilters());
    selectNameFilter(nameFilters().value(itemOf(request.preselected)));
    if (!request.startFolder.isEmpty())
        setDirectory(request.startFolder);
    selectFile(request.proposedName);
    // Room for the file list's size and date columns, read in full.
    resize(sizeHint().expandedTo(QSize(780, 480)));
    if (auto* details = findChild<QTreeView*>()) {
        QHeaderView* header = details->header();
        // A stretched last section would compete with the name column for the spare width.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all columns, which would otherwise set the name column back to
        // fitting its contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }

    m_editedPhoto = request.editedPhoto;
    addQualityField(request);
    addSizeFields(request);
    // Below the type choice, across the dialog.
    m_hasTransparency = request.hasTransparency;
    m_flattenNote = new QLabel(this);
    m_flattenNote->setObjectName(QStringLiteral("flattenNote"));
    m_flattenNote->setWordWrap(true);
    m_flattenNote->setTextFormat(Qt::PlainText);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_flattenNote, grid->rowCount(), 0, 1, grid->columnCount());
    // Needs the selected filter, m_hasTransparency and the label, all set above.
    showFlattenNote();

    addMetadataChoices(request);

    connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        imageTypeChanged(int(nameFilters().indexOf(filter)));
        updateQualityField();
        showFlattenNote();
    });
    // textEdited reports only the user's typing, not setText(), so a rename made by
    // imageTypeChanged() does not come back through typedNameEdited().
    if (QLineEdit* field = NameField(this))
        connect(field, &QLineEdit::textEdited, this, &SavePhotoDialog::typedNameEdited);
}

// The quality field, in a row of its own under the type choice.
void SavePhotoDialog::addQualityField(const SaveFileRequest& request) {
    m_quality = new QDoubleSpinBox(this);
    m_quality->setObjectName(QStringLiteral("quality"));
    m_quality->setRange(0.1, 1.0);
    m_quality->setSingleStep(0.05);
    m_quality->setDecimals(2);
    // The value follows the range and decimals because the spin box fits it to them: a request of
    // 0.05 would show as 0.10.
    m_quality->setValue(double(request.quality));
    m_quality->setToolTip(tr("1.00 is the highest quality, with full colour detail"));
    auto* qualityLabel = new QLabel(tr("Quality:"), this);
    qualityLabel->setBuddy(m_quality);
    // Qt's own dialog lays itself out in a grid: the field goes in a row of
    // its own under the type choice.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(qualityLabel, row, 0);
        grid->addWidget(m_quality, row, 1, Qt::AlignLeft);
    }
    // Reads the selected name filter, so the constructor has to choose the type before it adds
    // this field.
    updateQualityField();
}

// The size: the full size, or smaller by a long edge or a percentage.
void SavePhotoDialog::addSizeFields(const SaveFileRequest& request) {
    m_sizeChoice = new QComboBox(this);
    m_sizeChoice->setObjectName(QStringLiteral("sizeChoice"));
    // The positions 0, 1 and 2 are used as plain numbers in the switch below, in updateSizeValue()
    // and in chosenSize(); a change of order has to be made in all of them.
    m_sizeChoice->addItems({tr("Full size"), tr("Long edge in pixels"), tr("Percentage")});
    m_sizeValue = new QSpinBox(this);
    m_sizeValue->setObjectName(QStringLiteral("sizeValue"));
    auto* sizeLabel = new QLabel(tr("Size:"), this);
    sizeLabel->setBuddy(m_sizeChoice);
    m_sizeChoice->setToolTip(tr("A smaller size is made from the full-size render by "
                                "averaging; a photo is never enlarged"));
    switch (request.size.kind) {
    case ExportSize::Kind::Full:
        m_sizeChoice->setCurrentIndex(0);
        break;
    case ExportSize::Kind::LongEdge:
        m_sizeChoice->setCurrentIndex(1);
        break;
    case ExportSize::Kind::Scale:
        m_sizeChoice->setCurrentIndex(2);
        break;
    }
    // Sets the range and a default for the chosen item, so the request's number has to come
    // afterwards. Set earlier, a long edge of 3000 would be cut to the spin box's initial maximum
    // of 99 and then replaced by 2048.
    updateSizeValue();
    if (request.size.kind == ExportSize::Kind::LongEdge)
        m_sizeValue->setValue(request.size.longEdge);
    else if (request.size.kind == ExportSize::Kind::Scale)
        m_sizeValue->setValue(int(request.size.percent));
    // Connected after the request's number is in place; a later change of item deliberately starts
    // from that item's default.
    connect(m_sizeChoice, &QComboBox::currentIndexChanged, this, [this] { updateSizeValue(); });
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        auto* row = new QHBoxLayout;
        row->addWidget(m_sizeChoice);
        row->addWidget(m_sizeValue);
        row->addStretch(1);
        const int at = grid->rowCount();
        grid->addWidget(sizeLabel, at, 0);
        grid->addLayout(row, at, 1);
    }
}

// The metadata choices, in a row below Qt's own fields.
void SavePhotoDialog::addMetadataChoices(const SaveFileRequest& request) {
    m_keepMetadata = new QCheckBox(tr("Keep the photo's metadata"), this);
    m_keepMetadata->setObjectName(QStringLiteral("keepMetadata"));
    m_keepMetadata->setChecked(request.keepMetadata);
    m_keepLocation = new QCheckBox(tr("Keep its location"), this);
    m_keepLocation->setObjectName(QStringLiteral("keepLocation"));
    m_keepLocation->setChecked(request.keepLocation);
    m_keepLocation->setEnabled(request.keepMetadata);
    // Only the enabled state follows: the location box keeps its tick while greyed out, which is
    // why accept() combines both boxes.
    connect(m_keepMetadata, &QCheckBox::toggled, m_keepLocation, &QWidget::setEnabled);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        auto* row = new QHBoxLayout;
        row->addWidget(m_keepMetadata);
        row->addSpacing(16);
        row->addWidget(m_keepLocation);
        row->addStretch(1);
        grid->addLayout(row, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

QStringList SavePhotoDialog::nameFilters() {
    // "JPEG image (*.jpg *.JPG *.jpeg *.JPEG)", one per writable format.
    QStringList filters;
    // One filter is added per format, with none skipped, which keeps filter positions equal to the
    // items of itemOf().
    for (ImageFormatId type : SaveFormats()) {
        const ImageFormat& format = FormatInfo(type);
        QStringList names;
        for (const char* e : format.extensions)
            if (e)
                names << QString::fromLatin1(e);
        if (format.alias)
            names << QString::fromLatin1(format.alias);
        QStringList patterns;
        for (const QString& name : names)
            patterns << QStringLiteral("*.") + name << QStringLiteral("*.") + name.toUpper();
        filters
            << tr("%1 image (%2)").arg(QLatin1String(format.name), patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

int SavePhotoDialog::itemOf(ImageFormatId type) {
    const std::vector<ImageFormatId>& formats = SaveFormats();
    const auto it = std::find(formats.begin(), formats.end(), type);
    return it == formats.end() ? -1 : int(it - formats.begin());
}

// Any item outside the list, such as the -1 of a filter that was not found, gives "tiff".
QString SavePhotoDialog::extensionForItem(int item) {
    const std::vector<ImageFormatId>& formats = SaveFormats();
    if (item < 0 || item >= int(formats.size()))
        return QStringLiteral("tiff");
    // Lower case, as the first proposed name has it.
    return ExtensionFor(formats[size_t(item)]);
}

// Only the last suffix and its dot are removed: "scan.v2.png" with item -1 becomes "scan.v2.tiff".
// A name without a suffix, such as "holiday", just gains one.
QString SavePhotoDialog::renameForItem(const QString& name, int item) {
    QString base = name;
    const QFileInfo info(name);
    if (!info.suffix().isEmpty())
        base.chop(info.suffix().size() + 1);
    return base + QLatin1Char('.') + extensionForItem(item);
}

// Gives -1 in three cases: no extension, an extension FormatNamed() does not know, and a known
// format that is not among SaveFormats().
int SavePhotoDialog::itemForName(const QString& name) {
    const std::string ext = QFileInfo(name).suffix().toStdString();
    const ImageFormat* format = ext.empty() ? nullptr : FormatNamed(ext);
    return format ? itemOf(format->id) : -1;
}

// Falls back to PNG when the selected filter is not one of nameFilters().
int SavePhotoDialog::chosenItem() const {
    const int i = int(nameFilters().indexOf(selectedNameFilter()));
    return i < 0 ? itemOf(ImageFormatId::PNG) : i;
}

ImageFormatId SavePhotoDialog::chosenType() const {
    // The index is not checked, so this relies on PNG, the fallback of chosenItem(), being in
    // SaveFormats().
    return SaveFormats()[size_t(chosenItem())];
}

QString SavePhotoDialog::typedName() const {
    if (QLineEdit* field = NameField(this))
        return field->text();
    return QFileInfo(selectedFiles().value(0)).fileName();
}

void SavePhotoDialog::setTypedName(const QString& name) {
    if (QLineEdit* field = NameField(this))
        field->setText(name);
    else
        selectFile(name);
}

// Runs on every change of the size choice and replaces the number, since pixels and percent do not
// carry over to each other.
void SavePhotoDialog::updateSizeValue() {
    const int item = m_sizeChoice->currentIndex();
    m_sizeValue->setEnabled(item != 0);
    if (item == 1) {
        // The range is widened before the value is set: coming from percentages, with a maximum of
        // 100, 2048 would otherwise be cut to 100.
        m_sizeValue->setRange(1, 1000000);
        m_sizeValue->setSuffix(tr(" px"));
        m_sizeValue->setValue(2048);
    } else if (item == 2) {
        m_sizeValue->setRange(1, 100);
        m_sizeValue->setSuffix(QStringLiteral(" %"));
        m_sizeValue->setValue(50);
    } else {
        m_sizeValue->setSuffix(QString());
    }
}

ExportSize SavePhotoDialog::chosenSize() const {
    switch (m_sizeChoice->currentIndex()) {
    case 1:
        return ExportSize::withLongEdge(m_sizeValue->value());
    case 2:
        return ExportSize::scaled(m_sizeValue->value());
    // Covers item 0 and also -1, a combo box with nothing selected.
    default:
        return ExportSize::full();
    }
}

void SavePhotoDialog::updateQualityField() {
    m_quality->setEnabled(FormatInfo(chosenType()).takesQuality);
}

void SavePhotoDialog::showFlattenNote() {
    const ImageFormat& format = FormatInfo(chosenType());
    {
        // The formats that keep transparency, from the format table.
        QStringList keeping;
        for (ImageFormatId type : SaveFormats())
            if (FormatInfo(type).keepsAlpha)
                keeping << QLatin1String(FormatInfo(type).name);
        QString names = keeping.value(0);
        // Joins the names with commas and puts "or" before the last: A, B, C grows from "A" to "A,
        // B" to "A, B or C", while two names give "A or B".
        for (qsizetype i = 1; i < keeping.size(); ++i)
            names = i + 1 == keeping.size() ? tr("%1 or %2").arg(names, keeping[i])
                                            : tr("%1, %2").arg(names, keeping[i]);
        m_flattenNote->setText(tr("%1 has no transparency: the transparent parts of this photo "
                                  "will be flattened over white. Choose %2 to keep them.")
                                   .arg(QLatin1String(format.name), names));
    }
    // The text is renewed even while hidden; the note shows only if the photo has transparency and
    // the chosen format would lose it.
    m_flattenNote->setVisible(m_hasTransparency && !format.keepsAlpha);
}

void SavePhotoDialog::imageTypeChanged(int item) {
    if (m_syncing)
        return;
    const QString name = typedName();
    // An empty field stays empty instead of becoming a bare extension.
    if (name.isEmpty())
        return;
    setTypedName(renameForItem(name, item));
}

// Leaves the type alone while the extension is unfinished or unknown ("holiday.jp"), and when it
// already belongs to the chosen type, so going from "jpg" to "jpeg" changes nothing.
void SavePhotoDialog::typedNameEdited(const QString& text) {
    const int item = itemForName(text);
    if (item < 0 || item == chosenItem())
        return;
    // Choosing the filter in code may rewrite the name's extension; keep the
    // user's text exactly as typed.
    m_syncing = true;
    // While m_syncing is set, imageTypeChanged() returns at once and cannot rename the file under
    // the user's hands.
    selectNameFilter(nameFilters().value(item));
    // Written back only if it changed, because setText() moves the cursor to the end of the field.
    if (typedName() != text)
        setTypedName(text);
    m_syncing = false;
    updateQualityField();
    showFlattenNote();
}

void SavePhotoDialog::accept() {
    // The name field decides: a file still selected in the list (the proposed
    // name, say) must not win over the name the type choice or the user wrote.
    const QString name = typedName();
    // A relative name is resolved against the folder the dialog shows; an absolute one is kept as
    // it is.
    const QString typed =
        name.isEmpty() ? selectedFiles().value(0) : directory().absoluteFilePath(name);
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
        QFileDialog::accept(); // lets the dialog open the folder
        return;
    }
    const ImageFormatId type = chosenType();
    // Fixed before the existence test, so that the question below names the very file that will be
    // written.
    const QString path = ForceExtension(typed, type);
    // With no edited photo in the request, no path is exempt from the question.
    const bool editedPhoto = !m_editedPhoto.isEmpty() && Platform::IsSameFile(path, m_editedPhoto);
    if (QFileInfo::exists(path) && !editedPhoto) {
        QMessageBox ask(QMessageBox::Question, tr("Replace File?"),
                        tr("“%1” already exists in “%2”.\nDo you want to replace it?")
                            .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath()),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        ask.setDefaultButton(QMessageBox::Cancel);
        ask.setTextFormat(Qt::PlainText); // a file name is never markup
        // Any answer but Yes, closing the box included, leaves the dialog open and m_choice
        // untouched, so another name can be tried.
        if (ask.exec() != QMessageBox::Yes)
            return;
    }
    // Location counts only together with metadata, since its box may still be ticked while
    // disabled.
    m_choice = SaveFileChoice{path,
                              type,
                              float(m_quality->value()),
                              m_keepMetadata->isChecked(),
                              m_keepMetadata->isChecked() && m_keepLocation->isChecked(),
                              chosenSize()};
    // Goes past QFileDialog::accept(), which would work from the dialog's own file selection;
    // callers take the result from choice().
    QDialog::accept();
}
