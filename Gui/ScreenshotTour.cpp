#include "ScreenshotTour.h"

#include "AppController.h"
#include "DocumentView.h"
#include "EffectPanelController.h"
#include "EffectRegistry.h"
#include "FloatingPanel.h"
#include "ImageButton.h"
#include "LookBatchDialog.h"
#include "LookController.h"
#include "MainWindow.h"
#include "PresetCategoryList.h"
#include "SavePhotoDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

namespace {
constexpr int kPollMs = 100;
constexpr int kStepTimeoutMs = 30000;
// Time for the last paint of a state to reach the screen.
constexpr int kSettleMs = 400;

// The save command asks for the file name in a modal dialog of its own. Run
// from inside a poll, its nested loop would hold the poll timer (a timer does
// not fire again while its own handler runs), so the tour could never see the
// dialog; a zero timer runs it as an event of its own.
void saveFromItsOwnEvent(MainWindow& window) {
    QTimer::singleShot(0, &window, [&window] { window.savePhotoButton(); });
}
} // namespace

ScreenshotTour::ScreenshotTour(MainWindow& window, const QString& folder, const QString& photo)
    : m_window(window), m_folder(folder), m_photo(photo) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ScreenshotTour::poll);

    addStartSteps();
    addViewSteps();
    addPanelSteps();
    addDialogSteps();
    addTransparencySteps();
    addBatchAndHelpSteps();
}

// The empty window, the photo opened, and each look's render.
void ScreenshotTour::addStartSteps() {
    MainWindow& window = m_window;
    AppController& c = window.controller();
    auto panelShown = [&window](FloatingPanel::Host h) {
        return [&window, h] {
            return window.floatingWindow()->isVisible() &&
                   window.floatingWindow()->shownHost() == h;
        };
    };

    // The empty window, before the photo opens.
    add(
        "empty window",
        [this, &window, panelShown] {
            return panelShown(FloatingPanel::Host::Presets)() && idle() &&
                   window.backgroundView()->image().isNull();
        },
        [] {});
    addShot("00-empty");
    add(
        "open the photo", [] { return true; },
        [this, &window] { window.openFileFromDesktop(m_photo); });

    // Start-up: the photo given on the command line rendered with the first
    // look, the preset browser beside it.
    add(
        "start-up",
        [this, &window, panelShown] {
            return panelShown(FloatingPanel::Host::Presets)() && idle() &&
                   !window.backgroundView()->image().isNull();
        },
        [] {});
    addShot("01-start");

    // Each look's render with its defaults, named from the look registry:
    // 02-look-pop-grunge, 03-look-bleach ...
    const std::span<const LookInfo> looks = Looks();
    for (int i = 0; i < c.effectCount() && i < int(looks.size()); ++i) {
        add(
            QStringLiteral("look %1").arg(i), [this] { return idle(); },
            [&c, i] {
                c.setActiveEffect(c.effectAt(i));
                c.requestRedraw();
            });
        addShot(QStringLiteral("%1-look-%2")
                    .arg(2 + i, 2, 10, QLatin1Char('0'))
                    .arg(QLatin1String(looks[size_t(i)].cliName)));
    }

    // The four panels (Pop Grunge's, the richest).
    add(
        "look 0 again", [this] { return idle(); },
        [&c] {
            c.setActiveEffect(c.effectAt(0));
            c.requestRedraw();
        });
}

// The zoom, the split beside the original and the histogram.
void ScreenshotTour::addViewSteps() {
    MainWindow& window = m_window;
    // Zoom: fitted (the status bar says by how much), then 100 % on the
    // full-size pixels of the part in sight, then the split beside the
    // original at 100 %.
    DocumentView* view = window.backgroundView();
    add(
        "zoom to fit", [this] { return idle(); }, [view] { view->zoomToFit(); });
    addShot("04b-zoom-fit");
    auto detailShown = [this, view] {
        return idle() && view->detailRect().contains(view->visiblePhotoRect());
    };
    add(
        "zoom to 100 %", [this] { return idle(); }, [view] { view->setZoom(1.0); });
    add("full-size pixels in sight", detailShown, [] {});
    addShot("04c-zoom-100");
    add(
        "split at 100 %", [] { return true; },
        [&window] {
            if (auto* split = window.findChild<QAction*>(QStringLiteral("actionSplit")))
                split->setChecked(true);
        });
    add("both sides' full-size pixels", detailShown, [] {});
    addShot("04d-split-100");
    add(
        "split at fit", [] { return true; }, [view] { view->zoomToFit(); });
    addShot("04e-split-fit");
    add(
        "end the split", [] { return true; },
        [&window] {
            if (auto* split = window.findChild<QAction*>(QStringLiteral("actionSplit")))
                split->setChecked(false);
        });
    add(
        "back to fit", [] { return true; }, [view] { view->zoomToFit(); });
    // The histogram over the photo, then the clipped pixels marked.
    auto check = [&window](const char* action, bool on) {
        if (auto* a = window.findChild<QAction*>(QLatin1String(action)))
            a->setChecked(on);
    };
    add(
        "histogram", [this] { return idle(); }, [check] { check("actionHistogram", true); });
    addShot("04f-histogram");
    add(
        "clipped pixels marked", [this] { return idle(); },
        [check] { check("actionMarkClipping", true); });
    add(
        "the marked render", [this] { return idle(); }, [] {});
    addShot("04g-clipping");
    add(
        "histogram off", [this] { return idle(); },
        [check] {
            check("actionMarkClipping", false);
            check("actionHistogram", false);
        });
}

