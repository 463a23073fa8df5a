#include "Answer.h"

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

}  // namespace

const char* ReasonPhrase(int status)
{
    for (const Phrase& p : kPhrases)
        if (p.status == status)
            return p.text;
    return "Unknown";
}

std::string Answer::Render(const std::string& extraHeaders, std::size_t padTo) const
{
    std::string head = "RTSP/1.0 " + std::to_string(status) + " " + (reason.empty() ? ReasonPhrase(status) : reason) +
                       "\r\n" + headers + extraHeaders;
    std::string tail;
    if (!body.empty())
        tail = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    tail += "\r\n" + body;
    std::size_t size = head.size() + tail.size();
    std::size_t fillerMin = sizeof(kFiller) - 1 + 2;
    if (padTo > size) {
        std::size_t fill = padTo - size > fillerMin ? padTo - size - fillerMin : 0;
        head += kFiller + std::string(fill, 'x') + "\r\n";
    }
    return head + tail;
}

}  // namespace testsrv
