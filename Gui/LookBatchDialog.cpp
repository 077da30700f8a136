/*
 * Gathers photos, a folder and save choices into a LookBatchRequest and runs it as a LookBatch on
 * a worker thread. A non-null m_batch means that a batch is running: updateFields, start, cancel
 * and reject all go by it. The worker touches no widget; it posts showProgress and, last,
 * finishBatch to the dialog's event queue. finishBatch joins the thread and moves the batch to
 * m_last, which makes the fields usable again.
 */
#include "LookBatchDialog.h"

#include "AppController.h"
#include "Platform.h"
#include "SavePhotoDialog.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

// The photo and save choices go into m_fields so that one call can disable them all during a
// batch; the progress, summary and buttons stay outside it and remain usable. `look` is kept and
// asked again at each start, so the batch takes the look as it is then, not as it was when the
// dialog opened.
LookBatchDialog::LookBatchDialog(QWidget* parent, LookSource look)
    : QDialog(parent), m_lookSource(std::move(look)) {
    setObjectName(QStringLiteral("lookBatchDialog"));
    setWindowTitle(tr("Apply Look to Photos"));
    auto* box = new QVBoxLayout(this);
    m_fields = new QWidget(this);
    auto* grid = new QGridLayout(m_fields);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;

    m_lookLabel = new QLabel(m_fields);
    m_lookLabel->setObjectName(QStringLiteral("batchLook"));
    grid->addWidget(new QLabel(tr("Look:"), m_fields), row, 0);
    grid->addWidget(m_lookLabel, row++, 1, 1, 2);

    row = addPhotoRows(grid, row);
    addSaveChoiceRows(grid, row);
    grid->setColumnStretch(1, 1);
    box->addWidget(m_fields, 1);

    addProgressAndButtons(box);

    // Without a look source the title stays empty, and requestFromFields leaves the request's look
    // members at their defaults.
    m_lookTitle = m_lookSource ? m_lookSource().title : QString();
    m_lookLabel->setText(m_lookTitle);
    resize(sizeHint().expandedTo(QSize(720, 560)));
    updateFields();
}

// The photos to render and the folder to save into, from `row` of the
// grid on; the next free row.
int LookBatchDialog::addPhotoRows(QGridLayout* grid, int row) {
    m_photos = new QListWidget(m_fields);
    m_photos->setObjectName(QStringLiteral("batchPhotos"));
    m_photos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* photosLabel = new QLabel(tr("Photos:"), m_fields);
    photosLabel->setBuddy(m_photos);
    auto* addFiles = new QPushButton(tr("Add &Photos…"), m_fields);
    addFiles->setObjectName(QStringLiteral("batchAddPhotos"));
    auto* addFolder = new QPushButton(tr("Add &Folder…"), m_fields);
    addFolder->setObjectName(QStringLiteral("batchAddFolder"));
    auto* remove = new QPushButton(tr("&Remove"), m_fields);
    remove->setObjectName(QStringLiteral("batchRemove"));
    auto* side = new QVBoxLayout;
    side->addWidget(addFiles);
    side->addWidget(addFolder);
    side->addWidget(remove);
    side->addStretch(1);
    grid->addWidget(photosLabel, row, 0, Qt::AlignTop);
    grid->addWidget(m_photos, row, 1);
    grid->addLayout(side, row++, 2);
    connect(addFiles, &QPushButton::clicked, this, &LookBatchDialog::choosePhotos);
    connect(addFolder, &QPushButton::clicked, this, &LookBatchDialog::chooseFolderOfPhotos);
    connect(remove, &QPushButton::clicked, this, [this] {
        // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a list
        // of its own, so the deletions do not disturb the loop over it.
        qDeleteAll(m_photos->selectedItems());
        updateFields();
    });

    m_outFolder = new QLineEdit(m_fields);
    m_outFolder->setObjectName(QStringLiteral("batchOutFolder"));
    auto* outLabel = new QLabel(tr("Save into:"), m_fields);
    outLabel->setBuddy(m_outFolder);
    auto* chooseOut = new QPushButton(tr("C&hoose…"), m_fields);
    chooseOut->setObjectName(QStringLiteral("batchChooseOutFolder"));
    grid->addWidget(outLabel, row, 0);
    grid->addWidget(m_outFolder, row, 1);
    grid->addWidget(chooseOut, row++, 2);
    connect(chooseOut, &QPushButton::clicked, this, &LookBatchDialog::chooseOutFolder);
    connect(m_outFolder, &QLineEdit::textChanged, this, [this] { updateFields(); });
    const QString last = Platform::SettingText(Platform::Settings::kLastDirectoryForSave);
    if (!last.isEmpty() && Platform::IsFolder(last))
        m_outFolder->setText(last);
    return row;
}