// The panels: presets, controls of every look, textures and borders.
void ScreenshotTour::addPanelSteps() {
    MainWindow& window = m_window;
    AppController& c = window.controller();
    const std::span<const LookInfo> looks = Looks();
    add(
        "presets", [this] { return idle(); },
        [&window] {
            window.effectPresetsButton();
            // Show a look's presets rather than the empty grid.
            window.floatingWindow()->presetCategoryList()->categorySelected(0);
        });
    // The browser pictures each preset on the photo once its renders are in;
    // with the command off it shows the stored thumbnails.
    add(
        "presets pictured on the photo",
        [this, &window] {
            const auto& presets = window.floatingWindow()->presetCategoryList()->presetButtons();
            return idle() && !presets.isEmpty() &&
                   std::all_of(presets.begin(), presets.end(), [](const ImageButton* b) {
                       return PresetCategoryList::showsPhotoPicture(b);
                   });
        },
        [] {});
    addShot("05-panel-presets");
    add(
        "presets as stored", [this] { return idle(); },
        [&window] { window.presetPreviewsAction()->setChecked(false); });
    addShot("05a-panel-presets-stored");
    add(
        "presets on the photo again", [this] { return idle(); },
        [&window] { window.presetPreviewsAction()->setChecked(true); });
    // A preset applied: marked in the browser, its textures and border in theirs.
    add(
        "apply a preset", [this] { return idle(); },
        [&window] {
            const auto& presets = window.floatingWindow()->presetCategoryList()->presetButtons();
            if (presets.size() > 1)
                presets[1]->click();
        });
    addShot("05b-preset-applied");
    add(
        "adjust", [this] { return idle(); }, [&window] { window.effectControlsButton(); });
    addShot("06-panel-adjust");
    // The other looks' controls differ (Bleach's bleach slider, no light tone).
    for (int i = 1; i < c.effectCount() && i < int(looks.size()); ++i) {
        add(
            QStringLiteral("adjust %1").arg(i), [this] { return idle(); },
            [&c, i] { c.setActiveEffect(c.effectAt(i)); });
        addShot(QStringLiteral("06%1-panel-adjust-%2")
                    .arg(QLatin1Char(char('a' + i)))
                    .arg(QLatin1String(looks[size_t(i)].cliName)));
    }
    add(
        "adjust pop grunge", [this] { return idle(); }, [&c] { c.setActiveEffect(c.effectAt(0)); });
    add(
        "textures", [this] { return idle(); }, [&window] { window.overlayPanelButton(); });
    addShot("07-panel-textures");
    add(
        "second texture", [this] { return idle(); },
        [&window] {
            if (EffectPanelController* p = window.panelsOf(0)) {
                if (QButtonGroup* g = p->segment(QStringLiteral("overlayStyleSegment"))) {
                    if (QAbstractButton* b = g->button(1))
                        b->click();
                }
            }
        });
    addShot("08-panel-textures-second");
    add(
        "borders", [this] { return idle(); },
        [&window] {
            if (EffectPanelController* p = window.panelsOf(0)) {
                if (QButtonGroup* g = p->segment(QStringLiteral("overlayStyleSegment"))) {
                    if (QAbstractButton* b = g->button(0))
                        b->click();
                }
            }
            window.borderPanelButton();
        });
    addShot("09-panel-borders");
}

