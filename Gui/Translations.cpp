#include "Translations.h"

#include "Platform.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>

QLocale WindowLocale(const QString& setting, const QLocale& system) {
    const QString named = setting.trimmed();
    if (named.isEmpty())
        return system;
    // A language tag ("de", "fr_CA", "pt-BR"); anything else, or a tag Qt
    // does not know, gives the C locale: the window then stays in English
    // rather than guessing from a prefix.
    static const QRegularExpression kTag(
        QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z]{2}|[_-][0-9]{3})?(\\.[A-Za-z0-9-]+)?$"));
    const QLocale chosen = kTag.match(named).hasMatch() ? QLocale(named) : QLocale::c();
    if (chosen.language() == QLocale::C)
        Platform::Log(QStringLiteral("Interface/Language: no language named \"%1\"; the window "
                                     "speaks English")
                          .arg(named));
    return chosen;
}

WindowTranslations::WindowTranslations(const QLocale& locale)
    : WindowTranslations(locale.uiLanguages()) {}

WindowTranslations::WindowTranslations(const QStringList& languages)
    : m_own(std::make_unique<QTranslator>()), m_toolkit(std::make_unique<QTranslator>()) {
    const QString folder = Platform::ResourcePath() + QStringLiteral("/translations");
    // The languages in the user's order (LANGUAGE may list several): the
    // first that has a translation wins, and English, the language of the
    // sources, ends the search, so "en:de" keeps the window in English.
    for (const QString& language : languages) {
        const QLocale asked(language);
        if (asked.language() == QLocale::C || asked.language() == QLocale::English)
            break;
        // "de-AT" tries kestrova_de_AT.qm, then kestrova_de.qm.
        const QString name = QString(language).replace(QLatin1Char('-'), QLatin1Char('_'));
        if (!m_own->load(QStringLiteral("kestrova_") + name, folder))
            continue;
        m_ownInstalled = QCoreApplication::installTranslator(m_own.get());
        // The toolkit's own texts (file and colour dialogs, standard buttons)
        // in the same language.
        if (m_toolkit->load(QStringLiteral("qtbase_") + name,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            m_toolkitInstalled = QCoreApplication::installTranslator(m_toolkit.get());
        return;
    }
}

WindowTranslations::~WindowTranslations() {
    if (m_toolkitInstalled)
        QCoreApplication::removeTranslator(m_toolkit.get());
    if (m_ownInstalled)
        QCoreApplication::removeTranslator(m_own.get());
}

QString WindowTranslations::loadedFile() const {
    return m_ownInstalled ? m_own->filePath() : QString();
}
