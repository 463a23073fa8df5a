// Arbitrary bytes as a "WWW-Authenticate" value: parsed within the bounds,
// and whatever challenge is taken gives an "Authorization" value without
// line breaks, whose text never holds the password.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "rtspmsg/AuthChallenge.h"
#include "rtspmsg/RtspAuth.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    std::vector<CAuthChallenge> list;
    if (!CAuthChallenge::ParseList(std::string_view(text.data(), text.size()), list)) {
        Check(list.empty());
        return 0;
    }
    Check(list.size() <= CAuthChallenge::kMaxChallenges);
    for (const CAuthChallenge& c : list)
        Check(!c.m_scheme.empty() && c.m_params.size() <= CAuthChallenge::kMaxParams);
    const std::string password = "pw-\x01-secret";
    CRtspAuth auth("user", password);
    if (!auth.TakeChallenges(list))
        return 0;
    for (int i = 0; i < 2; ++i) {
        const std::string value = auth.Authorization("DESCRIBE", "rtsp://127.0.0.1/x");
        Check(!value.empty() && value.find_first_of("\r\n") == std::string::npos);
        Check(value.find(password) == std::string::npos);
    }
    return 0;
}
