// streamclient mf HOST:PORT state | config LISTEN EVENT LOW HIGH | log TYPE:
// the management client's queries, results as a table, log records one a line.
#ifndef SC_CLI_MF_COMMAND_H
#define SC_CLI_MF_COMMAND_H

#include <string>
#include <vector>

#include "Command.h"

struct MF_CLIENT;
struct MF_LOG_ITEM;

class MfCommand : public Command {
public:
    void Register(CLI::App& app) override;
    ExitCode Run(CommandContext& context) override;

private:
    void State(CommandContext& context, MF_CLIENT* client);
    void Config(CommandContext& context, MF_CLIENT* client);
    void Log(CommandContext& context, MF_CLIENT* client);
    void Print(CommandContext& context, const std::vector<std::string>& lines);
    static int OnRecord(MF_LOG_ITEM* item, int size, void* user);

    std::string m_address;
    CLI::App* m_state = nullptr;
    CLI::App* m_config = nullptr;
    CLI::App* m_log = nullptr;
    unsigned short m_listen = 0, m_event = 0, m_low = 0, m_high = 0;
    int m_type = 0;
    std::vector<std::string> m_from, m_to;
    Console* m_console = nullptr;  // for the log records, during Log only
    int m_records = 0;
};

#endif
