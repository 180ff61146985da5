#pragma once

// The scenario library's hooks in the stand-ins: installed, once per process, by the first use of
// the journal or the scenario.
namespace hoststub::scenario
{

void installHooks();

} // namespace hoststub::scenario
