// The one font the program names: the preset labels under the thumbnails,
// whose wrapping and elision are laid out for Arial's metrics. They are drawn
// in Liberation Sans, which has the same advance widths, loaded from its own
// file, so the labels break at the same places whatever fonts the machine has
// and whatever family its font configuration would pick for "Arial".
#pragma once

#include <QFont>
#include <QString>

// The family the label font resolves to when its file could be loaded.
inline const QString kLabelFontFamily = QStringLiteral("Liberation Sans");

// The preset labels' font, 9 points. The first call loads the font file into
// the application's font database (it needs a QGuiApplication); when the
// file is missing, the family is looked up among the installed fonts, then
// Arial.
QFont PresetLabelFont();
