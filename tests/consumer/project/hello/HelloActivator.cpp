/*
 * Offers a greeting service for as long as its bundle is started. The framework calls Start, which
 * registers a Hello under the language "en" and keeps the registration; Stop withdraws the service
 * through that registration, so it relies on Start having run.
 */
#include "Greeting.h"

#include <cppmicroservices/BundleActivator.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/ServiceProperties.h>
#include <cppmicroservices/ServiceRegistration.h>

#include <memory>
#include <string>

namespace
{

class Hello : public consumer::Greeting
{
public:
    std::string Greet(const std::string& who) const override { return "Hello, " + who; }
};

class HelloActivator : public cppmicroservices::BundleActivator
{
public:
    void Start(cppmicroservices::BundleContext context) override
    {
        m_registration = context.RegisterService<consumer::Greeting>(
            std::make_shared<Hello>(),
            cppmicroservices::ServiceProperties{{"language", std::string("en")}});
    }
    void Stop(cppmicroservices::BundleContext) override { m_registration.Unregister(); }

private:
    cppmicroservices::ServiceRegistration<consumer::Greeting> m_registration;
};

} // namespace

CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(HelloActivator)
