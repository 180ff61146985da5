#pragma once

// A service factory of dsruntime::Dep that counts what it makes and gets back, and components
// of the runtime bundle with one reference each to dsruntime::Dep.

#include "RuntimeHost.h"

#include "cppmicroservices/Bundle.h"
#include "cppmicroservices/ServiceInterface.h"
#include "cppmicroservices/ServiceRegistrationBase.h"

#include <atomic>
#include <memory>
#include <string>

namespace runtimetest
{

// Makes objects named A#1, A#2, ... (Base: ServiceFactory or PrototypeServiceFactory).
template <class Base>
class CountingFactory final : public Base
{
public:
    cppmicroservices::InterfaceMapConstPtr
    GetService(const cppmicroservices::Bundle&,
               const cppmicroservices::ServiceRegistrationBase&) override
    {
        return cppmicroservices::MakeInterfaceMap<dsruntime::Dep>(
            std::make_shared<NamedDep>("A#" + std::to_string(++made)));
    }
    void UngetService(const cppmicroservices::Bundle&,
                      const cppmicroservices::ServiceRegistrationBase&,
                      const cppmicroservices::InterfaceMapConstPtr&) override
    {
        ++returned;
    }

    std::atomic<int> made{0};
    std::atomic<int> returned{0};
};

// One component per kind of reference to dsruntime::Dep: static unary and multiple, dynamic
// unary and multiple.
inline const std::string referencingComponents = R"j([
    {"name": "static", "implementation-class": "dsruntime::Static",
     "references": [{"name": "Dep", "interface": "dsruntime::Dep"}]},
    {"name": "statics", "implementation-class": "dsruntime::Statics",
     "references": [{"name": "Dep", "interface": "dsruntime::Dep", "cardinality": "1..n",
                     "policy-option": "greedy"}]},
    {"name": "dynamic", "implementation-class": "dsruntime::Dynamic",
     "references": [{"name": "Dep", "interface": "dsruntime::Dep", "policy": "dynamic"}]},
    {"name": "dynamics", "implementation-class": "dsruntime::Dynamic",
     "references": [{"name": "Dep", "interface": "dsruntime::Dep", "cardinality": "0..n",
                     "policy": "dynamic", "policy-option": "greedy"}]}])j";

} // namespace runtimetest
