// The window's translations: the .ts files hold every text of the sources,
// each translated, with its placeholders and accelerator kept; the window
// speaks the language of the setting, else the system's, and the texts it
// shows come from the compiled translation.
#include "GuiTestSupport.h"

#include "FloatingPanel.h"
#include "MainWindow.h"
#include "Settings.h"
#include "Translations.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QStringList kLanguages = {QStringLiteral("de"), QStringLiteral("fr")};

// KESTROVA_SOURCE_DIR is a string literal from the build, joined at compile time, so the path does
// not depend on the working directory.
QString TsFile(const QString& language) {
    return QStringLiteral(KESTROVA_SOURCE_DIR "/Gui/translations/kestrova_%1.ts").arg(language);
}

// "%1", "%2" ... and Qt's "%p", sorted: a translation must use each as often
// as its source does.
QStringList Placeholders(const QString& text) {
    // The digits match greedily, so "%12" is one marker and not "%1" followed by a 2. Of "%p%"
    // only "%p" is taken; the closing percent sign is not compared.
    static const QRegularExpression kMarker(QStringLiteral("%(\\d+|p)"));
    QStringList found;
    for (auto it = kMarker.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    // Sorting lets a translation change the order: "%2 von %1" still matches "%1 of %2". Repeats
    // stay in the list, so using "%1" twice where the source has it once counts as a difference.
    found.sort();
    return found;
}

// Whether a menu or button text carries an accelerator ("&Open", not "&&").
bool HasAccelerator(QString text) {
    // "&&" shows a literal ampersand, so the pairs go first: "Save && Quit" has no accelerator
    // left, while "Cut && &Paste" still has one. The text is taken by value because remove()
    // changes it.
    return text.remove(QStringLiteral("&&")).contains(QLatin1Char('&'));
}

// Everything wrong with one .ts file as lupdate leaves it: texts with no
// translation (new in the sources), texts no longer in the sources, and
// translations that lose a placeholder or the accelerator.
QStringList Problems(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1: cannot be read").arg(path)};
    QStringList problems;
    QXmlStreamReader xml(&file);
    QString context, source, translation, type;
    // The parts of a message are gathered as their start tags come by and judged together at the
    // closing message tag. readElementText() moves the reader to the end of its own element, so
    // the end tags of source and translation never reach the second branch.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            // The context name stays in force for the messages that follow it, while the other
            // three strings are emptied at each new message. Without that, a message that has no
            // translation element would be judged by the one before it.
            if (name == QLatin1String("name"))
                context = xml.readElementText();
            else if (name == QLatin1String("message"))
                source.clear(), translation.clear(), type.clear();
            else if (name == QLatin1String("source"))
                source = xml.readElementText();
            else if (name == QLatin1String("translation")) {
                // The attributes belong to the start tag, so they must be read before
                // readElementText() moves the reader on.
                type = xml.attributes().value(QLatin1String("type")).toString();
                translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Both strings go into one arg() call, so a "%1" inside the source text is not itself
            // replaced. The checks below form a chain in which the first match wins: a message
            // adds at most one problem, and an unfinished one is not also blamed for its missing
            // placeholders.
            const QString where = QStringLiteral("%1 \"%2\"").arg(context, source);
            if (type == QLatin1String("unfinished") || translation.isEmpty())
                problems << where + QStringLiteral(": not translated");
            else if (type == QLatin1String("vanished") || type == QLatin1String("obsolete"))
                problems << where + QStringLiteral(": no longer in the sources");
            else if (Placeholders(source) != Placeholders(translation))
                problems << where +
                                QStringLiteral(": the translation \"%1\" has other placeholders")
                                    .arg(translation);
            else if (HasAccelerator(source) != HasAccelerator(translation))
                problems << where + QStringLiteral(": the translation \"%1\" %2 an accelerator")
                                        .arg(translation, HasAccelerator(source)
                                                              ? QStringLiteral("lacks")
                                                              : QStringLiteral("adds"));
        }
    }
    // Malformed XML also ends the loop, because atEnd() is true after an error. Without this check
    // a file cut off in the middle would pass on the strength of the messages before the break.
    if (xml.hasError())
        problems << QStringLiteral("%1: %2").arg(path, xml.errorString());
    return problems;
}

