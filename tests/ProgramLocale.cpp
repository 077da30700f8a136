// Linked into every test program: the C library takes its locale from the
// environment before any test runs, as it does in the programs themselves
// (their Qt application object sets it so at start). A number read or written
// through the C library then behaves in the tests as it does for a user whose
// locale writes a decimal comma; CI runs the suite in such a locale.
#include <clocale>

namespace {

const bool kLocaleFromEnvironment = std::setlocale(LC_ALL, "") != nullptr;

} // namespace
