// An idle framework: started, with nothing installed, until standard input closes. bench/run
// reads its resident memory as the floor for what a running service host adds.
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    auto framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line))
    {
    }
    framework.Stop();
    framework.WaitForStop(std::chrono::milliseconds::zero());
    return 0;
}
