// This test program carries a bundle whose manifest lacks bundle.symbolic_name: the framework's
// Init fails with the install error. A failed Init leaves the framework uninitialised (our
// choice, the conservative one), so the Start after it tries again and fails alike.
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
using namespace cppmicroservices;

TEST(EmbeddedBroken, InitAndStartFailWithTheInstallError)
{
    auto framework = FrameworkFactory().NewFramework();
    for (auto const& call : {"Init", "Start"})
    {
        try
        {
            std::string(call) == "Init" ? framework.Init() : framework.Start();
            ADD_FAILURE() << call << " installed a bundle without a symbolic name";
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_NE(std::string(e.what()).find("bundle.symbolic_name is not defined"),
                      std::string::npos)
                << call << ": " << e.what();
        }
    }
}

} // namespace
