#include "LabelFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

// The file's own family name, once it is registered; empty when the file is
// missing or unreadable.
QString LoadedFamily() {
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(KESTROVA_LABEL_FONT_FILE));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace

QFont PresetLabelFont() {
    QStringList families;
    const QString loaded = LoadedFamily();
    if (!loaded.isEmpty())
        families << loaded;
    if (!families.contains(kLabelFontFamily))
        families << kLabelFontFamily;
    families << QStringLiteral("Arial");
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
