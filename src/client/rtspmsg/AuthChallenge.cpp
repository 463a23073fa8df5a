/*
 * Parses a WWW-Authenticate value into challenges with a cursor. ParseList reads one challenge
 * after another, and Challenge takes the scheme and then either a token68 or a run of name=value
 * parameters. A word not followed by '=' ends the current challenge and starts the next one. Any
 * malformed piece or passed bound rolls the output back to what it held.
 */
#include "rtspmsg/AuthChallenge.h"

#include <cctype>
#include <cstring>

#include "rtspmsg/TextView.h"

namespace {

// A cursor over a header value.
struct Cursor {
    std::string_view text;
    size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    char Peek() const { return AtEnd() ? '\0' : text[pos]; }
    void SkipBlanks()
    {
        while (!AtEnd() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    }
    void SkipBlanksAndCommas()
    {
        while (!AtEnd() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ','))
            ++pos;
    }
};

bool IsTokenChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // Printable ASCII other than space and the listed separators, so a token stops at '=', ',' or
    // a quote.
    return u > 0x20 && u < 0x7f && strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

std::string_view Token(Cursor& c)
{
    const size_t start = c.pos;
    while (!c.AtEnd() && IsTokenChar(c.text[c.pos]))
        ++c.pos;
    return c.text.substr(start, c.pos - start);
}

// A quoted string from its opening quote; backslash escapes one byte.
bool Quoted(Cursor& c, std::string& out)
{
    // Skips the opening quote, which the caller has already seen.
    ++c.pos;
    while (!c.AtEnd()) {
        char ch = c.text[c.pos++];
        if (ch == '"')
            return true;
        if (ch == '\\') {
            if (c.AtEnd())
                return false;
            ch = c.text[c.pos++];
        }
        // A raw control byte other than tab inside the quotes, even one after a backslash, makes
        // the string malformed.
        if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t')
            return false;
        out += ch;
    }
    return false;
}

bool IsToken68Char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || strchr("-._~+/", c) != nullptr;
}

// The single token some schemes carry in place of parameters: token68
// characters, '=' padding, then the end of the challenge.
bool Token68(Cursor& c, CAuthChallenge& ch)
{
    size_t end = c.pos;
    while (end < c.text.size() && IsToken68Char(c.text[end]))
        ++end;
    if (end == c.pos)
        return false;
    while (end < c.text.size() && c.text[end] == '=')
        ++end;
    // A token68 must end the challenge: "abc==" qualifies, but in "realm=x" the 'x' after the '='
    // shows a parameter, so false is returned with the cursor unmoved.
    Cursor after{c.text, end};
    after.SkipBlanks();
    if (!after.AtEnd() && after.Peek() != ',')
        return false;
    ch.m_token68.assign(c.text.substr(c.pos, end - c.pos));
    c.pos = after.pos;
    return true;
}

enum class ParamStep { kTaken, kNone, kMalformed };

// One "name=value" of the challenge; kNone, with the cursor
// unmoved, when the next word is no parameter (the next challenge's scheme).
ParamStep Param(Cursor& c, CAuthChallenge& ch)
{
    const size_t start = c.pos;
    const std::string_view name = Token(c);
    c.SkipBlanks();
    if (name.empty() || c.Peek() != '=') {
        // Rewinding lets Challenge stop here and ParseList read the same word as the next scheme.
        c.pos = start;
        return ParamStep::kNone;
    }
    Cursor value{c.text, c.pos + 1};
    value.SkipBlanks();
    std::string text;
    if (value.Peek() == '"') {
        if (!Quoted(value, text))
            return ParamStep::kMalformed;
    } else {
        text.assign(Token(value));
        if (text.empty())
            return ParamStep::kMalformed;
    }
    // A seventeenth parameter fails the whole list rather than being dropped.
    if (ch.m_params.size() >= CAuthChallenge::kMaxParams)
        return ParamStep::kMalformed;
    ch.m_params.push_back({std::string(name), text});
    c.pos = value.pos;
    return ParamStep::kTaken;
}

// A challenge from its scheme through its last parameter.
bool Challenge(Cursor& c, CAuthChallenge& ch)
{
    ch.m_scheme.assign(Token(c));
    if (ch.m_scheme.empty())
        return false;
    c.SkipBlanks();
    if (Token68(c, ch))
        return true;
    for (;;) {
        c.SkipBlanksAndCommas();
        if (c.AtEnd())
            return true;
        switch (Param(c, ch)) {
        case ParamStep::kMalformed:
            return false;
        case ParamStep::kNone:
            return true;
        case ParamStep::kTaken:
            c.SkipBlanks();
            // After a parameter only a comma or the end of the value may follow.
            if (!c.AtEnd() && c.Peek() != ',')
                return false;
        }
    }
}

}  // namespace

bool CAuthChallenge::ParseList(std::string_view text, std::vector<CAuthChallenge>& out)
{
    const size_t held = out.size();
    Cursor c{text};
    // A value over kMaxText fails before any parsing.
    bool ok = text.size() <= kMaxText;
    for (c.SkipBlanksAndCommas(); ok && !c.AtEnd(); c.SkipBlanksAndCommas()) {
        CAuthChallenge ch;
        // Entries already in `out` count toward kMaxChallenges.
        ok = out.size() < kMaxChallenges && Challenge(c, ch);
        if (ok)
            out.push_back(std::move(ch));
    }
    if (!ok)
        out.resize(held);
    return ok;
}

bool CAuthChallenge::Is(const char* scheme) const
{
    // A null scheme never matches.
    return scheme != nullptr && rtspmsg::EqualNoCase(m_scheme, scheme);
}

const std::string* CAuthChallenge::Param(const char* name) const
{
    for (const auth_param& p : m_params) {
        // A null name matches nothing, so the result is then null.
        if (name != nullptr && rtspmsg::EqualNoCase(p.name, name))
            return &p.value;
    }
    return nullptr;
}
