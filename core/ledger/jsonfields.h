/*
 * Reads one JSON object strictly. The constructor refuses the object as a whole when it is not an
 * object or holds a key outside `known`. The getters then read one key each, and every failure
 * throws a `Refusal` whose text starts with the `what` label and the key's name. A key whose value
 * is null counts as absent. `Fields` keeps a reference to the object, so the object must outlive
 * it.
 */
#pragma once

#include "core/ledger/calendar.h"
#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

// Strict reading of the small JSON files kept beside a ledger: an unknown key, a value of the wrong
// kind or out of range is refused with a Refusal saying which (English).

struct Refusal {
    std::string why;
};

// Reads one object's keys, refusing any it does not know.
class Fields {
public:
    // Every key is checked before any getter runs, so a typo in a file is refused even when the
    // key would be optional.
    Fields(const nlohmann::ordered_json& object, const char* what, std::initializer_list<const char*> known)
        : m_object(object) {
        if (!object.is_object())
            throw Refusal{std::string(what) + " must be an object"};
        for (const auto& entry : object.items()) {
            const std::string& key = entry.key();
            if (std::find_if(known.begin(), known.end(), [&](const char* name) { return key == name; }) == known.end())
                throw Refusal{std::string(what) + " has an unknown key \"" + key + "\""};
        }
        m_what = what;
    }

    const nlohmann::ordered_json* find(const char* key) const {
        const auto found = m_object.find(key);
        // A null value returns nullptr too, so `"note": null` reads as a missing key: "is missing"
        // where the key is required, an empty text or nullopt where it is not.
        return found == m_object.end() || found->is_null() ? nullptr : &*found;
    }
    [[noreturn]] void refuse(const char* key, const std::string& why) const {
        throw Refusal{m_what + " \"" + key + "\" " + why};
    }

    std::string gbk(const char* key, bool required) const {
        const nlohmann::ordered_json* value = find(key);
        if (!value) {
            if (required)
                refuse(key, "is missing");
            return "";
        }
        if (!value->is_string())
            refuse(key, "must be a text");
        // The JSON text is UTF-8. It is stored as GBK, and nullopt here means some character has
        // no GBK form.
        const std::optional<std::string> text = utf8ToGbk(value->get<std::string>());
        if (!text)
            refuse(key, "holds a character GBK cannot hold");
        return *text;
    }
    // From 0 up, or from −MAX_DECIMAL up where `mayBeNegative`.
    double amount(const char* key, bool mayBeNegative = false) const {
        const nlohmann::ordered_json* value = find(key);
        if (!value)
            refuse(key, "is missing");
        double number = 0;
        if (value->is_number()) {
            number = value->get<double>();
        } else if (value->is_string()) {
            const std::string text = value->get<std::string>();
            char* end = nullptr;
            // `strtod` skips leading spaces, so " 12.5" is taken. Text left after the number, as
            // in "12abc", leaves `*end` on a letter and is refused. An empty string is refused
            // before `end` matters.
            number = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0')
                refuse(key, "must be a number");
        } else {
            refuse(key, "must be a number");
        }
        // Written as a negated `>=` so that NaN, which fails every comparison, is refused as well.
        if (!(number >= (mayBeNegative ? -MAX_DECIMAL : 0)) || number > MAX_DECIMAL)
            refuse(key, mayBeNegative ? "must be from -10000000000000 to 10000000000000"
                                      : "must be from 0 to 10000000000000");
        return number;
    }
    // A day from 1900 on, "YYYY-MM-DD".
    std::optional<CalendarDate> date(const char* key, bool required) const {
        const nlohmann::ordered_json* value = find(key);
        if (!value) {
            if (required)
                refuse(key, "is missing");
            return std::nullopt;
        }
        const std::optional<CalendarDate> date =
            value->is_string() ? parseDate(value->get<std::string>()) : std::nullopt;
        if (!date || date->year < 1900)
            refuse(key, "must be a day from 1900 on written YYYY-MM-DD");
        return date;
    }
    std::optional<int> whole(const char* key, int least, int most) const {
        const nlohmann::ordered_json* value = find(key);
        if (!value)
            return std::nullopt;
        // Only JSON integers pass, so 3.0 is refused. The range is checked on the `long long`
        // before it is narrowed to `int`.
        if (!value->is_number_integer() || value->get<long long>() < least || value->get<long long>() > most)
            refuse(key, "must be a whole number from " + std::to_string(least) + " to " + std::to_string(most));
        return static_cast<int>(value->get<long long>());
    }

private:
    const nlohmann::ordered_json& m_object;
    std::string m_what;
};
