/*
 * Turns an Answer into RTSP response text. The status line takes a standard or custom reason, the
 * header lines are edited by the Reply's dropped, replacing and extra lines, and an optional
 * filler header brings the text to a target size before Content-Length, the blank line and the
 * body.
 */
#include "Answer.h"

#include <strings.h>

#include "RtspTestServer.h"

namespace testsrv {

namespace {

struct Phrase {
    int status;
    const char* text;
};

constexpr Phrase kPhrases[] = {
    {100, "Continue"}, {200, "OK"}, {201, "Created"}, {250, "Low on Storage Space"},
    {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Moved Temporarily"}, {303, "See Other"},
    {304, "Not Modified"}, {305, "Use Proxy"}, {400, "Bad Request"}, {401, "Unauthorized"},
    {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {454, "Session Not Found"},
    {455, "Method Not Valid in This State"}, {457, "Invalid Range"}, {461, "Unsupported Transport"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {503, "Service Unavailable"},
};

const char kFiller[] = "X-Filler: ";

bool SameName(const std::string& a, const std::string& b)
{
    // Names match case-insensitively and only at equal length, so "CSeq" matches "cseq" but not
    // "CSeq ".
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The extra header lines, each with its name ("" for a line without a colon).
std::vector<std::pair<std::string, std::string>> SplitLines(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find("\r\n", pos);
        // Each line keeps its CRLF, and a last line without one stays without it; its name is the
        // raw, untrimmed text before the first colon.
        eol = eol == std::string::npos ? text.size() : eol + 2;
        std::string line = text.substr(pos, eol - pos);
        std::size_t colon = line.find(':');
        lines.emplace_back(colon == std::string::npos ? std::string() : line.substr(0, colon), line);
        pos = eol;
    }
    return lines;
}

// The header lines of an answer with the reply's changes.
std::string HeaderLines(const Answer& answer, const Reply& reply)
{
    auto extra = SplitLines(reply.extraHeaders);
    std::vector<bool> used(extra.size(), false);
    std::string out;
    for (const auto& [name, value] : answer.headers) {
        bool dropped = false;
        for (const std::string& d : reply.dropHeaders)
            dropped = dropped || SameName(d, name);
        std::string line = name + ": " + value + "\r\n";
        // A dropped header uses up no extra line; otherwise the first unused extra line of the
        // same name takes its place in the order.
        for (std::size_t i = 0; i < extra.size() && !dropped; ++i) {
            if (!used[i] && SameName(extra[i].first, name)) {
                line = extra[i].second;
                used[i] = true;
                break;
            }
        }
        if (!dropped)
            out += line;
    }
    // Extra lines that replaced nothing follow the kept headers in their given order.
    for (std::size_t i = 0; i < extra.size(); ++i)
        if (!used[i])
            out += extra[i].second;
    return out;
}

}  // namespace

const char* ReasonPhrase(int status)
{
    for (const Phrase& p : kPhrases)
        if (p.status == status)
            return p.text;
    return "Unknown";
}

std::string Answer::Render(const Reply& reply) const
{
    std::string head = "RTSP/1.0 " + std::to_string(status) + " " + (reason.empty() ? ReasonPhrase(status) : reason) +
                       "\r\n" + HeaderLines(*this, reply);
    std::string tail;
    if (!body.empty())
        tail = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    tail += "\r\n" + body;
    std::size_t size = head.size() + tail.size();
    // The filler line costs at least 12 bytes: the 10-byte name plus CRLF.
    std::size_t fillerMin = sizeof(kFiller) - 1 + 2;
    if (reply.padTo > size) {
        // Size 100 and padTo 150 give 38 x's, a 50-byte line and exactly 150 bytes; a shortfall of
        // 12 or less still adds the bare 12-byte line and ends up past padTo.
        std::size_t fill = reply.padTo - size > fillerMin ? reply.padTo - size - fillerMin : 0;
        // The filler follows every header line and comes before Content-Length.
        head += kFiller + std::string(fill, 'x') + "\r\n";
    }
    return head + tail;
}

}  // namespace testsrv
