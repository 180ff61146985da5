#include "manager/WorkRunner.h"

namespace cppmicroservices::ds
{

void RunWork(std::shared_ptr<WorkOwner> owner)
{
    while (owner->RunNextStep())
    {
    }
}

} // namespace cppmicroservices::ds
