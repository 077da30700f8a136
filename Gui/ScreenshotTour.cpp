#include "ScreenshotTour.h"

#include "AppController.h"
#include "EffectPanelController.h"
#include "EffectRegistry.h"
#include "FloatingPanel.h"
#include "LookController.h"
#include "MainWindow.h"
#include "PresetCategoryList.h"
#include "SavePhotoDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <span>

namespace {
constexpr int kPollMs = 100;
constexpr int kStepTimeoutMs = 30000;
// Time for the last paint of a state to reach the screen.
constexpr int kSettleMs = 400;
} // namespace

ScreenshotTour::ScreenshotTour(MainWindow& window, const QString& folder)
    : m_window(window), m_folder(folder) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ScreenshotTour::poll);

    AppController& c = window.controller();
    auto panelShown = [&window](FloatingPanel::Host h) {
        return [&window, h] {
            return window.floatingWindow()->isVisible() &&
                   window.floatingWindow()->shownHost() == h;
        };
    };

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
    add(
        "presets", [this] { return idle(); },
        [&window] {
            window.effectPresetsButton();
            // Show a look's presets rather than the empty grid.
            window.floatingWindow()->presetCategoryList()->categorySelected(0);
        });
    addShot("05-panel-presets");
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

    // The busy indicator over the picture.
    add(
        "busy", [this] { return idle(); }, [&window] { window.showHUD(); });
    addShot("09b-busy");
    add(
        "not busy", [] { return true; }, [&window] { window.killHUD(); });

    // The save dialog, opened by the real save command.
    add(
        "save", [this] { return idle(); }, [&window] { window.savePhotoButton(); });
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
}

void ScreenshotTour::add(const QString& what, std::function<bool()> ready,
                         std::function<void()> action) {
    m_steps.push_back(Step{what, std::move(ready), std::move(action)});
}

void ScreenshotTour::addShot(const QString& name) {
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
    ++m_next;
    m_waitedMs = 0;
    m_settleMs = 0;
    step.action();
}

bool ScreenshotTour::grab(const QString& name) {
    // The screen as the windows draw themselves, each at its place: the main
    // window, the floating panel, then any dialog above them. (Reading the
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
    if (m_window.floatingWindow()->isVisible())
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
