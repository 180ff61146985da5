// SCRCodeGen3 as a build runs it: the glue it writes for each kind of component and reference,
// the manifests it refuses (in the library's words where the library refuses them too), and its
// command line. That the glue compiles and works is test_generated_glue's.
#include "ToolCommands.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ::testing::HasSubstr;
using velatest::quote;
using velatest::readBytes;
using velatest::run;
using velatest::writeBytes;

// The path comes from a macro that the build has to define; the file does not compile without it.
const std::string kGenerator = VELA_SCR_CODEGEN;
// Being a std::string, it lets the expected lines below be joined with +, which two bare literals
// do not allow.
const std::string kDetail = "cppmicroservices::service::component::detail::";

// A manifest with one component, given as the JSON text of its object.
std::string manifestWith(const std::string& component)
{
    // The component text is pasted in unparsed, so it can be any JSON value: "3" gives
    // "components": [3], which is how ComponentNoObject gets its manifest. The tail closes the
    // array, the scr object and the manifest, in that order.
    return R"({"bundle.symbolic_name": "glue", "scr": {"version": 1, "components": [)" + component +
           "]}}";
}

// The parameterized suites below derive from this fixture to share generate(), while the plain
// tests use it directly.
class CodeGenerator : public velatest::ScratchFolder
{
protected:
    // Writes the manifest to the scratch folder and runs the generator on it. The default options
    // name a header because the generator refuses a command line without --include-headers, as the
    // NoHeaders case shows. The exit status is left to the caller, since some tests expect a
    // failure.
    velatest::CommandResult generate(const std::string& manifest,
                                     const std::string& options = "--include-headers Impl.h")
    {
        // Only the manifest is written here. An earlier glue.cpp stays in place, which the refusal
        // test depends on.
        writeBytes(path("manifest.json"), manifest);
        // The paths are quoted, but the options are appended as they stand so that they can hold
        // several arguments. A caller must quote any option value that needs it.
        return run(quote(kGenerator) + " --manifest " + quote(path("manifest.json")) +
                   " --out-file " + quote(path("glue.cpp")) + " " + options);
    }
};

// One accepted component and the pieces of glue it must lead to.
struct Glue
{
    // Becomes the last part of the test's name, so GoogleTest wants it unique among these cases
    // and made of letters, digits or underscores.
    std::string name;
    // The JSON object of the component alone; manifestWith() puts the rest of the manifest around
    // it.
    std::string component;
    // Fragments that are searched for one by one. Their order in the glue does not matter, and
    // text that is not listed goes unchecked.
    std::vector<std::string> lines;
};

// GoogleTest finds this overload through the type's namespace. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const Glue& glue, std::ostream* out)
{
    *out << glue.name;
}

// GetParam() needs WithParamInterface, which the plain tests on CodeGenerator have no use for,
// hence a suite class of its own.
class GeneratedGlue : public CodeGenerator, public ::testing::WithParamInterface<Glue>
{
};

TEST_P(GeneratedGlue, CreatesTheInstanceAsTheComponentAsks)
{
    const velatest::CommandResult result = generate(manifestWith(GetParam().component));
    // An assertion that ends the test: after a failed run there may be no glue to read, and the
    // generator's own output says more than a row of missing lines.
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string glue = readBytes(path("glue.cpp"));
    for (const std::string& line : GetParam().lines)
    {
        EXPECT_THAT(glue, HasSubstr(line));
    }
}

