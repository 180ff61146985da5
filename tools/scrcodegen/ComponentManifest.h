#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace scrcodegen
{

// A manifest that Declarative Services would not take as it is written; the message is the
// library's where its code generator refuses the same manifest.
class ManifestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the glue of one reference needs: a constructor argument for an injected static reference,
// a binder for an injected dynamic one, nothing for one that is not injected.
struct ReferenceGlue
{
    std::string name;
    std::string interfaceName; // as written, pasted into the generated types
    bool multiple = false;
    bool dynamic = false;
    bool injected = true;
};

struct ComponentGlue
{
    std::string implementationClass; // as written
    std::string symbolBase;          // the component's name with each "::" as "_"
    std::vector<std::string> interfaces;
    std::vector<ReferenceGlue> references;
};

// The components of a manifest's "scr" description, in their order. Throws ManifestError for
// every fault that the library's code generator refuses, in its words, and for the faults that
// make the runtime refuse the component (a value in another letter case than the runtime's, a key
// of the wrong type, two components of one name), which the generated glue could only hide.
std::vector<ComponentGlue> readComponents(const nlohmann::json& manifest);

} // namespace scrcodegen
