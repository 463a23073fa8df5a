// The user and password of a URL ("rtsp://user:pass@host/..."), percent
// escapes decoded, and the URL without them: the one to send in requests,
// connect to and print.
#ifndef SC_RTSPMSG_URLUSERINFO_H
#define SC_RTSPMSG_URLUSERINFO_H

#include <string>

class CUrlUserInfo {
public:
    // A null URL is taken as empty text.
    explicit CUrlUserInfo(const char* url);
    CUrlUserInfo(const CUrlUserInfo&) = delete;
    CUrlUserInfo& operator=(const CUrlUserInfo&) = delete;

    // False for a malformed escape, a decoded NUL, or a user name with a
    // control byte; the other members then hold no user and no password.
    bool m_valid = true;
    bool m_hasUser = false;
    std::string m_user;
    std::string m_password;
    std::string m_url;  // the URL with the user information cut out

private:
    void Parse(const std::string& url);
};

#endif
