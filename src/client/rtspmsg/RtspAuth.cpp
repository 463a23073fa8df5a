/*
 * Builds the client's answers to Basic and Digest challenges. TakeChallenges parses each
 * WWW-Authenticate text and picks one challenge, storing its scheme, realm and Digest parameters.
 * Authorization then builds a value for each request from that stored state. It marks the state as
 * sent, so a later challenge can be judged a refusal. A Digest value hashes user, realm and
 * password into HA1, and method and URI into HA2. It joins them with the nonce, and with the nonce
 * count and client nonce under qop=auth.
 */
#include "rtspmsg/RtspAuth.h"

#include <cstdio>
#include <random>

#include "rtspmsg/Base64.h"
#include "rtspmsg/HeaderText.h"
#include "rtspmsg/Md5.h"
#include "rtspmsg/TextView.h"

namespace {

std::string RandomHex()
{
    std::random_device device;
    char text[17] = {};
    // Two 32-bit draws of eight hex digits each fill the 16 characters exactly, with room for the
    // NUL.
    snprintf(text, sizeof(text), "%08x%08x", device(), device());
    return text;
}

// A quoted-string with '"' and '\' escaped.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string ParamOr(const CAuthChallenge& c, const char* name)
{
    // An absent parameter reads as empty, so a missing realm or opaque is handled like an empty
    // one.
    const std::string* value = c.Param(name);
    return value != nullptr ? *value : std::string();
}

}  // namespace

CRtspAuth::CRtspAuth(const std::string& user, const std::string& password)
    : m_user(user), m_password(password), m_clientNonce(RandomHex)
{
}

void CRtspAuth::SetClientNonceSource(std::function<std::string()> source)
{
    m_clientNonce = source ? std::move(source) : std::function<std::string()>(RandomHex);
}

bool CRtspAuth::TakeChallenges(const CRtspMsg& answer)
{
    std::vector<CAuthChallenge> challenges;
    for (const std::string& text : rtspmsg::HeaderTexts(answer, "WWW-Authenticate")) {
        // One malformed header voids every challenge, and the one in force is dropped too.
        if (!CAuthChallenge::ParseList(text, challenges)) {
            m_scheme = Scheme::kNone;
            return false;
        }
    }
    return TakeChallenges(challenges);
}

bool CRtspAuth::TakeChallenges(const std::vector<CAuthChallenge>& challenges)
{
    const CAuthChallenge* digest = nullptr;
    const CAuthChallenge* basic = nullptr;
    // The first usable Digest and the first Basic in header order are kept. An unusable Digest is
    // passed over, so a later usable one can still be chosen.
    for (const CAuthChallenge& c : challenges) {
        if (digest == nullptr && c.Is("Digest") && UsableDigest(c))
            digest = &c;
        else if (basic == nullptr && c.Is("Basic"))
            basic = &c;
    }
    const Scheme scheme = digest != nullptr ? Scheme::kDigest : basic != nullptr ? Scheme::kBasic : Scheme::kNone;
    const CAuthChallenge* chosen = digest != nullptr ? digest : basic;
    // On any failure m_scheme is cleared, so Authorization returns an empty value afterwards.
    if (chosen == nullptr || !UserFits(scheme) || Refused(scheme, *chosen)) {
        m_scheme = Scheme::kNone;
        return false;
    }
    m_scheme = scheme;
    // A fresh challenge starts unsent, so its first answer is not yet counted as refused.
    m_sent = false;
    m_realm = ParamOr(*chosen, "realm");
    if (scheme == Scheme::kDigest)
        TakeDigest(*chosen);
    return true;
}

bool CRtspAuth::UsableDigest(const CAuthChallenge& c) const
{
    const std::string* nonce = c.Param("nonce");
    const std::string* algorithm = c.Param("algorithm");
    const std::string* qop = c.Param("qop");
    // A Digest answer cannot be built without a nonce, so an empty one makes the challenge
    // unusable.
    if (nonce == nullptr || nonce->empty())
        return false;
    if (algorithm != nullptr && !rtspmsg::EqualNoCase(*algorithm, "MD5") &&
        !rtspmsg::EqualNoCase(*algorithm, "MD5-sess"))
        return false;
    return qop == nullptr || rtspmsg::ListHas(*qop, "auth");
}

