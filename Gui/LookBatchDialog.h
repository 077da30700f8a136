// LookBatchDialog: File > Apply Look to Photos. The photos (files or
// folders), the output folder, the format, quality and size as the save
// dialog offers them, what to keep of each photo's metadata and whether to
// replace existing files; Start runs a LookBatch of the window's look on a
// thread of its own while the dialog shows its progress, and Cancel stops it
// at the photo being made. At the end the dialog lists what was written,
// skipped, failed (each with its reason) or left undone.
//
// The dialog does not block the window: the look is taken as it stands when
// Start is pressed, and the batch renders with a controller of its own.
#pragma once

#include "LookBatch.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class LookBatchDialog : public QDialog {
    Q_OBJECT
  public:
    // The look a batch applies: its index and its record and textures.
    struct Look {
        int index = 0;
        LookState state;
        std::map<std::string, std::string> record; // what the outputs record of it
        QString title; // what the dialog calls it ("Grunge", "Bleach: Rust")
    };
    using LookSource = std::function<Look()>;

    LookBatchDialog(QWidget* parent, LookSource look);
    // A batch still running is cancelled and waited for.
    ~LookBatchDialog() override;

    // Adds files or folders to the list of photos (a folder stands for its
    // photos, added in name order).
    void addPhotos(const QStringList& paths);
    void setOutFolder(const QString& folder);
    // The batch the fields describe, with the look as it is now.
    LookBatchRequest requestFromFields() const;

    bool isRunning() const { return m_batch != nullptr; }
    // The batch that ran last, once it has ended (null before).
    const LookBatch* lastBatch() const { return m_last.get(); }

    QListWidget* photoList() const { return m_photos; }
    QComboBox* formatChoice() const { return m_format; }
    QDoubleSpinBox* qualityField() const { return m_quality; }
    QComboBox* sizeChoice() const { return m_sizeChoice; }
    QSpinBox* sizeValue() const { return m_sizeValue; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* progressBar() const { return m_progress; }
    QPlainTextEdit* summary() const { return m_summary; }

  public slots:
    // Starts the batch, or says in the summary why it cannot start (no
    // photos, no output folder, a folder that takes no new files).
    void start();
    // Stops a running batch at the photo being made; otherwise closes.
    void cancel();

  signals:
    // A batch has ended and its summary is shown.
    void batchEnded();

  protected:
    void reject() override;

  private:
    int addPhotoRows(class QGridLayout* grid, int row);
    int addSaveChoiceRows(class QGridLayout* grid, int row);
    void addProgressAndButtons(class QVBoxLayout* box);
    void choosePhotos();
    void chooseFolderOfPhotos();
    void chooseOutFolder();
    void updateFields();
    void showProgress(int index, double fraction);
    void finishBatch();
    QString describe(const LookBatch& batch) const;

    LookSource m_lookSource;
    QString m_lookTitle;
    QListWidget* m_photos = nullptr;
    QLineEdit* m_outFolder = nullptr;
    QComboBox* m_format = nullptr;
    QDoubleSpinBox* m_quality = nullptr;
    QComboBox* m_sizeChoice = nullptr;
    QSpinBox* m_sizeValue = nullptr;
    QCheckBox* m_keepMetadata = nullptr;
    QCheckBox* m_keepLocation = nullptr;
    QCheckBox* m_replace = nullptr;
    QLabel* m_lookLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QWidget* m_fields = nullptr; // everything a running batch keeps still

    std::unique_ptr<LookBatch> m_batch; // running
    std::unique_ptr<LookBatch> m_last;  // ended
    std::thread m_worker;
    std::atomic<int> m_shownPermille{-1};
};
