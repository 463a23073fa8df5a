#include "SessionMessage.h"

std::string SessionMessage::Text(int message, int param)
{
    std::string head = "message " + std::to_string(message) + ": ";
    switch (message) {
    case kSetupTimestamp:
        return head + "setup timestamp " + std::to_string(param);
    case kOpenResult:
        return head + "open result " + std::to_string(param) + (param == 1 ? " (opened)" : " (failed)");
    case kSessionLost:
        return head + "session lost";
    default:
        return head + std::to_string(param);
    }
}