// Entry points are named after the component's name, or its class when it has none, with "::"
// turned into one underscore: "::my::Name" gives NewInstance__my_Name. Static references become
// constructor arguments, a 0..n one as a vector, and their names fill the array. In SomeInjected
// the list holds just "One", so of three references one is injected and the array has size 1.
// Dynamic references go through binders instead.
INSTANTIATE_TEST_SUITE_P(
    CodeGenerator, GeneratedGlue,
    ::testing::Values(
        Glue{"WithoutReferences",
             R"({"implementation-class": "ns::Impl", "service": {"interfaces": ["ns::I", "J"]}})",
             {"extern \"C\" US_ABI_EXPORT " + kDetail + "ComponentInstance* NewInstance_ns_Impl()",
              "return new (std::nothrow) " + kDetail +
                  "ComponentInstanceImpl<ns::Impl, std::tuple<ns::I, J>>();",
              "extern \"C\" US_ABI_EXPORT void DeleteInstance_ns_Impl(" + kDetail +
                  "ComponentInstance* componentInstance)"}},
        Glue{"NamedOtherThanItsClass",
             R"({"implementation-class": "Impl", "name": "::my::Name"})",
             {"NewInstance__my_Name()", "DeleteInstance__my_Name("}},
        Glue{"StaticReferencesInjected",
             R"({"implementation-class": "Impl", "references": [
                  {"name": "One", "interface": "::ns::One"},
                  {"name": "Many", "interface": "ns::Many", "cardinality": "0..n"}]})",
             {kDetail + "ComponentInstanceImpl<Impl, std::tuple<>, std::shared_ptr<::ns::One>, "
                        "std::vector<std::shared_ptr<ns::Many>>>(",
              "std::array<std::string, 2>{\"One\", \"Many\"}, binders);"}},
        Glue{"DynamicReferenceBound",
             R"({"implementation-class": "Impl", "references": [
                  {"name": "Log", "interface": "Log", "policy": "dynamic", "cardinality": "0..1"}]})",
             {"binders.push_back(std::make_shared<" + kDetail +
                  "DynamicBinder<Impl, Log>>(\"Log\", &Impl::BindLog, &Impl::UnbindLog));",
              "std::array<std::string, 0>{}, binders);"}},
        Glue{"NothingInjected",
             R"({"implementation-class": "Impl", "inject-references": false, "references": [
                  {"name": "Log", "interface": "Log", "policy": "dynamic"},
                  {"name": "One", "interface": "One"}]})",
             {kDetail + "ComponentInstanceImpl<Impl, std::tuple<>>(",
              "std::array<std::string, 0>{}, binders);"}},
        Glue{"SomeInjected",
             R"({"implementation-class": "Impl", "inject-references": ["One"], "references": [
                  {"name": "Log", "interface": "Log", "policy": "dynamic"},
                  {"name": "One", "interface": "One"}, {"name": "Two", "interface": "Two"}]})",
             {kDetail + "ComponentInstanceImpl<Impl, std::tuple<>, std::shared_ptr<One>>(",
              "std::array<std::string, 1>{\"One\"}, binders);"}}),
    [](const ::testing::TestParamInfo<Glue>& info) { return info.param.name; });

// Two components in one manifest show that the glue is not limited to the first. The same run
// covers the forms in which headers can be given.
TEST_F(CodeGenerator, WritesAPairOfEntryPointsPerComponentAndIncludesTheHeaders)
{
    // The first --include-headers carries two values and the option is then repeated, so both ways
    // of naming several headers are used at once. quote() lets the inner quotes and the angle
    // brackets reach the generator as part of the argument.
    const velatest::CommandResult result =
        generate(R"({"scr": {"version": 1, "components": [{"implementation-class": "A"},
                                                          {"implementation-class": "B"}]}})",
                 "--include-headers A.h " + quote("\"quoted.h\"") + " --include-headers " +
                     quote("<system.h>"));
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string glue = readBytes(path("glue.cpp"));
    // A bare name gains quotes, while a name that brings its own quotes or brackets keeps them.
    // Searching for the three lines as one string also fixes their order.
    EXPECT_THAT(glue, HasSubstr("#include \"A.h\"\n#include \"quoted.h\"\n#include <system.h>\n"));
    // The loop variable is a copy because the list holds character literals, each converted to a
    // std::string. The delete names stop at the parenthesis since a parameter follows it.
    for (const std::string symbol :
         {"NewInstance_A()", "DeleteInstance_A(", "NewInstance_B()", "DeleteInstance_B("})
    {
        EXPECT_THAT(glue, HasSubstr(symbol));
    }
}

