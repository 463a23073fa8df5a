// Run-time binding to the decoder library. The library is looked up the way a
// host ships it: ../PlugIns/libRendoCtl.so beside the executable's folder
// first, then the normal library search path. When it is missing every call
// fails (returns 0), so playback without a window still works.
#ifndef SC_RENDO_LIB_H
#define SC_RENDO_LIB_H

#include "render/RendoApi.h"

class CRendoLib {
public:
    // The process-wide binding, loaded on first use.
    static CRendoLib& Instance();

    bool IsLoaded() const { return m_handle != nullptr; }

#define RENDO_MEMBER(ret, name, params, args) \
    ret name params { return m_##name ? m_##name args : static_cast<ret>(0); }
    RENDO_FUNCTIONS(RENDO_MEMBER)
#undef RENDO_MEMBER

    CRendoLib(const CRendoLib&) = delete;
    CRendoLib& operator=(const CRendoLib&) = delete;

private:
    CRendoLib();
    ~CRendoLib() = default;  // the library stays loaded until the process ends

    void* m_handle = nullptr;
#define RENDO_POINTER(ret, name, params, args) decltype(&::name) m_##name = nullptr;
    RENDO_FUNCTIONS(RENDO_POINTER)
#undef RENDO_POINTER
};

#endif
