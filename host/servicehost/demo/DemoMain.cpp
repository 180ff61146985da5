// The service host with --script, to show each of run's exit codes: built beside the host,
// never installed.
#include "HostMain.h"
#include "ScriptOption.h"

int main(int argc, char** argv)
{
    servicehost::ScriptOption scripts;
    return servicehost::runServiceHost(argc, argv, &scripts);
}
