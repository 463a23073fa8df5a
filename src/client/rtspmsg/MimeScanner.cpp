#include "rtspmsg/MimeScanner.h"

namespace {

bool IsBlank(int c)
{
    return c == ' ' || c == '\t';
}

// The set is searched as a NUL-terminated string, so NUL is in every set.
bool InSet(int c, const char* set)
{
    for (const char* d = set;; ++d) {
        if (static_cast<unsigned char>(*d) == c)
            return true;
        if (*d == '\0')
            return false;
    }
}

bool EndsWord(int c)
{
    return IsBlank(c) || c < 32 || c == 127 || c == '=' || c == ':' || c == ';' || c == ',' || c == '-';
}

}  // namespace

void CMimeScanner::SkipWS()
{
    while (IsBlank(stream.Peek()))
        stream.Take();
}

CMimeToken CMimeScanner::next_token(const char* delims)
{
    SkipWS();
    const int start = stream.pos;
    const int c = stream.Take();
    if (c < 0)
        return CMimeToken(CMimeToken::kEnd);
    return delims != nullptr ? ScanDelimited(start, c, delims) : ScanWord(start, c);
}

// A slice [start, end) of the stream's bytes.
CMimeToken CMimeScanner::Slice(int start, int end, signed char type) const
{
    return CMimeToken(stream.data + start, end - start, type);
}

// After a line end `first` (CR or LF) has been consumed: consumes the other
// half of a CR LF / LF CR pair, and tells whether a blank continues (folds)
// the line, in which case the blanks are consumed too. Otherwise the byte
// after the line end is left unread.
bool CMimeScanner::FoldsAfterLineEnd(int first, int count)
{
    const int other = (first == '\r') ? '\n' : '\r';
    int b = stream.Take();
    if (b < 0)
        return false;
    if (b == other) {
        b = stream.Take();
        if (b < 0)
            return false;
        if (!IsBlank(b) || count == 0) {
            --stream.pos;
            return false;
        }
    } else if (!IsBlank(b)) {
        --stream.pos;
        return false;
    }
    SkipWS();
    return true;
}

// Runs to a delimiter, a line end or the end of the data. A folded token's
// slice is its whole raw span, line ends and blanks included; a token
// without any character of its own is empty.
CMimeToken CMimeScanner::ScanDelimited(int start, int c, const char* delims)
{
    int count = 0;
    for (;;) {
        const int here = stream.pos - 1;
        if (c != '\n' && InSet(c, delims))
            return Slice(start, count ? here : start, static_cast<signed char>(c));
        if (c == '\r' || c == '\n') {
            if (!FoldsAfterLineEnd(c, count))
                return Slice(start, count ? here : start, CMimeToken::kLineEnd);
        } else {
            ++count;
        }
        c = stream.Take();
        if (c < 0)
            return Slice(start, count ? stream.pos : start, CMimeToken::kEnd);
    }
}

// A word ends before a blank, one of "=:;,-" or a control byte, which stays
// unread; a line end on its own is returned as an empty line-end token.
CMimeToken CMimeScanner::ScanWord(int start, int c)
{
    if (c == '\n' || c == '\r') {
        if (stream.Peek() == (c == '\n' ? '\r' : '\n'))
            stream.Take();
        return CMimeToken(CMimeToken::kLineEnd);
    }
    if (c == '"')
        return ScanQuoted(start + 1);
    for (;;) {
        if (c < 0)
            return Slice(start, stream.pos, CMimeToken::kEnd);
        if (EndsWord(c)) {
            --stream.pos;
            return Slice(start, stream.pos, static_cast<signed char>(c));
        }
        if (c == '\\' && stream.Peek() == '"')
            stream.Take();
        c = stream.Take();
    }
}

// The bytes between the quotes (escapes kept as written); the type is the
// byte after the closing quote, which stays unread.
CMimeToken CMimeScanner::ScanQuoted(int start)
{
    for (;;) {
        const int c = stream.Take();
        if (c < 0)
            return Slice(start, stream.pos, CMimeToken::kEnd);
        if (c == '"')
            return Slice(start, stream.pos - 1, static_cast<signed char>(stream.Peek()));
        if (c == '\\' && stream.Peek() == '"')
            stream.Take();
    }
}
