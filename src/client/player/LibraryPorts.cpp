#include "player/LibraryPorts.h"

#include <atomic>

namespace {

std::atomic<IPortSource*> g_ports{nullptr};

}  // namespace

IPortSource* LibraryPorts()
{
    return g_ports.load();
}

void SetLibraryPorts(IPortSource* ports)
{
    g_ports.store(ports);
}
