// Libraries the codecs open when a file or a look first needs them.
#include "CodecInternal.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <libintl.h>

namespace codec {

OpenedLibrary::OpenedLibrary(const char* soname) : m_soname(soname) {
    // Kept loaded for the rest of the run: nothing closes the handle.
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = ::dlerror();
        const std::string reason = why ? why : "";
        // Mapping the library or one it brings failed for want of memory
        // (an address-space limit, the memory cgroup). The loader's words are
        // in the locale's language, so they are looked for as it writes them
        // as well as in English.
        const auto says = [&reason](const char* words) {
            return reason.find(words) != std::string::npos;
        };
        static const char* const kMapFailed = "failed to map segment from shared object";
        if (says(kMapFailed) || says("Cannot allocate memory") ||
            says(::dgettext("libc", kMapFailed)) || says(std::strerror(ENOMEM)))
            m_failure = "not enough memory to load " + m_soname + " (" + reason + ")";
        else
            m_failure = m_soname + " cannot be loaded" + (why ? ": " + reason : std::string());
    }
}

bool LibraryFailure(const std::string& failure, const std::string& cannotRead,
                    const std::string& name, ImageStatus* status) {
    if (failure.rfind("not enough memory", 0) == 0)
        return Fail(status, ImageError::OutOfMemory, name, failure);
    return Fail(status, ImageError::Unsupported, name, cannotRead + " (" + failure + ")");
}

void* OpenedLibrary::symbol(const char* name) {
    if (!m_handle)
        return nullptr;
    // A name not in the library itself is looked up in the libraries it brings.
    void* found = ::dlsym(m_handle, name);
    if (!found && m_failure.empty())
        m_failure = m_soname + " has no " + name;
    return found;
}

} // namespace codec