// The format, quality and size, as the save dialog offers them, and the
// metadata and replacing choices, from `row` of the grid on; the next free row.
int LookBatchDialog::addSaveChoiceRows(QGridLayout* grid, int row) {
    m_format = new QComboBox(m_fields);
    m_format->setObjectName(QStringLiteral("batchFormat"));
    // The items follow the order of SaveFormats(), because requestFromFields and updateFields use
    // the combo box's index as an index into it.
    for (ImageFormatId type : SaveFormats())
        m_format->addItem(QLatin1String(FormatInfo(type).name));
    auto* formatLabel = new QLabel(tr("Format:"), m_fields);
    formatLabel->setBuddy(m_format);
    m_quality = new QDoubleSpinBox(m_fields);
    m_quality->setObjectName(QStringLiteral("batchQuality"));
    // The range and decimals come before the value: a remembered quality outside 0.1 to 1 is
    // clamped, and one with more decimals is rounded to two.
    m_quality->setRange(0.1, 1.0);
    m_quality->setSingleStep(0.05);
    m_quality->setDecimals(2);
    m_quality->setValue(double(RememberedJpegQuality()));
    auto* qualityLabel = new QLabel(tr("Quality:"), m_fields);
    qualityLabel->setBuddy(m_quality);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(m_format);
    formatRow->addSpacing(12);
    formatRow->addWidget(qualityLabel);
    formatRow->addWidget(m_quality);
    formatRow->addStretch(1);
    grid->addWidget(formatLabel, row, 0);
    grid->addLayout(formatRow, row++, 1, 1, 2);
    // Connected after the items are in, since adding the first item changes the index from -1 to 0
    // and updateFields reads the size widgets made further down.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { updateFields(); });

    // The save dialog's own words for the size.
    m_sizeChoice = new QComboBox(m_fields);
    m_sizeChoice->setObjectName(QStringLiteral("batchSizeChoice"));
    // The item positions matter: 0, 1 and 2 are told apart by number here, in requestFromFields
    // and in updateFields.
    m_sizeChoice->addItems({QCoreApplication::translate("SavePhotoDialog", "Full size"),
                            QCoreApplication::translate("SavePhotoDialog", "Long edge in pixels"),
                            QCoreApplication::translate("SavePhotoDialog", "Percentage")});
    m_sizeValue = new QSpinBox(m_fields);
    m_sizeValue->setObjectName(QStringLiteral("batchSizeValue"));
    auto* sizeLabel = new QLabel(QCoreApplication::translate("SavePhotoDialog", "Size:"), m_fields);
    sizeLabel->setBuddy(m_sizeChoice);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_sizeChoice);
    sizeRow->addWidget(m_sizeValue);
    sizeRow->addStretch(1);
    grid->addWidget(sizeLabel, row, 0);
    grid->addLayout(sizeRow, row++, 1, 1, 2);
    connect(m_sizeChoice, &QComboBox::currentIndexChanged, this, [this] {
        const int item = m_sizeChoice->currentIndex();
        // The one spin box serves both units, so each switch sets the range, suffix and a fresh
        // starting value. The range has to come first: with 1 to 100 still in force, 2048 would be
        // cut to 100. Full size leaves the box as it is, because its value is then not read.
        if (item == 1) {
            m_sizeValue->setRange(1, 1000000);
            m_sizeValue->setSuffix(QCoreApplication::translate("SavePhotoDialog", " px"));
            m_sizeValue->setValue(2048);
        } else if (item == 2) {
            m_sizeValue->setRange(1, 100);
            m_sizeValue->setSuffix(QStringLiteral(" %"));
            m_sizeValue->setValue(50);
        }
        updateFields();
    });

    m_keepMetadata = new QCheckBox(tr("Keep each photo's &metadata"), m_fields);
    m_keepMetadata->setObjectName(QStringLiteral("batchKeepMetadata"));
    // A setting never stored counts as yes; just the text "false" clears the box. The same goes
    // for the location below.
    m_keepMetadata->setChecked(Platform::SettingText(Platform::Settings::kKeepMetadata) !=
                               QLatin1String("false"));
    m_keepLocation = new QCheckBox(tr("Keep the &location"), m_fields);
    m_keepLocation->setObjectName(QStringLiteral("batchKeepLocation"));
    m_keepLocation->setChecked(Platform::SettingText(Platform::Settings::kKeepLocation) !=
                               QLatin1String("false"));
    connect(m_keepMetadata, &QCheckBox::toggled, this, [this] { updateFields(); });
    m_replace = new QCheckBox(tr("Replace existing files (otherwise files already made with "
                                 "these settings are skipped and others kept)"),
                              m_fields);
    m_replace->setObjectName(QStringLiteral("batchReplaceExisting"));
    grid->addWidget(m_keepMetadata, row++, 1, 1, 2);
    grid->addWidget(m_keepLocation, row++, 1, 1, 2);
    grid->addWidget(m_replace, row++, 1, 1, 2);
    return row;
}

