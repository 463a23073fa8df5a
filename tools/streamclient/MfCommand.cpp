/*
 * Implements the mf subcommand. Register declares the server address and exactly one of three
 * subcommands. Run parses the address, starts the library, connects a management client and hands
 * it to State, Config or Log, each of which makes one library call and prints its result. A call
 * that returns nonzero becomes a CliError built by QueryFailed from the error code the library
 * stored. Log gets its records through OnRecord, which reaches this object through the user
 * pointer and uses m_console and m_records, which are set only while the query runs.
 */
#include "MfCommand.h"

#include <memory>

#include <CLI/CLI.hpp>

#include "CliError.h"
#include "Console.h"
#include "Format.h"
#include "HostAddress.h"
#include "LibrarySession.h"
#include "StreamClient.h"
#include "Table.h"

namespace {

// Lets unique_ptr hand the client back to the library, so every exit from Run, including a throw,
// destroys it.
struct ClientCloser {
    void operator()(MF_CLIENT* client) const { MF_ClientDestroy(client); }
};

// A date and a time bound: "YYYYMMDD" and "HHMMSS".
std::string CheckBound(const std::string& text, std::size_t digits)
{
    // A value passes only when it has exactly `digits` characters and all of them are ASCII
    // digits; signs, spaces and an empty value fail.
    bool ok = text.size() == digits && text.find_first_not_of("0123456789") == std::string::npos;
    // An empty string means valid to CLI11; otherwise the text is the error shown to the user.
    return ok ? std::string() : "expected " + std::to_string(digits) + " digits, got '" + text + "'";
}

// Each of the two values of --from or --to is checked on its own, by its length: six characters
// are checked as a time, any other length as an eight-digit date. So "123456" passes, and "12345"
// fails with "expected 8 digits".
CLI::Validator Bound()
{
    return CLI::Validator(
        [](std::string& text) { return CheckBound(text, text.size() == 6 ? 6 : 8); }, "YYYYMMDD HHMMSS");
}

// Why a query failed, by the error code it stored.
CliError QueryFailed(const std::string& what, int error)
{
    // The library's own error codes get their own message; any other value is passed on as the
    // server's result number. Transport and answer failures map to kServer, everything else to
    // kFailed.
    switch (error) {
    case MF_ERR_IO:
        return CliError(ExitCode::kServer, what + ": no answer within 3 s, or the connection failed");
    case MF_ERR_ANSWER:
        return CliError(ExitCode::kServer, what + ": the server's answer was not the one expected");
    case MF_ERR_PACK:
        return CliError(ExitCode::kFailed, what + ": the request could not be built");
    case MF_ERR_LOG_RESULT:
        return CliError(ExitCode::kFailed, what + ": the server refused the log query");
    default:
        return CliError(ExitCode::kFailed, what + ": the server answered with result " + std::to_string(error));
    }
}

}  // namespace

void MfCommand::Register(CLI::App& app)
{
    // The address is a positional option of mf itself, so it comes before the state, config or log
    // word.
    m_app = app.add_subcommand("mf", "Query or configure a media forwarding server over the management protocol");
    m_app->add_option("address", m_address, "the server's HOST:PORT")->required();
    // Exactly one subcommand is required, which lets Run treat "neither state nor config" as log.
    m_app->require_subcommand(1);
    m_state = m_app->add_subcommand("state", "the server's state: client, channel, port pool, listen port");
    m_config = m_app->add_subcommand("config", "set the listen port, event port and port pool");
    m_config->add_option("listen", m_listen, "listen port")->required();
    m_config->add_option("event", m_event, "event port")->required();
    m_config->add_option("low", m_low, "lowest port of the pool")->required();
    m_config->add_option("high", m_high, "highest port of the pool")->required();
    m_log = m_app->add_subcommand("log", "the server's log records of a type, one a line");
    // NonNegativeNumber keeps negative log types from reaching the library.
    m_log->add_option("type", m_type, "log type")->required()->check(CLI::NonNegativeNumber);
    // expected(2) makes --from take a date and a time as two separate arguments.
    m_log->add_option("--from", m_from, "records from this date and time")->expected(2)->check(Bound());
    m_log->add_option("--to", m_to, "records up to this date and time")->expected(2)->check(Bound());
    for (CLI::App* sub : {m_app, m_state, m_config, m_log})
        sub->footer(ExitCodes::Table());
}

