/*
 * Writes the prose of the manual page and lays out its exit statuses as help text. ExitStatuses is
 * the single source for both uses: CliManualText puts its entries into the page unchanged, and
 * ExitStatusHelp wraps the same entries into lines for a terminal. No state is kept between calls,
 * so they can be made in any order.
 */
#include "CliManual.h"

#include "CliCommands.h"
#include "EffectRegistry.h"

// The terms are made from the CliExit values, so a renumbered code follows by itself; the words
// are written by hand and have to be kept in step with what the commands return. Both users show
// the entries in the order given here, 0, 1, 75, 2, which is not numeric.
std::vector<ManualEntry> ExitStatuses() {
    return {
        {QString::number(CliOk),
         QStringLiteral("Every input was rendered, or skipped as done (an empty list too).")},
        {QString::number(CliFailed),
         QStringLiteral("The run finished, and some inputs could not be read or rendered: a "
                        "damaged or unknown file, a photo that needs more memory than the "
                        "process has, an output that is in the way. Each has a line on standard "
                        "error naming the file and the reason. Running it again cannot help: "
                        "the same inputs fail again.")},
        {QString::number(CliStopped),
         QStringLiteral("The run stopped on a fault of its surroundings, not of an input: a full "
                        "disk or quota, an output folder or report that cannot be written or "
                        "made, the file-size limit, a disk error. The photos in flight end, no "
                        "other starts, and the photos not attempted are counted on standard "
                        "error. Running it again may help once that is mended.")},
        {QString::number(CliUsage),
         QStringLiteral("The command line was wrong; nothing was written.")},
    };
}

// A greedy word wrap: each word goes on the current line if it fits within 79 columns, otherwise
// it starts a new line indented to the text column.
QString ExitStatusHelp() {
    QString text = QStringLiteral("Exit status:\n");
    for (const ManualEntry& e : ExitStatuses()) {
        // The code in a column of its own, its words wrapped beside it.
        QString line = QStringLiteral("  %1").arg(e.term, -4);
        // The term is padded to four places after two spaces, so the text starts at column 6: "0"
        // gives "  0   " and "75" gives "  75  ". The tests against 6 below rely on this; a term
        // of five characters would make the line look as if it already held a word.
        qsizetype width = line.size();
        for (const QString& word : e.text.split(QLatin1Char(' '))) {
            // The 1 is the space before the word: at width 70 a word of 8 letters still fits (79)
            // and one of 9 wraps. A word too long for a whole line stays on its fresh line and
            // runs over, as wrapping it again would only leave an empty line.
            if (width + 1 + word.size() > 79 && width > 6) {
                text += line + QLatin1Char('\n');
                line = QStringLiteral("      ");
                width = line.size();
            } else if (width > 6) {
                // Beyond column 6 the line already holds a word, so a space is due; the first word
                // after the code or the indent gets none.
                line += QLatin1Char(' ');
                ++width;
            }
            line += word;
            width += word.size();
        }
        // The loop writes a line out only when the next word does not fit, so the entry's last
        // line is still pending here.
        text += line + QLatin1Char('\n');
    }
    // Takes off the last entry's newline, so that the caller decides what follows the text.
    text.chop(1);
    return text;
}

ManualPage CliManualText() {
    ManualPage page;
    page.program = QStringLiteral("kestrova-cli");
    page.title = QStringLiteral("give photos a grunge look from the command line");
    page.description =
        QStringLiteral("kestrova-cli renders photos with the looks of the Kestrova window (") +
        QString::fromStdString(LookNamesInWords("and")) +
        QStringLiteral(
            ") on the same application controller, so that a file comes out exactly as "
            "the window's Save writes it. It renders one photo or many at once, converts image "
            "files, and lists the looks, their fields and the stored presets.");
    page.exitStatus = ExitStatuses();
    page.environment = {
        {QStringLiteral("KESTROVA_RESOURCES"),
         QStringLiteral("The folder of the textures, borders and factory presets, in place of "
                        "the installed share/kestrova beside the program.")},
        {QStringLiteral("KESTROVA_THREADS"),
         QStringLiteral("The number of threads to render with, in place of the usable cores.")},
        {QStringLiteral("XDG_DATA_HOME"),
         QStringLiteral("Where the preset store is kept (default ~/.local/share).")},
        {QStringLiteral("XDG_CONFIG_HOME"),
         QStringLiteral("Where the settings are kept (default ~/.config).")},
    };
    page.files = {
        {QStringLiteral("~/.local/share/Kestrova/EffectPresets/"),
         QStringLiteral("The preset store shared with the window: one folder per look, one .pre "
                        "file per preset.")},
        {QStringLiteral("~/.config/Kestrova/Kestrova.ini"),
         QStringLiteral("The settings shared with the window.")},
        {QStringLiteral("/usr/share/kestrova/"),
         QStringLiteral("The shipped textures, borders and factory presets.")},
    };
    // The look names in the description come from the registry, but those in these examples are
    // typed out, as are the default look and the output name in the first one. A change to any of
    // them has to be made here by hand.
    page.examples = {
        {QStringLiteral("kestrova-cli render photo.jpg"),
         QStringLiteral("Renders photo.jpg with Pop Grunge into photo-pop-grunge.jpg.")},
        {QStringLiteral("kestrova-cli render --look grunge --out-dir out/ *.jpg"),
         QStringLiteral("Renders every JPEG of the folder with Grunge into out/.")},
        {QStringLiteral(
             "kestrova-cli render --look bleach --set bleach=0.9 -o result.png photo.tif"),
         QStringLiteral("Renders with Bleach, one field set, as PNG.")},
        {QStringLiteral("find photos -name '*.jpg' -print0 | kestrova-cli render --inputs-from - "
                        "-0 --out-dir out --skip-existing"),
         QStringLiteral("Renders a list of photos; run again after an interruption, it renders "
                        "only the rest.")},
        {QStringLiteral("kestrova-cli presets --look grunge"),
         QStringLiteral("Lists Grunge's presets, factory and user.")},
    };
    page.seeAlso = {QStringLiteral("kestrova(1)")};
    return page;
}
