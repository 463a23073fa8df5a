// Cuts a CMimeStream into tokens: words (no delimiter set) or runs up to a
// delimiter or a line end (with a set).
#ifndef SC_RTSPMSG_MIMESCANNER_H
#define SC_RTSPMSG_MIMESCANNER_H

#include "Export.h"
#include "rtspmsg/MimeStream.h"
#include "rtspmsg/MimeToken.h"

class SC_EXPORT CMimeScanner {
public:
    explicit CMimeScanner(CMimeStream& s) : stream(s) {}

    // Consumes spaces and tabs.
    void SkipWS();
    // Null `delims`: word mode. Otherwise delimiter mode with that set (a NUL
    // byte always ends the token, with type 0). Every slice lies inside the
    // stream's bytes: a folded line gives its whole raw span, a quoted word
    // the bytes between its quotes.
    CMimeToken next_token(const char* delims);

    CMimeStream& stream;

private:
    CMimeToken ScanDelimited(int start, int c, const char* delims);
    CMimeToken ScanWord(int start, int c);
    CMimeToken ScanQuoted(int start);
    bool FoldsAfterLineEnd(int first, int count);
    CMimeToken Slice(int start, int end, signed char type) const;
};

#endif
