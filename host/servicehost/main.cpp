// The service host as installed: the host's own options only.
#include "HostMain.h"

int main(int argc, char** argv)
{
    return servicehost::runServiceHost(argc, argv, nullptr);
}
