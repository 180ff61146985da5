/*
 * Turns the run's events into report lines and remembers a realm that another host holds. onEvent
 * visits the event with one overload for each kind, so a kind that no overload accepts does not
 * compile. The held realm is the only state, and the mutex guards nothing else.
 */
#include "LifeReport.h"

#include "Report.h"

#include "QuotedInput.h"

#include <string>

namespace servicehost
{

namespace
{

namespace event = hoststub::event;

const char* stepName(event::ConnectorStopping::Step step)
{
    switch (step)
    {
    case event::ConnectorStopping::Step::Stop:
        return "connector stop, step 1 of 2 (stopAsync)";
    case event::ConnectorStopping::Step::Shutdown:
        return "connector stop, step 2 of 2 (shutdownAsync)";
    }
    // Reached only with a value outside the two enumerators. With no default label, the compiler
    // can warn when a new step is not handled.
    return "connector stop";
}

} // namespace

void LifeReport::onEvent(const hoststub::RunEvent& runEvent)
{
    struct Reporter
    {
        LifeReport& life;

        void operator()(const event::RealmHeld& held) const
        {
            // Stored without a report line; realmHeldByAnother hands it out later.
            std::lock_guard<std::mutex> lock(life.m_mutex);
            life.m_heldRealm = held.realm;
        }
        void operator()(const event::RealmJoined& joined) const
        {
            {
                // A join shows that the realm was free, so the name kept from an earlier run no
                // longer applies. The inner block releases the mutex before report writes to
                // stderr.
                std::lock_guard<std::mutex> lock(life.m_mutex);
                life.m_heldRealm.reset();
            }
            report("joining realm " + velasupport::quoted(joined.realm));
        }
        void operator()(const event::ShutdownInterfaceExposed&) const {}
        void operator()(const event::ConnectorSetting& setting) const
        {
            report("connector setting " + setting.key + " = " + hoststub::textOf(setting.value));
        }
        void operator()(const event::ConnectorStarted&) const { report("connector start"); }
        void operator()(const event::Ready&) const
        {
            report("ready: agent registration published, waiting for a shutdown request");
        }
        void operator()(const event::RequestDelivered& delivered) const
        {
            report(std::string("shutdown request delivered: ") + hoststub::nameOf(delivered.kind));
        }
        void operator()(const event::CommonReleased&) const
        {
            report("common library instance released");
        }
        void operator()(const event::ConnectorStopping& stopping) const
        {
            report(stepName(stopping.step));
        }
    };
    std::visit(Reporter{*this}, runEvent);
}

std::optional<std::string> LifeReport::realmHeldByAnother() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made before the lock is released, so a later event cannot change what the caller
    // reads.
    return m_heldRealm;
}

} // namespace servicehost
