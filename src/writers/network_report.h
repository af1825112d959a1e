// The writers of a network's record: its text report, its JSON form and its
// picture; they only format the record.
#pragma once

#include <string>

#include "network/network.h"

std::string NetworkText(const NetworkRecord& record);
std::string NetworkJson(const NetworkRecord& record);
std::string NetworkSvg(const NetworkRecord& record);
