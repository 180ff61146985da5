/*
 * Registers one required string option, parses the arguments once and returns the bound string.
 */
#include "BareRealmParse.h"

#include <boost/program_options.hpp>

namespace benchsupport
{

std::string bareRealmParse(const std::vector<std::string>& args)
{
    namespace po = boost::program_options;
    std::string realm;
    po::options_description options("Options");
    options.add_options()("realm-id", po::value<std::string>(&realm)->required(),
                          "Name of the SPF realm");
    po::variables_map values;
    // Without allow_unregistered, the first unknown long option in the list would throw.
    po::store(po::command_line_parser(args)
                  .style(po::command_line_style::allow_long |
                         po::command_line_style::long_allow_adjacent |
                         po::command_line_style::long_allow_next)
                  .options(options)
                  .allow_unregistered()
                  .run(),
              values, false);
    // store only fills the map; notify writes the bound string, and throws required_option when
    // the realm is absent.
    po::notify(values);
    return realm;
}

} // namespace benchsupport
