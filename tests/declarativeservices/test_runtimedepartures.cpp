// Where the library's Declarative Services has a fault that ours mends (docs/departures.md), in
// the cases of the runtime bundle: these pass on ours, and the lane against the real library
// leaves them out.
#include "CountingFactory.h"
#include "RuntimeHost.h"

#include "cppmicroservices/PrototypeServiceFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using namespace cppmicroservices;
using runtimetest::CountingFactory;
using runtimetest::RuntimeHost;

TEST(DsRuntimeDepartures, APrototypeServicesObjectsAreGivenBackOnceEach)
{
    RuntimeHost host;
    auto factory = std::make_shared<CountingFactory<PrototypeServiceFactory>>();
    auto registration = host.context().RegisterService<dsruntime::Dep>(
        ToFactory(std::static_pointer_cast<ServiceFactory>(factory)));
    host.install(runtimetest::referencingComponents);
    EXPECT_EQ(factory->made, 4);
    registration.Unregister();
    EXPECT_EQ(factory->returned, 4);
}

} // namespace
