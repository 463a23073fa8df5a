// Answers a server's authentication challenge (RFC 2617): Basic, or Digest
// with MD5 or MD5-sess, with or without qop=auth. Once a challenge is taken,
// every request gets an "Authorization" value from it. The password is only
// hashed or encoded into that value, never written anywhere else.
#ifndef SC_RTSPMSG_RTSPAUTH_H
#define SC_RTSPMSG_RTSPAUTH_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtspmsg/AuthChallenge.h"
#include "rtspmsg/RtspMsg.h"

class CRtspAuth {
public:
    CRtspAuth(const std::string& user, const std::string& password);
    CRtspAuth(const CRtspAuth&) = delete;
    CRtspAuth& operator=(const CRtspAuth&) = delete;

    // Takes the strongest usable challenge of a 401 answer: Digest (MD5 or
    // MD5-sess; qop absent or offering "auth"), else Basic. False, with no
    // challenge in force, when there is no user, the user holds control
    // bytes (or a ':' for Basic), the challenges are malformed or none is
    // usable, or a challenge comes again after the credentials were sent
    // (they were refused; only a Digest "stale=true" is answered again).
    bool TakeChallenges(const CRtspMsg& answer);
    bool TakeChallenges(const std::vector<CAuthChallenge>& challenges);

    // A challenge is in force.
    bool Active() const { return m_scheme != Scheme::kNone; }
    bool IsDigest() const { return m_scheme == Scheme::kDigest; }

    // The "Authorization" value for a request; empty when no challenge is in
    // force. Each Digest value with qop counts one more nonce use.
    std::string Authorization(const char* method, const std::string& uri);

    // Replaces the source of client nonces (random hex by default).
    void SetClientNonceSource(std::function<std::string()> source);

private:
    enum class Scheme { kNone, kBasic, kDigest };

    bool UsableDigest(const CAuthChallenge& c) const;
    bool UserFits(Scheme scheme) const;
    bool Refused(Scheme scheme, const CAuthChallenge& c) const;
    void TakeDigest(const CAuthChallenge& c);
    std::string DigestValue(const char* method, const std::string& uri);
    std::string DigestResponse(const std::string& ha1, const char* method, const std::string& uri,
                               const std::string& nc, const std::string& cnonce) const;

    std::string m_user;
    std::string m_password;
    Scheme m_scheme = Scheme::kNone;
    bool m_sent = false;  // a value was built for the challenge in force
    std::string m_realm;
    std::string m_nonce;
    std::string m_opaque;
    std::string m_algorithm;  // as the server named it; empty when not named
    bool m_session = false;   // MD5-sess
    bool m_qopAuth = false;
    uint32_t m_nonceCount = 0;
    std::function<std::string()> m_clientNonce;
};

#endif
