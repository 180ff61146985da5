#include "Greeting.h"

namespace consumer
{

Greeting::~Greeting() = default;

} // namespace consumer