ExitCode MfCommand::Run(CommandContext& context)
{
    HostAddress address = HostAddress::Parse(m_address);
    // The session is declared before the client, so the client is destroyed first and the library
    // is still initialised when MF_ClientDestroy runs.
    LibrarySession library(context.console, context.verbose);
    // A null client is the only sign of a failed connect, so the message lists the likely causes
    // instead of a library reason.
    std::unique_ptr<MF_CLIENT, ClientCloser> client(MF_ClientInit(address.Ip().c_str(), address.Port()));
    if (!client)
        throw CliError(ExitCode::kConnect, "cannot connect to the management server at " + address.Text() +
                                               ": connection refused, host unreachable or no answer");
    if (m_state->parsed())
        State(context, client.get());
    else if (m_config->parsed())
        Config(context, client.get());
    else
        Log(context, client.get());
    return ExitCode::kOk;
}

void MfCommand::Print(CommandContext& context, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        context.console.Result(line);
}

void MfCommand::State(CommandContext& context, MF_CLIENT* client)
{
    unsigned int clients = 0, channel = 0;
    unsigned short low = 0, high = 0, listen = 0;
    int error = 0;
    // The outputs are zeroed first, so nothing random is read if the call fails; on failure only
    // `error` is used.
    if (MF_StateQuery(client, &clients, &channel, &low, &high, &listen, &error) != 0)
        throw QueryFailed("state query", error);
    Table table({"field", "value"});
    table.Add({"client", std::to_string(clients)});
    table.Add({"channel", std::to_string(channel)});
    table.Add({"port pool", std::to_string(low) + "-" + std::to_string(high)});
    table.Add({"listen port", std::to_string(listen)});
    Print(context, table.Lines());
}

void MfCommand::Config(CommandContext& context, MF_CLIENT* client)
{
    int error = 0;
    // The port values are passed straight through; CLI11 has already limited them to the unsigned
    // short range.
    if (MF_ClientRemoteConfig(client, m_listen, m_event, m_high, m_low, &error) != 0)
        throw QueryFailed("configuration", error);
    Table table({"field", "value"});
    table.Add({"listen port", std::to_string(m_listen)});
    table.Add({"event port", std::to_string(m_event)});
    table.Add({"port pool", std::to_string(m_low) + "-" + std::to_string(m_high)});
    // This row is added only after the call returned 0, so "accepted" means the server took the
    // settings.
    table.Add({"result", "accepted"});
    Print(context, table.Lines());
}

void MfCommand::Log(CommandContext& context, MF_CLIENT* client)
{
    // A pointer stays null when its option was not given, so an absent --from or --to reaches the
    // library as a pair of nulls. The c_str pointers stay valid because m_from and m_to are not
    // changed during the query.
    const char* from[2] = {nullptr, nullptr};
    const char* to[2] = {nullptr, nullptr};
    for (std::size_t i = 0; i < 2 && i < m_from.size(); ++i)
        from[i] = m_from[i].c_str();
    for (std::size_t i = 0; i < 2 && i < m_to.size(); ++i)
        to[i] = m_to[i].c_str();
    // OnRecord prints only while m_console is set, and m_records is reset so the count covers this
    // query alone.
    m_console = &context.console;
    m_records = 0;
    MF_SET_LOGQUERY_CB(client, OnRecord, this);
    int error = 0;
    int rc = MF_ClientQueryLog(client, m_type, from, to, &error);
    // The callback is removed before the result is checked, so a failed query does not leave this
    // object registered.
    MF_SET_LOGQUERY_CB(client, nullptr, nullptr);
    m_console = nullptr;
    if (rc != 0)
        throw QueryFailed("log query", error);
    context.console.Result(std::to_string(m_records) + " log records");
}

int MfCommand::OnRecord(MF_LOG_ITEM* item, int size, void* user)
{
    MfCommand* self = static_cast<MfCommand*>(user);
    // Records shorter than MF_LOG_ITEM are skipped, and so are records that arrive after Log has
    // cleared m_console; skipped records are not counted.
    bool whole = item != nullptr && size >= static_cast<int>(sizeof(MF_LOG_ITEM));
    if (self == nullptr || self->m_console == nullptr || !whole)
        return 0;
    ++self->m_records;
    try {
        // The text is taken with its given length instead of up to a terminator; a null pointer or
        // a length of 0 or less gives an empty string.
        std::string text(item->text != nullptr ? item->text : "", item->text != nullptr && item->textLength > 0
                                                                       ? static_cast<std::size_t>(item->textLength)
                                                                       : 0);
        // Date and time are packed decimal numbers: a time of 93005 prints as 09:30:05, and a date
        // of 10203 prints as 0001-02-03.
        self->m_console->Result(Format::Printf("%04d-%02d-%02d %02d:%02d:%02d  type %u  ", item->date / 10000,
                                               item->date / 100 % 100, item->date % 100, item->time / 10000,
                                               item->time / 100 % 100, item->time % 100, item->type) +
                                text);
    } catch (const std::exception&) {
        // Nothing goes back into the library.
    }
    // 0 is returned for every record, including the skipped ones.
    return 0;
}
