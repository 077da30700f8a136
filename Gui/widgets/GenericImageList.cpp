/*
 * Builds a grid of picture tiles from the names LookController lists for one folder, and turns a
 * click on a tile into a mark, a delegate call and a signal. buildViews() makes the whole grid in
 * one go; setList() and showEvent() both lead to it. The file name stored as a tile's text is its
 * identity: showMark() matches it against m_marked and buttonSelected() reports it, while the
 * title is for reading. The "+" tile opens a file dialog whose result goes to addOwnFile(), which
 * drops the grid and calls buildViews() again.
 */
#include "GenericImageList.h"

#include "GridKeyNavigator.h"
#include "ImageButton.h"
#include "ImageConversion.h"
#include "ImageOps.h"
#include "LookController.h"
#include "Platform.h"
#include "ThumbnailGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <optional>

QStringList ListEdgeImages(const QString& list) {
    if (list.isEmpty())
        return {};
    // The shipped ones, then the user's own.
    return LookController::listImages(list);
}

namespace {

// A picture of an own texture for its tile: the file itself, fitted into the
// tile's 100 x 100 pixels.
UiImage OwnThumbnail(const QString& path) {
    std::unique_ptr<SxImageRgbaBytes> image(LoadImage(path.toStdString()));
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return {};
    // Both sides shrink by the longer one: 400 x 300 becomes 100 x 75. The lower bound of 1
    // matters for thin pictures, as 1000 x 5 would otherwise get a height of 0. Pictures already
    // within 100 pixels keep their size.
    const int longest = std::max(image->width, image->height);
    if (longest > 100)
        image->Resize(std::max(1, image->width * 100 / longest),
                      std::max(1, image->height * 100 / longest), ScResizeAverage);
    return UiImage{GetNSImage(image.get()), {}};
}

} // namespace

namespace {

// TextureNames.txt of the resource folder, read once per folder.
const QHash<QString, QString>& TextureNames() {
    // Holds the names of one folder at a time. The returned reference is to this shared table,
    // whose contents are replaced when a later call finds another resource path.
    static QString readFrom;
    static QHash<QString, QString> names;
    const QString root = Platform::ResourcePath();
    if (root == readFrom)
        return names;
    // Remembered before the read, so a missing file leaves an empty table and is not tried again
    // until the resource path changes.
    readFrom = root;
    names.clear();
    if (const std::optional<QString> text =
            Platform::ReadTextFile(root + QStringLiteral("/TextureNames.txt"))) {
        for (const QString& line : text->split(QLatin1Char('\n'))) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            // Lines without a tab or with nothing before it are skipped. Keys are stored in lower
            // case to match the lookup in ImageTitle(), trimming also removes the carriage return
            // of a CRLF file, and a repeated key keeps its last name.
            if (tab > 0)
                names.insert(line.left(tab).toLower(), line.mid(tab + 1).trimmed());
        }
    }
    return names;
}

} // namespace

QString ImageTitle(const QString& list, const QString& file) {
    const QString named = TextureNames().value((list + QLatin1Char('/') + file).toLower());
    // Empty both for a file without an entry and for an entry with a blank name; either way the
    // title comes from the file name.
    if (!named.isEmpty())
        return named;
    const QString stem = QFileInfo(file).completeBaseName();
    if (stem.compare(QLatin1String("a-none"), Qt::CaseInsensitive) == 0 ||
        stem.compare(QLatin1String("0a-none"), Qt::CaseInsensitive) == 0)
        return QCoreApplication::translate("GenericImageList", "None");
    return stem;
}

