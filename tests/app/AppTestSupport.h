// Fixtures of the controller tests: an isolated home, a small resource folder,
// photos made in code, a view that records what it was asked, and a scheduler
// that holds its steps until the test runs them.
#pragma once

#include "AppController.h"
#include "ImageOps.h"
#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

// The user's folders point into a temporary folder for the whole process;
// set before anything asks Qt for a standard location.
class IsolatedHome {
  public:
    static IsolatedHome& get() {
        static IsolatedHome home;
        return home;
    }
    QString path() const { return m_dir.path(); }
    QString resources() const { return m_dir.path() + QStringLiteral("/resources"); }

  private:
    IsolatedHome() {
        const QByteArray root = QFile::encodeName(m_dir.path());
        setenv("HOME", root.constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        QDir().mkpath(m_dir.path() + QStringLiteral("/data"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/config"));
        makeResources(resources());
        Platform::SetResourcePath(resources());
        ConfigureImageCore();
    }

  public:
    // A few small textures in the folders the looks read, and no factory presets.
    static void makeResources(const QString& root) {
        QDir().mkpath(root + QStringLiteral("/Overlays"));
        QDir().mkpath(root + QStringLiteral("/Borders"));
        QDir().mkpath(root + QStringLiteral("/EffectPresets"));
        SxImageRgbaBytes none(8, 8);
        none.Fill(SxRgbaBytes{255, 0, 0, 0});
        save(none, root + QStringLiteral("/Overlays/a-none.png"));
        save(none, root + QStringLiteral("/Borders/0a-none.png"));
        for (const char* name : {"Overlay_13.jpg", "Overlay_63.jpg", "Overlay_20.jpg"}) {
            SxImageRgbaBytes t(64, 48);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    t.PutPixel(
                        SxRgbaBytes{255, uint8_t(x * 4), uint8_t(y * 5), uint8_t((x ^ y) * 3)}, x,
                        y);
            save(t, root + QStringLiteral("/Overlays/") + QLatin1String(name));
        }
        SxImageRgbaBytes frame(64, 48);
        frame.Fill(SxRgbaBytes{255, 255, 255, 255});
        for (int x = 0; x < frame.width; ++x) {
            frame.PutPixel(SxRgbaBytes{255, 0, 0, 0}, x, 0);
            frame.PutPixel(SxRgbaBytes{255, 0, 0, 0}, x, frame.height - 1);
        }
        save(frame, root + QStringLiteral("/Borders/Border_01.png"));
    }

  private:
    static void save(const SxImageRgbaBytes& image, const QString& path) {
        ImageStatus status;
        if (!SaveOSImage(&image, QFile::encodeName(path).toStdString(), &status))
            ADD_FAILURE() << "fixture not written: " << status.message;
    }

    QTemporaryDir m_dir;
};

// A photo with a gradient and, optionally, an alpha ramp.
inline std::unique_ptr<SxImageRgbaBytes> MakePhoto(int w, int h, bool alphaRamp = false) {
    auto photo = std::make_unique<SxImageRgbaBytes>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            photo->PutPixel(
                SxRgbaBytes{alphaRamp ? uint8_t(x * 255 / IMax(1, w - 1)) : uint8_t(255),
                            uint8_t(x * 7), uint8_t(y * 3), uint8_t((x + y) * 2)},
                x, y);
    return photo;
}

// Written by its extension; a name the writers do not know (".jpeg") gets PNG
// bytes, which the decoder recognises by their signature.
inline QString WritePhoto(const QString& path, int w, int h, bool alphaRamp = false) {
    auto photo = MakePhoto(w, h, alphaRamp);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool known = suffix == QLatin1String("jpg") || suffix == QLatin1String("png") ||
                       suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    const QString target = known ? path : path + QStringLiteral(".png");
    ImageStatus status;
    EXPECT_TRUE(SaveOSImage(photo.get(), QFile::encodeName(target).toStdString(), &status))
        << status.message;
    if (!known) {
        EXPECT_TRUE(QFile::rename(target, path));
    }
    return path;
}

// Holds every step with its delay until the test runs it. A background job
// is a step too (delay kBackground), run on the test's thread when its turn
// comes; what it posts is queued behind it.
class ManualScheduler : public Scheduler {
  public:
    static constexpr double kPosted = -1.0;
    static constexpr double kBackground = -2.0;
    struct Step {
        double seconds;
        std::function<void()> callback;
    };
    void schedule(double seconds, std::function<void()> callback) override {
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back({seconds, std::move(callback)});
    }
    // From any thread (a background job's workers report progress). While
    // posts are held, a post from a thread other than the test's waits until
    // the test lets it go, so the test can act at a chosen point of a job
    // that runs on a thread of its own.
    void postToMainThread(std::function<void()> callback) override {
        std::unique_lock<std::mutex> lock(mutex);
        steps.push_back({kPosted, std::move(callback)});
        if (!holdPosts || std::this_thread::get_id() == testThread)
            return;
        ++heldPosts;
        changed.notify_all();
        changed.wait(lock, [this] { return !holdPosts || releases > 0; });
        if (releases > 0)
            --releases;
        --heldPosts;
    }
    void setHoldPosts(bool hold) {
        std::lock_guard<std::mutex> lock(mutex);
        holdPosts = hold;
        releases = 0;
        changed.notify_all();
    }
    // Waits until a post is held; false after `seconds`.
    bool waitForHeldPost(double seconds) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return heldPosts > releases; });
    }
    void releaseOnePost() {
        std::lock_guard<std::mutex> lock(mutex);
        ++releases;
        changed.notify_all();
    }
    // Takes the oldest background job out of the queue (to run it elsewhere).
    std::function<void()> takeBackgroundJob() {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = steps.begin(); it != steps.end(); ++it)
            if (it->seconds == kBackground) {
                std::function<void()> job = std::move(it->callback);
                steps.erase(it);
                return job;
            }
        return {};
    }
    void runInBackground(std::function<void()> job) override {
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back({kBackground, std::move(job)});
    }
    // Runs the oldest step; false when there is none.
    bool runNext() {
        Step step;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (steps.empty())
                return false;
            step = std::move(steps.front());
            steps.pop_front();
        }
        step.callback();
        return true;
    }
    bool hasBackgroundJob() {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Step& s : steps)
            if (s.seconds == kBackground)
                return true;
        return false;
    }
    int runAll() {
        int n = 0;
        while (runNext())
            ++n;
        return n;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Step> steps;
    const std::thread::id testThread = std::this_thread::get_id();
    bool holdPosts = false;
    int heldPosts = 0;
    int releases = 0;
};

