#include "StreamProtocol.h"

#include <CLI/CLI.hpp>

void StreamProtocol::Register(CLI::App& command)
{
    command
        .add_option("--protocol", m_protocol,
                    "RTSP profile: standard (RFC 2326 servers and cameras), dialect (the media server's own), "
                    "auto (standard when the server describes the stream, else dialect)")
        ->check(CLI::IsMember({"standard", "auto", "dialect"}))
        ->capture_default_str();
    command.add_flag("--audio", m_audio, "standard profile: receive the first audio track too");
}

int StreamProtocol::Profile() const
{
    if (m_protocol == "dialect")
        return 0;
    return m_protocol == "standard" ? 1 : 2;
}