GenericImageList::GenericImageList(QWidget* parent)
    : QWidget(parent), m_keys(new GridKeyNavigator(this)) {
    // Tells Qt not to clear the background first, so paintEvent() has to fill the whole exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

GenericImageList::~GenericImageList() = default;

void GenericImageList::setList(const QString& list) {
    m_list = list;
    // While hidden, just the name is kept; showEvent() builds the grid later, when the widget has
    // its real size.
    if (isVisible())
        buildViews();
}

void GenericImageList::buildViews() {
    // A non-null m_scroller is the sign that the grid exists, so repeated shows cost nothing.
    // addOwnFile() must reset it to get a new grid.
    if (m_scroller || m_list.isEmpty())
        return;
    const QString thumbFolder = Platform::ResourcePath() + "/Thumbnail_" + m_list;
    const QStringList names = ListEdgeImages(m_list);

    m_scroller = MakeGridScroller(this);
    m_scroller->setGeometry(rect());
    const int boundsWidth = width();
    // One cell more for the "+" tile.
    const int cells = int(names.size()) + 1;
    // The callback lays the grid out at a trial width and returns the resulting height, which can
    // be compared with the height of the view. The layout that is used follows once the width is
    // settled.
    const int contentWidth = GridContentWidth(boundsWidth, height(), [&](int w) {
        return LayoutImageList(w, boundsWidth, cells).document.height();
    });
    const GridLayout grid = LayoutImageList(contentWidth, boundsWidth, cells);

    m_document =
        MakeGridDocument(m_scroller, grid.document, QStringLiteral("GenericImageListDocView"));
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        auto* button = new ImageButton(m_document);
        // The full file name, extension included, because marking and reporting read it back from
        // here.
        button->setText(name);
        QString title = ImageTitle(m_list, name);
        UiImage thumb = LoadThumbnail(thumbFolder, name);
        const QString path = LookController::texturePath(m_list, name);
        // The slash at the end keeps a sibling folder whose name merely begins with the same
        // letters from counting as the user's own.
        if (thumb.isNull() &&
            path.startsWith(LookController::ownTextureFolder(m_list) + QLatin1Char('/'))) {
            // One of the user's own: its own picture, or why it cannot be used.
            const QString problem = LookController::textureProblem(m_list, name);
            if (problem.isEmpty()) {
                thumb = OwnThumbnail(path);
            } else {
                title = tr("%1 (refused: %2)").arg(title, problem);
                // A refused file keeps its tile, so the reason can be read in the tooltip, but the
                // disabled button takes no clicks.
                button->setEnabled(false);
            }
        }
        button->setToolTip(title);
        button->setAccessibleName(title);
        button->setTag(i);
        button->setImage(thumb);
        button->setImageScaling(ImageScaling::ProportionallyDown);
        button->setPlaceholderFrame(true);
        button->setHoverFrame(true);
        button->setGeometry(QRect(grid.cells[i], QSize(100, 100)));
        connect(button, &ImageButton::clicked, this, &GenericImageList::buttonSelected);
        m_buttons.append(button);
    }
    // Kept out of m_buttons, so it is neither handed to the key navigator nor considered by
    // showMark().
    m_addTile = new ImageButton(m_document);
    m_addTile->setObjectName(QStringLiteral("addOwnTextureTile"));
    m_addTile->setText(QStringLiteral("+"));
    const QString addTip = m_list == QLatin1String(LookController::kBorderFolder)
                               ? tr("Add a border of your own (a PNG file with transparency)…")
                               : tr("Add a texture of your own (a JPEG or PNG file)…");
    m_addTile->setToolTip(addTip);
    m_addTile->setAccessibleName(addTip);
    m_addTile->setPlaceholderFrame(true);
    m_addTile->setHoverFrame(true);
    // The extra cell counted above: with 12 names the pictures take cells 0 to 11 and this tile
    // takes cell 12.
    m_addTile->setGeometry(QRect(grid.cells[names.size()], QSize(100, 100)));
    connect(m_addTile, &ImageButton::clicked, this, &GenericImageList::askForOwnFile);
    m_keys->setTiles(m_buttons, m_scroller);
    // Shown first: a hidden scroll area has not sized its viewport yet, and
    // scrolling the choice into a view of the wrong height hides its top.
    m_scroller->show();
    // Applies a mark that was set before the grid existed, or restores it after a rebuild.
    showMark();
}