// The progress, the status line, the summary of what was done, Start and Close.
void LookBatchDialog::addProgressAndButtons(QVBoxLayout* box) {
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("batchProgress"));
    // Thousandths of the whole batch, the unit in which showProgress sets the bar.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("batchStatus"));
    m_summary = new QPlainTextEdit(this);
    m_summary->setObjectName(QStringLiteral("batchSummary"));
    m_summary->setReadOnly(true);
    m_summary->setPlaceholderText(tr("What was written and what failed is listed here."));
    box->addWidget(m_progress);
    box->addWidget(m_status);
    box->addWidget(m_summary, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_start = buttons->addButton(tr("&Start"), QDialogButtonBox::AcceptRole);
    m_start->setObjectName(QStringLiteral("batchStart"));
    m_cancel = buttons->addButton(QDialogButtonBox::Close);
    m_cancel->setObjectName(QStringLiteral("batchCancel"));
    // The buttons' own clicks are connected, not the box's accepted and rejected signals, so Start
    // leaves the dialog open and the second button can act as Cancel or Close.
    connect(m_start, &QPushButton::clicked, this, &LookBatchDialog::start);
    connect(m_cancel, &QPushButton::clicked, this, &LookBatchDialog::cancel);
    box->addWidget(buttons);
}

// The worker's callbacks use `this`, and a std::thread destroyed while joinable ends the program.
// So the batch is told to stop and the thread is waited for before any member goes; the wait lasts
// until run returns.
LookBatchDialog::~LookBatchDialog() {
    if (m_batch)
        m_batch->cancel();
    if (m_worker.joinable())
        m_worker.join();
}

void LookBatchDialog::addPhotos(const QStringList& paths) {
    // BatchPhotos sees the new paths alone and nothing here compares them with the list, so a
    // photo added in two rounds is listed twice.
    for (const QString& photo : BatchPhotos(paths))
        m_photos->addItem(photo);
    updateFields();
}

void LookBatchDialog::setOutFolder(const QString& folder) {
    // The text's change signal calls updateFields, so Start follows without a call here.
    m_outFolder->setText(folder);
}

// Reads the widgets and asks the look source, and changes nothing in the dialog. The result is a
// self-contained request: start moves it into the batch, so the worker never has to read a field.
LookBatchRequest LookBatchDialog::requestFromFields() const {
    LookBatchRequest r;
    for (int i = 0; i < m_photos->count(); ++i)
        r.inputs << m_photos->item(i)->text();
    r.outFolder = m_outFolder->text().trimmed();
    // An empty selection has index -1 and is taken as the first format.
    r.type = SaveFormats()[size_t(std::max(0, m_format->currentIndex()))];
    // The float the command line's --quality of the same decimal gives.
    r.quality = QString::number(m_quality->value(), 'f', 2).toFloat();
    switch (m_sizeChoice->currentIndex()) {
    case 1:
        r.size = ExportSize::withLongEdge(m_sizeValue->value());
        break;
    case 2:
        r.size = ExportSize::scaled(m_sizeValue->value());
        break;
    default:
        r.size = ExportSize::full();
        break;
    }
    r.keepMetadata = m_keepMetadata->isChecked();
    // The location is part of the metadata, so its tick counts only while the metadata is kept.
    // The box keeps its tick when it is greyed out, which is why both are asked.
    r.keepLocation = r.keepMetadata && m_keepLocation->isChecked();
    r.replaceExisting = m_replace->isChecked();
    if (m_lookSource) {
        Look look = m_lookSource();
        r.lookIndex = look.index;
        r.look = std::move(look.state);
        r.lookRecord = std::move(look.record);
    }
    return r;
}

