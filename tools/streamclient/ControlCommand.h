// streamclient control URL: opens and plays a stream, then runs each asked
// control in the order given, one result line each; the exit code is 1 when
// any of them failed.
#ifndef SC_CLI_CONTROL_COMMAND_H
#define SC_CLI_CONTROL_COMMAND_H

#include <string>
#include <vector>

#include "Command.h"
#include "StreamProtocol.h"

namespace CLI {
class Option;
}
class LibrarySession;
class StreamUrl;

class ControlCommand : public Command {
public:
    void Register(CLI::App& app) override;
    ExitCode Run(CommandContext& context) override;

private:
    // Runs one control on `handle`; returns its result line or throws CliError.
    std::string RunOne(const CLI::Option* option, const std::string& value, int handle, const StreamUrl& url);
    // Throws the reason the library gives when `ok` is false.
    void Check(bool ok, const std::string& what);
    static void RequireLive(const StreamUrl& url, const std::string& what);
    std::string Seek(int handle, const std::string& value);
    std::string Rate(int handle, const std::string& value);
    std::string Ptz(int handle, const std::string& value, const StreamUrl& url);
    std::string Video(int handle, const std::string& value, const StreamUrl& url);
    std::string SetParameter(int handle, const std::string& value);

    std::string m_url;
    bool m_tcp = false;
    bool m_udp = false;
    StreamProtocol m_protocol;
    unsigned short m_clientPort = 0;
    std::vector<std::string> m_seek, m_rate, m_ptz, m_video, m_setParameter, m_grab;
    CLI::Option* m_seekOption = nullptr;
    CLI::Option* m_rateOption = nullptr;
    CLI::Option* m_ptzOption = nullptr;
    CLI::Option* m_videoOption = nullptr;
    CLI::Option* m_setParameterOption = nullptr;
    CLI::Option* m_grabOption = nullptr;
    LibrarySession* m_library = nullptr;
};

#endif