void GenericImageList::askForOwnFile() {
    const bool borders = m_list == QLatin1String(LookController::kBorderFolder);
    auto* dialog = new QFileDialog(window(), borders ? tr("Add a Border") : tr("Add a Texture"));
    dialog->setObjectName(QStringLiteral("addOwnTextureDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(borders ? tr("PNG pictures (*.png *.PNG)")
                                  : tr("Pictures (*.jpg *.JPG *.png *.PNG)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the chosen path arrives here later. With this list as context
    // object the connection ends if the list is destroyed first.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        const QString why = addOwnFile(path);
        if (why.isEmpty())
            return;
        auto* box = new QMessageBox(QMessageBox::Warning, Platform::ApplicationName(), why,
                                    QMessageBox::Ok, window());
        box->setObjectName(QStringLiteral("addOwnTextureRefused"));
        // The message contains a file path, which automatic format detection could take for rich
        // text.
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
    dialog->open();
}

QString GenericImageList::addOwnFile(const QString& path) {
    const bool borders = m_list == QLatin1String(LookController::kBorderFolder);
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const bool png = suffix == QLatin1String("png") || suffix == QLatin1String("PNG");
    const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("JPG");
    // The spelling must match exactly, so "photo.Png" is refused here, in line with the endings
    // ListEdgeImages() is documented to list.
    if (borders ? !png : !(png || jpeg))
        return borders ? tr("%1: a border is a PNG file (.png)").arg(path)
                       : tr("%1: a texture is a JPEG or PNG file (.jpg or .png)").arg(path);
    // Decoding serves as a test and the pixels are then dropped; what gets stored is a copy of the
    // original file. Up to this point a refusal leaves disk and grid untouched.
    ImageStatus status;
    std::unique_ptr<SxImageRgbaBytes> picture(LoadImage(path.toStdString(), &status));
    if (!picture || !picture->pixels)
        return tr("%1: not a picture that can be used (%2)")
            .arg(path, status.message.empty() ? tr("it cannot be read")
                                              : QString::fromStdString(status.message));
    const QString folder = LookController::ownTextureFolder(m_list);
    if (!QDir().mkpath(folder))
        return tr("%1: the folder cannot be made").arg(folder);
    const QStringList taken = LookController::listImages(m_list);
    QString name = info.fileName();
    // Tries the plain name first, then "rock-2.png", "rock-3.png" and so on. The listing covers
    // names already shown for this list, the check on disk covers files in the folder that the
    // listing leaves out.
    for (int n = 2; taken.contains(name) || QFileInfo::exists(folder + QLatin1Char('/') + name);
         ++n)
        name = QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(suffix);
    if (!QFile::copy(path, folder + QLatin1Char('/') + name))
        return tr("%1: could not be copied into %2").arg(path, folder);
    // The grid again, with the new tile.
    delete m_scroller;
    // These members still refer to the grid just deleted. Without the reset buildViews() would
    // return at once, and showMark() would walk over deleted buttons.
    m_scroller = nullptr;
    m_document = nullptr;
    m_addTile = nullptr;
    m_buttons.clear();
    buildViews();
    return {};
}

void GenericImageList::setMarkedImage(const QString& file) {
    // Stored even when there is no grid yet; buildViews() applies it at its end.
    m_marked = file;
    showMark();
}

void GenericImageList::showMark() {
    for (ImageButton* b : m_buttons) {
        const bool marked =
            !m_marked.isEmpty() && b->text().compare(m_marked, Qt::CaseInsensitive) == 0;
        b->setMarked(marked);
        // The choice is in view when the grid opens or the choice changes.
        if (marked && m_scroller)
            m_scroller->ensureWidgetVisible(b, 0, 5);
    }
}

void GenericImageList::buttonSelected() {
    // sender() is null outside a signal delivery, so a direct call does nothing.
    auto* button = qobject_cast<ImageButton*>(sender());
    if (!button)
        return;
    const QString title = button->text();
    // The mark is set before anyone is told, so a listener that answers with setMarkedImage() has
    // the last word.
    setMarkedImage(title);
    if (m_delegate)
        m_delegate->imageSelected(this, title);
    emit imageSelected(this, title);
}

void GenericImageList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    buildViews();
}

void GenericImageList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_scroller)
        m_scroller->setGeometry(rect());
}

void GenericImageList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}