// Works out from the current state what can be used, so it may be called after any change and any
// number of times. It has to run after m_batch is set or cleared, since that pointer alone decides
// whether the fields are locked and what the second button says.
void LookBatchDialog::updateFields() {
    const bool running = m_batch != nullptr;
    // Disabling the parent disables everything in it. The calls below still record each child's
    // own setting, which takes effect once the parent is enabled again.
    m_fields->setEnabled(!running);
    m_quality->setEnabled(
        FormatInfo(SaveFormats()[size_t(std::max(0, m_format->currentIndex()))]).takesQuality);
    m_sizeValue->setEnabled(m_sizeChoice->currentIndex() != 0);
    m_keepLocation->setEnabled(m_keepMetadata->isChecked());
    // start makes the same checks on the list and the trimmed folder, so a folder of blanks does
    // not enable the button either.
    m_start->setEnabled(!running && m_photos->count() > 0 &&
                        !m_outFolder->text().trimmed().isEmpty());
    m_cancel->setText(running ? tr("&Cancel") : tr("&Close"));
}

void LookBatchDialog::choosePhotos() {
    auto* dialog = new QFileDialog(this, tr("Add Photos"));
    dialog->setObjectName(QStringLiteral("batchPhotosDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    // An extension jpg gives *.jpg and *.JPG, for matching that tells capitals apart.
    for (const QString& e : OpenablePhotoExtensions())
        patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    dialog->setNameFilters(
        {tr("Photos (%1)").arg(patterns.join(QLatin1Char(' '))), tr("All files (*)")});
    dialog->setDirectory(OpenStartFolder());
    // open returns at once and the answer comes through the signal, so the file dialog outlives
    // this method and deletes itself when closed. Being window modal, it blocks this dialog
    // meanwhile.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this,
            [this](const QStringList& files) { addPhotos(files); });
    dialog->open();
}

void LookBatchDialog::chooseFolderOfPhotos() {
    auto* dialog = new QFileDialog(this, tr("Add the Photos of a Folder"));
    dialog->setObjectName(QStringLiteral("batchFolderDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setDirectory(OpenStartFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { addPhotos({folder}); });
    dialog->open();
}

void LookBatchDialog::chooseOutFolder() {
    auto* dialog = new QFileDialog(this, tr("Save the Photos Into"));
    dialog->setObjectName(QStringLiteral("batchOutFolderDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!m_outFolder->text().isEmpty())
        dialog->setDirectory(m_outFolder->text());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { setOutFolder(folder); });
    dialog->open();
}

// Checks the request first and returns with a message in the summary when something is missing;
// until then the previous batch in m_last is left alone. After that the order counts: the batch is
// stored before updateFields, which locks the fields by it, and before the thread that runs it.
void LookBatchDialog::start() {
    if (m_batch)
        return;
    LookBatchRequest request = requestFromFields();
    if (request.inputs.isEmpty()) {
        m_summary->setPlainText(tr("Add the photos to apply the look to."));
        return;
    }
    QString why;
    if (request.outFolder.isEmpty()) {
        m_summary->setPlainText(tr("Choose the folder to save the photos into."));
        return;
    }
    if (!Platform::IsFolder(request.outFolder)) {
        m_summary->setPlainText(tr("%1: is not a folder").arg(request.outFolder));
        return;
    }
    if (!Platform::CanCreateFilesIn(request.outFolder, &why)) {
        m_summary->setPlainText(
            tr("%1: cannot save into this folder (%2)").arg(request.outFolder, why));
        return;
    }
    // Asked again for the title, so that the label and the summary name the look this batch
    // renders. Both calls happen within this one method on the dialog's thread.
    if (m_lookSource) {
        m_lookTitle = m_lookSource().title;
        m_lookLabel->setText(m_lookTitle);
    }
    m_last.reset();
    m_batch = std::make_unique<LookBatch>(std::move(request));
    // Below any real value, so a batch's first report is measured afresh and not against where the
    // last one ended.
    m_shownPermille = -1;
    m_progress->setValue(0);
    m_status->setText(tr("Starting…"));
    m_summary->clear();
    updateFields();
    // The plain pointer stays valid for the worker: the batch is moved to m_last or destroyed only
    // after the thread is joined, and moving the unique_ptr does not move the batch.
    LookBatch* batch = m_batch.get();
    // The worker tells the dialog through its event queue; a report that
    // arrives after the dialog has gone is dropped with it.
    m_worker = std::thread([this, batch] {
        batch->run([this](int index, double fraction) {
            const int permille = int(fraction * 1000.0);
            int shown = m_shownPermille.load();
            // Lets a report through only when it is at least 5 thousandths past the last one, or
            // is the end: after 120, 124 is dropped and 125 is passed on. This keeps the event
            // queue short however often the batch reports.
            if (permille < shown + 5 && permille != 1000)
                return;
            // When two threads report at once, one exchange succeeds and the other report is
            // dropped. A dropped final report does no harm, as finishBatch fills the bar itself.
            if (!m_shownPermille.compare_exchange_strong(shown, permille))
                return;
            QMetaObject::invokeMethod(
                this, [this, index, fraction] { showProgress(index, fraction); },
                Qt::QueuedConnection);
        });
        // Posted after run returns, so it queues behind the reports made during the run.
        QMetaObject::invokeMethod(this, &LookBatchDialog::finishBatch, Qt::QueuedConnection);
    });
}

void LookBatchDialog::showProgress(int index, double fraction) {
    if (!m_batch)
        return;
    m_progress->setValue(int(std::lround(fraction * 1000.0)));
    const QStringList& inputs = m_batch->request().inputs;
    // An index outside the list moves the bar but leaves the status text as it was.
    if (index >= 0 && index < inputs.size())
        m_status->setText(tr("Photo %1 of %2: %3")
                              .arg(index + 1)
                              .arg(inputs.size())
                              .arg(QFileInfo(inputs[index]).fileName()));
}

// Runs on the dialog's thread as the last event of a batch. The join is short, since the worker
// posted this call as its final act. Moving m_batch away is what marks the dialog as idle, so it
// comes before updateFields, and m_last keeps the results for the texts below.
void LookBatchDialog::finishBatch() {
    if (m_worker.joinable())
        m_worker.join();
    m_last = std::move(m_batch);
    if (!m_last)
        return;
    // A cancelled batch leaves the bar where it stopped.
    if (!m_last->isCancelled())
        m_progress->setValue(1000);
    const int written = m_last->count(LookBatchItem::Outcome::Written);
    const int total = int(m_last->items().size());
    m_status->setText(m_last->isCancelled()
                          ? tr("Cancelled: %1 of %2 photos written").arg(written).arg(total)
                          : tr("Done: %1 of %2 photos written").arg(written).arg(total));
    m_summary->setPlainText(describe(*m_last));
    // A folder is remembered for the next save only once a photo has gone into it.
    if (written > 0)
        Platform::SetSettingText(Platform::Settings::kLastDirectoryForSave,
                                 m_last->request().outFolder);
    updateFields();
    // Sent last, when m_last, the summary and the fields are all up to date for whoever listens.
    emit batchEnded();
}

QString LookBatchDialog::describe(const LookBatch& batch) const {
    using Outcome = LookBatchItem::Outcome;
    const int total = int(batch.items().size());
    QString text = (batch.isCancelled() ? tr("Cancelled. %1 with %2: %3 of %4 photos written "
                                             "to %5.")
                                        : tr("%1 with %2: %3 of %4 photos written to %5."))
                       .arg(m_lookTitle, QLatin1String(FormatInfo(batch.request().type).name))
                       .arg(batch.count(Outcome::Written))
                       .arg(total)
                       .arg(batch.request().outFolder);
    text += QLatin1Char('\n');
    // Adds one outcome's heading, its count and its photos, or nothing at all when no photo ended
    // that way. With `withOutput` the lines name the files made; otherwise they name the photo and
    // the reason.
    auto section = [&](Outcome outcome, const QString& heading, bool withOutput) {
        if (batch.count(outcome) == 0)
            return;
        text += QStringLiteral("\n%1 (%2):\n").arg(heading).arg(batch.count(outcome));
        for (const LookBatchItem& item : batch.items()) {
            if (item.outcome != outcome)
                continue;
            if (withOutput)
                text += QStringLiteral("  %1\n").arg(item.output);
            else if (item.reason.contains(item.input))
                text += QStringLiteral("  %1\n").arg(item.reason); // it names the photo
            else
                text += QStringLiteral("  %1: %2\n").arg(item.input, item.reason);
        }
    };
    // Failures come first, so that a long list of written files does not push them out of sight.
    section(Outcome::Failed, tr("Failed"), false);
    section(Outcome::Written, tr("Written"), true);
    section(Outcome::Skipped, tr("Skipped, already made with these settings"), true);
    section(Outcome::Cancelled, tr("Not written, cancelled"), false);
    section(Outcome::NotAttempted, tr("Not attempted"), false);
    return text;
}

// Serves the one button in both its roles. During a batch it only asks for a stop and returns;
// m_batch stays set and the fields stay locked until finishBatch arrives. With no batch it closes
// the dialog.
void LookBatchDialog::cancel() {
    if (m_batch) {
        m_batch->cancel();
        m_status->setText(tr("Cancelling…"));
        return;
    }
    QDialog::reject();
}

// The dialog stays open while the batch winds down, so the summary of what was written can still
// be read; once finishBatch has run, the next reject closes it.
void LookBatchDialog::reject() {
    // Escape and the window's close box stop a running batch first.
    if (m_batch) {
        cancel();
        return;
    }
    QDialog::reject();
}
