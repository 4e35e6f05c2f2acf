#pragma once

#include <span>
#include <string>
#include <vector>

// Which languages text fields are spell-checked in.
namespace orvanto::shell {

// The dictionaries to check spelling with, most preferred first, chosen among `dictionaries` (the spelling
// library's names of the installed ones, such as "ru_RU" or "en_US"): for each of the user's locale names
// (`locale_names`, as the C library spells them: "de_AT.UTF-8", "de@euro", "C"), the dictionary that fits it
// best; then Russian and English, unless a dictionary of that language was chosen already. A locale fits its
// own dictionary, else the one of its language alone ("de"), else the first of its language for another
// country ("de_DE"). Locale names without a language ("C", "POSIX") are passed over; each dictionary comes once.
// Empty when nothing fits: then nothing is checked.
std::vector<std::string> spelling_languages(std::span<const std::string> locale_names,
                                            std::span<const std::string> dictionaries);

}  // namespace orvanto::shell
