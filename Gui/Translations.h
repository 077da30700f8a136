// The window's language: its own translation (share/kestrova/translations)
// and the toolkit's (the standard dialogs and buttons), chosen by the setting
// Interface/Language or, when that is empty, by the system's languages.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

// The locale whose language the window speaks: the setting when it names a
// language ("de", "fr_CA", "en"), else the system's.
QLocale WindowLocale(const QString& setting, const QLocale& system);

// Loads the translations for a locale into the application while it lives and
// takes them out again when it goes. The window is built after it, so that
// every text is looked up in the chosen language.
class WindowTranslations {
  public:
    explicit WindowTranslations(const QLocale& locale);
    // The same for languages in the user's order ("fr-CA", "de"), as a
    // locale's uiLanguages() lists them.
    explicit WindowTranslations(const QStringList& languages);
    ~WindowTranslations();
    WindowTranslations(const WindowTranslations&) = delete;
    WindowTranslations& operator=(const WindowTranslations&) = delete;

    // The file of the window's translation that was loaded, or empty when the
    // window speaks English (no translation, or none for the language).
    QString loadedFile() const;

  private:
    std::unique_ptr<QTranslator> m_own;
    std::unique_ptr<QTranslator> m_toolkit;
    bool m_ownInstalled = false;
    bool m_toolkitInstalled = false;
};