// A manifest that is refused: the message, exit status 255, and the output left as it was.
struct Refusal
{
    std::string name;
    // The whole manifest rather than one component, so that a case can also break what lies around
    // the components.
    std::string manifest;
    // A fragment that may stand anywhere in the output, so a case can leave out what the generator
    // prints around it.
    std::string message;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class RefusedManifest : public CodeGenerator, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(RefusedManifest, FailsWithTheMessageAndLeavesTheOutput)
{
    // The earlier content makes an untouched output visible: a generator that opened the file
    // before it had checked the manifest would empty it.
    writeBytes(path("glue.cpp"), "earlier");
    const velatest::CommandResult result = generate(GetParam().manifest);
    // The exact status tells a refusal from a program that could not be started, for which a POSIX
    // shell returns 127.
    EXPECT_EQ(result.status, 255);
    EXPECT_THAT(result.output, HasSubstr(GetParam().message));
    EXPECT_EQ(readBytes(path("glue.cpp")), "earlier");
}

// Builds the cases whose fault lies within a single component, so that they need not repeat the
// valid manifest around it.
Refusal component(std::string name, const std::string& json, std::string message)
{
    return {std::move(name), manifestWith(json), std::move(message)};
}

// Some cases rest on derived names. In PidTwice "$" stands for the component's own name, which is
// its class A here, so A is listed twice. In TwoOfOneName both "a::b" and "a_b" lead to
// NewInstance_a_b. In NameNoIdentifier the dot of "a.b" is not replaced as "::" would be, so no C
// function can carry the name.
INSTANTIATE_TEST_SUITE_P(
    CodeGenerator, RefusedManifest,
    ::testing::Values(
        // The library's generator refuses these, in these words.
        Refusal{"NoJson", "{\"scr\": ", "JSON"},
        Refusal{"NoScr", R"({"bundle.symbolic_name": "x"})",
                "Mandatory name 'scr' missing from the manifest"},
        Refusal{"ScrEmpty", R"({"scr": {}})", "Invalid value for the name 'scr'"},
        Refusal{"NoVersion", R"({"scr": {"components": []}})",
                "Mandatory name 'version' missing from the manifest"},
        Refusal{"VersionText", R"({"scr": {"version": "1"}})",
                "Invalid value for the name 'version'. Expected int"},
        Refusal{"VersionTwo", R"({"scr": {"version": 2}})",
                "Unsupported manifest file version '2'"},
        Refusal{"NoComponents", R"({"scr": {"version": 1, "components": []}})",
                "Invalid value for the name 'components'. Expected non-empty array"},
        component("NoClass", R"({"name": "x"})",
                  "Mandatory name 'implementation-class' missing from the manifest"),
        component("EmptyClass", R"({"implementation-class": ""})",
                  "Invalid value for the name 'implementation-class'. Expected non-empty string"),
        component("ServiceWithoutInterfaces", R"({"implementation-class": "A", "service": {}})",
                  "Invalid value for the name 'service'"),
        component("EmptyInterface",
                  R"({"implementation-class": "A", "service": {"interfaces": [""]}})",
                  "Invalid array value for the name 'interfaces'. Expected non-empty string"),
        component("BadScope",
                  R"({"implementation-class": "A", "service": {"interfaces": ["I"],
                      "scope": "weird"}})",
                  "Invalid value 'weird' for the name 'scope'. The valid choices are : "
                  "[singleton, bundle, prototype]"),
        component("BadCardinality",
                  R"({"implementation-class": "A", "references": [{"name": "R", "interface": "I",
                      "cardinality": "2..3"}]})",
                  "Invalid value '2..3' for the name 'cardinality'"),
        component("ReferenceWithoutInterface",
                  R"({"implementation-class": "A", "references": [{"name": "R"}]})",
                  "Mandatory name 'interface' missing from the manifest"),
        component("ReferenceNamedTwice",
                  R"({"implementation-class": "A", "references": [{"name": "R", "interface": "I"},
                      {"name": "R", "interface": "J"}]})",
                  "Duplicate service reference names found"),
        component("PolicyWithoutPid",
                  R"({"implementation-class": "A", "configuration-policy": "require"})",
                  "Both configuration-policy and configuration-pid must be present"),
        component("PidTwice",
                  R"({"implementation-class": "A", "configuration-policy": "require",
                      "configuration-pid": ["A", "$"]})",
                  "Duplicate pid detected"),
        component("InjectedUnknown",
                  R"({"implementation-class": "A", "inject-references": ["X"],
                      "references": [{"name": "R", "interface": "I"}]})",
                  "The injected reference with name 'X' does not match"),
        component("InjectNumber", R"({"implementation-class": "A", "inject-references": 1})",
                  "Invalid JSON value for the name 'inject-references'"),
        // The library's generator takes these, but the runtime refuses the component or binds it
        // otherwise than the glue does; or the glue could not compile.
        component("PolicyInOtherCase",
                  R"({"implementation-class": "A", "references": [{"name": "R", "interface": "I",
                      "policy": "Dynamic"}]})",
                  "Invalid value 'Dynamic' for the name 'policy'"),
        component("CardinalityInOtherCase",
                  R"({"implementation-class": "A", "references": [{"name": "R", "interface": "I",
                      "cardinality": "0..N"}]})",
                  "Invalid value '0..N' for the name 'cardinality'"),
        component("ComponentNoObject", "3", "Expected JSON object"),
        component("NameNoString", R"({"implementation-class": "A", "name": 4})",
                  "Invalid value for the name 'name'. Expected string"),
        component("ImmediateText", R"({"implementation-class": "A", "immediate": "true"})",
                  "Invalid value for the name 'immediate'. Expected boolean"),
        component("DelayedWithoutService", R"({"implementation-class": "A", "immediate": false})",
                  "must be immediate"),
        component("NameNoIdentifier", R"({"implementation-class": "A", "name": "a.b"})",
                  "are no C identifiers"),
        Refusal{"TwoOfOneName",
                R"({"scr": {"version": 1, "components": [{"implementation-class": "a::b"},
                                                         {"implementation-class": "a_b"}]}})",
                "Duplicate component entry points NewInstance_a_b"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// A command line that is refused: exit status 255 and nothing written.
