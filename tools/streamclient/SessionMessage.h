// The text of a message the library reports through the message callback.
#ifndef SC_CLI_SESSION_MESSAGE_H
#define SC_CLI_SESSION_MESSAGE_H

#include <string>

class SessionMessage {
public:
    static const int kSetupTimestamp = 1;
    static const int kOpenResult = 2;
    static const int kSessionLost = 14;

    // "message 2: open result 1 (opened)" and the like.
    static std::string Text(int message, int param);
};

#endif
