/*
 * A command counts as chosen only after Register made its subcommand and CLI11 parsed it.
 */
#include "Command.h"

#include <CLI/CLI.hpp>

bool Command::Chosen() const
{
    return m_app != nullptr && m_app->parsed();
}
