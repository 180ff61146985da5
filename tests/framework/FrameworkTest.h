#pragma once

// A test fixture with a started framework and its context, stopped after each test.
#include "Bound.h"

#include "cppmicroservices/BundleContext.h"
#include "cppmicroservices/Framework.h"
#include "cppmicroservices/FrameworkEvent.h"
#include "cppmicroservices/FrameworkFactory.h"

#include <gtest/gtest.h>

namespace velatest
{

class FrameworkTest : public ::testing::Test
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