// The busy indicator, the save dialog, the save-preset sheet and the floating panel.
void ScreenshotTour::addDialogSteps() {
    MainWindow& window = m_window;
    // The busy indicator over the picture.
    add(
        "busy", [this] { return idle(); }, [&window] { window.showHUD(); });
    addShot("09b-busy");
    add(
        "not busy", [] { return true; }, [&window] { window.killHUD(); });

    // The save dialog, opened by the real save command.
    add(
        "save", [this] { return idle(); }, [&window] { saveFromItsOwnEvent(window); });
    add(
        "save dialog",
        [] { return qobject_cast<SavePhotoDialog*>(QApplication::activeModalWidget()) != nullptr; },
        [] {});
    addShot("10-save-dialog");
    add(
        "close save dialog", [] { return true; },
        [] {
            if (auto* d = qobject_cast<SavePhotoDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });

    // The save-preset sheet with a name typed.
    add(
        "preset sheet", [this, &window] { return idle() && !window.isSaving(); },
        [&window] {
            window.savePresetButton();
            if (QDialog* sheet = window.savePresetSheet()) {
                if (auto* field =
                        sheet->findChild<QLineEdit*>(QStringLiteral("savePresetTextField")))
                    field->setText(QStringLiteral("Coffee Stained Zine"));
            }
        });
    addShot("11-save-preset-sheet");
    add(
        "close sheet", [] { return true; }, [&window] { window.savePresetSheetClose(); });

    // The panel floated beside the window, then docked again.
    add(
        "float the panel", [this] { return idle(); },
        [&window] {
            FloatingPanel* panel = window.floatingWindow();
            panel->setFloating(true);
            const QRect frame = window.frameGeometry();
            panel->resize(panel->width(), qMax(400, frame.height() - 160));
            panel->move(frame.right() - panel->width() - 40, frame.top() + 80);
        });
    addShot("12-panel-floating");
    add(
        "dock the panel", [] { return true; },
        [&window] { window.floatingWindow()->setFloating(false); });
}

// A photo with transparency, as shown and as saved.
void ScreenshotTour::addTransparencySteps() {
    MainWindow& window = m_window;
    // A photo with transparency: the render over the checkerboard, then the
    // photo itself held as the original, then the save dialog's JPEG note.
    add(
        "transparent photo", [this] { return idle(); },
        [this, &window] {
            const QString copy = makeTransparentCopy();
            if (copy.isEmpty())
                m_ok = false;
            else
                window.openFileFromDesktop(copy);
        });
    add(
        "transparent render",
        [this, &window] {
            return idle() && window.controller().hasPhoto() &&
                   window.controller().imagePath().endsWith(QLatin1String("transparent.png")) &&
                   window.backgroundView()->hasTransparency();
        },
        [] {});
    addShot("13-transparent");
    add(
        "hold the original", [] { return true; }, [&window] { window.showOriginal(); });
    addShot("13b-transparent-original");
    add(
        "release the original", [] { return true; }, [&window] { window.hideOriginal(); });
    add(
        "save transparent", [this] { return idle(); }, [&window] { saveFromItsOwnEvent(window); });
    add(
        "save dialog with JPEG",
        [] { return qobject_cast<SavePhotoDialog*>(QApplication::activeModalWidget()) != nullptr; },
        [] {
            auto* dialog = qobject_cast<SavePhotoDialog*>(QApplication::activeModalWidget());
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                types->setCurrentIndex(0);
                emit types->textActivated(types->itemText(0));
            }
        });
    addShot("13c-save-dialog-jpeg-note");
    add(
        "close the JPEG save dialog", [] { return true; },
        [] {
            if (auto* d = qobject_cast<SavePhotoDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
    add(
        "saved nothing", [this, &window] { return idle() && !window.isSaving(); }, [] {});
}

// The batch dialog and the help page.
void ScreenshotTour::addBatchAndHelpSteps() {
    MainWindow& window = m_window;
    // File > Apply Look to Photos after a batch of the photo and of a file
    // that does not decode: the summary lists what was written and what
    // failed, with its reason.
    add(
        "batch dialog", [this] { return idle(); },
        [this, &window] {
            const QString broken = m_scratch.filePath(QStringLiteral("scan-07.jpg"));
            QFile file(broken);
            if (!file.open(QIODevice::WriteOnly) || file.write("\xFF\xD8\xFF cut short") < 0)
                m_ok = false;
            file.close();
            const QString out = m_scratch.filePath(QStringLiteral("batch"));
            QDir().mkpath(out);
            window.showLookBatchDialog();
            LookBatchDialog* dialog = window.lookBatchDialog();
            dialog->addPhotos({m_photo, broken});
            dialog->setOutFolder(out);
            const QRect frame = window.frameGeometry();
            dialog->move(frame.left() + 60, frame.top() + 40);
            dialog->start();
        });
    add(
        "batch ended",
        [&window] { return window.lookBatchDialog() && window.lookBatchDialog()->lastBatch(); },
        [] {});
    addShot("13d-batch");
    add(
        "close the batch dialog", [] { return true; },
        [&window] {
            if (LookBatchDialog* dialog = window.lookBatchDialog())
                dialog->close();
        });

    // The help page F1 opens. The desktop's browser is no window of ours to
    // picture, so the page is shown in a text browser of the tour's own, over
    // the main window as a browser would open.
    add(
        "help page", [this] { return idle(); },
        [this, &window] {
            m_help = new QDialog(&window);
            m_help->setAttribute(Qt::WA_DeleteOnClose);
            m_help->setWindowTitle(QStringLiteral("Kestrova Help"));
            auto* box = new QVBoxLayout(m_help);
            box->setContentsMargins(0, 0, 0, 0);
            auto* page = new QTextBrowser(m_help);
            page->setObjectName(QStringLiteral("helpPage"));
            page->setSource(MainWindow::helpPageUrl());
            box->addWidget(page);
            const QRect frame = window.frameGeometry();
            m_help->resize(qMin(frame.width() - 80, 900), frame.height() - 120);
            m_help->move(frame.left() + 40, frame.top() + 60);
            m_help->show();
        });
    add(
        "help page shown",
        [this] {
            auto* page = m_help ? m_help->findChild<QTextBrowser*>() : nullptr;
            return page && page->isVisible() && !page->document()->isEmpty();
        },
        [] {});
    addShot("14-help");
    add(
        "close the help page", [] { return true; },
        [this] {
            if (m_help)
                m_help->close();
        });
}

QString ScreenshotTour::makeTransparentCopy() {
    QImage photo(m_photo);
    if (photo.isNull() || !m_scratch.isValid())
        return {};
    photo = photo.convertToFormat(QImage::Format_ARGB32);
    const double cx = photo.width() / 2.0, cy = photo.height() / 2.0;
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // An oval that fades out towards the corners, crossed by a
            // translucent band.
            const double dx = (x - cx) / cx, dy = (y - cy) / cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            double a = std::clamp((1.25 - d) / 0.35, 0.0, 1.0);
            if (std::abs(y - cy) < photo.height() / 12.0)
                a *= 0.45;
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), int(a * 255.0 + 0.5));
        }
    }
    const QString path = m_scratch.filePath(QStringLiteral("transparent.png"));
    return photo.save(path) ? path : QString();
}

