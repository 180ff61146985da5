#pragma once

// Components of every kind that SCRCodeGen3 writes glue for: without references, with static
// references injected into the constructor (one and many, with and without the properties), and
// with a dynamic reference bound through Bind/Unbind. Each reports what it was given through
// Greeting. The interfaces have default visibility, so that the module and the test program
// share their type information.

#include <cppmicroservices/AnyMap.h>
#include <cppmicroservices/servicecomponent/ComponentContext.hpp>

#include <memory>
#include <string>
#include <vector>

namespace glue
{

struct __attribute__((visibility("default"))) Source
{
    virtual ~Source() = default;
    virtual std::string Name() const = 0;
};

struct __attribute__((visibility("default"))) Greeting
{
    virtual ~Greeting() = default;
    virtual std::string Text() const = 0;
};

class Plain : public Greeting
{
public:
    std::string Text() const override { return "plain"; }
};

class Injected : public Greeting
{
public:
    Injected(const std::shared_ptr<Source>& one, const std::vector<std::shared_ptr<Source>>& many)
        : m_text(one->Name() + "+" + std::to_string(many.size()))
    {
    }
    std::string Text() const override { return m_text; }

private:
    std::string m_text;
};

class Configured : public Greeting
{
public:
    Configured(const std::shared_ptr<cppmicroservices::AnyMap>& properties,
               const std::shared_ptr<Source>& one)
        : m_text(cppmicroservices::any_cast<std::string>(properties->at("greeting")) + " " +
                 one->Name())
    {
    }
    std::string Text() const override { return m_text; }

private:
    std::string m_text;
};

class Bound : public Greeting
{
public:
    void BindSource(const std::shared_ptr<Source>& source) { m_names += "+" + source->Name(); }
    void UnbindSource(const std::shared_ptr<Source>& source) { m_names += "-" + source->Name(); }
    std::string Text() const override { return "bound" + m_names; }

private:
    std::string m_names;
};

} // namespace glue