TEST(TranslationFiles, HoldEveryTextOfTheSourcesTranslated) {
    // lupdate as the update-translations target runs it, on copies.
    QFile command(QStringLiteral(KESTROVA_BINARY_DIR "/lupdate-command.txt"));
    ASSERT_TRUE(command.open(QIODevice::ReadOnly | QIODevice::Text)) << "no lupdate command";
    // The file holds the program on its first line and one argument on each further line, so paths
    // with spaces stay whole. Skipping empty parts drops the one that a final newline would leave.
    QStringList arguments =
        QString::fromUtf8(command.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(arguments.size(), 2);
    const QString lupdate = arguments.takeFirst();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList copies;
    for (const QString& language : kLanguages) {
        const QString copy = dir.filePath(QFileInfo(TsFile(language)).fileName());
        ASSERT_TRUE(QFile::copy(TsFile(language), copy)) << TsFile(language).toStdString();
        copies << copy;
    }
    QProcess run;
    // Merged, so that the failure message below, which uses readAll(), also shows what lupdate
    // wrote to standard error.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // lupdate takes the names after -ts as the files to update, so the copies have to come last.
    run.start(lupdate, arguments << QStringLiteral("-ts") << copies);
    // This also fails when the program could not be started at all, so the exit code below is read
    // only after a run that ended.
    ASSERT_TRUE(run.waitForFinished(kWaitMs * 4)) << "lupdate did not finish";
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString();

    // EXPECT rather than ASSERT, so a fault in the first language does not hide those of the
    // second.
    for (const QString& copy : copies) {
        const QStringList problems = Problems(copy);
        EXPECT_TRUE(problems.isEmpty())
            << QFileInfo(copy).fileName().toStdString()
            << " (mend with `cmake --build build --target update-translations`, then translate):\n"
            << problems.join(QLatin1Char('\n')).toStdString();
    }
}

// Guards the checker itself: a Problems() that found nothing would let the test above pass on any
// file. Of the six messages four have one fault each and the last two are correct, so both missed
// faults and false alarms change the count.
TEST(TranslationFiles, TheCheckFindsEachKindOfFault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("faults.ts"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS><TS version="2.1" language="de"><context><name>W</name>
<message><source>New</source><translation type="unfinished"></translation></message>
<message><source>Gone</source><translation type="vanished">Weg</translation></message>
<message><source>%1 of %2</source><translation>%1 von</translation></message>
<message><source>&amp;Open</source><translation>Öffnen</translation></message>
<message><source>&amp;Save</source><translation>&amp;Speichern</translation></message>
<message><source>Saving… %p%</source><translation>Speichern… %p%</translation></message>
</context></TS>
)");
    // Problems() opens the file anew by its path, so the buffered text has to be written out
    // first.
    file.close();
    const QStringList problems = Problems(path);
    // An ASSERT, because the lines below index the list. Problems come in file order, which ties
    // each index to its message; the third, for instance, compares "%1", "%2" with "%1" alone.
    ASSERT_EQ(problems.size(), 4) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("W \"New\": not translated")));
    EXPECT_TRUE(problems[1].startsWith(QStringLiteral("W \"Gone\": no longer")));
    EXPECT_TRUE(problems[2].contains(QStringLiteral("other placeholders")));
    EXPECT_TRUE(problems[3].contains(QStringLiteral("lacks an accelerator")));
}

TEST(WindowLanguage, IsTheSettingsElseTheSystems) {
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* setting;
        QLocale system;
        QLocale::Language expected;
    };
    // Wherever the setting is meant to decide, the system's language differs from the expected
    // one, so falling back to the system by mistake cannot pass. A blank setting counts as none,
    // but an unknown one gives the C locale and not German.
    const Case cases[] = {
        {"", german, QLocale::German},
        {"  ", german, QLocale::German},
        {"fr", german, QLocale::French},
        {"fr_CA", QLocale::c(), QLocale::French},
        {"en", german, QLocale::English},
        {"de_DE.UTF-8", QLocale::c(), QLocale::German},
        // English rather than a guess from a prefix ("no" is Norwegian).
        {"no-such-language", german, QLocale::C},
        {"xx", german, QLocale::C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowLocale(QString::fromLatin1(c.setting), c.system).language(), c.expected)
            << "setting \"" << c.setting << "\"";
}

// A few of the window's texts, from its form, its code and a look's field table.
struct WindowTexts {
    QString open, fileMenu, undo, presetsButton, panelTitle, strengthLabel;
};

// Finds the widgets by object name, so renaming one in the form or the code breaks this lookup. A
// widget that is not found leaves its text empty, which shows up as a failed comparison and not as
// a crash. The floating window is used without a check: it has to exist as soon as the main window
// is constructed.
WindowTexts TextsOf(MainWindow& window) {
    WindowTexts t;
    if (auto* a = window.findChild<QAction*>(QStringLiteral("actionOpen")))
        t.open = a->text();
    if (auto* m = window.findChild<QMenu*>(QStringLiteral("menuFile")))
        t.fileMenu = m->title();
    if (auto* a = window.findChild<QAction*>(QStringLiteral("actionUndo")))
        t.undo = a->text();
    if (auto* b = window.findChild<QPushButton*>(QStringLiteral("styleButtonRef")))
        t.presetsButton = b->text();
    t.panelTitle = window.floatingWindow()->windowTitle();
    if (auto* l = window.findChild<QLabel*>(QStringLiteral("strengthLabel")))
        t.strengthLabel = l->text();
    return t;
}

