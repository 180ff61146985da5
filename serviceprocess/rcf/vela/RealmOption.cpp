#include "RealmOption.h"

#include <boost/program_options.hpp>

namespace po = boost::program_options;

namespace nexa::rcf::vela
{

std::string parseRealmId(const std::vector<std::string>& args)
{
    std::string result;

    po::options_description desc("Options");
    desc.add_options()("realm-id", po::value<std::string>(&result)->required(),
                       "Name of the SPF realm");

    // Long options only, the value after "=" or in the next element; no short options and no
    // guessing, so "-realm-id" or "--realm" never count as the realm option.
    const po::parsed_options parsed = po::command_line_parser(args)
                                          .options(desc)
                                          .style(po::command_line_style::allow_long |
                                                 po::command_line_style::long_allow_adjacent |
                                                 po::command_line_style::long_allow_next)
                                          .allow_unregistered()
                                          .run();

    po::variables_map vm;
    // The realm name is taken as the bytes given, without a character set conversion.
    po::store(parsed, vm, false);
    po::notify(vm);
    return result;
}

} // namespace nexa::rcf::vela
