// `--set FIELD=VALUE` values: any argument is either refused with a message
// and the record left as it was, or stored so that the field's text form,
// given again, is accepted and changes nothing.
#include "FuzzSupport.h"

#include "EffectFields.h"
#include "EffectRegistry.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<LookController>>& Instances() {
    static std::vector<std::unique_ptr<LookController>> looks;
    return looks;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTinyResourceFolder();
    for (const LookInfo& info : Looks())
        Instances().push_back(info.create());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The argument as the command line hands it over, split at its first '='.
    const QString arg = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype eq = arg.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return 0; // refused before any look sees it
    const QString name = arg.left(eq);
    const QString value = arg.mid(eq + 1);

    for (const auto& look : Instances()) {
        look->resetData();
        const std::string which =
            look->getEffectName().toStdString() + " " + fuzz::Quoted(arg.toStdString());
        const QString before = look->getEffectPresetForSave();
        QString error;
        if (!look->setFieldFromText(name, value, &error)) {
            FUZZ_CHECK(!error.isEmpty(), which + ": refused without a message");
            FUZZ_CHECK(look->getEffectPresetForSave() == before,
                       which + ": a refused value changed the record");
            continue;
        }
        const FieldDescriptor* f = LookUpField(look->fields(), name).field;
        FUZZ_CHECK(f != nullptr, which + ": accepted for a field the look does not have");
        if (f->kind == FieldKind::Real) {
            FUZZ_CHECK(std::isfinite(look->realValue(*f)), which + ": stored a number not finite");
            continue; // its text form has seven significant digits, not every bit
        }
        const QString stored = look->getEffectPresetForSave();
        const QString text = look->fieldText(*f);
        FUZZ_CHECK(look->setFieldFromText(name, text, &error),
                   which + ": its own text form " + fuzz::Quoted(text.toStdString()) +
                       " is refused: " + error.toStdString());
        FUZZ_CHECK(look->getEffectPresetForSave() == stored, which + ": its own text form " +
                                                                 fuzz::Quoted(text.toStdString()) +
                                                                 " changed the record");
    }
    return 0;
}
