/*
 * Loads the decoder library at most once per process, trying the PlugIns copy before the loader's
 * search path, and resolves each RENDO_FUNCTIONS symbol into the member pointer that its wrapper
 * calls.
 */
#include "render/RendoLib.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

const char kLibraryFile[] = "libRendoCtl.so";

// "<folder of the executable>/../PlugIns/libRendoCtl.so", or "" when the
// executable's path cannot be read or the result would not fit.
bool PluginPath(char* out, size_t size)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return false;
    exe[n] = '\0';
    char* slash = strrchr(exe, '/');
    if (slash == nullptr)
        return false;
    *slash = '\0';
    int len = snprintf(out, size, "%s/../PlugIns/%s", exe, kLibraryFile);
    // snprintf reports the full length it needed, so a result of size or more means the path was
    // cut and is rejected.
    return len > 0 && static_cast<size_t>(len) < size;
}

}  // namespace

CRendoLib& CRendoLib::Instance()
{
    static CRendoLib lib;
    return lib;
}

CRendoLib::CRendoLib()
{
    char path[PATH_MAX + 64];
    if (PluginPath(path, sizeof(path)))
        m_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr)
        m_handle = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr)
        return;
// Each symbol is looked up on its own: a missing one leaves only its pointer null, and only its
// wrapper then returns 0.
#define RENDO_RESOLVE(ret, name, params, args) \
    m_##name = reinterpret_cast<decltype(&::name)>(dlsym(m_handle, #name));
    RENDO_FUNCTIONS(RENDO_RESOLVE)
#undef RENDO_RESOLVE
}
