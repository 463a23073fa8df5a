/*
 * Program entry point: runs ServerApp::Main on the arguments and returns its exit code.
 */
#include "ServerApp.h"

int main(int argc, char** argv)
{
    ServerApp app;
    return app.Main(argc, argv);
}
