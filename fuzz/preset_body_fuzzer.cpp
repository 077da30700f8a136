// The preset body reader: any text, read as a preset body by each look, gives
// a record whose saved body has the look's line count and reads back to the
// same integers, colours and texture names.
#include "FuzzSupport.h"

#include "EffectFields.h"
#include "EffectRegistry.h"
#include "GenericEffectController.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<LookController>>& Instances() {
    static std::vector<std::unique_ptr<LookController>> looks;
    return looks;
}

QStringList Body(const LookController& look) {
    return GenericEffectController::splitPresetBody(look.getEffectPresetForSave());
}

// A name line that ends in a carriage return and is not the last line is read
// without it the next time (the return is taken as part of a CR LF ending).
QString AsReadBack(const QStringList& body, int at) {
    QString line = body[at];
    if (at + 1 < body.size() && line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTinyResourceFolder();
    for (const LookInfo& info : Looks())
        Instances().push_back(info.create());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = GenericEffectController::splitPresetBody(text);
    for (const auto& look : Instances()) {
        look->resetData();
        look->loadEffectPresetData(lines);
        const QStringList saved = Body(*look);
        const int expected = PresetLineCount(look->fields());
        FUZZ_CHECK(saved.size() == expected,
                   look->getEffectName().toStdString() + ": a saved body has " +
                       std::to_string(saved.size()) + " lines, not " + std::to_string(expected));

        look->resetData();
        look->loadEffectPresetData(saved);
        const QStringList again = Body(*look);
        FUZZ_CHECK(again.size() == expected, "a body read back has another line count");
        for (const FieldDescriptor& f : look->fields()) {
            if (f.kind == FieldKind::Real)
                continue; // seven significant digits: the saved text is not the float itself
            for (int i = 0; i < f.lineCount(); ++i) {
                const int at = f.presetLine - 1 + i;
                const QString before =
                    f.kind == FieldKind::Name ? AsReadBack(saved, at) : saved[at];
                FUZZ_CHECK(again[at] == before,
                           look->getEffectName().toStdString() + "." + f.name +
                               " does not read back: " + fuzz::Quoted(saved[at].toStdString()) +
                               " became " + fuzz::Quoted(again[at].toStdString()));
            }
        }
    }
    return 0;
}
