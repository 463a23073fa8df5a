// One challenge of a "WWW-Authenticate" header (RFC 2617): a scheme and its
// parameters, quoted strings unescaped.
#ifndef SC_RTSPMSG_AUTHCHALLENGE_H
#define SC_RTSPMSG_AUTHCHALLENGE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>


// One "name=value" parameter of a challenge.
struct auth_param {
    std::string name;
    std::string value;
};

class CAuthChallenge {
public:
    static constexpr size_t kMaxChallenges = 8;  // over all headers of one answer
    static constexpr size_t kMaxParams = 16;     // per challenge
    static constexpr size_t kMaxText = 8192;     // per header value

    // Appends the challenges of one header value to `out`. A header may hold
    // several, separated by commas. False when the value is malformed (a
    // parameter without a value, an unterminated quoted string, bytes that
    // are no token) or a bound is passed; `out` then keeps only what it held.
    static bool ParseList(std::string_view text, std::vector<CAuthChallenge>& out);

    // Whether the scheme is `scheme`, without regard to case.
    bool Is(const char* scheme) const;
    // Value of parameter `name` (any case); null when absent.
    const std::string* Param(const char* name) const;

    std::string m_scheme;
    std::vector<auth_param> m_params;     // name and unescaped value
    std::string m_token68;             // the opaque token of schemes that take one
};

#endif