bool CRtspAuth::UserFits(Scheme scheme) const
{
    if (m_user.empty() || rtspmsg::HasControlByte(m_user))
        return false;
    // Basic joins user and password with ':', so a colon in the user would shift the split.
    return scheme != Scheme::kBasic || m_user.find(':') == std::string::npos;
}

// A challenge after the credentials went out means they were refused,
// unless a Digest challenge says only the nonce was stale.
bool CRtspAuth::Refused(Scheme scheme, const CAuthChallenge& c) const
{
    if (!m_sent)
        return false;
    const std::string* stale = c.Param("stale");
    // After sending, a Basic challenge is always a refusal. A Digest challenge is accepted again
    // only when stale is "true", in any letter case.
    return !(scheme == Scheme::kDigest && stale != nullptr && rtspmsg::EqualNoCase(*stale, "true"));
}

void CRtspAuth::TakeDigest(const CAuthChallenge& c)
{
    const std::string nonce = ParamOr(c, "nonce");
    // The nonce count restarts only for a new nonce; a repeated nonce keeps counting from its last
    // use.
    if (nonce != m_nonce)
        m_nonceCount = 0;
    m_nonce = nonce;
    m_opaque = ParamOr(c, "opaque");
    m_algorithm = ParamOr(c, "algorithm");
    m_session = rtspmsg::EqualNoCase(m_algorithm, "MD5-sess");
    const std::string* qop = c.Param("qop");
    // Presence of qop is enough here, because UsableDigest has already required that it offers
    // "auth".
    m_qopAuth = qop != nullptr;
}

std::string CRtspAuth::Authorization(const char* method, const std::string& uri)
{
    if (m_scheme == Scheme::kNone || method == nullptr)
        return std::string();
    // Set before either value is built, so a Basic answer also makes the next challenge a refusal.
    m_sent = true;
    if (m_scheme == Scheme::kBasic)
        return "Basic " + rtspmsg::Base64Encode(m_user + ":" + m_password);
    return DigestValue(method, uri);
}

std::string CRtspAuth::DigestResponse(const std::string& ha1, const char* method, const std::string& uri,
                                      const std::string& nc, const std::string& cnonce) const
{
    const std::string ha2 = CMd5::Hex(std::string(method) + ":" + uri);
    // Without qop the response is MD5(HA1:nonce:HA2); with qop, the count, the client nonce and
    // "auth" go between the nonce and HA2.
    if (!m_qopAuth)
        return CMd5::Hex(ha1 + ":" + m_nonce + ":" + ha2);
    return CMd5::Hex(ha1 + ":" + m_nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
}

std::string CRtspAuth::DigestValue(const char* method, const std::string& uri)
{
    // The client nonce source is called only when the value uses a client nonce.
    const std::string cnonce = (m_qopAuth || m_session) ? m_clientNonce() : std::string();
    char nc[9] = {};
    // The count rises before use, so the first value carries 00000001; without qop it prints as
    // zeros and is not sent.
    snprintf(nc, sizeof(nc), "%08x", m_qopAuth ? ++m_nonceCount : 0u);
    std::string ha1 = CMd5::Hex(m_user + ":" + m_realm + ":" + m_password);
    // For MD5-sess, HA1 is hashed again with the nonce and client nonce, as MD5(HA1:nonce:cnonce).
    if (m_session)
        ha1 = CMd5::Hex(ha1 + ":" + m_nonce + ":" + cnonce);
    std::string value = "Digest username=" + Quote(m_user) + ", realm=" + Quote(m_realm) + ", nonce=" + Quote(m_nonce) +
                        ", uri=" + Quote(uri) + ", response=\"" + DigestResponse(ha1, method, uri, nc, cnonce) + "\"";
    if (!m_algorithm.empty())
        value += ", algorithm=" + m_algorithm;
    if (!m_opaque.empty())
        value += ", opaque=" + Quote(m_opaque);
    if (m_qopAuth)
        value += ", qop=auth, nc=" + std::string(nc) + ", cnonce=" + Quote(cnonce);
    else if (m_session)
        value += ", cnonce=" + Quote(cnonce);
    return value;
}
