// Libraries the codecs open when a file or a look first needs them.
#include "CodecInternal.h"

#include <dlfcn.h>

namespace codec {

OpenedLibrary::OpenedLibrary(const char* soname) : soname_(soname) {
    // Kept loaded for the rest of the run: nothing closes the handle.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        failure_ = soname_ + " cannot be loaded" + (why ? std::string(": ") + why : std::string());
    }
}

void* OpenedLibrary::Symbol(const char* name) {
    if (!handle_)
        return nullptr;
    // A name not in the library itself is looked up in the libraries it brings.
    void* found = ::dlsym(handle_, name);
    if (!found && failure_.empty())
        failure_ = soname_ + " has no " + name;
    return found;
}

} // namespace codec
