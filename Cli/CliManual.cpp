#include "CliManual.h"

#include "CliCommands.h"

ManualPage CliManualText() {
    ManualPage page;
    page.program = QStringLiteral("kestrova-cli");
    page.title = QStringLiteral("give photos a grunge look from the command line");
    page.description = QStringLiteral(
        "kestrova-cli renders photos with the looks of the Kestrova window (Pop Grunge, Bleach "
        "and Grunge) on the same application controller, so that a file comes out exactly as "
        "the window's Save writes it. It renders one photo or many at once, converts image "
        "files, and lists the looks, their fields and the stored presets.");
    page.exitStatus = {
        {QString::number(CliOk), QStringLiteral("Every input was rendered (or skipped).")},
        {QString::number(CliFailed),
         QStringLiteral("The run finished, and some inputs could not be read or rendered; each "
                        "has a line on standard error naming the file and the reason.")},
        {QString::number(CliUsage),
         QStringLiteral("The command line was wrong; nothing was written.")},
        {QString::number(CliStopped),
         QStringLiteral("The run stopped on a fault of its surroundings, not of an input: a full "
                        "disk or quota, an output folder that cannot be written or made. Running "
                        "it again may help once that is mended; the photos not attempted are "
                        "counted on standard error.")},
    };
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
