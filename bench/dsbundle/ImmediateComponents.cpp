// The module behind the scale benchmark's Declarative Services case: one implementation class
// offered under 100 component names, benchscale_c0 ... benchscale_c99, each with the entry points
// Declarative Services finds by name. The benchmark appends an archive whose manifest declares
// the first K of them as immediate components providing benchscale::Marker.
#include "support/ScaleInterfaces.h"

#include <cppmicroservices/servicecomponent/detail/ComponentInstanceImpl.hpp>

namespace
{

// Holds no state and does no work, so starting a component costs little beyond what Declarative
// Services itself does. The manifest gives this class as the implementation of each component.
class Immediate final : public benchscale::Marker
{
};

namespace scd = cppmicroservices::service::component::detail;

// Makes a new instance on each call and hands it to the caller, who gives it back through the
// DeleteInstance function of the same component. The tuple has to agree with the interfaces list
// in the manifest.
scd::ComponentInstance* newInstance()
{
    // With nothrow, a failed allocation comes back as null instead of an exception leaving an
    // extern "C" function.
    return new (std::nothrow)
        scd::ComponentInstanceImpl<Immediate, std::tuple<benchscale::Marker>>();
}

} // namespace

// The number is pasted into both names: 42 gives NewInstance_benchscale_c42 and
// DeleteInstance_benchscale_c42, matching the component name benchscale_c42 in the manifest. C
// linkage keeps these names unmangled, so they can be looked up as text.
#define BENCHSCALE_COMPONENT(n)                                                                    \
    extern "C" US_ABI_EXPORT scd::ComponentInstance* NewInstance_benchscale_c##n()                 \
    {                                                                                              \
        return newInstance();                                                                      \
    }                                                                                              \
    extern "C" US_ABI_EXPORT void DeleteInstance_benchscale_c##n(scd::ComponentInstance* instance) \
    {                                                                                              \
        delete instance;                                                                           \
    }

// Pastes a last digit onto the tens: 4 gives components 40 to 49.
#define BENCHSCALE_TEN(tens)                                                                       \
    BENCHSCALE_COMPONENT(tens##0)                                                                  \
    BENCHSCALE_COMPONENT(tens##1)                                                                  \
    BENCHSCALE_COMPONENT(tens##2)                                                                  \
    BENCHSCALE_COMPONENT(tens##3)                                                                  \
    BENCHSCALE_COMPONENT(tens##4)                                                                  \
    BENCHSCALE_COMPONENT(tens##5)                                                                  \
    BENCHSCALE_COMPONENT(tens##6)                                                                  \
    BENCHSCALE_COMPONENT(tens##7)                                                                  \
    BENCHSCALE_COMPONENT(tens##8)                                                                  \
    BENCHSCALE_COMPONENT(tens##9)

// The empty argument leaves just the digit, giving c0 to c9 as std::to_string writes them in the
// manifest; an argument of 0 would give c00 to c09. A kMostComponents above 100 needs more lines
// here.
BENCHSCALE_TEN()
BENCHSCALE_TEN(1)
BENCHSCALE_TEN(2)
BENCHSCALE_TEN(3)
BENCHSCALE_TEN(4)
BENCHSCALE_TEN(5)
BENCHSCALE_TEN(6)
BENCHSCALE_TEN(7)
BENCHSCALE_TEN(8)
BENCHSCALE_TEN(9)
