// The URL parser on arbitrary text; the parts must come from the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtspmsg/ZORURL.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CZORURL url(text.c_str());
    Check(url.m_url == text.c_str());
    // Valid: a known scheme, and no line break (the URL goes into request lines).
    Check(url.m_valid == (url.m_type != URL_UNKNOWN && url.m_url.find_first_of("\r\n") == std::string::npos));
    Check(url.m_path.empty() || url.m_path[0] == '/');
    Check(url.m_url.find(url.m_host) != std::string::npos);
    Check(url.m_url.size() >= url.m_scheme.size() + url.m_host.size() + url.m_path.size());
    return 0;
}