struct Usage
{
    std::string name;
    // The arguments after the program's name, with "@" where the scratch folder goes, as its path
    // is not known until the test runs.
    std::string options;
    std::string message;
};

void PrintTo(const Usage& usage, std::ostream* out)
{
    *out << usage.name;
}

class RefusedCommandLine : public CodeGenerator, public ::testing::WithParamInterface<Usage>
{
};

TEST_P(RefusedCommandLine, FailsAndWritesNothing)
{
    // A valid manifest is there for every case, so the refusal can come from nothing but the
    // command line.
    writeBytes(path("manifest.json"), manifestWith(R"({"implementation-class": "A"})"));
    // This relies on path("") ending in a separator, so that "@glue.cpp" turns into the same file
    // as path("glue.cpp").
    const std::string options =
        velatest::withPlaceholders(GetParam().options, {{"@", path("")}}) + " ";
    // The generator is run directly because generate() would add the --manifest and --out-file
    // options that some cases leave out.
    const velatest::CommandResult result = run(quote(kGenerator) + " " + options);
    EXPECT_EQ(result.status, 255);
    EXPECT_THAT(result.output, HasSubstr(GetParam().message));
    // The test itself does not create glue.cpp, so finding it would mean that the generator had
    // written it.
    EXPECT_FALSE(std::filesystem::exists(path("glue.cpp")));
}

// The first three cases leave out one required option each. HeadersWithoutValue ends with the
// option's name, so nothing is left to serve as its value. OutputInNoFolder names a folder that
// does not exist and that the generator is not to create.
INSTANTIATE_TEST_SUITE_P(
    CodeGenerator, RefusedCommandLine,
    ::testing::Values(Usage{"NoManifest", "--out-file @glue.cpp --include-headers A.h",
                            "Cannot find option --manifest"},
                      Usage{"NoOutput", "--manifest @manifest.json --include-headers A.h",
                            "Cannot find option --out-file"},
                      Usage{"NoHeaders", "--manifest @manifest.json --out-file @glue.cpp",
                            "Cannot find option --include-headers"},
                      Usage{"HeadersWithoutValue",
                            "--manifest @manifest.json --out-file @glue.cpp "
                            "--include-headers",
                            "--include-headers needs a value"},
                      Usage{"UnknownOption",
                            "--manifest @manifest.json --out-file @glue.cpp "
                            "--include-headers A.h --bogus",
                            "unknown option"},
                      Usage{"MissingManifest",
                            "--manifest @absent.json --out-file @glue.cpp "
                            "--include-headers A.h",
                            "Failed to open manifest file"},
                      Usage{"OutputInNoFolder",
                            "--manifest @manifest.json --out-file @absent/glue.cpp "
                            "--include-headers A.h",
                            "Could not open out file at"}),
    [](const ::testing::TestParamInfo<Usage>& info) { return info.param.name; });

// No other option is given, so success also shows that --help is handled before the required
// options are looked for.
TEST_F(CodeGenerator, PrintsItsUsageForHelp)
{
    const velatest::CommandResult result = run(quote(kGenerator) + " --help");
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("--include-headers"));
}

} // namespace