// Records what the controller asked of its window.
class RecordingView : public AppView {
  public:
    void showPicture(const SxImageRgbaBytes& picture) override {
        ++picturesShown;
        shownWidth = picture.width;
        shownHeight = picture.height;
        shown.reset(picture.Clone());
    }
    void showUnprocessedPreview(const SxImageRgbaBytes& photo) override {
        held = std::move(shown);
        shown.reset(photo.Clone());
        ++unprocessedShown;
    }
    void restoreRenderedPicture() override {
        if (held)
            shown = std::move(held);
    }
    void clearPicture() override {
        shown.reset();
        ++cleared;
    }
    void showHUD() override {
        ++hudShown;
        hudVisible = true;
    }
    void killHUD() override {
        ++hudKilled;
        hudVisible = false;
    }
    void enableMainButtons(bool havePhoto) override {
        buttonsEnabled = true;
        photoButtonsEnabled = havePhoto;
    }
    void disableMainButtons() override {
        buttonsEnabled = false;
        photoButtonsEnabled = false;
    }
    void installEffectPanels(int lookIndex, GenericEffectController*) override {
        installedPanels.push_back(lookIndex);
    }
    // Answers at once with `openAnswer`, or keeps the answer for the test to
    // give later when `holdOpenAnswer` is set.
    void askOpenFileName(const OpenFileRequest& request, OpenFileAnswer answer) override {
        openRequests.push_back(request);
        if (holdOpenAnswer)
            heldOpenAnswer = std::move(answer);
        else
            answer(openAnswer);
    }
    std::optional<SaveFileChoice> askSaveFileName(const SaveFileRequest& request) override {
        saveRequests.push_back(request);
        return saveAnswer;
    }
    bool confirmReplaceOriginal(const QString& path) override {
        originalQuestions.push_back(path);
        return replaceOriginal;
    }
    void saveStarted() override {
        ++savesStarted;
        saving = true;
        buttonsEnabled = false;
    }
    void showSaveProgress(double fraction) override { progressShown.push_back(fraction); }
    void saveEnded() override {
        ++savesEnded;
        saving = false;
    }
    void showStatus(const QString& message) override { statuses.push_back(message); }
    void offerRememberedLook(const QString& description) override { offers.push_back(description); }
    void withdrawRememberedLook() override { ++withdrawals; }
    void showError(const QString& title, const QString& message) override {
        errors.push_back(title + QStringLiteral(": ") + message);
    }
    void setWindowTitleForFile(const QString& path) override { title = path; }
    void showAppliedPreset(int lookIndex, const QString& name) override {
        appliedPresets.push_back({lookIndex, name});
    }
    void showPresetBrowser() override { ++presetBrowserShown; }
    void reloadPresetBrowser() override { ++presetBrowserReloaded; }
    bool confirmPresetDeletion(const QString& lookName, const QString& presetName) override {
        deletionQuestions.push_back(lookName + QStringLiteral(": ") + presetName);
        return deletionAnswer;
    }
    void recordChanged() override { ++recordChanges; }
    void undoStateChanged(bool u, bool r) override {
        canUndo = u;
        canRedo = r;
    }

