// The window the command-line renderer drives the controller through: it shows
// nothing, answers the save dialog with a name chosen in advance, and keeps the
// last error so that the caller can print it.
#pragma once

#include "AppView.h"

#include <QString>

class HeadlessView : public AppView {
  public:
    void showPicture(const SxImageRgbaBytes&) override {}
    void showUnprocessedPreview(const SxImageRgbaBytes&) override {}
    void restoreRenderedPicture() override {}
    void clearPicture() override {}
    void showHUD() override {}
    void killHUD() override {}
    void enableMainButtons(bool) override {}
    void disableMainButtons() override {}
    void installEffectPanels(int, GenericEffectController*) override {}
    std::optional<SaveFileChoice> askSaveFileName(const SaveFileRequest&) override {
        return std::nullopt;
    }
    void showError(const QString&, const QString& message) override { lastError = message; }
    void setWindowTitleForFile(const QString&) override {}
    void showPresetBrowser() override {}
    void reloadPresetBrowser() override {}

    QString lastError;
};
