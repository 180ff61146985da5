#pragma once

namespace servicehost
{

class HostExtension;

// The whole service host, from main's arguments to the process status; `extension` adds the host
// options of a build of its own, or is null.
int runServiceHost(int argc, char** argv, HostExtension* extension);

} // namespace servicehost