void ScreenshotTour::add(const QString& what, std::function<bool()> ready,
                         std::function<void()> action) {
    m_steps.push_back(Step{what, std::move(ready), std::move(action)});
}

void ScreenshotTour::addShot(const QString& name) {
    // Looks at the time since the last action and not at idle(), which is false while the busy
    // indicator or the save dialog is up to be pictured.
    add(
        QStringLiteral("shot ") + name, [this] { return m_settleMs >= kSettleMs; },
        [this, name] {
            if (!grab(name))
                m_ok = false;
        });
}

bool ScreenshotTour::idle() const {
    return !m_window.hud()->isVisible() && !m_window.isSaving() &&
           !QApplication::activeModalWidget();
}

// An uncreatable folder emits finished(false) from within this call, so connect to the signal
// before calling it.
void ScreenshotTour::start() {
    if (!QDir().mkpath(m_folder)) {
        std::fprintf(stderr, "kestrova: cannot create the screenshot folder %s\n",
                     qPrintable(m_folder));
        emit finished(false);
        return;
    }
    m_timer.start();
}

void ScreenshotTour::poll() {
    if (m_next >= m_steps.size()) {
        m_timer.stop();
        emit finished(m_ok);
        return;
    }
    // Both counts advance by the nominal interval: after an action they read 100, 200, 300, 400,
    // so a picture is taken on the fourth poll.
    m_waitedMs += kPollMs;
    m_settleMs += kPollMs;
    Step& step = m_steps[m_next];
    if (!step.ready()) {
        if (m_waitedMs > kStepTimeoutMs) {
            std::fprintf(stderr, "kestrova: screenshot step \"%s\" timed out\n",
                         qPrintable(step.what));
            m_timer.stop();
            emit finished(false);
        }
        return;
    }
    // Moved on before the action runs, so an action that led back into poll() would meet the next
    // step rather than start itself again.
    ++m_next;
    m_waitedMs = 0;
    m_settleMs = 0;
    step.action();
}

bool ScreenshotTour::grab(const QString& name) {
    // The screen as the windows draw themselves, each at its place: the main
    // window, the panel when it floats, then any dialog above them. (Reading the
    // screen back from a virtual X server is not reliable while some dialogs
    // are open.)
    QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1366, 768);
    const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
    QPixmap shot(area.size() * dpr);
    shot.setDevicePixelRatio(dpr);
    shot.fill(QColor(0x10, 0x10, 0x12));
    QPainter painter(&shot);
    QList<QWidget*> windows{&m_window};
    // Docked, the panel is part of the main window's picture.
    if (m_window.floatingWindow()->isVisible() && m_window.floatingWindow()->isFloating())
        windows << m_window.floatingWindow();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() &&
            (w->windowType() == Qt::Dialog || w->windowType() == Qt::Sheet))
            windows << w;
    for (QWidget* w : windows)
        painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    painter.end();

    const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
    if (!shot.save(path)) {
        std::fprintf(stderr, "kestrova: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::fprintf(stderr, "kestrova: wrote %s\n", qPrintable(path));
    return true;
}