    int picturesShown = 0;
    int shownWidth = 0, shownHeight = 0;
    std::unique_ptr<SxImageRgbaBytes> shown, held;
    int unprocessedShown = 0;
    int cleared = 0;
    int hudShown = 0, hudKilled = 0;
    bool hudVisible = false;
    bool buttonsEnabled = false;
    bool photoButtonsEnabled = false;
    std::vector<int> installedPanels;
    std::vector<OpenFileRequest> openRequests;
    std::optional<QString> openAnswer;
    bool holdOpenAnswer = false;
    OpenFileAnswer heldOpenAnswer;
    std::vector<SaveFileRequest> saveRequests;
    std::optional<SaveFileChoice> saveAnswer;
    std::vector<QString> originalQuestions;
    bool replaceOriginal = false;
    int savesStarted = 0, savesEnded = 0;
    bool saving = false;
    std::vector<double> progressShown;
    std::vector<QString> errors;
    std::vector<QString> statuses;
    std::vector<QString> offers; // remembered looks offered
    int withdrawals = 0;
    QString title;
    std::vector<std::pair<int, QString>> appliedPresets;
    int presetBrowserShown = 0;
    int presetBrowserReloaded = 0;
    std::vector<QString> deletionQuestions;
    bool deletionAnswer = true;
    int recordChanges = 0;
    bool canUndo = false, canRedo = false;
};

// A controller on a recording view and a manual scheduler, in the isolated home.
struct Rig {
    Rig()
        : folder(IsolatedHome::get().path() + QStringLiteral("/work-XXXXXX")),
          app(view, scheduler) {}
    QString file(const QString& name) const { return folder.filePath(name); }
    // Opens a photo and runs every step it starts (preview photo, first render).
    void open(const QString& path) {
        app.loadImage(path);
        scheduler.runAll();
    }

    QTemporaryDir folder;
    RecordingView view;
    ManualScheduler scheduler;
    AppController app;
};

} // namespace apptest
