// Components bound to services that come from a ServiceFactory (one object per bundle) or a
// PrototypeServiceFactory (one per use): every kind of reference gets its object, and the
// factory gets each object back once nothing uses it.
#include "CountingFactory.h"
#include "RuntimeHost.h"

#include "cppmicroservices/PrototypeServiceFactory.h"
#include "cppmicroservices/ServiceFactory.h"
#include "cppmicroservices/ServiceInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

namespace
{
using namespace cppmicroservices;
using runtimetest::CountingFactory;
using runtimetest::referencingComponents;
using runtimetest::RuntimeHost;

// The objects each component was given ("A#n"), from its journal.
std::set<std::string> given(const std::string& journal)
{
    std::set<std::string> names;
    for (auto at = journal.find("A#"); at != std::string::npos; at = journal.find("A#", at + 1))
    {
        names.insert(journal.substr(at, journal.find_first_of(",)]", at) - at));
    }
    return names;
}

struct FactoryCase
{
    std::string name;
    bool prototype;
    // Registered before the components' bundle starts, or after.
    bool first;
};

void PrintTo(const FactoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class BindingFromAServiceFactory : public ::testing::TestWithParam<FactoryCase>
{
};

template <class Base>
void checkBinding(const FactoryCase& c)
{
    RuntimeHost host;
    auto factory = std::make_shared<CountingFactory<Base>>();
    ServiceRegistrationU registration;
    const auto registerFactory = [&]
    {
        registration = host.context().RegisterService<dsruntime::Dep>(
            ToFactory(std::static_pointer_cast<ServiceFactory>(factory)));
    };
    if (c.first)
    {
        registerFactory();
    }
    host.install(referencingComponents);
    if (!c.first)
    {
        registerFactory();
    }
    auto journal = dsrefs::TakeJournal();
    std::set<std::string> all;
    for (const std::string component : {"static", "statics", "dynamic", "dynamics"})
    {
        auto names = given(journal[component]);
        EXPECT_EQ(names.size(), 1u) << component << ": " << journal[component];
        all.insert(names.begin(), names.end());
    }
    if (c.prototype)
    {
        EXPECT_EQ(all.size(), 4u) << "an object of its own for each component";
    }
    else
    {
        EXPECT_EQ(all, std::set<std::string>{"A#1"}) << "one object for the bundle";
    }
    EXPECT_EQ(factory->made, static_cast<int>(all.size()));
    EXPECT_EQ(factory->returned, 0);
    registration.Unregister();
    // The library gives each prototype object back twice (docs/departures.md).
    EXPECT_GE(factory->returned, factory->made) << "each object given back";
}

TEST_P(BindingFromAServiceFactory, BindsEveryKindOfReferenceAndGivesTheObjectsBack)
{
    if (GetParam().prototype)
    {
        checkBinding<PrototypeServiceFactory>(GetParam());
    }
    else
    {
        checkBinding<ServiceFactory>(GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(DeclarativeServices, BindingFromAServiceFactory,
                         ::testing::Values(FactoryCase{"BundleScopeFactoryFirst", false, true},
                                           FactoryCase{"BundleScopeFactoryAfter", false, false},
                                           FactoryCase{"PrototypeFactoryFirst", true, true},
                                           FactoryCase{"PrototypeFactoryAfter", true, false}));

} // namespace
