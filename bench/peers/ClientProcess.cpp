/*
 * Runs one measured child: Start launches it and attaches a ProcessProbe to its pid for the CPU,
 * memory and drop queries, Counts asks a reporting child for figures by SIGUSR1 and parses its
 * tagged reply, and Stop, also run by the destructor, sends SIGTERM.
 */
#include "ClientProcess.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <sstream>

namespace {

const auto kReadyWait = std::chrono::seconds(30);
const auto kReportWait = std::chrono::seconds(10);

}  // namespace

ClientProcess::ClientProcess(std::vector<std::string> argv, bool reports, std::vector<std::string> env)
    : m_argv(std::move(argv)), m_env(std::move(env)), m_reports(reports)
{
}

ClientProcess::~ClientProcess()
{
    Stop();
}

bool ClientProcess::Start()
{
    if (!m_child.Start(m_argv, m_env))
        return false;
    m_probe.reset(new ProcessProbe(m_child.Pid()));
    // A child that does not report counts as started at once.
    return !m_reports || m_child.WaitForOut("ready\n", kReadyWait);
}

client_counts ClientProcess::Counts()
{
    client_counts c;
    if (!m_reports)
        return c;
    // Numbered per call, so the second call waits for "report 2 " and an older line still in the
    // output is not taken.
    std::string tag = "report " + std::to_string(++m_asked) + " ";
    m_child.Signal(SIGUSR1);
    if (!m_child.WaitForOut(tag, kReportWait))
        return c;
    std::string out = m_child.Out();
    std::istringstream line(out.substr(out.find(tag) + tag.size()));
    line >> c.packets >> c.missing >> c.bytes;
    return c;
}

double ClientProcess::CpuSeconds() const
{
    return m_probe ? m_probe->CpuSeconds() : -1;
}

long ClientProcess::ResidentKiB() const
{
    return m_probe ? m_probe->ResidentKiB() : -1;
}

long ClientProcess::UdpDrops() const
{
    return m_probe ? m_probe->UdpDrops() : 0;
}

void ClientProcess::Stop()
{
    if (m_child.Pid() <= 0)
        return;
    m_child.Signal(SIGTERM);
    if (m_child.Wait(std::chrono::seconds(5)) == -1)
        fprintf(stderr, "%s did not end on SIGTERM\n", m_argv[0].c_str());
}
