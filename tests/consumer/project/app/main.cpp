// Installs Declarative Services and the project's bundles, starts them, and checks what they
// offer: the activator's Greeting, the Declarative Services component's Greeting that uses it,
// and the headers and resources of the notes bundle. Prints each failed check; exits 1 if any.
#include "Greeting.h"

#include <cppmicroservices/Bundle.h>
#include <cppmicroservices/BundleContext.h>
#include <cppmicroservices/Framework.h>
#include <cppmicroservices/FrameworkEvent.h>
#include <cppmicroservices/FrameworkFactory.h>
// A package whose framework does not read bundle resources yet declares no BundleResource: there
// the notes bundle is checked through its manifest only, which shows its archive present and read.
#if __has_include(<cppmicroservices/BundleResource.h>)
#define CONSUMER_FRAMEWORK_HAS_RESOURCES 1
#include <cppmicroservices/BundleResource.h>
#include <cppmicroservices/BundleResourceStream.h>
#endif

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Raised by check and read at the end of main for the exit status. It is a plain int, so the
// checks belong on one thread.
int failures = 0;

// A failed check is counted and the run goes on, so one run can report several mismatches.
void check(bool passed, const std::string& what)
{
    if (!passed)
    {
        std::cerr << "FAILED: " << what << '\n';
        ++failures;
    }
}

// Both values must deduce to the same Value, so callers wrap literals as std::string or
// std::size_t; a bare literal next to a std::string would not compile.
template <class Value>
void checkEqual(const Value& found, const Value& expected, const std::string& what)
{
    std::ostringstream text;
    text << what << ": found \"" << found << "\", expected \"" << expected << "\"";
    check(found == expected, text.str());
}

// A number of matches other than one comes back as text, so the caller's comparison fails and
// shows it, for example as found "<0 services>".
std::string greetingOf(cppmicroservices::BundleContext context, const std::string& language)
{
    // For "en" the filter reads (language=en). The language goes in unescaped, so it must hold no
    // filter syntax such as parentheses.
    const auto references =
        context.GetServiceReferences<consumer::Greeting>("(language=" + language + ")");
    if (references.size() != 1)
    {
        return "<" + std::to_string(references.size()) + " services>";
    }
    // The temporary pointer holds the service until Greet has returned.
    return context.GetService(references.front())->Greet("world");
}

// An unknown name gives a default-constructed Bundle, which tests as false; main checks for that
// before it asks the bundle for its version or headers.
cppmicroservices::Bundle bundleNamed(cppmicroservices::BundleContext context,
                                     const std::string& name)
{
    for (const auto& bundle : context.GetBundles())
    {
        if (bundle.GetSymbolicName() == name)
        {
            return bundle;
        }
    }
    return {};
}

// Read as binary so that line ends stay as stored and the bytes can be compared with a resource's.
// A file that cannot be opened gives an empty string.
std::string fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef CONSUMER_FRAMEWORK_HAS_RESOURCES
std::string resourceContent(const cppmicroservices::Bundle& bundle, const std::string& path)
{
    const cppmicroservices::BundleResource resource = bundle.GetResource(path);
    if (!resource.IsValid())
    {
        return "<no resource " + path + ">";
    }
    cppmicroservices::BundleResourceStream stream(resource, std::ios_base::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void checkResources(const cppmicroservices::Bundle& notes)
{
    checkEqual(resourceContent(notes, "text/welcome.txt"),
               std::string("Welcome to the notes bundle.\n"), "text/welcome.txt");
    checkEqual(resourceContent(notes, "text/de/willkommen.txt"), std::string("Willkommen.\n"),
               "text/de/willkommen.txt");
    checkEqual(resourceContent(notes, "data/numbers.txt"), fileContent(CONSUMER_NUMBERS_FILE),
               "data/numbers.txt (stored)");
    const cppmicroservices::BundleResource text = notes.GetResource("text/");
    check(text.IsValid() && text.IsDir(), "text/ is a folder");
    // The search goes into subfolders: welcome.txt directly in text/ and willkommen.txt in
    // text/de/ make two.
    checkEqual(notes.FindResources("text", "*.txt", true).size(), std::size_t{2},
               "the texts found below text/");
    check(!notes.GetResource("missing.txt").IsValid(), "no resource missing.txt");
}
#endif

} // namespace

int main()
{
    cppmicroservices::Framework framework = cppmicroservices::FrameworkFactory().NewFramework();
    framework.Start();
    cppmicroservices::BundleContext context = framework.GetBundleContext();
    try
    {
        // The order counts: each location's bundles are started before the next location is
        // installed, so Declarative Services already runs when the bundles after it arrive.
        for (const char* location : {CONSUMER_DS_BUNDLE, CONSUMER_HELLO_BUNDLE,
                                     CONSUMER_FORMAL_BUNDLE, CONSUMER_NOTES_BUNDLE})
        {
            for (auto& bundle : context.InstallBundles(location))
            {
                bundle.Start();
            }
        }
    }
    catch (const std::exception& error)
    {
        std::cerr << "FAILED: installing and starting the bundles: " << error.what() << '\n';
        return 1;
    }

    checkEqual(greetingOf(context, "en"), std::string("Hello, world"), "the activator's greeting");
    // The inner "Hello, world" is the plain greeting injected into the component's constructor,
    // and "echoes 1" is the number of greetings bound to it when Greet runs.
    checkEqual(greetingOf(context, "formal"),
               std::string("Good day, world (Hello, world; echoes 1)"),
               "the Declarative Services component's greeting");

    const cppmicroservices::Bundle notes = bundleNamed(context, "consumer_notes");
    check(static_cast<bool>(notes), "the notes bundle is installed");
    if (notes)
    {
        checkEqual(notes.GetVersion().ToString(), std::string("2.1.0"), "the notes version");
        const auto headers = notes.GetHeaders();
        const auto kind = headers.find("consumer.kind");
        check(kind != headers.end() && kind->second.ToString() == "notes",
              "the notes bundle's own header");
#ifdef CONSUMER_FRAMEWORK_HAS_RESOURCES
        checkResources(notes);
#else
        std::cout << "this framework has no Bundle::GetResource: the resources are not read\n";
#endif
    }

    framework.Stop();
    // Stop only begins the shutdown; this wait lets it finish before the process ends, for at most
    // 30 seconds.
    framework.WaitForStop(std::chrono::seconds(30));
    if (failures == 0)
    {
        std::cout << "all checks passed\n";
    }
    // The count is reduced to 0 or 1 because many systems keep only the low eight bits of an exit
    // status: 256 failures would read as 0.
    return failures == 0 ? 0 : 1;
}
