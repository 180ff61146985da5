#pragma once

#include "Greeting.h"

#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace consumer
{

// Greets formally, and quotes the plain greeting it is given (a static reference injected into
// the constructor); counts the greetings bound to it as echoes (a dynamic reference).
class FormalGreeting : public Greeting
{
public:
    explicit FormalGreeting(const std::shared_ptr<Greeting>& plain) : m_plain(plain) {}

    void Activate(const std::shared_ptr<cppmicroservices::service::component::ComponentContext>&) {}

    void BindEcho(const std::shared_ptr<Greeting>& echo)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_echoes.push_back(echo);
    }

    void UnbindEcho(const std::shared_ptr<Greeting>& echo)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_echoes.begin(); it != m_echoes.end(); ++it)
        {
            if (*it == echo)
            {
                m_echoes.erase(it);
                break;
            }
        }
    }

    std::string Greet(const std::string& who) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return "Good day, " + who + " (" + m_plain->Greet(who) + "; echoes " +
               std::to_string(m_echoes.size()) + ")";
    }

private:
    std::shared_ptr<Greeting> m_plain;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Greeting>> m_echoes;
};

} // namespace consumer
