// What the fuzz targets share: a small resource folder of their own, so that
// a texture name in an input resolves to a tiny picture (or to nothing)
// instead of a full-size texture decoded on every run, and a way to stop
// with a message when a property of the code under test does not hold.
#pragma once

#include <string>

namespace fuzz {

// Writes the textures a look asks for by default, the none entries and one
// texture of each folder into a resource folder, and makes it the process's
// resource folder. The folder is $KESTROVA_FUZZ_RESOURCES when set (kept),
// else a fresh temporary folder removed at exit.
void UseTinyResourceFolder();

// Prints "property failed: what" and aborts, so the fuzzer records the input.
[[noreturn]] void Fail(const std::string& what);

// `text` in double quotes with control bytes, quotes and backslashes escaped
// (\n, \r, \xNN), so that a message shows exactly what was compared.
std::string Quoted(const std::string& text);

} // namespace fuzz

#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::Fail(what);                                                                    \
    } while (0)
