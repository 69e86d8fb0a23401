// The documents the plugin's tests hand to the planner and the filter: action codes and no-match
// handling, with the member names of the vocabulary.
#pragma once

#include <utility>

#include <nlohmann/json.hpp>

#include "project/Schema.h"

namespace PluginTest {

// A document with the given action codes and, unless null, the given no-match handling.
inline nlohmann::json Actions(nlohmann::json codes, nlohmann::json noMatch = nullptr)
{
    nlohmann::json document{{Schema::kActionsKey, std::move(codes)}};
    if (!noMatch.is_null())
        document[Schema::kNoMatchKey] = std::move(noMatch);
    return document;
}

} // namespace PluginTest
