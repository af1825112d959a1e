// The [equate] table of a link file: accepted as it is; equating fills this in.
#include "linkfile/equate_hook.h"

void ReadEquateSection(const toml::table&, const std::string&) {}