TEST(WindowLanguage, TheWindowShowsTheTextsOfItsLanguage) {
    struct Case {
        QLocale locale;
        const char* qm; // empty: English
        WindowTexts expected;
    };
    // The expected texts are filled in by position, so they must keep the order of the members of
    // WindowTexts. The German case uses Austria to show that a regional locale gets the file of
    // its language.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Austria),
         "kestrova_de.qm",
         {QStringLiteral("Ö&ffnen…"), QStringLiteral("&Datei"), QStringLiteral("&Rückgängig"),
          QStringLiteral("Vorgaben"), QStringLiteral("Vorgaben"), QStringLiteral("Stärke")}},
        {QLocale(QLocale::French, QLocale::France),
         "kestrova_fr.qm",
         {QStringLiteral("&Ouvrir…"), QStringLiteral("&Fichier"), QStringLiteral("&Annuler"),
          QStringLiteral("Préréglages"), QStringLiteral("Préréglages"),
          QStringLiteral("Intensité")}},
        {QLocale(QLocale::English, QLocale::UnitedKingdom),
         "",
         {QStringLiteral("&Open…"), QStringLiteral("&File"), QStringLiteral("&Undo"),
          QStringLiteral("Presets"), QStringLiteral("Presets"), QStringLiteral("Strength")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Declared before the window, so the language is in place while the window is built and
        // goes only after the window is destroyed. Both end with the loop's body, so no language
        // reaches into the next case.
        const WindowTranslations translations(c.locale);
        const QString qm = QString::fromLatin1(c.qm);
        // The texts in the sources are English already, so for English no file is loaded and the
        // name stays empty.
        if (qm.isEmpty())
            EXPECT_TRUE(translations.loadedFile().isEmpty());
        else
            EXPECT_EQ(QFileInfo(translations.loadedFile()).fileName(), qm);
        MainWindow window;
        window.show();
        window.applicationDidFinishLaunching();
        const WindowTexts t = TextsOf(window);
        const WindowTexts& e = c.expected;
        EXPECT_EQ(t.open, e.open);
        EXPECT_EQ(t.fileMenu, e.fileMenu);
        EXPECT_EQ(t.undo, e.undo);
        EXPECT_EQ(t.presetsButton, e.presetsButton);
        EXPECT_EQ(t.panelTitle, e.panelTitle);
        EXPECT_EQ(t.strengthLabel, e.strengthLabel);
    }
    // Once the translations are gone, a new window is English again.
    MainWindow window;
    EXPECT_EQ(TextsOf(window).open, QStringLiteral("&Open…"));
}

TEST(WindowLanguage, TheFirstLanguageWithATranslationWinsAndEnglishEndsTheSearch) {
    // As LANGUAGE lists them (de:fr, en:de, pt_BR:fr ...).
    struct Case {
        QStringList languages;
        const char* qm; // empty: English
    };
    // In the second case pt-BR has no file and is passed over, fr-BE is served by the French one,
    // and de is never reached. In the third, en-US stops the search although a German file exists.
    // A list without any match, or an empty one, also ends in English.
    const Case cases[] = {
        {{QStringLiteral("de-CH"), QStringLiteral("fr")}, "kestrova_de.qm"},
        {{QStringLiteral("pt-BR"), QStringLiteral("fr-BE"), QStringLiteral("de")},
         "kestrova_fr.qm"},
        {{QStringLiteral("en-US"), QStringLiteral("de")}, ""},
        {{QStringLiteral("pt-BR"), QStringLiteral("ja")}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const WindowTranslations translations(c.languages);
        // The file name of an empty path is empty, so the English cases need no branch of their
        // own.
        EXPECT_EQ(QFileInfo(translations.loadedFile()).fileName(), QString::fromLatin1(c.qm))
            << c.languages.join(QLatin1Char(':')).toStdString();
    }
}

TEST(WindowLanguage, TheSettingOutranksTheSystemsLanguage) {
    // As the program starts: the setting read from the settings file, a
    // German system.
    Platform::SetSettingText(Platform::Settings::kLanguage, QStringLiteral("fr"));
    {
        // The inner block removes the French translations before the German ones are loaded below;
        // otherwise both would be installed at once.
        const WindowTranslations translations(
            WindowLocale(Platform::SettingText(Platform::Settings::kLanguage),
                         QLocale(QLocale::German, QLocale::Germany)));
        MainWindow window;
        EXPECT_EQ(TextsOf(window).open, QStringLiteral("&Ouvrir…"));
    }
    // An empty setting hands the choice back to the system, here German. It also keeps French from
    // leaking into later tests, and since the checks above are EXPECTs, this line is reached even
    // when one fails.
    Platform::SetSettingText(Platform::Settings::kLanguage, QString());
    const WindowTranslations translations(
        WindowLocale(Platform::SettingText(Platform::Settings::kLanguage),
                     QLocale(QLocale::German, QLocale::Germany)));
    MainWindow window;
    EXPECT_EQ(TextsOf(window).open, QStringLiteral("Ö&ffnen…"));
}

} // namespace
