#pragma once

#include "Bound.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

namespace velatest
{

// A fresh framework, started before each test and stopped after it, and its context.
class StartedFrameworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        framework.Start();
        context = framework.GetBundleContext();
        ASSERT_TRUE(context);
    }
    void TearDown() override
    {
        framework.Stop();
        framework.WaitForStop(bound);
    }

    cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
    cppmicroservices::BundleContext context;
};

} // namespace velatest
