// `kestrova-cli convert INPUT OUTPUT`: decodes any image file we read and
// writes it as JPEG, PNG or TIFF, chosen by the output's extension.
#include "AppController.h"
#include "CliCommands.h"
#include "OutputNames.h"
#include "Platform.h"

#include "ImageFormats.h"
#include "ImageOps.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Returns the status as well as printing, so that a caller can stop with a single return.
int Usage(const char* message) {
    std::fprintf(stderr, "kestrova-cli convert: %s\n", message);
    std::fprintf(stderr, "Try 'kestrova-cli convert --help'.\n");
    return CliUsage;
}

// For a command line of the right shape whose files cannot be used: an unknown output extension
// ends here with 1, while a wrong number of arguments goes to Usage and ends with 2.
int Failed(const std::string& message) {
    std::fprintf(stderr, "kestrova-cli convert: %s\n", message.c_str());
    return CliFailed;
}

// What the option handlers record during parsing. The file names are not here; they arrive in
// ParsedLine's arguments.
struct ConvertRequest {
    bool version = false;
};

// The handlers in the table keep a reference to r, so r has to outlive the table and its copies.
CommandTable ConvertOptions(ConvertRequest& r) {
    CommandTable t;
    t.program = QStringLiteral("kestrova-cli");
    t.name = QStringLiteral("convert");
    // The formats named here are the format table's.
    t.summary = QStringLiteral("Decode an image file and write it as %1 (by the output's "
                               "extension).")
                    .arg(QString::fromStdString(FormatNamesInWords(FormatsListed::Writable)));
    t.description =
        QStringLiteral("Decodes INPUT (%1),\n"
                       "recognised by its content, upright and in sRGB, keeping its metadata, and\n"
                       "writes OUTPUT in the format its extension names\n"
                       "(%2) at the highest quality,\n"
                       "a format without transparency flattened over white. OUTPUT is replaced\n"
                       "atomically; INPUT is never overwritten.")
            .arg(QString::fromStdString(FormatNamesInWords(FormatsListed::All)),
                 QString::fromStdString(WritableExtensions(true)));
    t.options = {
        {{QStringLiteral("v"), QStringLiteral("version")},
         QString(),
         QStringLiteral("Show the version."),
         [&r](const QString&, QString*) {
             r.version = true;
             return true;
         }},
    };
    t.arguments = {
        {QStringLiteral("INPUT"), QStringLiteral("INPUT"),
         QStringLiteral("The image file to read."), Completion::Extension, FileExtensions(false)},
        {QStringLiteral("OUTPUT"), QStringLiteral("OUTPUT"),
         QStringLiteral("The file to write (%1).")
             .arg(QString::fromStdString(WritableExtensions(true))),
         Completion::Extension, FileExtensions(true)},
    };
    return t;
}

} // namespace

CommandTable ConvertTable() {
    // Static because the returned table still refers to it after this function ends; a local would
    // leave the handlers with a dangling reference.
    static ConvertRequest unused;
    return ConvertOptions(unused);
}

// Runs from the cheap checks to the costly work: the command line, then the output's name, format
// and state, and only then the decode, flattening and write. An output refused by these checks
// therefore costs no decoding.
int ConvertCommand(const QStringList& arguments) {
    ConvertRequest request;
    const CommandTable table = ConvertOptions(request);
    ParsedLine line;
    // A value here means the run is over, whether the line was refused or --help was printed; the
    // status tells which.
    if (const std::optional<int> stop = ParseCommandLine(table, arguments, &line))
        return *stop;
    // Tested before the arguments are counted, so that --version is not refused here for want of
    // INPUT and OUTPUT.
    if (request.version) {
        std::printf("kestrova-cli %s\n", qPrintable(Platform::ApplicationVersion()));
        return CliOk;
    }
    const QStringList names = line.arguments;
    if (names.size() != 2)
        return Usage("needs exactly two arguments, INPUT and OUTPUT");

    // The system's own bytes of the names, for the decoder and the messages; the checks and the
    // writer take the QString form.
    const std::string input = Platform::PathBytes(names.at(0)).toStdString();
    const std::string output = Platform::PathBytes(names.at(1)).toStdString();
    if (NamesAFolder(names.at(1)))
        return Failed(output + ": is a folder; OUTPUT names the file to write");
    // The format is settled from the name alone, before anything is read; its table entry later
    // decides whether transparency is kept.
    const std::optional<ImageFormatId> type = TypeOfExtension(FileExtension(names.at(1)));
    if (!type)
        return Failed(output + ": unknown output format (use " + WritableExtensions(true) + ")");
    QString refused;
    if (CheckOutput(names.at(1), &refused) == OutputState::Refused)
        return Failed(output + ": " + refused.toStdString());
    // Has to come before the write, which replaces OUTPUT and would destroy the source if both
    // names led to one file.
    if (Platform::SameFile(names.at(0), names.at(1)))
        return Failed(output + ": is the input file; it is never overwritten");

    // Brings the user's settings, such as the pixel limit, into the image core's options; it has
    // to precede the decode for them to apply to it.
    ConfigureImageCore();
    ImageStatus status;
    PhotoMetadata metadata;
    std::unique_ptr<SxImageRgbaBytes> image = DecodeImageFile(input, &status, &metadata);
    if (!image)
        return Failed(status.message);
    // Warnings do not change the exit status: a picture that decoded with some is still converted,
    // and the command answers 0 if the write succeeds.
    for (const std::string& warning : status.warnings)
        std::fprintf(stderr, "kestrova-cli convert: %s\n", warning.c_str());

    // A format without transparency gets the picture flattened over white,
    // as a save from the window does.
    if (!FormatInfo(*type).keepsAlpha)
        FlattenOverWhite(*image);
    PhotoSaveOptions options;
    // The options hold a pointer, not a copy, so metadata has to live until WriteImageAs returns.
    options.metadata = &metadata;
    // The writer's own message is preferred; if it left none, WriteProblem words the failure from
    // the name and the status.
    if (!WriteImageAs(*image, names.at(1), *type, &status, options))
        return Failed(!status.message.empty() ? status.message
                                              : WriteProblem(names.at(1), status).toStdString());
    for (const std::string& warning : status.warnings)
        std::fprintf(stderr, "kestrova-cli convert: %s\n", warning.c_str());
    return CliOk;
}
