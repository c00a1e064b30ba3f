/*
 * Holds an expected key sequence and extracts the sequence a JSON text really has, both as vectors
 * of strings. Comparing the two with == checks presence, spelling and position together, so a key
 * that is missing, extra or moved makes them differ.
 */
#pragma once
// The utility state's members in the record's own field order, and a reader
// of the order in which an object's text writes its keys.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vx::testing {

// Position is part of the data here, and so is the mixed casing: "platformid" and "platformId"
// would be different keys.
inline const std::vector<std::string> kUtilityStateFieldOrder = {"initDone",
                                                                 "platformid",
                                                                 "phone",
                                                                 "pass",
                                                                 "regbledevice",
                                                                 "bledevice",
                                                                 "isbluetoothconnected",
                                                                 "isFingerprintAuth",
                                                                 "passdata",
                                                                 "searchPassData",
                                                                 "urlDetected",
                                                                 "maxAuthTime",
                                                                 "urldetecteddetails",
                                                                 "chromeSessionPasses",
                                                                 "blefirstmsg",
                                                                 "authdone",
                                                                 "utilityformtoopen",
                                                                 "personalInfo"};

// ordered_json keeps insertion order where plain json sorts its keys: {"b":1,"a":2} gives b, a.
// Malformed text throws from parse.
inline std::vector<std::string> keys_in_text_order(const std::string& text) {
  std::vector<std::string> keys;
  const auto object = nlohmann::ordered_json::parse(text);
  // Walks the top level alone; keys inside a nested value such as personalInfo's are not
  // collected.
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace vx::testing
