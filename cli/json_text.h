// SPDX-License-Identifier: GPL-3.0-or-later
// The lossless rules of kavrel-cli's JSON files, for every file it writes: paths in both forms, a
// text that is not UTF-8 also in base64, a file readable by others only when its log is.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kavrel::cli {

// {"windows": ..., "host": ...}, host null for a path on no drive of the map.
nlohmann::ordered_json JsonPath(std::string_view windows);
// Sets key to the text; a text that is not valid UTF-8 also gets its exact bytes under key_base64.
void JsonText(nlohmann::ordered_json& object, const std::string& key, std::string_view text);
// Writes a report beside its log, replacing a former one whole. False with the reason.
[[nodiscard]] bool WriteReportFile(const std::string& reportPath, const std::string& text, const std::string& logPath,
                                   std::string& error);

}  // namespace kavrel::cli
